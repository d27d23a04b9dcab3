// Internal to the subsystem: the steps the drawing operations share, and reading bitmaps into
// memory for the loader's conversions and the alpha mask export.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/gdi.h"
#include "geometry/rect.h"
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

// The source and destination clips of a stretched draw (buffer pixels) from the nodes' rectangles
// and the public coordinates (sizes already defaulted, destination sizes not 0). ClipScaled is the
// float32 form; ClipUnscaled the integer form for equal sizes, which gives the same rectangles
// while every value lies within kExactLimit. Both: false when either clip is empty.
struct StretchClip {
  geo::Rect s, t;
};
constexpr std::int64_t kExactLimit = std::int64_t{1} << 18;
// With equal sizes every proportion of the scaled form is 1, and for values within kExactLimit
// each of its float steps is exact or rounds back to the integer (quotient and product errors stay
// far below half a pixel).
inline bool ClipUnscaled(const geo::Rect& src, const geo::Rect& dst, std::int64_t sx, std::int64_t sy,
                         std::int64_t w, std::int64_t h, std::int64_t dx, std::int64_t dy, StretchClip& out) {
  geo::Rect r = geo::Rect::FromSize(src.left + sx, src.top + sy, w, h);
  if (dx < 0) r.left -= dx;
  if (dy < 0) r.top -= dy;
  if (const std::int64_t e = dst.left + dx + w; dst.right < e) r.right -= e - dst.right;
  if (const std::int64_t e = dst.top + dy + h; dst.bottom < e) r.bottom -= e - dst.bottom;
  out.s = r.Intersect(src);
  out.t = geo::Rect::FromSize(dst.left + dx, dst.top + dy, w, h).Intersect(dst);
  return !out.s.Empty() && !out.t.Empty();
}

// True when a draw's destination rectangle lies wholly inside its node: the scaled form then takes
// no clipping proportion.
inline bool DestinationInside(const geo::Rect& dst, std::int64_t dx, std::int64_t dy, std::int64_t dw,
                              std::int64_t dh) {
  return dx >= 0 && dy >= 0 && dst.left + dx + dw <= dst.right && dst.top + dy + dh <= dst.bottom;
}
// The scaled form's rectangles for such a draw, at any sizes, with every value within kExactLimit:
// each of its float steps is then an exact integer sum, so no float is needed.
inline bool ClipInside(const geo::Rect& src, const geo::Rect& dst, std::int64_t sx, std::int64_t sy, std::int64_t sw,
                       std::int64_t sh, std::int64_t dx, std::int64_t dy, std::int64_t dw, std::int64_t dh,
                       StretchClip& out) {
  out.s = geo::Rect::FromSize(src.left + sx, src.top + sy, sw, sh).Intersect(src);
  out.t = geo::Rect::FromSize(dst.left + dx, dst.top + dy, dw, dh).Intersect(dst);
  return !out.s.Empty() && !out.t.Empty();
}

bool ClipScaled(const geo::Rect& src, const geo::Rect& dst, float sourceX, float sourceY, float sourceWidth,
                float sourceHeight, float destX, float destY, float destWidth, float destHeight, StretchClip& out);

// Bytes per row of a DIB, padded to 4.
inline int32_t PaddedStride(int32_t width, int32_t bitsPerPixel) {
  return int32_t(((int64_t(width) * bitsPerPixel + 31) / 32) * 4);
}

// A bitmap's pixels read at `bitsPerPixel` as bottom-up rows; false for no bitmap.
bool ReadBitmapRows(win::HBITMAP bitmap, int32_t bitsPerPixel, int32_t width, int32_t height,
                      std::vector<uint8_t>& out);

}  // namespace detail

}  // namespace qv
