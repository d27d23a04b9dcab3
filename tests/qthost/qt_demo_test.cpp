// The whole demo under the Qt host (offscreen platform): the user's part is played on the widgets
// themselves, so Qt input, mirrored state and painted frames meet the demo's real threads (the
// pacing thread's redraws, the debug UI's own thread and its list rebuilt ten times a second).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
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

void PlayOnWidgets() {
  // The driver dialog: GDI chosen, Direct2D greyed out; "Okay" is pressed on the widget.
  EXPECT_TRUE(GuiEventually([] {
    QWidget* dialog = TopLevelStartingWith("Quorvane New Image SubSystem Tech Demo");
    auto* gdi = ChildWithText<QRadioButton>(dialog, "GDI");
    auto* d2d = ChildWithText<QRadioButton>(dialog, "Direct2D");
    return gdi && d2d && gdi->isChecked() && !d2d->isEnabled();
  }));
  OnGui([] {
    if (auto* okay = ChildWithText<QPushButton>(TopLevelStartingWith("Quorvane New Image SubSystem"), "Okay"))
      okay->click();
  });

  // The main window shows the frames the demo paints: the blue background.
  EXPECT_TRUE(GuiEventually([] {
    QWidget* main = TopLevelStartingWith("Quorvane New Image Sub-System Tech Demo: Rendering with GDI");
    if (!main) return false;
    const QImage img = main->grab().toImage();
    return img.width() == 800 && (img.pixel(400, 500) & 0xFFFFFF) == qv::testing::kBackgroundRGB;
  }));

  // The debug UI opens from the settings window's button and fills its list on its own thread.
  OnGui([] {
    if (auto* b = ChildWithText<QPushButton>(TopLevelStartingWith("Settings"), "View SuperBuffer Debug UI")) b->click();
  });
  EXPECT_TRUE(GuiEventually([] {
    QWidget* list = TopLevelStartingWith("SuperBuffer List: Rendering Driver = GDI");
    QTreeWidget* tree = list ? list->findChild<QTreeWidget*>() : nullptr;
    return tree && tree->columnCount() == 7 && tree->topLevelItemCount() >= 1;
  }));
  EXPECT_TRUE(GuiEventually([] { return TopLevelStartingWith("SuperBuffer Memory Dump: Index 0") != nullptr; }));

  // Closing "Settings" by its close box ends the demo.
  OnGui([] {
    if (QWidget* settings = TopLevelStartingWith("Settings")) settings->close();
  });
}

int DemoUnderQt() {
  const int code = qv::testing::RunDemoWith(PlayOnWidgets);
  qv::CloseSuperBufferDebugUI();  // it outlives the demo's windows by design
  return code;
}

}  // namespace

TEST(QtHostDemo, RunsTheDemoOnRealWidgets) {
  static char arg0[] = "test_qthost";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(rt::RunUnderQtHost(1, argv, DemoUnderQt), 0);
}
