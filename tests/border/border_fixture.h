// Shared pieces of the border tests: the subsystem started under a chosen driver (with a drawing
// batch open under Direct2D), pictures built in the tests, and a synthetic frame whose margins
// are known from its construction.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "border/border.h"
#include "imagecore/imagecore.h"

namespace qv::bordertest {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}
constexpr uint32_t AlphaOf(uint32_t rgba) { return rgba >> 24; }

// Premultiplied RGBA pixels, top row first.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  Picture() = default;
  Picture(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint32_t& at(int32_t x, int32_t y) { return pixels[size_t(y) * width + x]; }
  uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
  bool operator==(const Picture&) const = default;
};

// The picture as GetDIBits would give it: bottom-up BGRA bytes.
std::vector<uint8_t> BottomUp(const Picture& p);
// A new image holding the picture's pixels as they are; fails the test when none is made.
BufferImage* MakeImage(const Picture& p);
// The stored pixels of an image.
Picture ReadImage(BufferImage* image);
// A new image of w x h, cleared to transparent.
BufferImage* MakeClearImage(int32_t w, int32_t h);

// A closed frame W x H: each side is `kSolid` lines opaque with one soft inner line whose alpha
// changes with the position along the side (period kPeriod, so only lines a whole number of
// periods apart match). Next to each corner a cap of kCapLength lines leaves the soft line out
// and is thinner: the start cap by one line, the end cap by two (so the caps match neither each
// other nor the pattern). The hole is (kSolid + 1, kSolid + 1, W - kSolid - 1, H - kSolid - 1).
constexpr int32_t kSolid = 8, kPeriod = 12, kCapLength = 8;
Picture FramePicture(int32_t W, int32_t H);

// A 30 x 30 grey border split at (10, 10, 20, 20) (corners 10 x 10, edges 10 long) with a companion
// whose corners have a clear 2 x 2 outer notch and whose top edge has a clear pixel at its top-left.
BorderImage* NotchedCompanionBorder();

// A piece of the given kind holding the picture, with its profiles built.
BorderPiece MakePiece(int32_t kind, const Picture& p);
// A picture w x h, transparent, with rows [from, to) filled with `colour`.
Picture Band(int32_t w, int32_t h, int32_t from, int32_t to, uint32_t colour);

// Starts a fresh subsystem under the test's driver; under Direct2D a drawing batch stays open
// for the whole test, as it does around a frame of the demo.
class BorderDriverTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool IsDirect2D() const { return GetParam() == DriverDirect2D; }
};

std::string DriverName(const ::testing::TestParamInfo<int32_t>& info);

}  // namespace qv::bordertest
