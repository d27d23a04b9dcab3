// Painting: WM_PAINT on the owner, coalescing of cross-thread redraws, BeginPaint's DC, erasing.
#include <atomic>
#include <future>

#include "gdi/gdi.h"
#include "runtime/snapshot.h"
#include "runtime/window.h"
#include "runtime/window_input.h"
#include "window_fixture.h"
#include "user/user.h"

using windowtest::Drain;
using windowtest::Eventually;
using windowtest::WindowTest;

namespace {

constexpr win::UINT kRedraw = win::RDW_INVALIDATE | win::RDW_NOERASE | win::RDW_UPDATENOW | win::RDW_NOFRAME;

std::atomic<int> g_paints{0};
std::atomic<int> g_erases{0};
std::atomic<bool> g_paintOffOwner{false};
std::thread::id g_owner;
win::COLORREF g_fill = win::RGB(255, 0, 0);
win::RECT g_lastPaintRect{};
win::LRESULT g_eraseAnswer = 1;

// Paints the update area with g_fill, as the demo's handlers do: through BeginPaint's DC.
win::LRESULT Painter(win::HWND hwnd, win::UINT message, win::WPARAM, win::LPARAM) {
  if (message == win::WM_ERASEBKGND) {
    ++g_erases;
    return g_eraseAnswer;
  }
  if (message != win::WM_PAINT) return rt::ProcessDefault;
  if (std::this_thread::get_id() != g_owner) g_paintOffOwner = true;
  win::PAINTSTRUCT ps;
  win::HDC dc = win::BeginPaint(hwnd, &ps);
  if (dc) {
    g_lastPaintRect = ps.rcPaint;
    win::HBRUSH brush = win::CreateSolidBrush(g_fill);
    win::FillRect(dc, &ps.rcPaint, brush);
    win::DeleteObject(brush);
    win::EndPaint(hwnd, &ps);
  }
  ++g_paints;
  return 0;
}

uint32_t Pixel(int window, int x, int y) {
  rt::WindowSnapshot s;
  return rt::RenderWindowSnapshot(window, s) ? s.At(x, y) & 0xFFFFFF : 0xDEADBEEF;
}

class PaintTest : public WindowTest {
 protected:
  void SetUp() override {
    g_paints = 0;
    g_erases = 0;
    g_paintOffOwner = false;
    g_owner = std::this_thread::get_id();
    g_fill = win::RGB(255, 0, 0);
    g_eraseAnswer = 1;
  }
};

}  // namespace

TEST_F(PaintTest, RedrawsFromAnotherThreadCoalesceIntoOnePaintOnTheOwner) {
  Open(1100, 80, 60);
  rt::SetWindowCallback(Painter, 1100);
  Drain();  // the first paint of a new window
  EXPECT_EQ(g_paints.load(), 1);
  const win::HWND h = rt::WindowID(1100);
  // The owner is busy (not waiting) while another thread asks fifty times.
  std::thread([h] {
    for (int i = 0; i < 50; ++i) win::RedrawWindow(h, nullptr, nullptr, kRedraw);
  }).join();
  EXPECT_EQ(g_paints.load(), 1);  // nothing ran on the asking thread
  Drain();
  EXPECT_EQ(g_paints.load(), 2);
  EXPECT_FALSE(g_paintOffOwner.load());
  // Requests for parts coalesce into their bounding box.
  const win::RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  std::thread([&] {
    win::RedrawWindow(h, &a, nullptr, kRedraw);
    win::RedrawWindow(h, &b, nullptr, kRedraw);
  }).join();
  Drain();
  EXPECT_EQ(g_paints.load(), 3);
  EXPECT_EQ(g_lastPaintRect.left, 10);
  EXPECT_EQ(g_lastPaintRect.top, 5);
  EXPECT_EQ(g_lastPaintRect.right, 40);
  EXPECT_EQ(g_lastPaintRect.bottom, 20);
}

