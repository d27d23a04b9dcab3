// libFuzzer target: the whole load path, from the bytes of a picture file to a stored image (icon
// loader or decoder, resize, the via-icon image list, the 32-bit conversion and premultiplying, the
// copy into a SuperBuffer), under both drivers.
//
// Input: byte 0 picks the driver (bit 0: Direct2D), byte 1 is the load flags (the bits the loader
// does not know must be ignored), bytes 2 and 3 are the requested width and height as signed
// bytes; the rest is the file.
//
// Beyond the sanitizers it aborts when the loader keeps an object (handle or image) it made,
// gives an image of another size than asked, refuses a picture that decodes, or stores other
// pixels than the decoded ones at the picture's own size.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "imagecore/imagecore.h"
#include "runtime/bmp_dib.h"

namespace {

// The pictures that go on to the loader.
constexpr rt::DecodeLimits kLoadLimits{uint64_t{256} * 256};
// Pictures up to this size on both sides (resized or not) always find room in a fresh subsystem.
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

uint32_t U32(const uint8_t* p, bool bigEndian = false) {
  return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The pixels that the images of an icon file declare together (their PNG or DIB headers), as the
// icon decoder finds them; entries whose header it cannot read add nothing, since they are
// refused before anything is made.
uint64_t IconDeclaredPixels(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const size_t count = size_t(data[4] | data[5] << 8);
  uint64_t total = 0;
  for (size_t i = 0; i < count && 6 + (i + 1) * 16 <= size; ++i) {
    const uint8_t* entry = data + 6 + i * 16;
    const uint64_t bytes = U32(entry + 8), offset = U32(entry + 12);
    if (bytes == 0 || offset >= size || bytes > size - offset) continue;
    const uint8_t* image = data + offset;
    if (bytes >= 24 && std::memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0) {
      const uint32_t w = U32(image + 16, true), h = U32(image + 20, true);
      if (w <= uint32_t(rt::kMaxPictureSide) && h <= uint32_t(rt::kMaxPictureSide)) total += uint64_t(w) * h;
    } else {
      rt::dib::Header header;
      if (rt::dib::ParseHeader(image, size_t(bytes), true, header))
        total += uint64_t(header.width) * uint64_t(header.height);
    }
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  const int32_t driver = (in.Byte() & 1) ? qv::DriverDirect2D : qv::DriverGDI;
  const int32_t flags = in.Byte();
  const int32_t width = int8_t(in.Byte());
  const int32_t height = int8_t(in.Byte());

  // Only pictures within a pixel budget go on to the loader, so that every run stays fast: the
  // loader decodes with the same decoder, so what the budget leaves out is big pictures (whose
  // refusal the size tests cover) and the decoder's own refusals (which its targets cover).
  // An icon file's loader decodes every image in it, so the budget covers them all.
  rt::Picture pic;
  if (!rt::DecodePicture(in.data, in.size, pic, kLoadLimits)) return 0;
  if (rt::DetectPictureFormat(in.data, in.size) == rt::PictureFormat::Icon &&
      IconDeclaredPixels(in.data, in.size) > kLoadLimits.maxPixels)
    return 0;
  // The same budget for a resized picture: one side asked for keeps the picture's other side.
  const uint64_t resized = uint64_t(width > 0 ? width : pic.width) * uint64_t(height > 0 ? height : pic.height);
  if (resized > kLoadLimits.maxPixels) return 0;

  // A fresh subsystem each time, so that an input behaves the same whatever ran before it.
  if (qv::StartImageSubSystem(driver) != driver) return 0;
  const fuzz::HandleCounts handlesBefore = fuzz::HandleCounts::Now();
  const size_t imagesBefore = qv::imageSubSystem.bufferImages.size();

  qv::BufferImage* image = fuzz::LoadFromBytes(in.data, in.size, width, height, flags);
  if (image) {
    if (!qv::IsBufferImage(image)) std::abort();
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
  } else if (width >= 0 && height >= 0 && pic.width <= kAlwaysStoredSide &&
             pic.height <= kAlwaysStoredSide) {
    std::abort();
  }
  if (qv::imageSubSystem.bufferImages.size() != imagesBefore) std::abort();
  // SuperBuffers made for the image stay until the next initialisation, which leaves one fresh
  // SuperBuffer as before the load; anything else still alive was the load's to release.
  if (qv::StartImageSubSystem(driver) != driver) std::abort();
  handlesBefore.CheckUnchanged("after the load");
  return 0;
}
