// Small helpers for the GDI tests: DIB sections with a DC, pixel access by image coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gdi/dib.h"
#include "gdi/gdi.h"

namespace gditest {

// A DIB section selected into its own memory DC; released at the end of the scope.
struct Surface {
  win::HDC dc = nullptr;
  win::HBITMAP bitmap = nullptr;
  win::HGDIOBJ previous = nullptr;
  uint8_t* bits = nullptr;
  int width = 0, height = 0, bpp = 0, stride = 0;
  bool topDown = false;

  Surface(int w, int h, int bitsPerPixel = 32, bool topDownRows = false)
      : width(w), height(h), bpp(bitsPerPixel), topDown(topDownRows) {
    win::BITMAPINFO info = win::DIBInfo(w, h, win::WORD(bitsPerPixel), topDownRows);
    info.bmiColors[1] = win::RGBQUAD{255, 255, 255, 0};
    void* memory = nullptr;
    bitmap = win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, &memory, nullptr, 0);
    bits = static_cast<uint8_t*>(memory);
    stride = ((w * bitsPerPixel + 31) / 32) * 4;
    dc = win::CreateCompatibleDC(nullptr);
    previous = win::SelectObject(dc, bitmap);
  }
  ~Surface() {
    win::SelectObject(dc, previous);
    win::DeleteDC(dc);
    win::DeleteObject(bitmap);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  uint8_t* Row(int y) const { return bits + (topDown ? y : height - 1 - y) * stride; }
  // 32 bpp pixels as 0xAARRGGBB (the memory order is B, G, R, A).
  uint32_t Get(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, Row(y) + x * 4, 4);
    return v;
  }
  void Set(int x, int y, uint32_t v) { std::memcpy(Row(y) + x * 4, &v, 4); }
  void Fill(uint32_t v) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, v);
  }
  // A distinct value for every pixel, so that a misplaced copy shows.
  static uint32_t Pattern(int x, int y) { return 0x80000000u | uint32_t(y) << 12 | uint32_t(x); }
  void FillPattern() {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, Pattern(x, y));
  }
};

}  // namespace gditest
