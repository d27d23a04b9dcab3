// The SuperBuffer debug UI: table rows, selection, the memory dump and the window life cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "debugui/debugui.h"
#include "debugui/selection.h"
#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "import/import.h"
#include "runtime/snapshot.h"
#include "runtime/window.h"
#include "runtime/window_input.h"

namespace qv {
namespace {

// Checks the row text and the selection clamp as plain functions, then opens the real list and
// dump windows and observes them through the runtime's gadget, title and snapshot calls. The
// windows open, refresh and close in their own time, so the tests poll with WaitUntil until the
// expected state appears. Window and gadget numbers are loaded anew from shared variables, since a
// reopened pair gets new ones. The fixture supplies images spread over at least two SuperBuffers,
// and its teardown closes the UI. Where a test compares or empties the buffer list, it holds
// SuperBufferLock, and it lets go before waiting for the UI.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so one that already holds returns at once and the
  // timeout is only a ceiling.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

uint32_t DumpRGB(int x, int y) {
  rt::WindowSnapshot snapshot;
  // A failed snapshot gives a value with the top byte set. Real pixels are masked to 24 bits, so a
  // failure can never equal an expected colour and the polling simply goes on.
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
    // The first `owners` nodes get a non-null owner, here the node itself, so that the node count
    // and the owner count can differ in a row: 5 and 2 in the first case below.
    if (i < owners) buffer.nodes.back().owner = &buffer.nodes.back();
  }
  return buffer;
}

TEST(SuperBufferTable, RowCells) {
  SuperBuffer buffer = MakeBuffer(128, 128, 50.0f, 5, 2);
  // The handle cell is the address of the SuperBuffer, so the expected text has to be built from
  // the very object passed in, not from a copy.
  const std::string handle = std::to_string(reinterpret_cast<intptr_t>(&buffer));
  EXPECT_EQ(SuperBufferRowText(0, buffer), "0\n" + handle + "\nEnabled\n128 x128\n50%\n5\n2");

  // The percentage is rounded to the nearest whole number, with exact halves going to the even
  // neighbour: 2.5 gives 2, but 3.5 gives 4. Values above 100 are shown as they are.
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
  // A negative selection becomes the first buffer and one past the end becomes the last, so 3 of 3
  // gives 2. With no buffers the result is -1, whatever was selected.
  struct Case {
    int32_t selected;
    size_t buffers;
    int32_t want;
  } cases[] = {{-1, 3, 0}, {0, 3, 0}, {2, 3, 2}, {3, 3, 2}, {99, 1, 0}, {5, 0, -1}, {-1, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ClampDebugSelection(c.selected, c.buffers), c.want) << c.selected << " of " << c.buffers;
  }
}

// Images in at least two SuperBuffers: two 800 x 600 ones (a buffer cannot hold both) and a
// 2000 x 10 one (wider than any buffer grows), each filled with a colour of its own.
class DebugUITest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartImageSubSystem(DriverGDI);
    const uint32_t colours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};  // red, green, blue (RGBA)
    images[0] = CreateBufferImage(800, 600);
    images[1] = CreateBufferImage(800, 600);
    images[2] = CreateBufferImage(2000, 10);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(images[i], nullptr);
      FillBufferImageRect(images[i], 0, 0, -1, -1, colours[i]);
    }
    bufferCount = static_cast<int>(imageSubSystem.superBuffers.size());
    // The tests select rows other than 0, which takes a second buffer. The count is kept because
    // the table is later compared with it, so a test must not change the number of buffers while
    // it relies on TableShowsAllBuffers.
    ASSERT_GE(bufferCount, 2);
  }
  void TearDown() override { CloseSuperBufferDebugUI(); }

  // The position in superBuffers of the buffer that holds the image.
  static int BufferIndexOf(const BufferImage* image) {
    // Buffers are matched by address. Table rows follow the same order, so the result also serves
    // as the row to select and as the index in the dump's title.
    int index = 0;
    for (const SuperBuffer& buffer : imageSubSystem.superBuffers) {
      if (&buffer == image->node->buffer) return index;
      ++index;
    }
    return -1;
  }

  bool TableShowsAllBuffers() const {
    // Until the list window has opened there may be no gadget to count, so its existence is tested
    // first.
    return rt::IsGadget(listGadget.load()) && rt::CountGadgetItems(listGadget.load()) == bufferCount;
  }
  bool DumpShows(int index) const {
    return rt::GetWindowTitle(dumpWindow.load()) == "SuperBuffer Memory Dump: Index " + std::to_string(index);
  }

  BufferImage* images[3] = {};
  int bufferCount = 0;
};

