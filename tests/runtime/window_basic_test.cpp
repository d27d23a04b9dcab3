// Windows and their handles, geometry and coordinate conversions.
#include "runtime/host.h"
#include "runtime/window.h"
#include "window_fixture.h"
#include "user/user.h"

using windowtest::WindowTest;

TEST_F(WindowTest, CentredWindowSitsInTheMiddleOfTheScreen) {
  const int n = Open(900, 340, 150, rt::WindowCaption | rt::WindowSystemMenu | rt::WindowCentered);
  ASSERT_EQ(n, 900);
  win::RECT frame, client;
  ASSERT_TRUE(win::GetWindowRect(rt::WindowID(n), &frame));
  ASSERT_TRUE(win::GetClientRect(rt::WindowID(n), &client));
  EXPECT_EQ(client.right, 340);
  EXPECT_EQ(client.bottom, 150);
  // Equal margins left and right, above and below (within the odd pixel).
  EXPECT_LE(std::abs(frame.left - (rt::ScreenWidth() - frame.right)), 1);
  EXPECT_LE(std::abs(frame.top - (rt::ScreenHeight() - frame.bottom)), 1);
  EXPECT_EQ(rt::WindowX(n), frame.left);
  EXPECT_EQ(rt::WindowY(n), frame.top);
}

TEST_F(WindowTest, ScreenAndClientConversionsWorkOutsideTheWindow) {
  const int n = Open(901, 800, 600, rt::WindowCaption | rt::WindowSystemMenu | rt::WindowMinimizeBox, 100, 100);
  const win::HWND h = rt::WindowID(n);
  win::POINT origin{0, 0};
  ASSERT_TRUE(win::ClientToScreen(h, &origin));
  EXPECT_GE(origin.x, 100);  // the client area starts inside the frame
  EXPECT_GT(origin.y, 100);
  struct Case { int sx, sy; };
  for (Case c : {Case{0, 0}, Case{5, 5000}, Case{origin.x + 400, origin.y + 300}, Case{-300, -20}}) {
    win::POINT p{c.sx, c.sy};
    ASSERT_TRUE(win::ScreenToClient(h, &p));
    EXPECT_EQ(p.x, c.sx - origin.x);
    EXPECT_EQ(p.y, c.sy - origin.y);
    ASSERT_TRUE(win::ClientToScreen(h, &p));
    EXPECT_EQ(p.x, c.sx);
    EXPECT_EQ(p.y, c.sy);
  }
  // The mouse left of and above the window gives negative client coordinates.
  ASSERT_TRUE(win::SetCursorPos(50, 60));
  win::POINT m;
  ASSERT_TRUE(win::GetCursorPos(&m));
  EXPECT_EQ(m.x, 50);
  ASSERT_TRUE(win::ScreenToClient(h, &m));
  EXPECT_LT(m.x, 0);
  EXPECT_LT(m.y, 0);
}

TEST_F(WindowTest, ReopeningANumberRetiresTheOldHandle) {
  Open(902);
  const win::HWND first = rt::WindowID(902);
  ASSERT_NE(first, nullptr);
  Open(902);
  const win::HWND second = rt::WindowID(902);
  EXPECT_NE(first, second);
  EXPECT_FALSE(win::IsWindow(first));
  EXPECT_TRUE(win::IsWindow(second));
  EXPECT_EQ(rt::WindowNumber(second), 902);
  rt::CloseWindow(902);
  EXPECT_FALSE(win::IsWindow(second));
  EXPECT_FALSE(rt::IsWindow(902));
  EXPECT_EQ(rt::WindowID(902), nullptr);
}

