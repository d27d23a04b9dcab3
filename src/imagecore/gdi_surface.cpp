// SuperBuffers under GDI: a runtime image's bottom-up 32-bit DIB section, selected into the
// buffer's memory DC from the buffer's creation to its destruction (as a program keeps a back
// buffer in its memory DC), drawn with BitBlt, GdiAlphaBlend and the runtime's 2D drawing.
#include <algorithm>
#include <atomic>

#include "imagecore/imagecore.h"
#include "imagecore/surface.h"
#include "runtime/draw.h"

namespace qv {

namespace {

int I(std::int64_t v) { return static_cast<int>(v); }

// The bitmap a new memory DC holds (GDI's one 1 x 1 stock bitmap), learnt from the first buffer
// made: selecting it takes a buffer's bitmap out of its DC for a while.
std::atomic<win::HGDIOBJ> stockBitmap{nullptr};

// Takes the buffer's bitmap out of its DC for the scope, for the runtime's drawing, which selects
// the image's bitmap into a DC of its own; puts it back afterwards.
class Unselected {
 public:
  explicit Unselected(const SuperBuffer& buffer)
      : buffer_(buffer), previous_(win::SelectObject(buffer.dc, stockBitmap.load())) {}
  ~Unselected() {
    if (previous_) win::SelectObject(buffer_.dc, SurfaceBitmap(buffer_));
  }
  Unselected(const Unselected&) = delete;
  Unselected& operator=(const Unselected&) = delete;

 private:
  const SuperBuffer& buffer_;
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

class GdiSurface final : public Surface {
 public:
  bool Create(SuperBuffer& buffer, std::int32_t width, std::int32_t height) const override {
    const rt::ImageHandle image = rt::CreateImage(width, height, 32);
    if (!image) return false;
    const win::HDC dc = win::CreateCompatibleDC(nullptr);
    const win::HGDIOBJ stock = dc ? win::SelectObject(dc, rt::ImageBitmap(image)) : nullptr;
    if (!stock) {
      if (dc) win::DeleteDC(dc);
      rt::FreeImage(image);
      return false;
    }
    stockBitmap.store(stock);
    buffer.dc = dc;
    buffer.image = image;
    buffer.surface = reinterpret_cast<std::uintptr_t>(rt::ImageBitmap(image));
    return true;
  }

  bool Grow(SuperBuffer& buffer, std::int32_t side) const override {
    const win::HDC temp = win::CreateCompatibleDC(buffer.dc);
    const rt::ImageHandle grown = temp ? rt::CreateImage(side, side, 32) : 0;
    if (!grown) {
      if (temp) win::DeleteDC(temp);
      return false;
    }
    const win::HBITMAP grownBitmap = rt::ImageBitmap(grown);
    const win::HGDIOBJ previous = win::SelectObject(temp, grownBitmap);
    win::BitBlt(temp, 0, 0, buffer.width, buffer.height, buffer.dc, 0, 0, win::SRCCOPY);
    win::SelectObject(temp, previous);
    win::DeleteDC(temp);
    // The new bitmap takes the old one's place in the buffer's DC; the old one can then go.
    if (!win::SelectObject(buffer.dc, grownBitmap)) {
      rt::FreeImage(grown);
      return false;
    }
    rt::FreeImage(buffer.image);
    buffer.image = grown;
    buffer.surface = reinterpret_cast<std::uintptr_t>(grownBitmap);
    return true;
  }

  void Destroy(SuperBuffer& buffer) const override {
    win::DeleteDC(buffer.dc);  // lets go of the bitmap, so that the image can be freed
    rt::FreeImage(buffer.image);
  }

  void BeginDraw(SuperBuffer&) const override {}
  void EndDraw(SuperBuffer&) const override {}

  void Copy(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, std::int64_t x,
            std::int64_t y) const override {
    win::BitBlt(destination.dc, I(x), I(y), I(from.Width()), I(from.Height()), source.dc, I(from.left), I(from.top),
                win::SRCCOPY);
  }

