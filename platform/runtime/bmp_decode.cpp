// BMP files and the DIB layout they share with icon images.
#include <algorithm>
#include <bit>

#include "runtime/bmp_dib.h"

namespace rt {
namespace dib {
namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A channel under a bit mask, scaled to 0..255 with rounding; any mask shape works, so odd
// (non-contiguous or wider than 8 bits) masks cannot read out of range.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;
  // Mask 0x7C00 gives shift 10 and max 31. An empty mask leaves max 0, which is why Read must
  // return before it divides.
  explicit Channel(uint32_t m) : mask(m) {
    if (m) {
      shift = std::countr_zero(m);
      max = m >> shift;
    }
  }
  uint8_t Read(uint32_t pixel, uint8_t missing) const {
    if (!mask) return missing;
    uint64_t v = (pixel & mask) >> shift;
    // The masked value never exceeds max, so the result fits a byte; 64 bits keep v * 255 from
    // overflowing under a full 32-bit mask. With max 31, a value of 16 becomes (4080 + 15) / 31 =
    // 132.
    return uint8_t((v * 255 + max / 2) / max);
  }
};

}  // namespace

// Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
// Unusable arguments give 0, which ReadPixels treats as failure.
size_t RowBytes(int32_t width, uint32_t bitCount) {
  if (width < 0 || bitCount == 0 || bitCount > 32) return 0;
  uint64_t bits = uint64_t(width) * bitCount;
  return size_t((bits + 31) / 32 * 4);
}

bool ParseHeader(const uint8_t* data, size_t size, bool icon, Header& out) {
  out = Header{};
  if (!data || size < 12) return false;
  uint32_t headerSize = U32(data);
  if (headerSize > size) return false;
  uint32_t compression = kBiRgb;
  uint32_t paletteUsed = 0;
  int64_t width, height;
  size_t maskBytes = 0;  // masks stored after a 40-byte header
  if (headerSize == 12) {  // BITMAPCOREHEADER
    width = U16(data + 4);
    height = U16(data + 6);
    out.bitCount = U16(data + 10);
    out.paletteEntryBytes = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    width = int32_t(U32(data + 4));
    height = int32_t(U32(data + 8));
    out.bitCount = U16(data + 14);
    compression = U32(data + 16);
    paletteUsed = U32(data + 32);
    if (headerSize >= 52)
      for (int i = 0; i < 3; ++i) out.masks[i] = U32(data + 40 + 4 * i);
    if (headerSize >= 56) out.masks[3] = U32(data + 52);
    if (headerSize == 40 && compression == kBiBitfields) maskBytes = 12;
    if (headerSize == 40 && compression == kBiAlphaBitfields) maskBytes = 16;
    if (maskBytes) {
      if (size < 40 + maskBytes) return false;
      for (size_t i = 0; i < maskBytes / 4; ++i) out.masks[i] = U32(data + 40 + 4 * i);
    }
  } else {
    return false;
  }

  if (height < 0) {
    if (icon) return false;
    out.topDown = true;
    height = -height;
  }
  if (icon) height /= 2;
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  out.width = int32_t(width);
  out.height = int32_t(height);

  bool masked = compression == kBiBitfields || compression == kBiAlphaBitfields;
  switch (out.bitCount) {
    case 1: case 4: case 8: {
      // Windows reads neither compression in icons nor in top-down files.
      const bool rle = (out.bitCount == 8 && compression == kBiRle8) ||
                       (out.bitCount == 4 && compression == kBiRle4);
      if (compression != kBiRgb && (!rle || icon || out.topDown)) return false;
      break;
    }
    case 16: case 32:
      if (!masked && compression != kBiRgb) return false;
      if (!masked) {
        // BI_RGB: 5-5-5 for 16 bits, B G R X bytes for 32 (the X byte may still carry alpha).
        bool wide = out.bitCount == 32;
        out.masks[0] = wide ? 0xFF0000u : 0x7C00u;
        out.masks[1] = wide ? 0x00FF00u : 0x03E0u;
        out.masks[2] = wide ? 0x0000FFu : 0x001Fu;
        out.masks[3] = wide ? 0xFF000000u : 0u;
      }
      break;
    case 24:
      if (compression != kBiRgb) return false;
      break;
    default:
      return false;
  }

  size_t offset = headerSize + maskBytes;
  if (out.bitCount <= 8) {
    uint32_t maxEntries = 1u << out.bitCount;
    out.paletteCount = (paletteUsed == 0 || paletteUsed > maxEntries) ? maxEntries : paletteUsed;
    size_t paletteBytes = size_t(out.paletteCount) * out.paletteEntryBytes;
    if (offset > size || paletteBytes > size - offset) return false;
    out.palette = data + offset;
    offset += paletteBytes;
  }
  out.packedBitsOffset = offset;
  out.compression = compression;
  return true;
}

