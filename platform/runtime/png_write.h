// PNG writing through libpng: 8-bit RGBA files from 32-bit pixel rows.
#pragma once

#include <cstdint>
#include <vector>

namespace rt {

// Byte order of one 4-byte pixel in memory.
enum class PixelOrder {
  RGBA,  // red, green, blue, alpha
  BGRA,  // blue, green, red, alpha (GDI DIB sections, runtime images)
};

// Writes `pixels` as an 8-bit RGBA PNG (colour type 6, not interlaced) to `path`.
//   path:    a Linux path; an existing file is replaced.
//   width, height: 1..16384 each.
//   pixels:  the top row first; each pixel 4 bytes of straight (not premultiplied) alpha in `order`.
//   stride:  bytes from one row to the next; 0 means width * 4. A negative stride walks rows
//            backwards, so a bottom-up buffer is written by passing its last row and -rowBytes.
// Returns true when the whole file was written. On failure (bad arguments, a file that cannot be
// created, a write error) returns false and leaves no partial file behind.
bool SavePng(const char* path, int32_t width, int32_t height, const void* pixels,
             PixelOrder order = PixelOrder::RGBA, int32_t stride = 0);

// Same as SavePng, into memory: `out` receives the whole file. `out` is left empty on failure.
bool EncodePng(int32_t width, int32_t height, const void* pixels, std::vector<uint8_t>& out,
               PixelOrder order = PixelOrder::RGBA, int32_t stride = 0);

}  // namespace rt
