// Bitmap render targets (buffer, mask, copy of a GDI bitmap), DC binding, drawing passes, release.
#include "d2dmodule/backend_state.h"
#include "direct2d/d2d1.h"
#include "direct2d/wic.h"

namespace qv {

namespace {

// A compatible target of `parent` cleared to transparent in one drawing pass; none on failure.
D2DRef MakeClearedTarget(D2DRef parent, const d2d::D2D1_SIZE_F& size,
                         const d2d::D2D1_SIZE_U* pixelSize, const d2d::D2D1_PIXEL_FORMAT* format) {
  d2d::Ref target = 0;
  if (d2d::FAILED(d2d::CreateCompatibleRenderTarget(parent, &size, pixelSize, format,
                                                    d2d::D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE,
                                                    &target)))
    return 0;
  d2d::D2D1_COLOR_F transparent = {0, 0, 0, 0};
  // Clear takes effect only between BeginDraw and EndDraw, so the helper runs a complete pass and
  // hands the target back outside drawing.
  d2d::BeginDraw(target);
  d2d::Clear(target, &transparent);
  d2d::EndDraw(target, nullptr, nullptr);
  return target;
}

}  // namespace

D2DRef _D2D_CreateBufferTarget(D2DRef parent, std::int32_t width, std::int32_t height) {
  // With no pixel size or format given, Direct2D derives both from the parent.
  return MakeClearedTarget(parent, {float(width), float(height)}, nullptr, nullptr);
}

D2DRef _D2D_CreateMaskTarget(D2DRef parent, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return 0;  // would turn into huge unsigned pixel sizes
  d2d::D2D1_SIZE_U pixels = {std::uint32_t(width), std::uint32_t(height)};
  d2d::D2D1_PIXEL_FORMAT alphaOnly = {d2d::DXGI_FORMAT_A8_UNORM, d2d::D2D1_ALPHA_MODE_PREMULTIPLIED};
  // Passing the pixel size as well fixes the mask at exactly width x height pixels, whatever the
  // parent's DPI.
  return MakeClearedTarget(parent, {float(width), float(height)}, &pixels, &alphaOnly);
}

D2DRef _D2D_TargetFromBitmap(D2DRef parent, win::HBITMAP bitmap) {
  if (!bitmap) return 0;
  D2DBackendState& s = D2DState();
  d2d::Ref wic = 0;
  // Needs the imaging factory, so _D2D_Start must have succeeded first. The alpha option takes the
  // colour values as already multiplied and leaves them unscaled.
  if (d2d::FAILED(d2d::CreateBitmapFromHBITMAP(s.imagingFactory, bitmap, nullptr,
                                               d2d::WICBitmapUsePremultipliedAlpha, &wic)))
    return 0;
  std::uint32_t width = 0, height = 0;
  d2d::GetSize(wic, &width, &height);
  d2d::D2D1_SIZE_F size = {float(width), float(height)};
  d2d::Ref target = 0;
  if (d2d::FAILED(d2d::CreateCompatibleRenderTarget(
          parent, &size, nullptr, nullptr, d2d::D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &target))) {
    d2d::Release(wic);
    return 0;
  }
  d2d::Ref pixels = 0;
  // The pixels travel from the GDI bitmap to a WIC bitmap, then to a Direct2D bitmap, then into
  // the target's own bitmap. Each failure on the way releases whatever was made before it.
  if (d2d::FAILED(d2d::CreateBitmapFromWicBitmap(target, wic, nullptr, &pixels))) {
    d2d::Release(target);
    d2d::Release(wic);
    return 0;
  }
  d2d::Ref own = 0;
  d2d::GetBitmap(target, &own);
  d2d::D2D1_POINT_2U origin = {0, 0};
  d2d::D2D1_RECT_U all = {0, 0, width, height};
  // The copy replaces every pixel of the target, so it needs neither a clear nor a drawing pass.
  d2d::CopyFromBitmap(own, &origin, pixels, &all);
  // The target keeps its own bitmap alive, so dropping these three references leaves the caller
  // with just the target's.
  d2d::Release(own);
  d2d::Release(pixels);
  d2d::Release(wic);
  return target;
}

std::int32_t _D2D_BindDC(D2DRef target, win::HDC dc, std::int32_t x, std::int32_t y,
                         std::int32_t width, std::int32_t height) {
  // Formed in 64 bits so that a rectangle reaching past the int32 range is refused, not wrapped.
  std::int64_t right = std::int64_t{x} + width, bottom = std::int64_t{y} + height;
  // For example, x 2147483600 with width 100 ends at 2147483700, past 2147483647, so nothing is
  // bound.
  if (right > INT32_MAX || bottom > INT32_MAX) return 0;
  win::RECT rect = {x, y, win::LONG(right), win::LONG(bottom)};
  return d2d::SUCCEEDED(d2d::BindDC(target, dc, &rect)) ? 1 : 0;
}

void _D2D_BeginDraw(D2DRef target) { d2d::BeginDraw(target); }

std::int32_t _D2D_EndDraw(D2DRef target) { return d2d::EndDraw(target, nullptr, nullptr); }

std::int32_t _D2D_Release(D2DRef object) {
  // Every COM object offers IUnknown, so this tests only whether the reference is live, whatever
  // its kind; targets and brushes both end here.
  if (!D2DOffers(object, d2d::IID_IUnknown)) return 0;
  d2d::Release(object);
  return 1;
}

}  // namespace qv
