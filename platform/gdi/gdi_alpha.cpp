// GdiAlphaBlend and the "Gdi32.dll" module that exports it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi/gdi_internal.h"
#include "pixels/blend.h"
#include "pixels/sampler.h"

namespace win {
namespace gdi {
namespace {

// Solid masks of each constant alpha, made once and shared (used under the table lock).
pixman_image_t* SolidAlphaLocked(BYTE alpha) {
  static pixman_image_t* masks[256] = {};
  if (!masks[alpha]) {
    const pixman_color_t c{0, 0, 0, uint16_t(alpha * 257)};
    masks[alpha] = pixman_image_create_solid_fill(&c);
  }
  return masks[alpha];
}

pixman_format_code_t FormatOf(const Bitmap& b) {
  return b.bpp == 32 ? PIXMAN_a8r8g8b8 : PIXMAN_r8g8b8;
}

// The part (left, top, w, h) of a `width` x `height` destination box as it samples the source
// rectangle, copied into scratch memory in the source's format: the pixman paths then blend it
// 1:1. Also serves as the snapshot of an unscaled source that overlaps its destination.
pixman_image_t* SampledCopyOf(Bitmap& b, int xSrc, int ySrc, int widthSrc, int heightSrc,
                              int width, int height, int left, int top, int w, int h) {
  thread_local std::vector<uint8_t> scratch;
  thread_local std::vector<int32_t> columns;
  const int bytes = b.bpp / 8;
  const size_t stride = (size_t(w) * size_t(bytes) + 3) & ~size_t(3);
  scratch.resize(stride * size_t(h));
  columns.resize(size_t(w));
  pixels::SampleSpan(widthSrc, width, left, w, columns.data());
  for (int r = 0; r < h; ++r) {
    const uint8_t* in = b.Row(ySrc + pixels::SampleIndex(top + r, heightSrc, height)) + xSrc * bytes;
    uint8_t* out = scratch.data() + size_t(r) * stride;
    for (int i = 0; i < w; ++i) std::memcpy(out + i * bytes, in + columns[size_t(i)] * bytes, size_t(bytes));
  }
  return pixman_image_create_bits(FormatOf(b), w, h, reinterpret_cast<uint32_t*>(scratch.data()),
                                  int(stride));
}

}  // namespace
}  // namespace gdi

BOOL GdiAlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                   int widthSrc, int heightSrc, BLENDFUNCTION blend) try {
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 ||
      (blend.AlphaFormat != 0 && blend.AlphaFormat != AC_SRC_ALPHA))
    return FALSE;
  if (width < 0 || height < 0 || widthSrc < 0 || heightSrc < 0) return FALSE;
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* dd = gdi::DCLocked(dst);
  gdi::DC* sd = gdi::DCLocked(src);
  if (!dd || !sd) return FALSE;
  gdi::Bitmap& db = *dd->bitmap;
  gdi::Bitmap& sb = *sd->bitmap;
  if (db.bpp == 1 || sb.bpp == 1) return FALSE;
  // The source rectangle must lie inside its bitmap, as GDI demands.
  if (xSrc < 0 || ySrc < 0 || int64_t(xSrc) + widthSrc > sb.width ||
      int64_t(ySrc) + heightSrc > sb.height)
    return FALSE;
  if (width == 0 || height == 0 || widthSrc == 0 || heightSrc == 0) return TRUE;
  const BYTE alpha = blend.SourceConstantAlpha;
  if (alpha == 0) return TRUE;

  // Destination clip, in 64 bits against overflowing offsets.
  const int64_t left = std::max<int64_t>(0, -int64_t(x));
  const int64_t top = std::max<int64_t>(0, -int64_t(y));
  const int64_t right = std::min<int64_t>(width, int64_t(db.width) - x);
  const int64_t bottom = std::min<int64_t>(height, int64_t(db.height) - y);
  if (right <= left || bottom <= top) return TRUE;
  const int dx = int(x + left), dy = int(y + top), w = int(right - left), h = int(bottom - top);

  db.zeroed = false;
  if (blend.AlphaFormat == AC_SRC_ALPHA && db.bpp == 32 && sb.bpp == 32) {
    // The path every premultiplied draw takes: the shared sampler and the vectorised blend.
    pixels::BlendNearest(gdi::SurfaceOf(db), geo::Rect::FromSize(x, y, width, height),
                         gdi::SurfaceOf(sb), geo::Rect::FromSize(xSrc, ySrc, widthSrc, heightSrc),
                         alpha);
    return TRUE;
  }

  // Other formats and constant alpha alone go through pixman; a scaled (or overlapping) source is
  // sampled into scratch memory first, by the same sampler.
  const bool scaled = widthSrc != width || heightSrc != height;
  const bool overlaps = &db == &sb && xSrc < dx + w && dx < xSrc + widthSrc && ySrc < dy + h &&
                        dy < ySrc + heightSrc;
  pixman_image_t* source = sb.image;
  int sx = xSrc + int(left), sy = ySrc + int(top);
  const bool temporary = scaled || overlaps;
  if (temporary) {
    source = gdi::SampledCopyOf(sb, xSrc, ySrc, widthSrc, heightSrc, width, height, int(left),
                                int(top), w, h);
    if (!source) return FALSE;
    sx = 0;
    sy = 0;
  }

  if (blend.AlphaFormat == AC_SRC_ALPHA) {
    pixman_image_composite32(PIXMAN_OP_OVER, source, alpha == 255 ? nullptr : gdi::SolidAlphaLocked(alpha),
                             db.image, sx, sy, 0, 0, dx, dy, w, h);
  } else if (alpha == 255) {
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, db.image, sx, sy, 0, 0, dx, dy, w, h);
  } else {
    // Constant alpha alone: every channel, alpha included, becomes src * a + dst * (1 - a).
    pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, gdi::SolidAlphaLocked(alpha), nullptr,
                             db.image, 0, 0, 0, 0, dx, dy, w, h);
    pixman_image_composite32(PIXMAN_OP_ADD, source, gdi::SolidAlphaLocked(alpha), db.image, sx,
                             sy, 0, 0, dx, dy, w, h);
  }
  if (temporary) pixman_image_unref(source);
  return TRUE;
} catch (...) {
  return FALSE;
}

void RegisterGdi32Module() {
  RegisterModule("Gdi32.dll", {{"GdiAlphaBlend", AsFarProc(&GdiAlphaBlend)},
                               {"BitBlt", AsFarProc(&BitBlt)}});
}

}  // namespace win
