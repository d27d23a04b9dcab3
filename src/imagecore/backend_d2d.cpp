// The Direct2D backend: each SuperBuffer is a bitmap render target made from the DC render target
// d2dTarget, drawn through the _D2D_ module. Blends and fills need an open drawing batch.
//
// Inside an outermost batch with more than one drawing thread, whole-pixel blends, copies, opaque
// fills and clears are handed to the deferred drawing (deferred.h) over the surface's pixel memory,
// as under GDI: the stand-in draws these with the same kernels, so the pixels are the ones its own
// calls would leave. Everything that reads or replaces a surface otherwise flushes first.
#include "d2dmodule/backend_state.h"  // StopD2DModule
#include "d2dmodule/d2d.h"
#include "direct2d/d2d1.h"  // the largest bitmap
#include "direct2d/com.h"  // SetSerialisationCheck
#include "imagecore/backend.h"
#include "imagecore/deferred.h"
#include "imagecore/imagecore.h"
#include "pixels/blend.h"
#include "pixels/fill.h"

namespace qv {

namespace {

int I(std::int64_t v) { return static_cast<int>(v); }
float F(std::int64_t v) { return static_cast<float>(v); }

// The module is started once per process; the DC target outlives re-initialisations.
bool moduleStarted = false;

// Gives the buffer its pixel view the first time it is drawn in a batch: deferred drawing works on
// it, and with one thread unscaled blends run on it (see Blend). Mapping the surface for writing
// counts all of it as drawn, which only costs a never-drawn part being copied by a later Grow. The
// view is a cache beside the surface (the buffer is not otherwise changed), hence the cast.
void WantView(const SuperBuffer& buffer) {
  if (buffer.view.top || imageSubSystem.batchDepth <= 0) return;
  std::uint8_t* top = nullptr;
  std::int32_t pitch = 0, width = 0, height = 0;
  if (_D2D_PixelMemory(SurfaceTarget(buffer), &top, &pitch, &width, &height))
    const_cast<SuperBuffer&>(buffer).view = pixels::RowsAt(top, pitch, width, height, false);
}

class Direct2DBackendImpl final : public Backend {
 public:
  RenderingDriver Driver() const override { return DriverDirect2D; }
  const char* Name() const override { return "Direct2D"; }
  bool Offered() const override { return win::OSVersionCode() >= kDirect2DMinVersionCode; }

  void Start() const override {
    if (!Offered()) return;
    // The factory is single-threaded: every use of its objects is to be under SuperBufferMutex.
    d2d::SetSerialisationCheck(&SuperBufferLockHeld);
    SuperBufferLock lock;
    if (!moduleStarted) {
      _D2D_Start();
      moduleStarted = true;
    }
    if (!imageSubSystem.d2dTarget) imageSubSystem.d2dTarget = _D2D_CreateRenderTarget(1, 0, 0, 0, 0, nullptr);
  }
  bool Ready() const override { return imageSubSystem.d2dTarget != 0; }
  void Stop() const override {
    ImageSubSystem& s = imageSubSystem;
    if (s.d2dTarget) _D2D_Release(s.d2dTarget);
    s.d2dTarget = 0;
    if (moduleStarted) StopD2DModule();
    moduleStarted = false;
  }

  bool RelocatesSharedSource() const override { return true; }
  bool RegionsAvailable() const override { return false; }
  bool CompositesLayers() const override { return false; }
  bool SurfaceSizeAllowed(std::int64_t width, std::int64_t height) const override {
    return width <= std::int64_t{d2d::kMaximumBitmapSize} && height <= std::int64_t{d2d::kMaximumBitmapSize} &&
           static_cast<std::uint64_t>(width * height) <= d2d::kMaximumBitmapPixels;
  }
  bool HoldsPixelView() const override { return false; }

  bool Create(SuperBuffer& buffer, std::int32_t width, std::int32_t height) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    const D2DRef parent = imageSubSystem.d2dTarget;
    const D2DRef target = parent ? _D2D_CreateBufferTarget(parent, width, height) : 0;
    if (!target) return false;
    buffer.dc = nullptr;
    buffer.image = 0;
    buffer.surface = target;
    buffer.isDirect2D = 1;
    return true;
  }

