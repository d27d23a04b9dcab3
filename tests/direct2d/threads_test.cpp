// Two threads drawing on their own targets at once, with nothing above the stand-in serialising
// them: the translucent fills go through the stand-in's one-pixel solid images, which must not be
// shared between threads. A shared image shows up as the other thread's colour in a few hundred
// of the rounds below; the rounds are many because each collision needs the threads to meet
// within one call.
#include <thread>

#include "fixtures.h"

namespace {

using namespace d2dtest;

struct Painter {
  Ref target = 0, brush = 0;
  std::uint32_t expected = 0;
  const std::uint32_t* pixels = nullptr;  // the target's memory, which never moves
  int wrong = 0;

  void Run(int rounds) {
    const D2D1_RECT_F all = {0, 0, 16, 16};
    const D2D1_COLOR_F clear = {0, 0, 0, 0};
    for (int i = 0; i < rounds; ++i) {
      BeginDraw(target);
      Clear(target, &clear);
      FillRectangle(target, &all, brush);
      EndDraw(target, nullptr, nullptr);
      for (int p = 0; p < 16 * 16; ++p) wrong += pixels[p] != expected;
    }
  }
};

TEST(D2DThreads, TranslucentFillsOnTwoThreadsKeepTheirOwnColours) {
  const Ref factory = MakeFactory();
  const Ref parent = MakeDCTarget(factory);
  Painter painters[2];
  const D2D1_COLOR_F colours[2] = {{1, 0, 0, 128 / 255.0f}, {0, 0, 1, 64 / 255.0f}};
  const std::uint32_t expected[2] = {0x80800000u, 0x40000040u};
  for (int i = 0; i < 2; ++i) {
    Painter& p = painters[i];
    p.target = MakeBitmapTarget(parent, 16, 16);
    ASSERT_EQ(CreateSolidColorBrush(p.target, &colours[i], nullptr, &p.brush), S_OK);
    p.expected = expected[i];
    Ref bitmap = 0;
    ASSERT_EQ(GetBitmap(p.target, &bitmap), S_OK);
    D2D1_MAPPED_RECT mapped;
    ASSERT_EQ(Map(bitmap, D2D1_MAP_OPTIONS_READ, &mapped), S_OK);
    ASSERT_EQ(mapped.pitch, 16u * 4);
    p.pixels = reinterpret_cast<const std::uint32_t*>(mapped.bits);
    Unmap(bitmap);
    Release(bitmap);
  }
  std::thread other([&] { painters[1].Run(40000); });
  painters[0].Run(40000);
  other.join();
  EXPECT_EQ(painters[0].wrong, 0);
  EXPECT_EQ(painters[1].wrong, 0);
  for (Painter& p : painters) {
    Release(p.brush);
    Release(p.target);
  }
  Release(parent);
  Release(factory);
}

}  // namespace
