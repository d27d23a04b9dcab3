// Snapshots: the gadgets are visible in the picture, and the PNG file reads back.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "runtime/decode.h"
#include "runtime/snapshot.h"
#include "runtime/window.h"
#include "window_fixture.h"

using windowtest::Drain;
using windowtest::WindowTest;

namespace {

// Pixels in the rectangle that differ from `background`.
int CountInk(const rt::WindowSnapshot& s, int l, int t, int r, int b, uint32_t background) {
  int n = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) n += (s.At(x, y) & 0xFFFFFF) != (background & 0xFFFFFF);
  return n;
}

}  // namespace

TEST_F(WindowTest, SnapshotShowsGadgetsTextAndSelection) {
  Open(1200, 340, 150);
  rt::TextGadget(1201, 20, 20, 210, 20, "Please select a Quorvane Rendering Driver:");
  rt::OptionGadget(1202, 20, 50, 110, 20, "GDI");
  rt::OptionGadget(1203, 20, 80, 110, 20, "Direct2D");
  rt::ButtonGadget(1204, 240, 110, 90, 30, "Okay");
  rt::SetGadgetState(1202, 1);
  const int list = rt::ListIconGadget(1205, 150, 20, 180, 80, "Index", 50, rt::ListFullRowSelect);
  rt::AddGadgetColumn(list, 1, "Size", 80);
  rt::AddGadgetItem(list, -1, "0\n128 x128");
  rt::AddGadgetItem(list, -1, "1\n256 x256");
  rt::SetGadgetState(list, 1);
  Drain();

  rt::WindowSnapshot s;
  ASSERT_TRUE(rt::RenderWindowSnapshot(1200, s));
  ASSERT_EQ(s.width, 340);
  ASSERT_EQ(s.height, 150);
  const uint32_t face = s.At(5, 145);
  EXPECT_GT(CountInk(s, 20, 20, 140, 40, face), 50);  // the prompt's letters
  // The selected option has a dot, the other none: compare the two buttons' middles.
  const int dotOn = CountInk(s, 23, 55, 28, 65, 0xFFFFFF);
  const int dotOff = CountInk(s, 23, 85, 28, 95, 0xFFFFFF);
  EXPECT_GT(dotOn, dotOff);
  // The selected row is filled across all its columns; the rows' texts tell where they are.
  int row0 = -1, row1 = -1;
  for (const rt::SnapshotText& t : s.texts) {
    if (t.text == "0") row0 = t.y + t.height / 2;
    if (t.text == "1") row1 = t.y + t.height / 2;
  }
  ASSERT_GT(row1, row0);
  ASSERT_GT(row0, 20);
  const uint32_t rowLeft = s.At(152, row1), rowRight = s.At(320, row1);
  EXPECT_EQ(rowLeft & 0xFFFFFF, rowRight & 0xFFFFFF);
  EXPECT_NE(rowLeft & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(s.At(320, row0) & 0xFFFFFF, 0xFFFFFFu);  // row 0 stays white
  for (uint32_t v : s.pixels) ASSERT_EQ(v >> 24, 0xFFu);

  // A disabled option's label turns grey: the ink changes colour but stays.
  rt::DisableGadget(1203, true);
  rt::WindowSnapshot grey;
  ASSERT_TRUE(rt::RenderWindowSnapshot(1200, grey));
  EXPECT_NE(grey.pixels, s.pixels);
  EXPECT_GT(CountInk(grey, 35, 80, 130, 100, face), 10);
  EXPECT_FALSE(rt::RenderWindowSnapshot(1299, s));
  EXPECT_TRUE(s.pixels.empty());
}

TEST_F(WindowTest, SnapshotFileReadsBack) {
  Open(1210, 64, 48);
  const int bar = rt::CreateStatusBar(rt::AnyNumber, 1210);
  rt::AddStatusBarField(bar, -1);
  rt::StatusBarText(bar, 0, "Status: ");
  Drain();
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "/window-1210.png";
  std::remove(path.c_str());
  ASSERT_TRUE(rt::SaveWindowSnapshot(1210, path));
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  rt::Picture pic;
  ASSERT_TRUE(rt::DecodePng(bytes.data(), bytes.size(), pic));
  EXPECT_EQ(pic.width, 64);
  EXPECT_EQ(pic.height, 48);
  rt::WindowSnapshot s;
  ASSERT_TRUE(rt::RenderWindowSnapshot(1210, s));
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 5) {
      const uint32_t v = s.At(x, y);  // 0xAARRGGBB; PixelRGBA has red in the low byte
      const uint32_t rgba = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16) | (v & 0xFF000000u);
      ASSERT_EQ(pic.PixelRGBA(x, y), rgba) << x << "," << y;
    }
  // The status bar's top edge line stands out from the client area above it.
  EXPECT_NE(s.At(2, 48 - rt::StatusBarHeight(bar)), s.At(2, 5));
  EXPECT_EQ(rt::SaveWindowSnapshots(dir, "snap"), 1);
  EXPECT_FALSE(rt::SaveWindowSnapshot(1219, dir + "/none.png"));
  std::remove(path.c_str());
  std::remove((dir + "/snap-1210.png").c_str());
}
