// A scaled desktop (QT_SCALE_FACTOR=2 on the offscreen platform's 800 x 600 screen, so 400 x 300
// logical pixels): every window opens on the screen, the Settings window keeps its place beside
// the main window where that fits, and the 800 x 600 frame is shown at 2x in sharp 2 x 2 blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <set>

#include "app/demo_fixture.h"
#include "debugui/debugui.h"
#include "qt_demo_support.h"
#include "runtime/qt/qt_host.h"

namespace {

using qv::testing::ChildWithText;
using qv::testing::GuiEventually;
using qv::testing::OnGui;
using qv::testing::TopLevelStartingWith;

// Pixels of a 2x picture whose 2 x 2 block is not one colour.
int BlurredBlocks(const QImage& img) {
  int n = 0;
  for (int y = 0; y + 1 < img.height(); y += 2)
    for (int x = 0; x + 1 < img.width(); x += 2) {
      const QRgb c = img.pixel(x, y);
      n += img.pixel(x + 1, y) != c || img.pixel(x, y + 1) != c || img.pixel(x + 1, y + 1) != c;
    }
  return n;
}

void CheckPlacementAndFrame() {
  QWidget* dialog = nullptr;
  ASSERT_TRUE(GuiEventually([&] {
    dialog = TopLevelStartingWith("Quorvane New Image SubSystem Tech Demo");
    return ChildWithText<QPushButton>(dialog, "Okay") != nullptr;
  }));
  QRect work;
  OnGui([&] {
    work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    EXPECT_TRUE(work.contains(dialog->frameGeometry())) << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
    ChildWithText<QPushButton>(dialog, "Okay")->click();
  });

  QWidget* main = nullptr;
  QWidget* settings = nullptr;
  ASSERT_TRUE(GuiEventually([&] {
    main = TopLevelStartingWith("Quorvane New Image Sub-System Tech Demo");
    settings = TopLevelStartingWith("Settings");
    if (!main || !settings) return false;
    const QImage img = main->grab().toImage();
    return img.width() == 1600 && (img.pixel(800, 1000) & 0xFFFFFF) == qv::testing::kBackgroundRGB;
  }));
  OnGui([&] {
    // Larger than the screen: its title bar and left edge stay in view.
    EXPECT_EQ(main->frameGeometry().topLeft(), work.topLeft());
    EXPECT_EQ(main->size(), QSize(800, 600));
    // Beside the main window's right edge would be off screen; it is moved in, whole.
    EXPECT_TRUE(work.contains(settings->frameGeometry()))
        << settings->frameGeometry().x() << "," << settings->frameGeometry().y();
    EXPECT_EQ(settings->frameGeometry().top(), main->frameGeometry().top() + 29);

    const QImage img = main->grab().toImage();
    EXPECT_EQ(img.devicePixelRatio(), 2.0);
    EXPECT_EQ(img.size(), QSize(1600, 1200));
    EXPECT_EQ(BlurredBlocks(img), 0);
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); y += 3)
      for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y) & 0xFFFFFF);
    EXPECT_TRUE(colours.count(qv::testing::kBackgroundRGB));
    EXPECT_TRUE(colours.count(qv::testing::kBorderRGB));  // the border's bar along the top
  });
  OnGui([&] { settings->close(); });
}

int DemoUnderQt() {
  const int code = qv::testing::RunDemoWith(CheckPlacementAndFrame);
  qv::CloseSuperBufferDebugUI();
  return code;
}

}  // namespace

TEST(QtHostScaledDesktop, WindowsOpenOnTheScreenAndTheFrameIsSharpAt2x) {
  setenv("QT_SCALE_FACTOR", "2", 1);  // read when the application starts; this process runs one test
  static char arg0[] = "test_qthost";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(rt::RunUnderQtHost(1, argv, DemoUnderQt), 0);
  unsetenv("QT_SCALE_FACTOR");
}