TEST_F(PaintTest, AWaitingOwnerIsWokenAndPaintsWithoutTheCallerWaiting) {
  // The owner thread waits for events; a pacing-like thread asks for frames.
  std::atomic<bool> stop{false};
  std::promise<win::HWND> opened;
  std::thread owner([&] {
    g_owner = std::this_thread::get_id();
    rt::OpenWindow(1110, 0, 0, 64, 64, "owner", rt::WindowCaption);
    rt::SetWindowCallback(Painter, 1110);
    opened.set_value(rt::WindowID(1110));
    while (!stop) rt::WaitWindowEvent(20);
    rt::CloseWindow(1110);
  });
  const win::HWND h = opened.get_future().get();
  ASSERT_TRUE(Eventually([] { return g_paints.load() >= 1; }));
  const int before = g_paints.load();
  EXPECT_TRUE(win::RedrawWindow(h, nullptr, nullptr, kRedraw));
  EXPECT_TRUE(Eventually([&] { return g_paints.load() > before; }));
  stop = true;
  owner.join();
  EXPECT_FALSE(g_paintOffOwner.load());
}

namespace {
std::promise<void>* g_inPaint = nullptr;
std::shared_future<void> g_release;
win::LRESULT BlockingPainter(win::HWND, win::UINT message, win::WPARAM, win::LPARAM) {
  if (message != win::WM_PAINT) return rt::ProcessDefault;
  if (g_inPaint) {
    g_inPaint->set_value();
    g_inPaint = nullptr;
    g_release.wait_for(std::chrono::seconds(10));
  }
  return rt::ProcessDefault;
}
}  // namespace

