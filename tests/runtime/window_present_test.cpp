// Presentation: EndPaint shows the very surface that was painted (no copy), the next paint goes
// into another surface holding the picture outside its update area, and a reader on another
// thread only ever sees whole frames.
#include <atomic>
#include <thread>
#include <tuple>
#include <utility>

#include "gdi/gdi.h"
#include "runtime/host.h"
#include "runtime/snapshot.h"
#include "window_fixture.h"
#include "user/user.h"

using windowtest::Drain;
using windowtest::WindowTest;

namespace {

// Paints a window in one solid colour at a time and examines the frame the window model then
// shows. Paint sets g_fill and forces a synchronous WM_PAINT, FillPainter fills the update area
// and notes in g_paintedBits where it drew, and ShownFrame fetches the result. Tests hold such
// frames across later paints to see that they stay unchanged. The reader thread goes through
// ShownFrame and touches neither global.
constexpr win::UINT kRedraw = win::RDW_INVALIDATE | win::RDW_NOERASE | win::RDW_UPDATENOW | win::RDW_NOFRAME;

win::COLORREF g_fill = 0;
const void* g_paintedBits = nullptr;  // the pixels BeginPaint's DC drew into, last paint

// Returning 1 for WM_ERASEBKGND reports the erasing as done, so no default background covers the
// kept picture. The fill stops at rcPaint, so pixels outside the update area can't come from this
// paint.
win::LRESULT FillPainter(win::HWND hwnd, win::UINT message, win::WPARAM, win::LPARAM) {
  if (message == win::WM_ERASEBKGND) return 1;
  if (message != win::WM_PAINT) return rt::ProcessDefault;
  win::PAINTSTRUCT ps;
  if (win::HDC dc = win::BeginPaint(hwnd, &ps)) {
    win::BITMAP info{};
    win::GetObjectA(win::GetCurrentObject(dc, win::OBJ_BITMAP), sizeof info, &info);
    g_paintedBits = info.bmBits;
    win::HBRUSH brush = win::CreateSolidBrush(g_fill);
    win::FillRect(dc, &ps.rcPaint, brush);
    win::DeleteObject(brush);
    win::EndPaint(hwnd, &ps);
  }
  return 0;
}

// Null when the model can't be read or has no shown surface; `version` is then not written. The
// returned pointer keeps the frame alive while the caller looks at it.
std::shared_ptr<const rt::detail::SurfaceFrame> ShownFrame(int window, uint64_t* version = nullptr) {
  rt::detail::WindowModel model;
  if (!rt::detail::ReadWindowModel(rt::WindowID(window), model) || !model.shown) return nullptr;
  return model.shown->Current(version);
}

uint32_t Rgb(const rt::detail::SurfaceFrame& f, int x, int y) {
  return f.bits[size_t(y) * f.width + x] & 0xFFFFFF;
}

class PresentTest : public WindowTest {
 protected:
  void Paint(int window, win::COLORREF fill, const win::RECT* area = nullptr) {
    g_fill = fill;
    ASSERT_TRUE(win::RedrawWindow(rt::WindowID(window), area, nullptr, kRedraw));
  }
};

}  // namespace

TEST_F(PresentTest, TheShownFrameIsThePaintedSurfaceAndPartialPaintsKeepTheRest) {
  const int w = Open(1301, 60, 40);
  ASSERT_NE(w, -1);
  rt::SetWindowCallback(FillPainter, w);
  Drain();
  // Several rounds, so that surfaces are handed back and reused as spares.
  for (int round = 0; round < 4; ++round) {
    const win::COLORREF base = win::RGB(200, 10 * round, 0), part = win::RGB(0, 0, 100 + round);
    Paint(w, base);
    auto whole = ShownFrame(w);
    ASSERT_TRUE(whole);
    EXPECT_EQ(static_cast<const void*>(whole->bits), g_paintedBits) << "copied, not swapped";
    const win::RECT area{10, 5, 30, 25};
    Paint(w, part, &area);
    auto partial = ShownFrame(w);
    ASSERT_TRUE(partial);
    EXPECT_EQ(static_cast<const void*>(partial->bits), g_paintedBits);
    EXPECT_NE(partial.get(), whole.get()) << "a frame still read was painted over";
    // A COLORREF has red in its low byte, a frame pixel in bits 16 to 23: round 2 gives 0xC81400
    // for the base and 0x000066 for the part.
    const uint32_t baseRgb = (200u << 16) | (uint32_t(10 * round) << 8), partRgb = 100u + round;
    // A RECT excludes its right and bottom edges: (29, 24) is the last painted pixel, (30, 24) and
    // (29, 25) are kept ones.
    for (auto [x, y, want] : {std::tuple{0, 0, baseRgb}, {59, 39, baseRgb}, {9, 5, baseRgb},
                              {10, 5, partRgb}, {29, 24, partRgb}, {30, 24, baseRgb}, {29, 25, baseRgb}})
      EXPECT_EQ(Rgb(*partial, x, y), want) << "round " << round << " at " << x << ", " << y;
    // The frame held here is never written again.
    for (auto [x, y] : {std::pair{0, 0}, {15, 15}, {59, 39}}) EXPECT_EQ(Rgb(*whole, x, y), baseRgb);
    rt::WindowSnapshot snap;
    ASSERT_TRUE(rt::RenderWindowSnapshot(w, snap));
    EXPECT_EQ(snap.At(15, 15) & 0xFFFFFF, partRgb);
    EXPECT_EQ(snap.At(40, 30) & 0xFFFFFF, baseRgb);
  }
}

TEST_F(PresentTest, AReaderOnAnotherThreadSeesOnlyWholeFramesInOrder) {
  const int w = Open(1302, 64, 48);
  ASSERT_NE(w, -1);
  rt::SetWindowCallback(FillPainter, w);
  Drain();
  std::atomic<bool> stop{false};
  std::atomic<int> framesSeen{0}, mixed{0}, changedWhileHeld{0}, backwards{0};
  std::thread reader([&] {
    uint64_t last = 0;
    while (!stop) {
      uint64_t version = 0;
      auto f = ShownFrame(w, &version);
      if (!f) continue;
      // An equal version is no error, since the reader may meet one frame twice.
      if (version < last) ++backwards;
      last = version;
      // Each paint uses one colour, so a second colour within a frame means a torn one.
      const uint32_t first = f->bits[0];
      const size_t n = size_t(f->width) * f->height;
      for (size_t i = 0; i < n; ++i)
        if (f->bits[i] != first) {
          ++mixed;
          break;
        }
      std::this_thread::yield();
      if (f->bits[n / 2] != first || f->bits[n - 1] != first) ++changedWhileHeld;
      ++framesSeen;
    }
  });
  // Paint until the reader has looked at enough frames (bounded, for a starved reader).
  int frame = 0;
  // At least 300 paints, then more until 100 frames were read, but never beyond 100000.
  while (frame < 300 || (framesSeen < 100 && frame < 100000)) {
    ++frame;
    Paint(w, win::RGB(frame & 0xFF, (frame >> 8) & 0xFF, 7));
  }
  stop = true;
  reader.join();
  EXPECT_GT(framesSeen.load(), 0);
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(changedWhileHeld.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  auto last = ShownFrame(w);
  ASSERT_TRUE(last);
  // Frame 300, for example, is red 44, green 1, blue 7: 0x2C0107.
  EXPECT_EQ(Rgb(*last, 63, 47), (uint32_t(frame & 0xFF) << 16) | (uint32_t((frame >> 8) & 0xFF) << 8) | 7u);
}
