// GdiAlphaBlend and the "Gdi32.dll" module that exports it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gdi/gdi_internal.h"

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

// A pixman image over `rows` rows of `w` pixels starting at (x, y) of `b`, edges padded, so
// that a scaled read never reaches outside the rectangle.
pixman_image_t* ViewOf(Bitmap& b, int x, int y, int w, int h) {
  pixman_image_t* v = pixman_image_create_bits(
      FormatOf(b), w, h, reinterpret_cast<uint32_t*>(b.Row(y) + x * (b.bpp / 8)),
      int(b.RowStep()));
  if (v) pixman_image_set_repeat(v, PIXMAN_REPEAT_PAD);
  return v;
}

// Copy of a source rectangle for blends whose source and destination overlap in one bitmap.
pixman_image_t* SnapshotOf(Bitmap& b, int x, int y, int w, int h) {
  thread_local std::vector<uint8_t> scratch;
  const size_t rowBytes = size_t(w) * size_t(b.bpp / 8);
  const size_t stride = (rowBytes + 3) & ~size_t(3);
  scratch.resize(stride * size_t(h));
  for (int r = 0; r < h; ++r)
    std::memcpy(scratch.data() + size_t(r) * stride, b.Row(y + r) + x * (b.bpp / 8), rowBytes);
  pixman_image_t* v = pixman_image_create_bits(
      FormatOf(b), w, h, reinterpret_cast<uint32_t*>(scratch.data()), int(stride));
  if (v) pixman_image_set_repeat(v, PIXMAN_REPEAT_PAD);
  return v;
}

}  // namespace
}  // namespace gdi

BOOL GdiAlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                   int widthSrc, int heightSrc, BLENDFUNCTION blend) {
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
  const bool scaled = widthSrc != width || heightSrc != height;
  const bool overlaps = &db == &sb && xSrc < dx + w && dx < xSrc + widthSrc && ySrc < dy + h &&
                        dy < ySrc + heightSrc;
  // The source image and where the clipped destination's first pixel reads from. The cached
  // whole-bitmap image serves the common unscaled case without any allocation.
  pixman_image_t* source;
  int sx, sy;
  bool temporary = false;
  if (!scaled && !overlaps) {
    source = sb.image;
    sx = xSrc + int(left);
    sy = ySrc + int(top);
  } else {
    source = overlaps ? gdi::SnapshotOf(sb, xSrc, ySrc, widthSrc, heightSrc)
                      : gdi::ViewOf(sb, xSrc, ySrc, widthSrc, heightSrc);
    if (!source) return FALSE;
    temporary = true;
    sx = int(left);
    sy = int(top);
    if (scaled) {
      // Destination pixel centres map onto the source rectangle; nearest sampling picks the
      // source pixel under each. The scale is rounded (pixman's own conversion truncates, which
      // drifts over long spans), and the extra 1/65536 makes a centre that lands exactly on a
      // pixel boundary pick the pixel to its right, as floor() would: pixman rounds such
      // points down.
      const auto scale = [](int from, int to) {
        return std::max<pixman_fixed_t>(1, pixman_fixed_t(std::llround(double(from) / to * 65536.0)));
      };
      pixman_transform_t t = {{{scale(widthSrc, width), 0, pixman_fixed_e},
                               {0, scale(heightSrc, height), pixman_fixed_e},
                               {0, 0, pixman_fixed_1}}};
      pixman_image_set_transform(source, &t);
      pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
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
}

void RegisterGdi32Module() {
  RegisterModule("Gdi32.dll", {{"GdiAlphaBlend", AsFarProc(&GdiAlphaBlend)},
                               {"BitBlt", AsFarProc(&BitBlt)}});
}

}  // namespace win