TEST_F(PaintTest, RedrawAndStateCallsNeverWaitForABusyOwner) {
  // The owner sits inside its paint handler (as the main thread may, waiting for a lock that the
  // debug UI holds); the other thread's calls must all come back.
  std::promise<void> inPaint, release;
  g_inPaint = &inPaint;
  g_release = release.get_future().share();
  std::promise<win::HWND> opened;
  std::thread owner([&] {
    rt::OpenWindow(1120, 0, 0, 32, 32, "busy", rt::WindowCaption);
    rt::ButtonGadget(1121, 0, 0, 10, 10, "b");
    rt::SetWindowCallback(BlockingPainter, 1120);
    opened.set_value(rt::WindowID(1120));
    rt::WaitWindowEvent(0);  // dispatches the first paint, which blocks
    Drain();
    rt::CloseWindow(1120);
  });
  const win::HWND h = opened.get_future().get();
  ASSERT_EQ(inPaint.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto calls = std::async(std::launch::async, [h] {
    for (int i = 0; i < 10; ++i) win::RedrawWindow(h, nullptr, nullptr, kRedraw);
    rt::SetGadgetText(1121, "x");
    rt::InjectGadgetClick(1121);
    rt::SetWindowTitle(1120, "t");
    return win::IsWindow(h);
  });
  const bool returned = calls.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  release.set_value();
  owner.join();
  ASSERT_TRUE(returned);
  EXPECT_TRUE(calls.get());
}

TEST_F(PaintTest, BeginPaintPixelsReachTheSurface) {
  Open(1130, 40, 30);
  rt::SetWindowCallback(Painter, 1130);
  Drain();
  EXPECT_EQ(Pixel(1130, 0, 0), 0xFF0000u);  // red in 0xRRGGBB
  EXPECT_EQ(Pixel(1130, 39, 29), 0xFF0000u);
  g_fill = win::RGB(0, 0, 255);
  const win::RECT part{5, 6, 15, 16};
  // On the owner, RDW_UPDATENOW paints before RedrawWindow returns.
  const int before = g_paints.load();
  EXPECT_TRUE(win::RedrawWindow(rt::WindowID(1130), &part, nullptr, kRedraw));
  EXPECT_EQ(g_paints.load(), before + 1);
  EXPECT_EQ(Pixel(1130, 5, 6), 0x0000FFu);
  EXPECT_EQ(Pixel(1130, 14, 15), 0x0000FFu);
  EXPECT_EQ(Pixel(1130, 15, 16), 0xFF0000u);
  EXPECT_EQ(Pixel(1130, 4, 6), 0xFF0000u);
}

TEST_F(PaintTest, EraseFollowsTheFlagsAndTheCallbacksAnswer) {
  Open(1140, 20, 20);
  Drain();  // no callback: the default paint erases to the button face
  const uint32_t face = Pixel(1140, 10, 10);
  rt::SetWindowCallback(Painter, 1140);
  const win::HWND h = rt::WindowID(1140);
  win::RedrawWindow(h, nullptr, nullptr, kRedraw);
  EXPECT_EQ(g_erases.load(), 0);  // RDW_NOERASE: no WM_ERASEBKGND
  EXPECT_EQ(Pixel(1140, 10, 10), 0xFF0000u);
  // An erase the handler takes (returns 1) leaves the pixels to the painter.
  win::RedrawWindow(h, nullptr, nullptr, win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_UPDATENOW);
  EXPECT_EQ(g_erases.load(), 1);
  // No handler for the paint: the default one erases to the button face again.
  rt::SetWindowCallback(nullptr, 1140);
  win::InvalidateRect(h, nullptr, TRUE);
  Drain();
  EXPECT_EQ(Pixel(1140, 10, 10), face);
  EXPECT_NE(face, 0xFF0000u);
}

TEST_F(PaintTest, OnlyTheOwnerMayPaint) {
  Open(1150, 20, 20);
  const win::HWND h = rt::WindowID(1150);
  auto foreign = std::async(std::launch::async, [h] {
    win::PAINTSTRUCT ps;
    return win::BeginPaint(h, &ps) == nullptr && !win::UpdateWindow(h);
  });
  EXPECT_TRUE(foreign.get());
  win::PAINTSTRUCT ps, ps2;
  ASSERT_NE(win::BeginPaint(h, &ps), nullptr);
  EXPECT_EQ(win::BeginPaint(h, &ps2), nullptr);  // not twice
  EXPECT_TRUE(win::EndPaint(h, &ps));
  EXPECT_FALSE(win::EndPaint(h, &ps));
}

namespace {
std::atomic<win::LPARAM> g_sizeParam{0};
win::LRESULT SizeWatcher(win::HWND hwnd, win::UINT message, win::WPARAM w, win::LPARAM l) {
  if (message == win::WM_SIZE) g_sizeParam = l;
  return Painter(hwnd, message, w, l);
}
}  // namespace

TEST_F(PaintTest, UserResizeReachesTheOwnerAndRepaintsTheNewArea) {
  Open(1160, 20, 20, rt::WindowCaption | rt::WindowSizingBorder);
  Open(1161, 20, 20, rt::WindowCaption);
  rt::SetWindowCallback(SizeWatcher, 1160);
  Drain();
  const int before = g_paints.load();
  std::thread([] {
    EXPECT_TRUE(rt::InjectWindowResize(1160, 40, 30));
    EXPECT_FALSE(rt::InjectWindowResize(1161, 40, 30));  // no sizing border
    EXPECT_FALSE(rt::InjectWindowResize(1160, 0, 30));
  }).join();
  Drain();
  EXPECT_EQ(g_sizeParam.load(), win::LPARAM(40 | (30 << 16)));
  EXPECT_EQ(rt::WindowWidth(1160), 40);
  EXPECT_EQ(rt::WindowHeight(1160), 30);
  EXPECT_EQ(rt::WindowWidth(1161), 20);
  EXPECT_GT(g_paints.load(), before);
  EXPECT_EQ(Pixel(1160, 39, 29), 0xFF0000u);
}
