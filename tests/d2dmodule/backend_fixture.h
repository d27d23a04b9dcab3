// A started backend with its DC render target (the image subsystem's d2dTarget), and helpers to
// put known pixels into bitmap render targets. Memory DCs (DibDC) are the stand-in tests'.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "d2dmodule/backend_state.h"
#include "d2dmodule/d2d.h"
#include "direct2d/d2d1.h"
#include "direct2d/fixtures.h"  // DibDC
#include "gdi/dib.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"

namespace d2dtest {

class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::StopD2DModule();
    qv::_D2D_Start();
    d2dTarget = qv::_D2D_CreateRenderTarget(1, 0, 0, 0, 0, nullptr);
    ASSERT_NE(d2dTarget, 0u);
    win::ClearDebugOutput();
  }
  void TearDown() override {
    for (qv::D2DRef r : owned) qv::_D2D_Release(r);
    qv::_D2D_Release(d2dTarget);
    qv::StopD2DModule();
  }
  qv::D2DRef Buffer(int w, int h) {
    qv::D2DRef t = qv::_D2D_CreateBufferTarget(d2dTarget, w, h);
    EXPECT_NE(t, 0u);
    owned.push_back(t);
    return t;
  }
  // Stores premultiplied BGRA words (0xAARRGGBB) into a buffer target, pixel (x, y) = f(x, y).
  template <class F>
  void Paint(qv::D2DRef target, F f) {
    d2d::D2D1_SIZE_U size = d2d::GetPixelSize(target);
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < size.height; ++y)
      for (std::uint32_t x = 0; x < size.width; ++x) pixels.push_back(f(x, y));
    d2d::Ref bitmap = 0;
    ASSERT_EQ(d2d::GetBitmap(target, &bitmap), d2d::S_OK);
    ASSERT_EQ(d2d::CopyFromMemory(bitmap, nullptr, pixels.data(), size.width * 4), d2d::S_OK);
    d2d::Release(bitmap);
  }
  // The stored pixel as BGRA word 0xAARRGGBB (the RGBA value of _D2D_ReadPixel reordered).
  std::uint32_t Stored(qv::D2DRef target, int x, int y) {
    std::uint32_t rgba = qv::_D2D_ReadPixel(target, x, y);
    return (rgba & 0xFF00FF00u) | ((rgba & 0xFF) << 16) | ((rgba >> 16) & 0xFF);
  }
  std::wstring Output() { return win::GetDebugOutput(); }

  qv::D2DRef d2dTarget = 0;
  std::vector<qv::D2DRef> owned;
};

}  // namespace d2dtest
