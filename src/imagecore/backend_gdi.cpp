// The GDI backend: each SuperBuffer is a runtime image's bottom-up 32-bit DIB section and a memory
// DC. The bitmap is selected into that DC only for the length of one operation (Selected), so
// between operations the runtime's drawing can take the image as it is. Copies are BitBlt; blends
// are the GdiAlphaBlend kernel over the DIB memory the buffer holds (see Blend); fills and clears
// use the runtime's drawing and GdiAlphaBlend.
#include <algorithm>

#include "imagecore/backend.h"
#include "imagecore/deferred.h"
#include "imagecore/imagecore.h"
#include "pixels/blend.h"
#include "pixels/fill.h"
#include "pixels/surface.h"
#include "runtime/draw.h"

namespace qv {

namespace {

int I(std::int64_t v) { return static_cast<int>(v); }

// Every GDI blend goes to the GdiAlphaBlend entry point fetched from Gdi32 at start. When that
// fetch failed there is no blend at all: the call draws nothing, for every caller alike. Copies and
// opaque fills need no blend and still work.
void AlphaBlend(win::HDC destination, int x, int y, int width, int height, win::HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, win::BLENDFUNCTION blend) {
  const win::GdiAlphaBlendProc fetched = imageSubSystem.gdiAlphaBlend;
  if (fetched) fetched(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, blend);
}

// Selects a buffer's bitmap into its DC for one operation and puts the previous selection back.
// Made source first, destination second, so the destination's is put back first: when both are
// one buffer, that order leaves its DC as it was.
class Selected {
 public:
  explicit Selected(const SuperBuffer& buffer)
      : dc_(buffer.dc), previous_(win::SelectObject(buffer.dc, SurfaceBitmap(buffer))) {}
  ~Selected() {
    if (previous_) win::SelectObject(dc_, previous_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  win::HDC dc_;
  win::HGDIOBJ previous_;
};

// Makes fillScratch at least width x height; it only ever grows, and a failed growth keeps the
// old one. False when no big enough scratch image exists afterwards.
bool EnsureFillScratch(std::int32_t width, std::int32_t height) {
  rt::ImageHandle& scratch = imageSubSystem.fillScratch;
  const std::int32_t w0 = rt::ImageWidth(scratch), h0 = rt::ImageHeight(scratch);
  if (scratch && w0 >= width && h0 >= height) return true;
  rt::ImageHandle grown = rt::CreateImage(std::max(w0, width), std::max(h0, height), 32);
  if (!grown) return false;
  if (scratch) rt::FreeImage(scratch);
  scratch = grown;
  return true;
}

std::uint32_t RgbaFromBgra(const std::uint8_t* p) {
  return std::uint32_t{p[2]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[3]} << 24);
}

// A buffer's surface: a 32-bit runtime image whose rows are spread over the cache sets.
rt::ImageHandle CreateSurfaceImage(std::int32_t width, std::int32_t height) {
  return rt::CreateImage(width, height, 32, std::int32_t(pixels::SpreadRowBytes(std::int64_t{width} * 4)));
}

// The pixel memory of a buffer's DIB section (bottom-up, as the runtime makes its images); empty
// when it cannot be read.
pixels::Surface ViewOf(win::HBITMAP bitmap) {
  win::BITMAP bm{};
  if (!win::GetObjectA(bitmap, sizeof bm, &bm) || !bm.bmBits || bm.bmBitsPixel != 32) return {};
  return pixels::RowsAt(static_cast<std::uint8_t*>(bm.bmBits), bm.bmWidthBytes, bm.bmWidth, bm.bmHeight, true);
}

class GdiBackendImpl final : public Backend {
 public:
  RenderingDriver Driver() const override { return DriverGDI; }
  const char* Name() const override { return "GDI"; }
  bool Offered() const override { return true; }

  void Start() const override {
    ImageSubSystem& s = imageSubSystem;
    win::HMODULE previous = s.gdi32;
    s.gdi32 = win::LoadLibraryA("Gdi32.dll");
    if (previous) win::FreeLibrary(previous);
    if (s.gdi32) {
      // Through void (*)(), the one function type that converts to any other without a warning.
      s.gdiAlphaBlend = reinterpret_cast<win::GdiAlphaBlendProc>(
          reinterpret_cast<void (*)()>(win::GetProcAddress(s.gdi32, "GdiAlphaBlend")));
    } else {
      s.gdiAlphaBlend = nullptr;
      win::MessageBoxA(nullptr, "Can't open Gdi32.dll", "Error!", win::MB_ICONERROR);
    }
  }
  bool Ready() const override { return true; }
  void Stop() const override {
    ImageSubSystem& s = imageSubSystem;
    if (s.gdi32) win::FreeLibrary(s.gdi32);
    s.gdi32 = nullptr;
    s.gdiAlphaBlend = nullptr;
  }

