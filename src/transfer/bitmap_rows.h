// Reading a bitmap's rows into plain memory, shared by the loader's conversions and the alpha mask
// export.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/gdi.h"

namespace qv::detail {

// Bytes per row of a DIB, padded to 4.
inline int32_t PaddedStride(int32_t width, int32_t bitsPerPixel) {
  return int32_t(((int64_t(width) * bitsPerPixel + 31) / 32) * 4);
}

// A bitmap's pixels read at `bitsPerPixel` as bottom-up rows; false for no bitmap.
bool ReadBitmapRows(win::HBITMAP bitmap, int32_t bitsPerPixel, int32_t width, int32_t height,
                      std::vector<uint8_t>& out);

}  // namespace qv::detail
