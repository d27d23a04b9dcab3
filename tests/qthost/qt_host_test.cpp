// The Qt host under QT_QPA_PLATFORM=offscreen: windows open as widgets, painted surfaces show,
// widget input comes back as events on the program's thread, closed windows go away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "gdi/gdi.h"
#include "runtime/qt/qt_host.h"
#include "runtime/window.h"
#include "user/user.h"

namespace {

// Runs `f` on the GUI thread and waits for it: fine for a test, never done by the runtime.
void OnGui(const std::function<void()>& f) {
  QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

QWidget* TopLevel(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return w;
  return nullptr;
}

// Polls `check` (run on the GUI thread) until it holds or five seconds pass.
bool GuiEventually(const std::function<bool()>& check) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    bool ok = false;
    OnGui([&] { ok = check(); });
    if (ok) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The next event of this thread, skipping none; Event_None after two seconds.
int NextEvent() { return rt::WaitWindowEvent(2000); }

win::LRESULT PaintRed(win::HWND hwnd, win::UINT message, win::WPARAM, win::LPARAM) {
  if (message == win::WM_ERASEBKGND) return 1;
  if (message != win::WM_PAINT) return rt::ProcessDefault;
  win::PAINTSTRUCT ps;
  if (win::HDC dc = win::BeginPaint(hwnd, &ps)) {
    win::HBRUSH red = win::CreateSolidBrush(win::RGB(255, 0, 0));
    win::FillRect(dc, &ps.rcPaint, red);
    win::DeleteObject(red);
    win::EndPaint(hwnd, &ps);
  }
  return 0;
}

std::thread::id g_guiThread;

int SmokeProgram() {
  EXPECT_NE(std::this_thread::get_id(), g_guiThread);  // the program has a thread of its own
  EXPECT_TRUE(rt::HasDisplayHost());
  const int win0 = rt::OpenWindow(0, 100, 100, 240, 160, "Qt smoke", rt::WindowCaption | rt::WindowSystemMenu);
  EXPECT_EQ(win0, 0);
  rt::SetWindowCallback(PaintRed, 0);
  rt::OptionGadget(3, 5, 5, 60, 20, "30 fps");
  rt::OptionGadget(4, 70, 5, 60, 20, "60 fps");
  rt::SetGadgetState(3, 1);
  rt::StringGadget(5, 5, 30, 80, 20, "10", rt::StringNumeric);
  rt::ButtonGadget(7, 5, 55, 100, 25, "Okay");
  const int list = rt::ListIconGadget(8, 120, 30, 115, 80, "Index", 50, rt::ListFullRowSelect);
  rt::AddGadgetItem(list, -1, "0");
  rt::AddGadgetItem(list, -1, "1");
  const int bar = rt::CreateStatusBar(rt::AnyNumber, 0);
  rt::AddStatusBarField(bar, -1);
  rt::StatusBarText(bar, 0, "Status: ");
  // Another thread asks for a frame, as the pacing thread does.
  const win::HWND h = rt::WindowID(0);
  std::thread([h] { win::RedrawWindow(h, nullptr, nullptr, 0x921); }).join();
  while (rt::WaitWindowEvent(50) != rt::Event_None) {
  }

  QWidget* top = nullptr;
  EXPECT_TRUE(GuiEventually([&] { return (top = TopLevel("Qt smoke")) != nullptr; }));
  if (!top) return 1;
  EXPECT_TRUE(GuiEventually([&] {
    const QImage img = top->grab().toImage();
    return img.width() == 240 && img.pixelColor(200, 130) == QColor(255, 0, 0) &&
           top->findChild<QPushButton*>() && top->findChild<QPushButton*>()->text() == "Okay" &&
           top->findChild<QTreeWidget*>() && top->findChild<QTreeWidget*>()->topLevelItemCount() == 2;
  }));

  // Client coordinates are Qt's: the runtime learns where the client area really is.
  EXPECT_TRUE(GuiEventually([&] {
    const QPoint q = top->mapToGlobal(QPoint(0, 0));
    win::POINT p{0, 0};
    win::ClientToScreen(h, &p);
    return p.x == q.x() && p.y == q.y();
  }));

  // Input in Qt turns into events on this thread, in order, with the state already changed.
  OnGui([&] {
    for (QRadioButton* r : top->findChildren<QRadioButton*>())
      if (r->text() == "60 fps") r->click();
    top->findChild<QPushButton*>()->click();
    QTreeWidget* tree = top->findChild<QTreeWidget*>();
    tree->topLevelItem(1)->setSelected(true);
    QLineEdit* edit = top->findChild<QLineEdit*>();
    edit->end(false);
    edit->insert("x");  // refused by the numeric field: no edit
    edit->insert("5");
    top->close();  // only asks
  });
  EXPECT_EQ(NextEvent(), rt::Event_Gadget);
  EXPECT_EQ(rt::EventGadget(), 4);
  EXPECT_EQ(rt::GetGadgetState(4), 1);
  EXPECT_EQ(rt::GetGadgetState(3), 0);
  EXPECT_EQ(NextEvent(), rt::Event_Gadget);
  EXPECT_EQ(rt::EventGadget(), 7);
  EXPECT_EQ(NextEvent(), rt::Event_Gadget);
  EXPECT_EQ(rt::EventGadget(), 8);
  EXPECT_EQ(rt::GetGadgetState(list), 1);
  EXPECT_EQ(NextEvent(), rt::Event_Gadget);
  EXPECT_EQ(rt::EventGadget(), 5);
  EXPECT_EQ(rt::EventType(), rt::EventType_Change);
  EXPECT_EQ(rt::GetGadgetText(5), "105");
  EXPECT_EQ(NextEvent(), rt::Event_CloseWindow);
  EXPECT_EQ(rt::EventWindow(), 0);
  EXPECT_TRUE(rt::IsWindow(0));

  // State set by the program reaches the widgets.
  rt::SetGadgetText(5, "10000");
  rt::SetWindowTitle(0, "Qt smoke 2");
  EXPECT_TRUE(GuiEventually([&] {
    QWidget* w = TopLevel("Qt smoke 2");
    if (!w || !w->findChild<QLineEdit*>() || w->findChild<QLineEdit*>()->text() != "10000") return false;
    int checked = 0;
    for (QRadioButton* r : w->findChildren<QRadioButton*>()) checked += r->isChecked() ? (r->text() == "60 fps" ? 1 : 10) : 0;
    return checked == 1;
  }));

  rt::CloseWindow(0);
  EXPECT_TRUE(GuiEventually([] { return TopLevel("Qt smoke 2") == nullptr; }));
  return 42;
}

}  // namespace

TEST(QtHost, OpensPaintsMirrorsInputAndCloses) {
  static char arg0[] = "test_qthost";
  char* argv[] = {arg0, nullptr};
  g_guiThread = std::this_thread::get_id();
  EXPECT_EQ(rt::RunUnderQtHost(1, argv, SmokeProgram), 42);
  EXPECT_FALSE(rt::HasDisplayHost());
}
