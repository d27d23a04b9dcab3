// Internal to the subsystem: the steps the drawing operations share, and reading bitmaps into
// memory for the loader's conversions and the alpha mask export.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/gdi.h"
#include "transfer/transfer.h"

namespace qv {

// Internal, with SuperBufferLock held: copies from's rectangle to to's (same size), replacing.
void CopyNodePixels(BufferNode* from, BufferNode* to);

// Internal, with SuperBufferLock held. Under Direct2D a surface cannot read itself: when `source`
// shares a Direct2D SuperBuffer with `destinationNode`, the source image moves to a place in
// another buffer (its pixels travel with it). Returns the source's node to draw from, or nullptr
// when the move was needed but no place could be made (the image then stays where it was).
BufferNode* RelocateSharedSource(BufferImage* source, BufferNode* destinationNode);

// A new 32-bit runtime image of the bitmap's size whose pixels are black with the bitmap's alpha
// (byte 3 of each 32-bit pixel). The caller frees it with rt::FreeImage; 0 on failure.
rt::ImageHandle BitmapToAlphaMask(win::HBITMAP bitmap);

namespace detail {

// Bytes per row of a DIB, padded to 4.
inline int32_t PaddedStride(int32_t width, int32_t bitsPerPixel) {
  return int32_t(((int64_t(width) * bitsPerPixel + 31) / 32) * 4);
}

// A bitmap's pixels read at `bitsPerPixel` as bottom-up rows; false for no bitmap.
bool ReadBitmapRows(win::HBITMAP bitmap, int32_t bitsPerPixel, int32_t width, int32_t height,
                      std::vector<uint8_t>& out);

}  // namespace detail

}  // namespace qv
