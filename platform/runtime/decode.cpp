#include "runtime/decode.h"

#include <cstring>
#include <new>

namespace rt {

uint32_t Picture::PixelRGBA(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
  return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
}

bool Picture::Allocate(int32_t w, int32_t h, uint64_t maxPixels) {
  Clear();
  if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) return false;
  uint64_t count = uint64_t(w) * uint64_t(h);
  if (count > maxPixels || count > kMaxPicturePixels) return false;
  try {
    pixels.assign(size_t(count) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

void Picture::Clear() {
  width = height = 0;
  hasAlpha = false;
  std::vector<uint8_t>().swap(pixels);
}

PictureFormat DetectPictureFormat(const uint8_t* data, size_t size) {
  if (!data) return PictureFormat::Unknown;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return PictureFormat::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::Jpeg;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return PictureFormat::Bmp;
  // An icon directory: reserved 0, type 1 (icon), at least one entry.
  if (size >= 6 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0 &&
      (data[4] | data[5]) != 0)
    return PictureFormat::Icon;
  return PictureFormat::Unknown;
}

bool DecodePicture(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits) try {
  switch (DetectPictureFormat(data, size)) {
    case PictureFormat::Png: return DecodePng(data, size, out, limits);
    case PictureFormat::Jpeg: return DecodeJpeg(data, size, out, limits);
    case PictureFormat::Bmp: return DecodeBmp(data, size, out, limits);
    case PictureFormat::Icon: return DecodeIcon(data, size, out, limits);
    case PictureFormat::Unknown: break;
  }
  out.Clear();
  return false;
} catch (...) {
  out = Picture{};
  return false;
}

}  // namespace rt
