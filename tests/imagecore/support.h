// Shared by the imagecore and transfer tests: starting the subsystem under a driver, and reading
// and writing SuperBuffer pixels directly (GDI through the DIB, Direct2D through a bitmap copy
// target), so that tests do not depend on the operations they check.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gdi/dib.h"
#include "imagecore/imagecore.h"

namespace qv::test {

inline std::string DriverName(const ::testing::TestParamInfo<std::int32_t>& info) {
  return info.param == DriverDirect2D ? "Direct2D" : "GDI";
}

// Starts a fresh subsystem under `driver` on the default (modern) system.
class DriverTest : public ::testing::TestWithParam<std::int32_t> {
 protected:
  void SetUp() override {
    win::ResetReportedVersion();
    ASSERT_EQ(StartImageSubSystem(GetParam()), GetParam());
    ASSERT_EQ(imageSubSystem.superBuffers.size(), 1u);
  }
  void TearDown() override {
    while (imageSubSystem.batchDepth > 0) EndBufferDraw();
  }
  bool IsDirect2D() const { return GetParam() == DriverDirect2D; }
};

inline SuperBuffer* BufferAt(std::size_t index) {
  auto it = imageSubSystem.superBuffers.begin();
  for (std::size_t i = 0; i < index && it != imageSubSystem.superBuffers.end(); ++i) ++it;
  return it == imageSubSystem.superBuffers.end() ? nullptr : &*it;
}

// Premultiplied BGRA bytes as the RGBA value GetBufferImagePixel reports.
inline std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}

// A 32-bit top-down DIB section holding `rgba` (w * h values, row by row); nullptr on failure.
inline win::HBITMAP MakeDib(std::int32_t w, std::int32_t h, const std::vector<std::uint32_t>& rgba) {
  void* bits = nullptr;
  win::HBITMAP bitmap = win::CreateDIB32(w, h, true, &bits);
  if (!bitmap) return nullptr;
  auto* p = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const std::uint32_t c = rgba[i];
    p[i * 4 + 0] = std::uint8_t(c >> 16);
    p[i * 4 + 1] = std::uint8_t(c >> 8);
    p[i * 4 + 2] = std::uint8_t(c);
    p[i * 4 + 3] = std::uint8_t(c >> 24);
  }
  return bitmap;
}

// Writes `rgba` (w * h values) at (x, y) of the buffer, replacing the pixels.
inline void WriteBufferRect(SuperBuffer& buffer, std::int32_t x, std::int32_t y, std::int32_t w,
                            std::int32_t h, const std::vector<std::uint32_t>& rgba) {
  win::HBITMAP dib = MakeDib(w, h, rgba);
  ASSERT_NE(dib, nullptr);
  SuperBufferLock lock;  // the surfaces are the subsystem's, shared with other threads
  if (buffer.isDirect2D) {
    const D2DRef temp = _D2D_TargetFromBitmap(imageSubSystem.d2dTarget, dib);
    ASSERT_NE(temp, 0u);
    _D2D_CopyRect(temp, 0, 0, float(w), float(h), SurfaceTarget(buffer), float(x), float(y));
    _D2D_Release(temp);
  } else {
    win::HDC memory = win::CreateCompatibleDC(nullptr);
    win::HGDIOBJ old = win::SelectObject(memory, dib);
    win::HGDIOBJ oldBuffer = win::SelectObject(buffer.dc, SurfaceBitmap(buffer));
    win::BitBlt(buffer.dc, x, y, w, h, memory, 0, 0, win::SRCCOPY);
    win::SelectObject(buffer.dc, oldBuffer);
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
  }
  win::DeleteObject(dib);
}

// Every pixel of the buffer as RGBA, row by row from the top.
inline std::vector<std::uint32_t> ReadBuffer(const SuperBuffer& buffer) {
  std::vector<std::uint32_t> out(std::size_t(buffer.width) * buffer.height);
  SuperBufferLock lock;
  if (buffer.isDirect2D) {
    for (std::int32_t y = 0; y < buffer.height; ++y)
      for (std::int32_t x = 0; x < buffer.width; ++x)
        out[std::size_t(y) * buffer.width + x] = _D2D_ReadPixel(SurfaceTarget(buffer), x, y);
    return out;
  }
  rt::ImagePixels px;
  if (!rt::GetImagePixels(buffer.image, px)) return {};
  for (std::int32_t y = 0; y < buffer.height; ++y) {
    const std::int32_t stored = px.bottomUp ? buffer.height - 1 - y : y;
    const std::uint8_t* row = px.bits + std::size_t(stored) * px.pitch;
    for (std::int32_t x = 0; x < buffer.width; ++x) {
      const std::uint8_t* p = row + x * 4;
      out[std::size_t(y) * buffer.width + x] = Rgba(p[2], p[1], p[0], p[3]);
    }
  }
  return out;
}

// Fills the image with pattern(x, y) (RGBA, premultiplied) directly in its buffer.
inline void PaintImage(BufferImage* image, const std::function<std::uint32_t(int, int)>& pattern) {
  const win::RECT r = image->node->rect;
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<std::uint32_t> rgba(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rgba[std::size_t(y) * w + x] = pattern(x, y);
  WriteBufferRect(*image->node->buffer, r.left, r.top, w, h, rgba);
}

// Fills a whole buffer with a pattern that differs from pixel to pixel.
inline void PaintBuffer(SuperBuffer& buffer, std::uint32_t seed) {
  std::vector<std::uint32_t> rgba(std::size_t(buffer.width) * buffer.height);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const std::uint32_t v = std::uint32_t(i) * 2654435761u + seed;
    const std::uint32_t a = 0x80 | (v >> 25);  // alpha 128..255, colours at most alpha
    rgba[i] = Rgba((v & 0xFF) % (a + 1), ((v >> 8) & 0xFF) % (a + 1), ((v >> 16) & 0xFF) % (a + 1), a);
  }
  WriteBufferRect(buffer, 0, 0, buffer.width, buffer.height, rgba);
}

}  // namespace qv::test