  void Blend(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, const geo::Rect& to,
             std::uint8_t alpha) const override {
    CallGdiAlphaBlend(destination.dc, I(to.left), I(to.top), I(to.Width()), I(to.Height()), source.dc, I(from.left),
                      I(from.top), I(from.Width()), I(from.Height()),
                      win::BlendFunctionFromDword((win::DWORD{alpha} << 16) | 0x01000000u));
  }

  // A GDI surface has no use for a Direct2D mask target.
  void MaskFill(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, const geo::Rect& to,
                const geo::Rect&, const MaskObject&, std::uint8_t alpha) const override {
    Blend(source, from, destination, to, alpha);
  }

  void Fill(const SuperBuffer& buffer, const geo::Rect& area, std::uint32_t colour) const override {
    const std::uint32_t alpha = colour >> 24;
    if (alpha == 0 || area.Empty()) return;
    const int w = I(area.Width()), h = I(area.Height());
    if (alpha == 255) {
      Unselected unselected(buffer);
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
    CallGdiAlphaBlend(buffer.dc, I(area.left), I(area.top), w, h, scratchDC, 0, 0, w, h, blend);
    rt::StopDrawing();
  }

  void Clear(const SuperBuffer& buffer, const geo::Rect& area) const override {
    if (area.Empty()) return;
    Unselected unselected(buffer);
    if (!rt::StartDrawing(buffer.image)) return;
    rt::DrawingMode(rt::DrawingModeAllChannels);
    rt::Box(I(area.left), I(area.top), I(area.Width()), I(area.Height()), 0);
    rt::StopDrawing();
  }

  std::uint32_t ReadPixel(const SuperBuffer& buffer, std::int32_t x, std::int32_t y) const override {
    win::BITMAP bm{};
    if (!win::GetObjectA(SurfaceBitmap(buffer), sizeof bm, &bm) || !bm.bmBits) return 0;
    if (x < 0 || y < 0 || x >= bm.bmWidth || y >= bm.bmHeight || bm.bmBitsPixel != 32) return 0;
    // Bottom-up DIB: buffer row y is stored row height - 1 - y.
    const auto* bits = static_cast<const std::uint8_t*>(bm.bmBits);
    const std::size_t row = static_cast<std::size_t>(bm.bmWidthBytes);
    return RgbaFromBgra(bits + static_cast<std::size_t>(bm.bmHeight - 1 - y) * row + static_cast<std::size_t>(x) * 4);
  }

  win::HBITMAP ReadBitmap(const SuperBuffer& buffer, const geo::Rect& area) const override {
    const win::HDC memory = win::CreateCompatibleDC(buffer.dc);
    if (!memory) return nullptr;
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
    win::BitBlt(dc, 0, 0, I(area.Width()), I(area.Height()), buffer.dc, I(area.left), I(area.top), win::SRCCOPY);
  }

  bool MakeMask(const SuperBuffer& buffer, const geo::Rect& area, MaskObject& out,
                rt::ImageHandle (*alphaOfBitmap)(win::HBITMAP)) const override {
    const win::HBITMAP bitmap = ReadBitmap(buffer, area);
    if (!bitmap) return false;
    out.image = alphaOfBitmap ? alphaOfBitmap(bitmap) : 0;
    win::DeleteObject(bitmap);
    return out.image != 0;
  }

  bool CopyIn(const SuperBuffer& buffer, const geo::Rect& area, win::HDC dc, win::HBITMAP bitmap) const override {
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
    win::BitBlt(buffer.dc, I(area.left), I(area.top), I(area.Width()), I(area.Height()), dc, 0, 0, win::SRCCOPY);
    if (memory) {
      win::SelectObject(memory, memoryPrevious);
      win::DeleteDC(memory);
    }
    return true;
  }
};

}  // namespace

const Surface& GdiSurfaceOps() {
  static const GdiSurface surface;
  return surface;
}

win::BOOL CallGdiAlphaBlend(win::HDC destination, int x, int y, int width, int height, win::HDC source,
                            int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                            win::BLENDFUNCTION blend) {
  const win::GdiAlphaBlendProc fetched = imageSubSystem.gdiAlphaBlend;
  if (!fetched) return 0;
  return fetched(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, blend);
}

}  // namespace qv
