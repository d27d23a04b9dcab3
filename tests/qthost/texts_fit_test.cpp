// Every text of the driver dialog, "Settings" and the SuperBuffer list reads whole in the gadget
// rectangles the demo gives, with the font and style the Qt host really uses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "app/demo_fixture.h"
#include "debugui/debugui.h"
#include "qt_demo_support.h"
#include "runtime/qt/host_look.h"
#include "runtime/qt/qt_host.h"

namespace {

using qv::testing::ChildWithText;
using qv::testing::GuiEventually;
using qv::testing::OnGui;
using qv::testing::TopLevelStartingWith;

// The width a gadget really has for its text: a sibling that starts inside it (the first option
// over "Frame Rate:") covers the rest.
int RoomRight(QWidget* w) {
  // QRect::right() is the last pixel inside, so 1 is added to get the edge just past it. A gadget
  // at x 10, 60 wide, gives 69 + 1 = 70; a visible sibling overlapping it from x 50 lowers that to
  // 50, and the room returned is 40.
  int right = w->geometry().right() + 1;
  for (QObject* o : w->parentWidget()->children()) {
    auto* sibling = qobject_cast<QWidget*>(o);
    if (!sibling || sibling == w || !sibling->isVisible()) continue;
    const QRect s = sibling->geometry();
    // Only a sibling starting strictly further right cuts the room; one at the same x or further
    // left leaves it unchanged.
    if (s.intersects(w->geometry()) && s.left() > w->x()) right = std::min(right, s.left());
  }
  return right - w->x();
}

// What does not fit in `top`, one line per text ("" when everything does).
std::string TextsThatDoNotFit(QWidget* top) {
  std::string faults;
  // Faults are gathered instead of stopping at the first, so a failed comparison with "" prints
  // every text that is too long.
  const auto fault = [&](const QString& text, int need, int room) {
    faults += '"';
    faults += text.toStdString() + "\" needs " + std::to_string(need) + " px, has " + std::to_string(room) + "\n";
  };
  for (QLabel* label : top->findChildren<QLabel*>()) {
    // An empty label has nothing to cut off, yet its height would still be measured below.
    if (label->text().isEmpty()) continue;
    const QFontMetrics fm(label->font());
    const int need = fm.horizontalAdvance(label->text());
    if (need > RoomRight(label)) fault(label->text(), need, RoomRight(label));
    if (fm.height() > label->height()) fault(label->text() + " (height)", fm.height(), label->height());
  }
  for (QRadioButton* option : top->findChildren<QRadioButton*>()) {
    // The style is asked where the text begins after the round indicator, which depends on the
    // style in use.
    QStyleOptionButton opt;
    opt.initFrom(option);
    opt.text = option->text();
    const QRect contents = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, option);
    const int need = QFontMetrics(option->font()).horizontalAdvance(option->text());
    // Both limits count from the option's own left edge. With contents from 20 to 99 and a sibling
    // covering from 80, the room is min(100, 80) - 20 = 60.
    const int room = std::min(contents.right() + 1, RoomRight(option)) - contents.left();
    if (need > room) fault(option->text(), need, room);
    if (option->sizeHint().height() > option->height()) fault(option->text() + " (height)", option->sizeHint().height(), option->height());
  }
  for (QPushButton* button : top->findChildren<QPushButton*>()) {
    // A button's size hint already includes the style's padding around the text.
    const QSize need = button->sizeHint();
    if (need.width() > button->width() || need.height() > button->height()) fault(button->text(), need.width(), button->width());
  }
  for (QLineEdit* field : top->findChildren<QLineEdit*>()) {
    const int need = QFontMetrics(field->font()).horizontalAdvance(field->text());
    // The frame is taken off both sides, then 4 px more: a field 80 wide with a 1 px frame leaves
    // 80 - 2 - 4 = 74.
    const int room = field->width() - 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) - 4;
    if (need > room) fault(field->text(), need, room);
  }
  for (QTreeWidget* list : top->findChildren<QTreeWidget*>()) {
    QHeaderView* header = list->header();
    // Cell texts stand between the delegate's margins.
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int c = 0; c < list->columnCount(); ++c) {
      const QString title = list->headerItem()->text(c);
      if (header->sectionSizeHint(c) > header->sectionSize(c)) fault(title, header->sectionSizeHint(c), header->sectionSize(c));
      for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QString cell = list->topLevelItem(r)->text(c);
        // A focus margin of 2 makes `margin` 2 * (2 + 1) = 6, so a 30 px text needs a column of at
        // least 36.
        const int need = QFontMetrics(list->font()).horizontalAdvance(cell) + margin;
        if (need > list->columnWidth(c)) fault(cell, need, list->columnWidth(c));
      }
    }
  }
  return faults;
}