TEST_F(DebugUITest, ListsBuffersAndDumpsTheSelectedOne) {
  EXPECT_EQ(ShowSuperBufferDebugUI(), 0);
  ASSERT_TRUE(WaitUntil([this] { return TableShowsAllBuffers(); }));
  const int list = listGadget.load();
  {
    // Holding the lock keeps the buffers and their rows still while they are compared. The block
    // ends before the next wait, because the UI needs the same mutex to refresh and paint, and
    // waiting with it held would stall the dump.
    SuperBufferLock lock;
    int index = 0;
    for (const SuperBuffer& buffer : imageSubSystem.superBuffers) {
      const std::string row = SuperBufferRowText(index, buffer);
      std::string shown;
      // Joining the seven cells with newlines rebuilds the format of SuperBufferRowText, so one
      // comparison covers the entire row.
      for (int column = 0; column < 7; ++column) {
        if (column) shown += '\n';
        shown += rt::GetGadgetItemText(list, index, column);
      }
      EXPECT_EQ(shown, row);
      ++index;
    }
  }

  // Nothing selected: buffer 0, which holds the red image.
  const int red = BufferIndexOf(images[0]);
  ASSERT_EQ(red, 0);
  const win::RECT redRect = images[0]->node->rect;
  EXPECT_TRUE(WaitUntil([this] { return DumpShows(0); }));
  // The image may lie anywhere in its buffer, so its node's rectangle is added. The offset (400,
  // 300) is the middle of the 800 x 600 image.
  EXPECT_TRUE(WaitUntil([&] { return DumpRGB(redRect.left + 400, redRect.top + 300) == 0xFF0000; }));
  EXPECT_EQ(rt::GetGadgetState(list), 0);

  // The wide blue image's buffer is only 128 rows high: below them the dump clears to the
  // button face, so nothing of the larger buffer shown before stays.
  const int blue = BufferIndexOf(images[2]);
  ASSERT_GT(blue, 0);
  const win::RECT blueRect = images[2]->node->rect;
  ASSERT_TRUE(rt::InjectItemSelect(list, blue));
  EXPECT_TRUE(WaitUntil([&] { return DumpShows(blue); }));
  EXPECT_TRUE(WaitUntil([&] { return DumpRGB(blueRect.left + 5, blueRect.top + 5) == 0x0000FF; }));
  const win::COLORREF face = win::GetSysColor(win::COLOR_BTNFACE);
  // A COLORREF keeps red in its low byte, while DumpRGB returns red in the high one, so red and
  // blue trade places: 0xC8D0D4 becomes 0xD4D0C8.
  const uint32_t faceRGB = (face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
  EXPECT_TRUE(WaitUntil([&] { return DumpRGB(500, 600) == faceRGB; }));
  EXPECT_EQ(rt::GetGadgetState(list), blue) << "the refresh keeps the selection";
}

TEST_F(DebugUITest, OpensOncePerPairAndAgainAfterClosing) {
  ShowSuperBufferDebugUI();
  ShowSuperBufferDebugUI();  // before the first pair is even open
  ASSERT_TRUE(WaitUntil([this] { return TableShowsAllBuffers(); }));
  const int dump = dumpWindow.load();
  const int list = listWindow.load();
  ShowSuperBufferDebugUI();
  // That no second pair opens is nothing to poll for, so a fixed pause gives an unwanted one time
  // to appear before the numbers are compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(dumpWindow.load(), dump);
  EXPECT_EQ(listWindow.load(), list);
  const std::string title = rt::GetWindowTitle(list);
  EXPECT_EQ(title, "SuperBuffer List: Rendering Driver = GDI");

  // Closing either window closes both.
  ASSERT_TRUE(rt::InjectCloseRequest(list));
  EXPECT_TRUE(WaitUntil([&] { return !rt::IsWindow(dump) && !rt::IsWindow(list); }));

  ShowSuperBufferDebugUI();
  // Comparing with the old number makes sure that the window found is the new one, not the one
  // just closed.
  ASSERT_TRUE(WaitUntil([&] { return rt::IsWindow(listWindow.load()) && listWindow.load() != list; }));
  EXPECT_EQ(rt::GetWindowTitle(listWindow.load()), title) << "the driver's name stands in it once";
  ASSERT_TRUE(WaitUntil([this] { return TableShowsAllBuffers(); }));
  ASSERT_TRUE(rt::InjectItemSelect(listGadget.load(), 1));
  ASSERT_TRUE(WaitUntil([this] { return DumpShows(1); }));
  ASSERT_TRUE(rt::InjectCloseRequest(listWindow.load()));
  // The old pair has to be gone before the next call, which would otherwise find it open and open
  // nothing.
  EXPECT_TRUE(WaitUntil([] { return !rt::IsWindow(dumpWindow.load()); }));

  // The next pair opens on the buffer selected last.
  ShowSuperBufferDebugUI();
  ASSERT_TRUE(WaitUntil([this] { return TableShowsAllBuffers() && rt::IsWindow(dumpWindow.load()); }));
  EXPECT_EQ(rt::GetGadgetState(listGadget.load()), 1);
  EXPECT_TRUE(WaitUntil([this] { return DumpShows(1); }));
  // This time the request goes to the dump window, to show that closing works in the other
  // direction too.
  ASSERT_TRUE(rt::InjectCloseRequest(dumpWindow.load()));
  EXPECT_TRUE(WaitUntil([] { return !rt::IsWindow(listWindow.load()); }));
}

TEST_F(DebugUITest, RunsAlongsideAllocationsOnTheMainThread) {
  ShowSuperBufferDebugUI();
  ASSERT_TRUE(WaitUntil([this] { return TableShowsAllBuffers(); }));
  // The UI takes SuperBufferMutex for each refresh and paint; the allocator still gets through.
  for (int i = 0; i < 50; ++i) {
    BufferImage* image = CreateBufferImage(16, 16);
    ASSERT_NE(image, nullptr);
    FreeBufferImage(image);
    // The pauses stretch the fifty rounds over at least 100 ms, so that the UI's refreshes can
    // fall between allocations.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(WaitUntil([this] { return TableShowsAllBuffers(); }));
}

TEST_F(DebugUITest, EmptyBufferListShowsNothingAndKeepsRunning) {
  ShowSuperBufferDebugUI();
  ASSERT_TRUE(WaitUntil([this] { return TableShowsAllBuffers(); }));
  // Selects the last row, so the remembered selection points at a buffer that is about to vanish.
  ASSERT_TRUE(rt::InjectItemSelect(listGadget.load(), bufferCount - 1));
  {
    // With the lock held over both loops the UI sees either the full list or the empty one, never
    // a half-freed state. The second loop ends only because FreeSuperBuffer takes the buffer out
    // of the list.
    SuperBufferLock lock;
    for (BufferImage* image : images) FreeBufferImage(image);
    while (!imageSubSystem.superBuffers.empty()) FreeSuperBuffer(&imageSubSystem.superBuffers.front());
  }
  EXPECT_TRUE(WaitUntil([] { return rt::CountGadgetItems(listGadget.load()) == 0; }));
  // Two dump repaints with nothing to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  EXPECT_TRUE(rt::IsWindow(dumpWindow.load()));
  EXPECT_EQ(rt::CountGadgetItems(listGadget.load()), 0);
}

}  // namespace
}  // namespace qv
