// libFuzzer target: the whole load path, from the bytes of a picture file to a stored image (icon
// loader or decoder, resize, the via-icon image list, the 32-bit conversion and premultiplying, the
// copy into a SuperBuffer), under both drivers.
//
// Input: byte 0 picks the driver (bit 0: Direct2D), byte 1 is the load flags (the bits the loader
// does not know must be ignored), bytes 2 and 3 are the requested width and height as signed
// bytes; the rest is the file.
//
// Beyond the sanitizers it aborts when the loader keeps an object (handle or image) it made,
// gives an image of another size than asked, refuses a picture that decodes to a size the
// SuperBuffers take, accepts one that does not decode, or stores other pixels than the decoded
// ones at the picture's own size.
#include <algorithm>
#include <vector>

#include "fuzz_common.h"
#include "imagecore/imagecore.h"

namespace {

// Pictures up to this size on both sides always find room in a fresh subsystem.
constexpr int32_t kAlwaysStoredSide = 1024;

// 0 .. n - 1 in at most 64 steps, always with n - 1.
std::vector<int32_t> Samples(int32_t n) {
  std::vector<int32_t> at;
  const int32_t step = std::max(1, n / 64);
  for (int32_t i = 0; i < n; i += step) at.push_back(i);
  if (at.back() != n - 1) at.push_back(n - 1);
  return at;
}

void CheckPixels(qv::BufferImage* image, const rt::Picture& pic, bool premultiply) {
  for (int32_t y : Samples(pic.height)) {
    for (int32_t x : Samples(pic.width)) {
      const uint8_t* bgra = pic.pixels.data() + (size_t(y) * size_t(pic.width) + size_t(x)) * 4;
      if (qv::GetBufferImagePixel(image, x, y) != fuzz::StoredColour(bgra, premultiply)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  const int32_t driver = (in.Byte() & 1) ? qv::DriverDirect2D : qv::DriverGDI;
  const int32_t flags = in.Byte();
  const int32_t width = int8_t(in.Byte());
  const int32_t height = int8_t(in.Byte());

  // A fresh subsystem each time, so that an input behaves the same whatever ran before it.
  if (qv::StartImageSubSystem(driver) != driver) return 0;
  const size_t handlesBefore = fuzz::LiveHandles();
  const size_t imagesBefore = qv::imageSubSystem.bufferImages.size();

  qv::BufferImage* image = fuzz::LoadFromBytes(in.data, in.size, width, height, flags);

  rt::Picture pic;
  const bool decodes = rt::DecodePicture(in.data, in.size, pic);
  if (image) {
    if (!decodes || !qv::IsBufferImage(image)) std::abort();
    const int32_t w = qv::BufferImageWidth(image), h = qv::BufferImageHeight(image);
    if (w < 1 || h < 1) std::abort();
    if ((width > 0 && w != width) || (height > 0 && h != height)) std::abort();
    // At its own size and without the image list, the stored pixels are the decoded ones.
    const bool ownSize = (width == 0 || width == pic.width) && (height == 0 || height == pic.height);
    if (ownSize && !(flags & qv::LoadViaIcon)) {
      if (w != pic.width || h != pic.height) std::abort();
      CheckPixels(image, pic, (flags & qv::LoadStraightAlpha) == 0);
    }
    if (qv::FreeBufferImage(image) == 0) std::abort();
  } else if (decodes && width >= 0 && height >= 0 && pic.width <= kAlwaysStoredSide &&
             pic.height <= kAlwaysStoredSide) {
    std::abort();
  }
  if (fuzz::LiveHandles() != handlesBefore) std::abort();
  if (qv::imageSubSystem.bufferImages.size() != imagesBefore) std::abort();
  return 0;
}
