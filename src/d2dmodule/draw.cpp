// Drawing for the image subsystem: fills, scaled bitmap draws, presentation on a DC target, and
// the bitmap brush and opacity-mask path.
#include "d2dmodule/backend_state.h"
#include "direct2d/d2d1.h"

namespace qv {

namespace {

// Integer rectangles become float rectangles with their sums formed in 64 bits (no int32 wrap).
d2d::D2D1_RECT_F RectF(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return {float(x), float(y), float(std::int64_t{x} + width), float(std::int64_t{y} + height)};
}

}  // namespace

std::int32_t _D2D_FillRect(D2DRef target, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, std::uint32_t colour) {
  if (!D2DOffers(target, d2d::IID_ID2D1RenderTarget)) return 0;
  d2d::D2D1_MATRIX_3X2_F identity = d2d::IdentityMatrix();
  d2d::SetTransform(target, &identity);
  d2d::D2D1_COLOR_F straight = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                                float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
  d2d::Ref brush = 0;
  d2d::CreateSolidColorBrush(target, &straight, nullptr, &brush);
  d2d::D2D1_RECT_F rect = RectF(x, y, width, height);
  d2d::FillRectangle(target, &rect, brush);
  d2d::Release(brush);
  return 1;
}

std::int32_t _D2D_DrawBitmapRect(D2DRef source, std::int32_t sourceX, std::int32_t sourceY,
                                 std::int32_t sourceWidth, std::int32_t sourceHeight,
                                 D2DRef destination, std::int32_t destX, std::int32_t destY,
                                 std::int32_t destWidth, std::int32_t destHeight, float opacity) {
  if (!D2DOffers(destination, d2d::IID_ID2D1RenderTarget)) return 0;
  // The caller holds the source target for the whole call: its bitmap is borrowed, not counted
  // (a reference taken and dropped per draw is two more table look-ups of a per-ball draw).
  const d2d::Ref bitmap = d2d::BorrowBitmap(source);
  if (!bitmap) return 0;
  d2d::D2D1_RECT_F to = RectF(destX, destY, destWidth, destHeight);
  d2d::D2D1_RECT_F from = RectF(sourceX, sourceY, sourceWidth, sourceHeight);
  d2d::DrawBitmap(destination, bitmap, &to, opacity,
                  d2d::D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, &from);
  return 1;
}

std::int32_t _D2D_Present(D2DRef source, float x, float y, float width, float height,
                          D2DRef destination, float destX, float destY) {
  if (!D2DOffers(destination, d2d::IID_ID2D1RenderTarget)) return 0;
  d2d::Ref bitmap = 0;
  if (d2d::FAILED(d2d::GetBitmap(source, &bitmap))) return 0;
  d2d::BeginDraw(destination);
  d2d::D2D1_COLOR_F black = {0, 0, 0, 1};
  d2d::Clear(destination, &black);
  d2d::D2D1_RECT_F to = {destX, destY, destX + width, destY + height};
  d2d::D2D1_RECT_F from = {x, y, x + width, y + height};
  d2d::DrawBitmap(destination, bitmap, &to, 1.0f,
                  d2d::D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, &from);
  d2d::EndDraw(destination, nullptr, nullptr);
  d2d::Release(bitmap);
  return 1;
}

D2DRef _D2D_CreateBitmapBrush(D2DRef target) {
  d2d::Ref bitmap = 0;
  if (d2d::FAILED(d2d::GetBitmap(target, &bitmap))) return 0;
  d2d::Ref brush = 0;
  d2d::CreateBitmapBrush(target, bitmap, nullptr, nullptr, &brush);
  d2d::Release(bitmap);  // the brush holds its own reference
  return brush;
}

void _D2D_SetBrushOffset(D2DRef brush, float dx, float dy) {
  // Only brushes: the same call on a render target would move everything drawn on it.
  if (!D2DOffers(brush, d2d::IID_ID2D1Brush)) return;
  d2d::D2D1_MATRIX_3X2_F offset = d2d::TranslationMatrix(dx, dy);
  d2d::SetTransform(brush, &offset);
}

void _D2D_SetBrushOpacity(D2DRef brush, float opacity) { d2d::SetOpacity(brush, opacity); }

void _D2D_FillMask(D2DRef destination, D2DRef mask, D2DRef brush, d2d::D2D1_RECT_F destinationRect,
                   d2d::D2D1_RECT_F sourceRect) {
  d2d::Ref maskBitmap = 0;
  if (d2d::FAILED(d2d::GetBitmap(mask, &maskBitmap))) return;
  d2d::SetAntialiasMode(destination, d2d::D2D1_ANTIALIAS_MODE_ALIASED);
  d2d::FillOpacityMask(destination, maskBitmap, brush, d2d::D2D1_OPACITY_MASK_CONTENT_GRAPHICS,
                       &destinationRect, &sourceRect);
  d2d::SetAntialiasMode(destination, d2d::D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
  d2d::Release(maskBitmap);
}

}  // namespace qv
