// Small fixtures for the Direct2D stand-in tests: a factory, targets with known pixels, and a
// memory DC over a 32-bit DIB section.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "direct2d/d2d1.h"
#include "gdi/dib.h"
#include "gdi/gdi.h"

namespace d2dtest {

using namespace d2d;

inline Ref MakeFactory() {
  Ref factory = 0;
  EXPECT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, IID_ID2D1Factory, nullptr, &factory),
            S_OK);
  return factory;
}

// A DC target; parent of compatible targets, as the image subsystem's d2dTarget.
inline Ref MakeDCTarget(Ref factory) {
  D2D1_RENDER_TARGET_PROPERTIES properties = {
      D2D1_RENDER_TARGET_TYPE_DEFAULT, {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED},
      0, 0, D2D1_RENDER_TARGET_USAGE_NONE, D2D1_FEATURE_LEVEL_DEFAULT};
  Ref target = 0;
  EXPECT_EQ(CreateDCRenderTarget(factory, &properties, &target), S_OK);
  return target;
}

inline Ref MakeBitmapTarget(Ref parent, std::uint32_t width, std::uint32_t height,
                            DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN) {
  D2D1_SIZE_F size = {float(width), float(height)};
  D2D1_PIXEL_FORMAT pixelFormat = {format, D2D1_ALPHA_MODE_PREMULTIPLIED};
  Ref target = 0;
  EXPECT_EQ(CreateCompatibleRenderTarget(parent, &size, nullptr,
                                         format == DXGI_FORMAT_UNKNOWN ? nullptr : &pixelFormat,
                                         D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &target),
            S_OK);
  return target;
}

// Premultiplied BGRA pixels as uint32 0xAARRGGBB, top row first.
inline std::vector<std::uint32_t> ReadAll(Ref target) {
  Ref bitmap = 0;
  std::vector<std::uint32_t> out;
  if (FAILED(GetBitmap(target, &bitmap))) return out;
  D2D1_SIZE_U size = GetPixelSize(bitmap);
  D2D1_MAPPED_RECT mapped;
  if (SUCCEEDED(Map(bitmap, D2D1_MAP_OPTIONS_READ, &mapped))) {
    bool alphaOnly = GetPixelFormat(bitmap).format == DXGI_FORMAT_A8_UNORM;
    for (std::uint32_t y = 0; y < size.height; ++y)
      for (std::uint32_t x = 0; x < size.width; ++x) {
        const std::uint8_t* row = mapped.bits + y * mapped.pitch;
        out.push_back(alphaOnly ? std::uint32_t(row[x]) << 24
                                : reinterpret_cast<const std::uint32_t*>(row)[x]);
      }
    Unmap(bitmap);
  }
  Release(bitmap);
  return out;
}

inline std::uint32_t PixelAt(Ref target, std::uint32_t x, std::uint32_t y) {
  std::vector<std::uint32_t> all = ReadAll(target);
  std::uint32_t width = GetPixelSize(target).width;
  return all.at(std::size_t(y) * width + x);
}

// Writes every pixel of a B8G8R8A8 bitmap target from a function of (x, y).
template <class F>
void Paint(Ref target, F pixelAt) {
  D2D1_SIZE_U size = GetPixelSize(target);
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t y = 0; y < size.height; ++y)
    for (std::uint32_t x = 0; x < size.width; ++x) pixels.push_back(pixelAt(x, y));
  Ref bitmap = 0;
  ASSERT_EQ(GetBitmap(target, &bitmap), S_OK);
  ASSERT_EQ(CopyFromMemory(bitmap, nullptr, pixels.data(), size.width * 4), S_OK);
  Release(bitmap);
}

// A memory DC with a 32-bit DIB section selected; bottom-up unless `topDown`.
struct DibDC {
  win::HDC dc = nullptr;
  win::HBITMAP bitmap = nullptr;
  win::HGDIOBJ previous = nullptr;
  std::uint8_t* bits = nullptr;
  int width, height;
  bool topDown;

  DibDC(int w, int h, bool topDownRows = false) : width(w), height(h), topDown(topDownRows) {
    void* memory = nullptr;
    bitmap = win::CreateDIB32(w, h, topDown, &memory);
    bits = static_cast<std::uint8_t*>(memory);
    dc = win::CreateCompatibleDC(nullptr);
    previous = win::SelectObject(dc, bitmap);
  }
  ~DibDC() {
    win::SelectObject(dc, previous);
    win::DeleteDC(dc);
    win::DeleteObject(bitmap);
  }
  std::uint32_t& At(int x, int y) {
    int row = topDown ? y : height - 1 - y;
    return reinterpret_cast<std::uint32_t*>(bits + std::size_t(row) * width * 4)[x];
  }
};

}  // namespace d2dtest
