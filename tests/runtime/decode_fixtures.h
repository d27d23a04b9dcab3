// Small picture files built byte by byte for the decoder tests, so that every case is visible here
// and malformed variants are one edit away from a good file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/decode.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void Append16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
inline void Append32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A DIB: header, masks, palette and rows. `value(x, y)` gives the stored value of the pixel at
// (x, y) counted from the top: a palette index for 1-8 bpp, 0xRRGGBB for 24 bpp, the raw pixel
// word for 16 and 32 bpp.
struct DibSpec {
  int32_t width = 4;
  int32_t height = 3;
  uint16_t bitCount = 24;
  bool topDown = false;
  uint32_t compression = 0;             // BI_RGB; 3 = BI_BITFIELDS
  std::vector<uint32_t> masks;          // written after a 40-byte header when compression is 3
  std::vector<uint32_t> palette;        // 0x00RRGGBB entries
  std::function<uint32_t(int, int)> value;
  int32_t heightFactor = 1;             // 2 for icon images (colour rows + mask rows)
  const std::vector<uint8_t>* andMask = nullptr;  // icon images: 1 = transparent, top-down
};

inline Bytes MakeDib(const DibSpec& s) {
  Bytes b(40, 0);
  Put32(b, 0, 40);
  Put32(b, 4, uint32_t(s.width));
  int32_t h = s.height * s.heightFactor;
  Put32(b, 8, uint32_t(s.topDown ? -h : h));
  Put16(b, 12, 1);
  Put16(b, 14, s.bitCount);
  Put32(b, 16, s.compression);
  Put32(b, 32, uint32_t(s.palette.size()));
  for (uint32_t m : s.masks) Append32(b, m);
  for (uint32_t c : s.palette) Append32(b, c & 0xFFFFFF);
  size_t rowBytes = (size_t(s.width) * s.bitCount + 31) / 32 * 4;
  for (int r = 0; r < s.height; ++r) {
    int y = s.topDown ? r : s.height - 1 - r;
    Bytes row(rowBytes, 0);
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = s.value(x, y);
      switch (s.bitCount) {
        case 1: case 4: case 8: {
          int perByte = 8 / s.bitCount;
          row[x / perByte] |= uint8_t(v << (8 - s.bitCount * (1 + x % perByte)));
          break;
        }
        case 16: Put16(row, size_t(x) * 2, v); break;
        case 24: row[x * 3] = uint8_t(v), row[x * 3 + 1] = uint8_t(v >> 8), row[x * 3 + 2] = uint8_t(v >> 16); break;
        case 32: Put32(row, size_t(x) * 4, v); break;
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  if (s.andMask) {
    size_t maskRow = (size_t(s.width) + 31) / 32 * 4;
    for (int r = 0; r < s.height; ++r) {
      int y = s.height - 1 - r;
      Bytes row(maskRow, 0);
      for (int x = 0; x < s.width; ++x)
        if ((*s.andMask)[size_t(y) * s.width + x]) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      b.insert(b.end(), row.begin(), row.end());
    }
  }
  return b;
}

// A BMP file around a DIB.
inline Bytes MakeBmp(const DibSpec& s) {
  Bytes dib = MakeDib(s);
  Bytes b(14 + dib.size(), 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, uint32_t(14 + dib.size()));
  size_t bitsAt = 14 + 40 + s.masks.size() * 4 + s.palette.size() * 4;
  Put32(b, 10, uint32_t(bitsAt));
  std::copy(dib.begin(), dib.end(), b.begin() + 14);
  return b;
}

// An icon file holding the given images (DIBs made with heightFactor 2, or PNG files).
struct IconEntrySpec {
  Bytes data;
  uint8_t width = 0, height = 0;  // as the directory states them (0 = 256)
  uint16_t bitCount = 32;
};

inline Bytes MakeIcon(const std::vector<IconEntrySpec>& entries) {
  Bytes b;
  Append16(b, 0);
  Append16(b, 1);
  Append16(b, uint32_t(entries.size()));
  size_t offset = 6 + 16 * entries.size();
  for (const IconEntrySpec& e : entries) {
    b.push_back(e.width), b.push_back(e.height), b.push_back(0), b.push_back(0);
    Append16(b, 1);
    Append16(b, e.bitCount);
    Append32(b, uint32_t(e.data.size()));
    Append32(b, uint32_t(offset));
    offset += e.data.size();
  }
  for (const IconEntrySpec& e : entries) b.insert(b.end(), e.data.begin(), e.data.end());
  return b;
}

// BGRA bytes of a pixel from an 0xAARRGGBB value.
inline uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// What a decoder's size question (DecodeLimits::accept) was asked, and what it answers.
struct AskedSizes {
  std::vector<std::pair<int, int>> sizes;
  bool answer = true;
  static bool Accept(void* context, int32_t w, int32_t h) {
    auto* asked = static_cast<AskedSizes*>(context);
    asked->sizes.emplace_back(w, h);
    return asked->answer;
  }
  rt::DecodeLimits Limits() {
    rt::DecodeLimits limits;
    limits.accept = &Accept;
    limits.context = this;
    return limits;
  }
};

}  // namespace fixtures
