// The SuperBuffer debug UI: table rows, selection, the memory dump and the window life cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "debugui/debugui.h"
#include "debugui/selection.h"
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "runtime/snapshot.h"
#include "runtime/window.h"
#include "runtime/window_input.h"

namespace qv {
namespace {

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

uint32_t DumpRGB(int x, int y) {
  rt::WindowSnapshot snapshot;
  if (!rt::RenderWindowSnapshot(dumpWindow.load(), snapshot)) return 0xFFFFFFFF;
  return snapshot.At(x, y) & 0xFFFFFF;
}

SuperBuffer MakeBuffer(int width, int height, float percentUsed, int nodes, int owners) {
  SuperBuffer buffer;
  buffer.width = width;
  buffer.height = height;
  buffer.percentUsed = percentUsed;
  buffer.enabled = 1;
  for (int i = 0; i < nodes; ++i) {
    buffer.nodes.emplace_back();
    if (i < owners) buffer.nodes.back().owner = &buffer.nodes.back();
  }
  return buffer;
}

TEST(SuperBufferTable, RowCells) {
  SuperBuffer buffer = MakeBuffer(128, 128, 50.0f, 5, 2);
  const std::string handle = std::to_string(reinterpret_cast<intptr_t>(&buffer));
  EXPECT_EQ(SuperBufferRowText(0, buffer), "0\n" + handle + "\nEnabled\n128 x128\n50%\n5\n2");

  struct Case {
    float percent;
    const char* shown;
  } cases[] = {{45.78f, "46%"}, {0.5f, "0%"}, {2.5f, "2%"}, {3.5f, "4%"}, {150.0f, "150%"}};
  for (const Case& c : cases) {
    SuperBuffer other = MakeBuffer(1024, 512, c.percent, 1, 0);
    other.enabled = 0;
    const std::string expected = "3\n" + std::to_string(reinterpret_cast<intptr_t>(&other)) +
                                 "\nDisabled\n1024 x512\n" + c.shown + "\n1\n0";
    EXPECT_EQ(SuperBufferRowText(3, other), expected) << c.percent;
  }
}

TEST(SuperBufferTable, SelectionClamp) {
  struct Case {
    int32_t selected;
    size_t buffers;
    int32_t want;
  } cases[] = {{-1, 3, 0}, {0, 3, 0}, {2, 3, 2}, {3, 3, 2}, {99, 1, 0}, {-1, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ClampDebugSelection(c.selected, c.buffers), c.want) << c.selected << " of " << c.buffers;
  }
}

// Three SuperBuffers: the first grown to 1024 x 1024, a second 1024 x 1024 and a 2048 x 128 one,
// each holding an image filled with a colour of its own.
class DebugUITest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartImageSubSystem(DriverGDI);
    const uint32_t colours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};  // red, green, blue (RGBA)
    BufferImage* images[] = {CreateBufferImage(800, 600), CreateBufferImage(800, 600),
                             CreateBufferImage(2000, 10)};
    for (int i = 0; i < 3; ++i) FillBufferImageRect(images[i], 0, 0, -1, -1, colours[i]);
    ASSERT_EQ(imageSubSystem.superBuffers.size(), 3u);
  }
  void TearDown() override { CloseSuperBufferDebugUI(); }

  static bool TableShowsAllBuffers() {
    return rt::IsGadget(listGadget.load()) && rt::CountGadgetItems(listGadget.load()) == 3;
  }
};

TEST_F(DebugUITest, ListsBuffersAndDumpsTheSelectedOne) {
  EXPECT_EQ(ShowSuperBufferDebugUI(), 0);
  ASSERT_TRUE(WaitUntil(TableShowsAllBuffers));
  const int list = listGadget.load();
  {
    SuperBufferLock lock;
    int index = 0;
    for (const SuperBuffer& buffer : imageSubSystem.superBuffers) {
      const std::string row = SuperBufferRowText(index, buffer);
      std::string shown;
      for (int column = 0; column < 7; ++column) {
        shown += (column ? "\n" : "") + rt::GetGadgetItemText(list, index, column);
      }
      EXPECT_EQ(shown, row);
      ++index;
    }
  }
  EXPECT_EQ(rt::GetGadgetItemText(list, 0, 3), "1024 x1024");
  EXPECT_EQ(rt::GetGadgetItemText(list, 2, 3), "2048 x128");
  EXPECT_EQ(rt::GetGadgetItemText(list, 0, 4), "46%");

  // Nothing selected: buffer 0, whose 800 x 600 image sits at (128, 0).
  EXPECT_TRUE(WaitUntil([] { return rt::GetWindowTitle(dumpWindow.load()) == "SuperBuffer Memory Dump: Index 0"; }));
  EXPECT_TRUE(WaitUntil([] { return DumpRGB(500, 300) == 0xFF0000; }));
  EXPECT_EQ(rt::GetGadgetState(list), 0);

  ASSERT_TRUE(rt::InjectItemSelect(list, 2));
  EXPECT_TRUE(WaitUntil([] { return rt::GetWindowTitle(dumpWindow.load()) == "SuperBuffer Memory Dump: Index 2"; }));
  EXPECT_TRUE(WaitUntil([] { return DumpRGB(5, 5) == 0x0000FF; }));
  // Below the 128 rows of buffer 2 the window was cleared to the button face.
  const win::COLORREF face = win::GetSysColor(win::COLOR_BTNFACE);
  const uint32_t faceRGB = (face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
  EXPECT_TRUE(WaitUntil([&] { return DumpRGB(500, 300) == faceRGB; }));
  EXPECT_EQ(rt::GetGadgetState(list), 2) << "the refresh keeps the selection";
}

TEST_F(DebugUITest, OpensOncePerPairAndAgainAfterClosing) {
  ShowSuperBufferDebugUI();
  ShowSuperBufferDebugUI();  // before the first pair is even open
  ASSERT_TRUE(WaitUntil(TableShowsAllBuffers));
  const int dump = dumpWindow.load();
  const int list = listWindow.load();
  ShowSuperBufferDebugUI();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(dumpWindow.load(), dump);
  EXPECT_EQ(listWindow.load(), list);
  const std::string title = rt::GetWindowTitle(list);
  EXPECT_EQ(title, "SuperBuffer List: Rendering Driver = GDI");

  // Closing either window closes both.
  ASSERT_TRUE(rt::InjectCloseRequest(list));
  EXPECT_TRUE(WaitUntil([&] { return !rt::IsWindow(dump) && !rt::IsWindow(list); }));

  ShowSuperBufferDebugUI();
  ASSERT_TRUE(WaitUntil([&] { return rt::IsWindow(listWindow.load()) && listWindow.load() != list; }));
  EXPECT_EQ(rt::GetWindowTitle(listWindow.load()), title) << "the driver's name stands in it once";
  ASSERT_TRUE(rt::InjectCloseRequest(dumpWindow.load()));
  EXPECT_TRUE(WaitUntil([] { return !rt::IsWindow(listWindow.load()); }));
}

TEST_F(DebugUITest, RunsAlongsideAllocationsOnTheMainThread) {
  ShowSuperBufferDebugUI();
  ASSERT_TRUE(WaitUntil(TableShowsAllBuffers));
  // The UI takes SuperBufferMutex for each refresh and paint; the allocator still gets through.
  for (int i = 0; i < 50; ++i) {
    BufferImage* image = CreateBufferImage(16, 16);
    ASSERT_NE(image, nullptr);
    FreeBufferImage(image);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(WaitUntil(TableShowsAllBuffers));
}

}  // namespace
}  // namespace qv