  bool RelocatesSharedSource() const override { return false; }
  bool RegionsAvailable() const override { return true; }
  bool CompositesLayers() const override { return true; }
  bool SurfaceSizeAllowed(std::int64_t width, std::int64_t height) const override {
    // A surface is a 32-bit runtime image.
    return width <= rt::kMaxImageSide && height <= rt::kMaxImageSide &&
           static_cast<std::uint64_t>(pixels::SpreadRowBytes(width * 4) * height) <= win::kMaxBitmapBytes;
  }
  bool HoldsPixelView() const override { return true; }

  bool Create(SuperBuffer& buffer, std::int32_t width, std::int32_t height) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    const rt::ImageHandle image = CreateSurfaceImage(width, height);
    if (!image) return false;
    const win::HDC dc = win::CreateCompatibleDC(nullptr);
    if (!dc) {
      rt::FreeImage(image);
      return false;
    }
    buffer.dc = dc;
    buffer.image = image;
    buffer.surface = reinterpret_cast<std::uintptr_t>(rt::ImageBitmap(image));
    buffer.isDirect2D = 0;
    buffer.view = ViewOf(rt::ImageBitmap(image));
    return true;
  }

  bool Grow(SuperBuffer& buffer, std::int32_t side) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    const win::HDC temp = win::CreateCompatibleDC(buffer.dc);
    const rt::ImageHandle grown = temp ? CreateSurfaceImage(side, side) : 0;
    if (!grown) {
      if (temp) win::DeleteDC(temp);
      return false;
    }
    const win::HBITMAP grownBitmap = rt::ImageBitmap(grown);
    {
      Selected old(buffer);
      const win::HGDIOBJ previous = win::SelectObject(temp, grownBitmap);
      win::BitBlt(temp, 0, 0, buffer.width, buffer.height, buffer.dc, 0, 0, win::SRCCOPY);
      win::SelectObject(temp, previous);
    }
    win::DeleteDC(temp);
    rt::FreeImage(buffer.image);
    buffer.image = grown;
    buffer.surface = reinterpret_cast<std::uintptr_t>(grownBitmap);
    buffer.view = ViewOf(grownBitmap);
    return true;
  }

  void Destroy(SuperBuffer& buffer) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    win::DeleteDC(buffer.dc);
    rt::FreeImage(buffer.image);
  }

