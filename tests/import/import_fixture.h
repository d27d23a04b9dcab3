// Shared pieces of the import tests: a subsystem started under a chosen driver, a temporary
// folder, small picture files written by the tests themselves, and a snapshot of the
// SuperBuffers for "nothing changed" checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imagecore/imagecore.h"
#include "import/import.h"

namespace qv::testing {

// Starts the subsystem under GetParam() (DriverGDI or DriverDirect2D); skips a Direct2D case
// on a system that refuses it.
class DriverTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override;
  bool IsD2D() const { return GetParam() == DriverDirect2D; }
};

std::string DriverName(const ::testing::TestParamInfo<int32_t>& info);

// A fresh empty folder removed at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// RGBA colour (red in the low byte) as used throughout.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

// Pictures as top-down rows of RGBA colours.
struct TestPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rgba;
  uint32_t At(int32_t x, int32_t y) const { return rgba[size_t(y) * width + x]; }
  uint32_t& At(int32_t x, int32_t y) { return rgba[size_t(y) * width + x]; }
};
TestPicture MakePicture(int32_t w, int32_t h, uint32_t fill = 0);
// A picture of varied colours and alphas, replayable by its seed.
TestPicture RandomPicture(int32_t w, int32_t h, uint64_t seed, bool opaque = false);

void WritePng(const std::string& path, const TestPicture& p);
void WriteBmp24(const std::string& path, const TestPicture& p);
// One-image icon file. bitCount 32: BGRA with the picture's alpha (alphaZero forces every alpha
// byte to 0); bitCount 24: colours only. `transparent` marks AND-mask bits (1 = transparent).
void WriteIcon(const std::string& path, const TestPicture& p, int32_t bitCount,
               const std::vector<uint8_t>& transparent, bool alphaZero = false);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A bottom-up DIB section holding the picture: 32 bits (BGRA, alpha kept) or 24 bits.
win::HBITMAP MakeBitmap(const TestPicture& p, int32_t bitCount = 32);
// The pixels of a bitmap as a top-down picture (read at 32 bits per pixel).
TestPicture ReadBitmap(win::HBITMAP bitmap);
// The stored pixels of an image (GetBufferImagePixel).
TestPicture ReadImage(BufferImage* image);

// Enough of the SuperBuffers to tell whether anything changed: buffers, nodes, owners, and
// under GDI every stored byte.
struct BufferSnapshot {
  std::vector<int64_t> shape;
  std::vector<uint8_t> bytes;
  bool operator==(const BufferSnapshot&) const = default;
};
BufferSnapshot SnapshotBuffers();

// Premultiplies one straight RGBA colour the loader's way (integer, truncated).
uint32_t Premultiplied(uint32_t rgba);

}  // namespace qv::testing