// Must run off the GUI thread, since OnGui blocks until that thread has run its function. The
// windows are taken in order, because each click opens the next one.
void CheckEveryWindow() {
  // The font in use is the one named, found on this machine, not a fallback.
  OnGui([] {
    // QFontInfo describes the font actually matched; QFont would only repeat what was requested.
    const QFontInfo used(QApplication::font());
    EXPECT_EQ(used.family().toStdString(), rt::qthost::kHostFontFamily);
    EXPECT_EQ(used.pixelSize(), rt::qthost::kHostFontPixels);
  });

  QWidget* dialog = nullptr;
  // ChildWithText accepts null, so polling simply goes on until the dialog exists. If it never
  // does, ASSERT leaves here before `dialog` is used.
  ASSERT_TRUE(GuiEventually([&] {
    dialog = TopLevelStartingWith("Quorvane New Image SubSystem Tech Demo");
    return ChildWithText<QPushButton>(dialog, "Okay") != nullptr;
  }));
  OnGui([&] {
    EXPECT_EQ(dialog->size(), QSize(340, 150));
    // Measured before the click, which moves the demo on from this dialog.
    EXPECT_EQ(TextsThatDoNotFit(dialog), "");
    ChildWithText<QPushButton>(dialog, "Okay")->click();
  });

  QWidget* settings = nullptr;
  ASSERT_TRUE(GuiEventually([&] {
    settings = TopLevelStartingWith("Settings");
    // Both gadgets are awaited so that a half-filled window is not measured.
    return ChildWithText<QPushButton>(settings, "View SuperBuffer Debug UI") != nullptr &&
           ChildWithText<QLabel>(settings, "Number of Balls:") != nullptr;
  }));
  OnGui([&] {
    EXPECT_EQ(settings->size(), QSize(210, 100));
    EXPECT_EQ(TextsThatDoNotFit(settings), "");
    ChildWithText<QPushButton>(settings, "View SuperBuffer Debug UI")->click();
  });

  QWidget* list = nullptr;
  ASSERT_TRUE(GuiEventually([&] {
    list = TopLevelStartingWith("SuperBuffer List: Rendering Driver = ");
    QTreeWidget* tree = list ? list->findChild<QTreeWidget*>() : nullptr;
    // Without rows the cell loop would have nothing to measure and pass.
    return tree && tree->columnCount() == 7 && tree->topLevelItemCount() >= 2;
  }));
  OnGui([&] {
    EXPECT_EQ(list->size(), QSize(540, 300));
    EXPECT_EQ(TextsThatDoNotFit(list), "");
  });
  OnGui([] {
    if (QWidget* s = TopLevelStartingWith("Settings")) s->close();
  });
}

int DemoUnderQt() {
  const int code = qv::testing::RunDemoWith(CheckEveryWindow);
  // Closing "Settings" does not take the list window down, so it is closed here.
  qv::CloseSuperBufferDebugUI();
  return code;
}

}  // namespace

TEST(QtHostTexts, EveryTextFitsItsGadget) {
  // A writable array, because argv holds char* and a string literal does not convert to that.
  static char arg0[] = "test_qthost";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(rt::RunUnderQtHost(1, argv, DemoUnderQt), 0);
}