  void BeginDraw(SuperBuffer&) const override { QV_REQUIRE_SUPERBUFFER_LOCK(); }
  void EndDraw(SuperBuffer&) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
  }

  void Copy(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, std::int64_t x,
            std::int64_t y) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    if (DeferCopy(source, from, destination, x, y)) return;
    const Selected a(source), b(destination);
    win::BitBlt(destination.dc, I(x), I(y), I(from.Width()), I(from.Height()), source.dc, I(from.left), I(from.top),
                win::SRCCOPY);
  }

  void Blend(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, const geo::Rect& to,
             std::uint8_t alpha) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    // Without the fetched entry point there is no blend, as for every GDI blend.
    if (!imageSubSystem.gdiAlphaBlend || alpha == 0) return;
    // Work is recorded only inside a batch, and the batch's end carries it all out.
    if (imageSubSystem.batchDepth > 0 && DeferBlend(source, from, destination, to, alpha)) return;
    // GdiAlphaBlend with AC_SRC_ALPHA between 32-bit DIB sections is the shared nearest-neighbour
    // blend over their memory; the buffers hold that memory, so the kernel is reached without
    // looking both DCs up in the handle table on every draw. Same pixels.
    if (source.view.top && destination.view.top) {
      // Unscaled between rectangles that do not overlap (any two nodes; only an image drawn into
      // itself overlaps), both already inside their buffers: the kernel itself.
      if (from.Width() == to.Width() && from.Height() == to.Height() &&
          (&source != &destination || from.Intersect(to).Empty())) {
        pixels::BlendPixels(destination.view, to.left, to.top, source.view, from.left, from.top, to.Width(),
                            to.Height(), alpha);
        return;
      }
      pixels::BlendNearest(destination.view, to, source.view, from, alpha);
      return;
    }
    const Selected a(source), b(destination);
    AlphaBlend(destination.dc, I(to.left), I(to.top), I(to.Width()), I(to.Height()), source.dc, I(from.left),
               I(from.top), I(from.Width()), I(from.Height()),
               win::BlendFunctionFromDword((win::DWORD{alpha} << 16) | 0x01000000u));
  }

  // A GDI surface has no use for a Direct2D mask target.
  void MaskFill(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, const geo::Rect& to,
                const geo::Rect&, const MaskObject&, std::uint8_t alpha) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    Blend(source, from, destination, to, alpha);
  }

  void Fill(const SuperBuffer& buffer, const geo::Rect& area, std::uint32_t colour) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    const std::uint32_t alpha = colour >> 24;
    if (alpha == 0 || area.Empty()) return;
    // Opaque: the colour as a stored pixel; translucent: an opaque block of it blended over, as
    // below, needing the fetched blend like every GDI blend.
    const std::uint32_t pixel = pixels::OpaquePixelOfColour(colour);
    if ((alpha == 255 || imageSubSystem.gdiAlphaBlend) && DeferSolid(buffer, area, pixel, std::uint8_t(alpha))) return;
    const int w = I(area.Width()), h = I(area.Height());
    if (alpha == 255) {
      if (!rt::StartDrawing(buffer.image)) return;
      rt::DrawingMode(rt::DrawingModeAllChannels);
      rt::Box(I(area.left), I(area.top), w, h, colour);
      rt::StopDrawing();
      return;
    }
    // Translucent: an opaque block of the colour blended over with the colour's alpha.
    if (!EnsureFillScratch(w, h)) return;
    const win::HDC scratchDC = rt::StartDrawing(imageSubSystem.fillScratch);
    if (!scratchDC) return;
    rt::DrawingMode(rt::DrawingModeAllChannels);
    rt::Box(0, 0, w, h, colour | 0xFF000000u);
    const win::BLENDFUNCTION blend{win::AC_SRC_OVER, 0, win::BYTE(alpha), win::AC_SRC_ALPHA};
    {
      const Selected selected(buffer);
      AlphaBlend(buffer.dc, I(area.left), I(area.top), w, h, scratchDC, 0, 0, w, h, blend);
    }
    rt::StopDrawing();
  }

  void Clear(const SuperBuffer& buffer, const geo::Rect& area) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    if (area.Empty()) return;
    if (DeferSolid(buffer, area, 0, 255)) return;
    if (!rt::StartDrawing(buffer.image)) return;
    rt::DrawingMode(rt::DrawingModeAllChannels);
    rt::Box(I(area.left), I(area.top), I(area.Width()), I(area.Height()), 0);
    rt::StopDrawing();
  }

  std::uint32_t ReadPixel(const SuperBuffer& buffer, std::int32_t x, std::int32_t y) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    win::BITMAP bm{};
    if (!win::GetObjectA(SurfaceBitmap(buffer), sizeof bm, &bm) || !bm.bmBits) return 0;
    if (x < 0 || y < 0 || x >= bm.bmWidth || y >= bm.bmHeight || bm.bmBitsPixel != 32) return 0;
    const pixels::Surface rows =
        pixels::RowsAt(static_cast<std::uint8_t*>(bm.bmBits), bm.bmWidthBytes, bm.bmWidth, bm.bmHeight, true);
    return RgbaFromBgra(rows.RowBytes(y) + std::intptr_t(x) * 4);
  }

  win::HBITMAP ReadBitmap(const SuperBuffer& buffer, const geo::Rect& area) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    const win::HDC memory = win::CreateCompatibleDC(buffer.dc);
    if (!memory) return nullptr;
    const Selected selected(buffer);
    win::HBITMAP result = nullptr;
    // Compatible with the selected 32-bit DIB section: a DIB section of the same format.
    result = win::CreateCompatibleBitmap(buffer.dc, I(area.Width()), I(area.Height()));
    if (result) {
      const win::HGDIOBJ previous = win::SelectObject(memory, result);
      win::BitBlt(memory, 0, 0, I(area.Width()), I(area.Height()), buffer.dc, I(area.left), I(area.top),
                  win::SRCCOPY);
      win::SelectObject(memory, previous);
    }
    win::DeleteDC(memory);
    return result;
  }

  void Present(const SuperBuffer& buffer, const geo::Rect& area, win::HDC dc) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    const Selected selected(buffer);
    win::BitBlt(dc, 0, 0, I(area.Width()), I(area.Height()), buffer.dc, I(area.left), I(area.top), win::SRCCOPY);
  }

  bool MakeMask(const SuperBuffer& buffer, const geo::Rect& area, MaskObject& out,
                rt::ImageHandle (*alphaOfBitmap)(win::HBITMAP)) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    const win::HBITMAP bitmap = ReadBitmap(buffer, area);
    if (!bitmap) return false;
    out.image = alphaOfBitmap ? alphaOfBitmap(bitmap) : 0;
    win::DeleteObject(bitmap);
    return out.image != 0;
  }

  bool CopyIn(const SuperBuffer& buffer, const geo::Rect& area, win::HDC dc, win::HBITMAP bitmap) const override {
    QV_REQUIRE_SUPERBUFFER_LOCK();
    FlushDeferredDraws();
    win::HDC memory = nullptr;
    win::HGDIOBJ memoryPrevious = nullptr;
    if (!dc) {
      memory = win::CreateCompatibleDC(nullptr);
      if (!memory) return false;
      memoryPrevious = win::SelectObject(memory, bitmap);
      // A bitmap that cannot be selected (it is selected elsewhere) cannot be read.
      if (!memoryPrevious) {
        win::DeleteDC(memory);
        return false;
      }
      dc = memory;
    }
    {
      const Selected selected(buffer);
      win::BitBlt(buffer.dc, I(area.left), I(area.top), I(area.Width()), I(area.Height()), dc, 0, 0, win::SRCCOPY);
    }
    if (memory) {
      win::SelectObject(memory, memoryPrevious);
      win::DeleteDC(memory);
    }
    return true;
  }
};

}  // namespace

const Backend& GdiBackend() {
  static const GdiBackendImpl backend;
  return backend;
}


}  // namespace qv
