/*
 * Recognises a picture by its leading bytes and hands it to the matching decoder, whose result is
 * a Picture or rows written to a sink. The sink path for BMP and icon data goes through the
 * Picture path first, so both share the same limits and refusals. PictureInto joins the two forms
 * by presenting a Picture as a sink: Start fixes the size that Row then relies on for its bounds
 * and row length.
 */
#include "runtime/decode.h"

#include <cstring>
#include <new>

#include "runtime/bmp_dib.h"

namespace rt {

uint32_t Picture::PixelRGBA(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
  // Swaps the stored blue and red: bytes 1, 2, 3, 255 give 0xFF010203.
  return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
}

bool Picture::Allocate(int32_t w, int32_t h, uint64_t maxPixels) {
  Clear();
  if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) return false;
  uint64_t count = uint64_t(w) * uint64_t(h);
  if (count > maxPixels || count > kMaxPicturePixels) return false;
  try {
    // At most 16384 * 16384 * 4 = 2^30 bytes, so the product also fits a 32-bit size_t.
    pixels.assign(size_t(count) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Set only once the memory is there, so a failed allocation leaves the picture empty.
  width = w;
  height = h;
  return true;
}

bool PictureInto::Start(int32_t width, int32_t height, bool hasAlpha) {
  if (growByRow_) {
    out_.Clear();
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide ||
        uint64_t(width) * uint64_t(height) > maxPixels_)
      return false;
    // The size is recorded while pixels is still empty; Row adds the memory.
    out_.width = width;
    out_.height = height;
  } else if (!out_.Allocate(width, height, maxPixels_)) {
    return false;
  }
  out_.hasAlpha = hasAlpha;
  return true;
}

uint8_t* PictureInto::Row(int32_t y) {
  if (y < 0 || y >= out_.height) return nullptr;
  const size_t rowBytes = size_t(out_.width) * 4;
  // True only when growing: at width 100, row 2 needs 1200 bytes. The resize may move the buffer,
  // so pointers to earlier rows do not outlast a request for a new one.
  if (out_.pixels.size() < (size_t(y) + 1) * rowBytes) {
    try {
      out_.pixels.resize((size_t(y) + 1) * rowBytes);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return out_.pixels.data() + size_t(y) * rowBytes;
}

void Picture::Clear() {
  width = height = 0;
  hasAlpha = false;
  // Swapping with a temporary releases the memory; clear() would keep the capacity.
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

namespace {

// BMP files go to a reader that knows nothing of `accept`: their header is asked about here. A
// header this cannot read is left to the decoder, which refuses it too.
bool BmpAccepted(const uint8_t* data, size_t size, const DecodeLimits& limits) {
  constexpr size_t kFileHeader = 14;
  if (!limits.accept || size < kFileHeader + 12) return true;
  dib::Header header;
  // ParseHeader has already made a top-down file's negative height positive, so `accept` sees the
  // real row count.
  if (!dib::ParseHeader(data + kFileHeader, size - kFileHeader, false, header)) return true;
  return limits.Accepts(header.width, header.height);
}

}  // namespace

// The function-level try turns anything a decoder throws, such as a failed allocation, into false
// and an empty picture.
bool DecodePicture(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits) try {
  switch (DetectPictureFormat(data, size)) {
    case PictureFormat::Png: return DecodePng(data, size, out, limits);
    case PictureFormat::Jpeg: return DecodeJpeg(data, size, out, limits);
    case PictureFormat::Bmp:
      if (!BmpAccepted(data, size, limits)) break;
      return DecodeBmp(data, size, out, limits);
    case PictureFormat::Icon: return DecodeIcon(data, size, out, limits);
    case PictureFormat::Unknown: break;
  }
  out.Clear();
  return false;
} catch (...) {
  out = Picture{};
  return false;
}

bool DecodePicture(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits) {
  switch (DetectPictureFormat(data, size)) {
    case PictureFormat::Png: return DecodePng(data, size, sink, limits);
    case PictureFormat::Jpeg: return DecodeJpeg(data, size, sink, limits);
    case PictureFormat::Bmp:
    case PictureFormat::Icon: {
      Picture picture;
      // This call also asks `limits.accept`, so a refused picture never reaches sink.Start.
      if (!DecodePicture(data, size, picture, limits)) return false;
      if (!sink.Start(picture.width, picture.height, picture.hasAlpha)) return false;
      const size_t rowBytes = size_t(picture.width) * 4;
      for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = sink.Row(y);
        if (!row) return false;
        // Both sides are top-down, unpadded BGRA, so a row is copied whole.
        std::memcpy(row, picture.pixels.data() + size_t(y) * rowBytes, rowBytes);
        sink.RowDone(y);
      }
      return true;
    }
    case PictureFormat::Unknown: break;
  }
  return false;
}

}  // namespace rt
