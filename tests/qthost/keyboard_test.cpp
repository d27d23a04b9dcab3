// The demo's windows answer the keyboard as Qt users expect (offscreen platform, keys sent to the
// focused widget as Qt delivers them): the driver dialog takes Return and Escape, "Settings" has
// one tab stop for its frame-rate options with the arrow keys inside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "app/demo_fixture.h"
#include "debugui/debugui.h"
#include "qt_demo_support.h"
#include "runtime/qt/qt_host.h"

namespace {

using qv::testing::ChildWithText;
using qv::testing::GuiEventually;
using qv::testing::OnGui;
using qv::testing::TopLevelStartingWith;

constexpr char kDialogTitle[] = "Quorvane New Image SubSystem Tech Demo";
constexpr char kMainTitle[] = "Quorvane New Image Sub-System Tech Demo";

// Delivers a key press to whatever has the focus, as the platform would.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  OnGui([&] {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
  });
}

QWidget* Focused() {
  QWidget* w = nullptr;
  OnGui([&] { w = QApplication::focusWidget(); });
  return w;
}

// Shows the window in front with the keyboard focus on `child`.
bool FocusIn(QWidget* top, QWidget* child) {
  OnGui([&] {
    top->activateWindow();
    QApplication::setActiveWindow(top);
    child->setFocus(Qt::OtherFocusReason);
  });
  return GuiEventually([&] { return QApplication::focusWidget() == child; });
}

QWidget* DialogWithOkay() {
  QWidget* dialog = nullptr;
  EXPECT_TRUE(GuiEventually([&] {
    dialog = TopLevelStartingWith(kDialogTitle);
    return ChildWithText<QPushButton>(dialog, "Okay") != nullptr;
  }));
  return dialog;
}

void ReturnInTheDialogThenTabAndArrowsInSettings() {
  QWidget* dialog = DialogWithOkay();
  if (!dialog) return;
  // Every gadget stays whole however far the user shrinks the dialog.
  OnGui([&] { EXPECT_EQ(dialog->minimumSize(), QSize(330, 140)); });
  ASSERT_TRUE(FocusIn(dialog, ChildWithText<QRadioButton>(dialog, "GDI")));
  Press(Qt::Key_Return);
  ASSERT_TRUE(GuiEventually([] { return TopLevelStartingWith(kMainTitle) != nullptr; }));

  QWidget* settings = nullptr;
  ASSERT_TRUE(GuiEventually([&] {
    settings = TopLevelStartingWith("Settings");
    return ChildWithText<QRadioButton>(settings, "30 fps") && ChildWithText<QRadioButton>(settings, "60 fps") &&
           settings->findChild<QLineEdit*>();
  }));
  QRadioButton* fps30 = nullptr;
  QRadioButton* fps60 = nullptr;
  QLineEdit* balls = nullptr;
  OnGui([&] {
    fps30 = ChildWithText<QRadioButton>(settings, "30 fps");
    fps60 = ChildWithText<QRadioButton>(settings, "60 fps");
    balls = settings->findChild<QLineEdit*>();
  });
  // The window mirrors the runtime's state asynchronously: let its first selection arrive, so that
  // it cannot land after the keys below and undo theirs.
  ASSERT_TRUE(GuiEventually([&] { return fps30->isChecked() && !fps60->isChecked(); }));
  // One stop for the group, on its selected option: Shift+Tab from the ball count skips "60 fps",
  // and Tab leaves the group for the ball count again.
  ASSERT_TRUE(FocusIn(settings, balls));
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), fps30);
  Press(Qt::Key_Tab);
  EXPECT_EQ(Focused(), balls);
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  // The arrow keys move inside the group and select, as a click would.
  Press(Qt::Key_Right);
  EXPECT_EQ(Focused(), fps60);
  EXPECT_TRUE(qv::testing::WaitUntil([] { return rt::GetGadgetState(qv::Fps60Gadget) == 1; }, 5000));
  EXPECT_EQ(rt::GetGadgetState(qv::Fps30Gadget), 0);
  EXPECT_TRUE(GuiEventually([&] { return fps60->isChecked() && !fps30->isChecked(); }));
  // The stop moved with the selection: back from the ball count lands on "60 fps".
  Press(Qt::Key_Tab);
  EXPECT_EQ(Focused(), balls);
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), fps60);
  Press(Qt::Key_Left);
  EXPECT_TRUE(qv::testing::WaitUntil([] { return rt::GetGadgetState(qv::Fps30Gadget) == 1; }, 5000));
  // Return in "Settings" presses nothing: it has no default button.
  Press(Qt::Key_Return);
  OnGui([] { EXPECT_EQ(TopLevelStartingWith("SuperBuffer List"), nullptr); });

  OnGui([&] { settings->close(); });
}

void EscapeInTheDialog() {
  QWidget* dialog = DialogWithOkay();
  if (!dialog) return;
  ASSERT_TRUE(FocusIn(dialog, ChildWithText<QPushButton>(dialog, "Okay")));
  Press(Qt::Key_Escape);
  // The program itself took it down (the test's own close comes only after this returns).
  EXPECT_TRUE(qv::testing::WaitUntil([] { return !rt::IsWindow(qv::DriverDialogId); }, 5000));
}

int RunDemo(void (*user)()) {
  bool mainSeen = false;
  const int code = qv::testing::RunDemoWith([&] {
    user();
    mainSeen = rt::IsWindow(qv::MainWindowId);
  });
  qv::CloseSuperBufferDebugUI();
  return mainSeen ? 100 + code : code;
}

int ReturnRun() { return RunDemo(ReturnInTheDialogThenTabAndArrowsInSettings); }
int EscapeRun() { return RunDemo(EscapeInTheDialog); }

}  // namespace

TEST(QtHostKeyboard, ReturnPressesOkayAndSettingsHasOneStopForItsOptions) {
  static char arg0[] = "test_qthost";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(rt::RunUnderQtHost(1, argv, ReturnRun), 100);  // the main window opened; exit code 0
}

TEST(QtHostKeyboard, EscapeClosesTheDialogAndEndsTheProgram) {
  static char arg0[] = "test_qthost";
  char* argv[] = {arg0, nullptr};
  // The process would end with 0; no main window ever opened.
  EXPECT_EQ(rt::RunUnderQtHost(1, argv, EscapeRun), 0);
}
