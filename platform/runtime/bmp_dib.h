// The device-independent bitmap reader shared by BMP files and the DIB images inside icon files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/decode.h"

namespace rt::dib {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// What a DIB header (BITMAPCOREHEADER, BITMAPINFOHEADER or a later version) says, checked for sense.
struct Header {
  int32_t width = 0;
  int32_t height = 0;       // rows of the colour image (an icon's header counts the mask rows too)
  bool topDown = false;
  uint16_t bitCount = 0;
  uint32_t compression = kBiRgb;  // kBiRle8 / kBiRle4: the rows are run-length encoded
  uint32_t masks[4] = {};   // red, green, blue, alpha; 16 and 32 bits per pixel only
  const uint8_t* palette = nullptr;
  uint32_t paletteCount = 0;
  uint32_t paletteEntryBytes = 4;
  size_t packedBitsOffset = 0;  // where the pixel rows start when they follow the palette directly
};

// Parses the header at data[0..size). `icon`: the header of an icon image, whose height covers the
// colour rows and the AND mask rows and which is always bottom-up. False for anything this reader
// does not handle (JPEG/PNG compression, RLE in icons and in top-down files, as Windows has it)
// or that cannot be right.
bool ParseHeader(const uint8_t* data, size_t size, bool icon, Header& out);

// Bytes of one padded row of `width` pixels at `bitCount` bits; 0 when that would overflow.
size_t RowBytes(int32_t width, uint32_t bitCount);

// Reads the colour rows at bits[0..available) into `out` (top-down BGRA). Uncompressed rows must
// all be present. 32-bit pixels keep their alpha when any is non-zero (`out.hasAlpha`); otherwise
// every pixel is opaque. A palette index past the palette fails. Run-length encoded rows leave
// transparent every pixel that the runs do not reach (skipped by a delta or an early end of line,
// or past the end of a stream cut short); pixels that runs put past the right edge are dropped.
bool ReadPixels(const Header& header, const uint8_t* bits, size_t available, Picture& out,
                uint64_t maxPixels);

}  // namespace rt::dib