  bool Grow(SuperBuffer& buffer, std::int32_t side) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    const D2DRef parent = imageSubSystem.d2dTarget;
    const D2DRef grown = parent ? _D2D_CreateBufferTarget(parent, side, side) : 0;
    if (!grown) return false;
    if (imageSubSystem.batchDepth > 0) _D2D_BeginDraw(grown);
    const D2DRef old = SurfaceTarget(buffer);
    _D2D_CopyRect(old, 0, 0, float(buffer.width), float(buffer.height), grown, 0, 0);
    buffer.surface = grown;
    buffer.view = {};  // the old surface's memory; the grown one is mapped when wanted
    _D2D_Release(old);
    return true;
  }

  void Destroy(SuperBuffer& buffer) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    buffer.view = {};
    _D2D_Release(SurfaceTarget(buffer));
  }

  void BeginDraw(SuperBuffer& buffer) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    _D2D_BeginDraw(SurfaceTarget(buffer));
  }
  void EndDraw(SuperBuffer& buffer) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    _D2D_EndDraw(SurfaceTarget(buffer));
  }

  void Copy(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, std::int64_t x,
            std::int64_t y) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    WantView(source);
    WantView(destination);
    if (DeferCopy(source, from, destination, x, y)) return;
    _D2D_CopyRect(SurfaceTarget(source), F(from.left), F(from.top), F(from.Width()), F(from.Height()),
                  SurfaceTarget(destination), F(x), F(y));
  }

  void Blend(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, const geo::Rect& to,
             std::uint8_t alpha) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    // A surface drawn into itself draws nothing under Direct2D; deferred, it would draw.
    if (&source != &destination) {
      WantView(source);
      WantView(destination);
      // An opacity of alpha / 255 comes back to alpha in the stand-in; 0 draws nothing.
      if (alpha == 0) return;
      if (DeferBlend(source, from, destination, to, alpha)) return;
      // Unscaled, between two surfaces, inside a batch (so both targets are drawing), the rectangles
      // already inside both: the stand-in would blend these pixels with this kernel over this
      // memory. Run it here, as the GDI backend does, without the module's and the stand-in's
      // look-ups and conversions per draw.
      if (imageSubSystem.batchDepth > 0 && source.view.top && destination.view.top &&
          from.Width() == to.Width() && from.Height() == to.Height()) {
        pixels::BlendPixels(destination.view, to.left, to.top, source.view, from.left, from.top, to.Width(),
                            to.Height(), alpha);
        return;
      }
    } else {
      FlushDeferredDraws();
    }
    _D2D_DrawBitmapRect(SurfaceTarget(source), I(from.left), I(from.top), I(from.Width()), I(from.Height()),
                        SurfaceTarget(destination), I(to.left), I(to.top), I(to.Width()), I(to.Height()),
                        float(alpha) / 255.0f);
  }

  // The brush is the whole source surface, moved so that from's corner lands on to's; the mask
  // covers the destination image (maskArea), so it is sampled at `to` in image coordinates.
  void MaskFill(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, const geo::Rect& to,
                const geo::Rect& maskArea, const MaskObject& mask, std::uint8_t alpha) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    if (!mask.target) {
      Blend(source, from, destination, to, alpha);
      return;
    }
    FlushDeferredDraws();
    const D2DRef brush = _D2D_CreateBitmapBrush(SurfaceTarget(source));
    if (!brush) return;
    _D2D_SetBrushOffset(brush, F(to.left - from.left), F(to.top - from.top));
    _D2D_SetBrushOpacity(brush, float(alpha) / 255.0f);
    const d2d::D2D1_RECT_F rect{F(to.left), F(to.top), F(to.right), F(to.bottom)};
    const geo::Rect inMask = to.Offset(-maskArea.left, -maskArea.top);
    const d2d::D2D1_RECT_F sampled{F(inMask.left), F(inMask.top), F(inMask.right), F(inMask.bottom)};
    _D2D_FillMask(SurfaceTarget(destination), mask.target, brush, rect, sampled);
    _D2D_Release(brush);
  }

  void Fill(const SuperBuffer& buffer, const geo::Rect& area, std::uint32_t colour) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    if (area.Empty()) return;
    // Opaque: the colour stored as it is, which deferred drawing can do; translucent fills blend
    // with the stand-in's own rounding, so they are drawn there, after what is pending.
    if (colour >> 24 == 255) {
      WantView(buffer);
      if (DeferSolid(buffer, area, pixels::OpaquePixelOfColour(colour), 255)) return;
    } else {
      FlushDeferredDraws();
    }
    _D2D_FillRect(SurfaceTarget(buffer), I(area.left), I(area.top), I(area.Width()), I(area.Height()), colour);
  }

  void Clear(const SuperBuffer& buffer, const geo::Rect& area) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    WantView(buffer);
    if (!area.Empty() && DeferSolid(buffer, area, 0, 255)) return;
    _D2D_ClearRect(SurfaceTarget(buffer), I(area.left), I(area.top), I(area.Width()), I(area.Height()));
  }

  std::uint32_t ReadPixel(const SuperBuffer& buffer, std::int32_t x, std::int32_t y) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    return _D2D_ReadPixel(SurfaceTarget(buffer), x, y);
  }

  // Through a memory DC holding a zeroed 32-bit DIB section: the premultiplied pixels drawn over
  // transparent black at 1:1 stay exactly as stored, alpha included.
  win::HBITMAP ReadBitmap(const SuperBuffer& buffer, const geo::Rect& area) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    const D2DRef target = imageSubSystem.d2dTarget;
    if (!target) return nullptr;
    const win::HDC memory = win::CreateCompatibleDC(nullptr);
    if (!memory) return nullptr;
    const int w = I(area.Width()), h = I(area.Height());
    const win::HBITMAP result = win::CreateCompatibleBitmap(memory, w, h);
    if (result) {
      const win::HGDIOBJ previous = win::SelectObject(memory, result);
      if (_D2D_BindDC(target, memory, 0, 0, w, h)) {
        _D2D_BeginDraw(target);
        _D2D_DrawBitmapRect(SurfaceTarget(buffer), I(area.left), I(area.top), w, h, target, 0, 0, w, h, 1.0f);
        _D2D_EndDraw(target);
      }
      win::SelectObject(memory, previous);
    }
    win::DeleteDC(memory);
    return result;
  }

  void Present(const SuperBuffer& buffer, const geo::Rect& area, win::HDC dc) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    const D2DRef target = imageSubSystem.d2dTarget;
    if (target && _D2D_BindDC(target, dc, 0, 0, I(area.Width()), I(area.Height()))) {
      _D2D_Present(SurfaceTarget(buffer), F(area.left), F(area.top), F(area.Width()), F(area.Height()), target, 0.0f,
                   0.0f);
    }
  }

  // An A8 target: drawing the BGRA pixels into it keeps only their alpha.
  bool MakeMask(const SuperBuffer& buffer, const geo::Rect& area, MaskObject& out,
                rt::ImageHandle (*)(win::HBITMAP)) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    const D2DRef parent = imageSubSystem.d2dTarget;
    if (!parent) return false;
    const int w = I(area.Width()), h = I(area.Height());
    out.target = _D2D_CreateMaskTarget(parent, w, h);
    if (!out.target) return false;
    _D2D_BeginDraw(out.target);
    _D2D_DrawBitmapRect(SurfaceTarget(buffer), I(area.left), I(area.top), w, h, out.target, 0, 0, w, h, 1.0f);
    _D2D_EndDraw(out.target);
    return true;
  }

  // Without a temporary target the copy still counts as done; the area keeps its pixels.
  bool CopyIn(const SuperBuffer& buffer, const geo::Rect& area, win::HDC, win::HBITMAP bitmap) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    const D2DRef temporary = _D2D_TargetFromBitmap(imageSubSystem.d2dTarget, bitmap);
    if (temporary) {
      _D2D_CopyRect(temporary, 0, 0, F(area.Width()), F(area.Height()), SurfaceTarget(buffer), F(area.left),
                    F(area.top));
      _D2D_Release(temporary);
    }
    return true;
  }
};

}  // namespace

const Backend& Direct2DBackend() {
  static const Direct2DBackendImpl backend;
  return backend;
}

}  // namespace qv