namespace {

// BI_RLE8 and BI_RLE4. The stream is a list of two-byte codes: a count and a value give an
// encoded run (count pixels of one index, or for 4 bits the value's two nibbles in turn); a count
// of 0 is an escape, whose second byte is 0 (end of line), 1 (end of bitmap), 2 (a delta: two
// bytes move right and down) or 3 to 255 (that many indexes follow as they are, padded to an even
// byte count). Rows run bottom-up; the position only moves forward, so no pixel is written twice
// and the pixels never written are the transparent ones.
bool ReadRle(const Header& h, const uint8_t* bits, size_t available, Picture& out, uint64_t maxPixels) {
  if (!bits || available == 0) return false;
  if (!out.Allocate(h.width, h.height, maxPixels)) return false;  // transparent black throughout
  const bool four = h.compression == kBiRle4;
  const int64_t width = h.width, height = h.height;
  int64_t x = 0, row = 0;
  uint64_t written = 0;
  bool badIndex = false;
  // Puts `count` pixels from the current position; index(k) is the k-th one's palette index.
  auto put = [&](uint32_t count, auto index) {
    if (row < height) {
      uint8_t* line = out.pixels.data() + size_t(height - 1 - row) * size_t(width) * 4;
      for (uint32_t k = 0; k < count && x + k < width; ++k) {
        const uint32_t i = index(k);
        if (i >= h.paletteCount) {
          badIndex = true;
          return;
        }
        const uint8_t* entry = h.palette + size_t(i) * h.paletteEntryBytes;
        uint8_t* dst = line + size_t(x + k) * 4;
        dst[0] = entry[0], dst[1] = entry[1], dst[2] = entry[2], dst[3] = 255;
        ++written;
      }
    }
    x += count;
  };
  size_t pos = 0;
  while (row < height && !badIndex && available - pos >= 2) {
    const uint8_t count = bits[pos], value = bits[pos + 1];
    pos += 2;
    if (count > 0) {
      put(count, [&](uint32_t k) { return four ? (k % 2 ? value & 0xFu : uint32_t(value) >> 4) : value; });
    } else if (value == 0) {
      ++row;
      x = 0;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (available - pos < 2) break;
      x += bits[pos];
      row += bits[pos + 1];
      pos += 2;
    } else {
      const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      // A stream cut inside the run still gives the indexes it holds.
      const size_t present = std::min(bytes, available - pos);
      const uint32_t indexes = uint32_t(four ? std::min<size_t>(value, present * 2) : present);
      const uint8_t* run = bits + pos;
      put(indexes, [&](uint32_t k) { return four ? (k % 2 ? run[k / 2] & 0xFu : uint32_t(run[k / 2]) >> 4) : run[k]; });
      if (present < bytes) break;
      pos += bytes + bytes % 2;
      if (pos > available) break;
    }
  }
  if (badIndex) {
    out.Clear();
    return false;
  }
  // Every pixel reached: an opaque picture like any other palette file.
  out.hasAlpha = written < uint64_t(width) * uint64_t(height);
  return true;
}

}  // namespace

bool ReadPixels(const Header& h, const uint8_t* bits, size_t available, Picture& out,
                uint64_t maxPixels) {
  out.Clear();
  if (h.compression == kBiRle8 || h.compression == kBiRle4) return ReadRle(h, bits, available, out, maxPixels);
  size_t rowBytes = RowBytes(h.width, h.bitCount);
  // Every row must be there; checked before anything is allocated.
  if (!bits || rowBytes == 0 || uint64_t(rowBytes) * uint64_t(h.height) > available) return false;
  if (!out.Allocate(h.width, h.height, maxPixels)) return false;

  const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
  bool anyAlpha = false;
  for (int32_t row = 0; row < h.height; ++row) {
    const uint8_t* src = bits + size_t(row) * rowBytes;
    int32_t y = h.topDown ? row : h.height - 1 - row;
    uint8_t* dst = out.pixels.data() + size_t(y) * size_t(h.width) * 4;
    for (int32_t x = 0; x < h.width; ++x, dst += 4) {
      if (h.bitCount <= 8) {
        unsigned perByte = 8 / h.bitCount;
        unsigned shift = 8 - h.bitCount * (1 + x % perByte);
        unsigned index = (src[x / perByte] >> shift) & ((1u << h.bitCount) - 1);
        if (index >= h.paletteCount) {
          out.Clear();
          return false;
        }
        const uint8_t* entry = h.palette + size_t(index) * h.paletteEntryBytes;
        dst[0] = entry[0], dst[1] = entry[1], dst[2] = entry[2], dst[3] = 255;
      } else if (h.bitCount == 24) {
        const uint8_t* p = src + size_t(x) * 3;
        dst[0] = p[0], dst[1] = p[1], dst[2] = p[2], dst[3] = 255;
      } else {
        uint32_t pixel = h.bitCount == 16 ? U16(src + size_t(x) * 2) : U32(src + size_t(x) * 4);
        dst[0] = blue.Read(pixel, 0);
        dst[1] = green.Read(pixel, 0);
        dst[2] = red.Read(pixel, 0);
        dst[3] = alpha.Read(pixel, 255);
        anyAlpha |= h.masks[3] != 0 && (pixel & h.masks[3]) != 0;
      }
    }
  }
  // Most 32-bit files leave the fourth byte 0 without meaning "transparent".
  if (h.masks[3] != 0 && !anyAlpha)
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
  out.hasAlpha = anyAlpha;
  return true;
}

}  // namespace dib

bool DecodeBmp(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits) {
  out.Clear();
  constexpr size_t kFileHeader = 14;
  if (!data || size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') return false;
  dib::Header header;
  if (!dib::ParseHeader(data + kFileHeader, size - kFileHeader, false, header)) return false;
  // This offset counts from the start of the file, while packedBitsOffset counts from the DIB
  // header, hence the added 14 bytes below.
  uint32_t bitsOffset = dib::U32(data + 10);
  // Some writers leave the offset 0; the rows then follow the palette.
  size_t start = bitsOffset ? size_t(bitsOffset) : kFileHeader + header.packedBitsOffset;
  // Refusing a start at or past the end keeps size - start from wrapping; ReadPixels then checks
  // that the remaining bytes hold every row.
  if (start < kFileHeader + 12 || start >= size) return false;
  return dib::ReadPixels(header, data + start, size - start, out, limits.maxPixels);
}

}  // namespace rt