TEST_F(WindowTest, BadHandlesAndArgumentsFailCleanly) {
  const int n = Open(903);
  const win::HWND good = rt::WindowID(n);
  const win::HWND bad[] = {nullptr, reinterpret_cast<win::HWND>(1),
                           reinterpret_cast<win::HWND>(reinterpret_cast<uintptr_t>(good) + 0x100),
                           reinterpret_cast<win::HWND>(reinterpret_cast<uintptr_t>(good) ^ 1)};
  for (win::HWND h : bad) {
    win::POINT p{1, 2};
    win::RECT r{};
    win::PAINTSTRUCT ps;
    EXPECT_FALSE(win::IsWindow(h));
    EXPECT_FALSE(win::ScreenToClient(h, &p));
    EXPECT_FALSE(win::ClientToScreen(h, &p));
    EXPECT_EQ(p.x, 1);
    EXPECT_FALSE(win::GetWindowRect(h, &r));
    EXPECT_FALSE(win::RedrawWindow(h, nullptr, nullptr, 0x921));
    EXPECT_EQ(win::BeginPaint(h, &ps), nullptr);
    EXPECT_FALSE(win::EndPaint(h, &ps));
    EXPECT_EQ(rt::WindowNumber(h), -1);
  }
  EXPECT_FALSE(win::GetCursorPos(nullptr));
  EXPECT_FALSE(win::ScreenToClient(good, nullptr));
  EXPECT_EQ(win::BeginPaint(good, nullptr), nullptr);
  // Sizes out of range and negative numbers other than AnyNumber open nothing.
  EXPECT_EQ(rt::OpenWindow(904, 0, 0, 0, 10, "x", 0), -1);
  EXPECT_EQ(rt::OpenWindow(904, 0, 0, 10, 20000, "x", 0), -1);
  EXPECT_EQ(rt::OpenWindow(-7, 0, 0, 10, 10, "x", 0), -1);
  EXPECT_FALSE(rt::IsWindow(904));
  EXPECT_EQ(rt::WindowWidth(904), 0);
}

TEST_F(WindowTest, AnyNumberTitlesAndStickiness) {
  const int a = Open(rt::AnyNumber);
  const int b = Open(rt::AnyNumber);
  ASSERT_NE(a, -1);
  ASSERT_NE(b, -1);
  EXPECT_NE(a, b);
  EXPECT_TRUE(rt::SetWindowTitle(a, "SuperBuffer Memory Dump: Index 2"));
  char buf[16];
  EXPECT_EQ(win::GetWindowTextA(rt::WindowID(a), buf, sizeof buf), 15);
  EXPECT_STREQ(buf, "SuperBuffer Mem");
  EXPECT_EQ(rt::GetWindowTitle(a), "SuperBuffer Memory Dump: Index 2");
  EXPECT_TRUE(win::SetWindowTextA(rt::WindowID(b), "Settings"));
  EXPECT_EQ(rt::GetWindowTitle(b), "Settings");
  EXPECT_TRUE(rt::StickyWindow(b, true));
  EXPECT_TRUE(rt::IsStickyWindow(b));
  EXPECT_FALSE(rt::IsStickyWindow(a));
  EXPECT_TRUE(rt::ResizeWindow(b, 683, 129, -1, -1));
  EXPECT_EQ(rt::WindowX(b), 683);
  EXPECT_EQ(rt::WindowY(b), 129);
  EXPECT_EQ(rt::WindowWidth(b), 200);
  EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), rt::ScreenWidth());
}

// A window opens inside the screen's work area (a panel takes the top 20 pixels and the left 10 here):
// centred on it, left where it fits, moved in where it would cross an edge, and, when larger than the
// work area, placed at its top-left corner so that its title bar stays in view.
TEST_F(WindowTest, WindowsOpenInsideTheWorkArea) {
  rt::detail::ReportScreenGeometry(660, 500, 10, 20, 640, 480);
  struct Case {
    const char* name;
    int x, y, w, h;
    uint32_t flags;
    int wantX, wantY;
  } cases[] = {
      {"centred", 0, 0, 200, 100, rt::WindowCentered, 230, 210},
      {"fits", 100, 100, 200, 100, 0, 100, 100},
      {"past the right and bottom", 600, 450, 200, 100, 0, 450, 400},
      {"past the left and top", -50, -50, 200, 100, 0, 10, 20},
      {"larger, centred", 0, 0, 800, 600, rt::WindowCentered, 10, 20},
      {"larger, anywhere", 300, 300, 800, 600, 0, 10, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(1300, c.w, c.h, c.flags, c.x, c.y), 1300);
    EXPECT_EQ(rt::WindowX(1300), c.wantX);
    EXPECT_EQ(rt::WindowY(1300), c.wantY);
    EXPECT_EQ(rt::WindowWidth(1300), c.w);
  }
  rt::detail::ReportScreenSize(rt::detail::kHeadlessScreenWidth, rt::detail::kHeadlessScreenHeight);
}
