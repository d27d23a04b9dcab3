// The headless host's snapshots draw every text of the driver dialog, "Settings" and the
// SuperBuffer debug UI whole, in the Qt host's font, inside the room its gadget gives it.
#include <gtest/gtest.h>

#include <string>

#include "app/demo_state.h"
#include "debugui/debugui.h"
#include "demo_fixture.h"

namespace qv {
namespace {

using testing::WaitUntil;

// What does not fit in the window's snapshot, one line per text ("" when everything does).
std::string TextsThatDoNotFit(int window) {
  rt::WindowSnapshot snapshot;
  if (!rt::RenderWindowSnapshot(window, snapshot)) return "no snapshot of window " + std::to_string(window);
  std::string faults;
  for (const rt::SnapshotText& t : snapshot.texts)
    if (!t.Fits())
      faults += "\"" + t.text + "\" spans " + std::to_string(t.x) + ".." + std::to_string(t.x + t.width) + " x " +
                std::to_string(t.y) + ".." + std::to_string(t.y + t.height) + ", has " +
                std::to_string(t.roomLeft) + ".." + std::to_string(t.roomRight) + " x " +
                std::to_string(t.roomTop) + ".." + std::to_string(t.roomBottom) + "\n";
  return faults;
}

size_t TextCount(int window) {
  rt::WindowSnapshot snapshot;
  return rt::RenderWindowSnapshot(window, snapshot) ? snapshot.texts.size() : 0;
}

TEST(SnapshotTexts, EveryTextFitsItsGadgetInTheHostsFont) {
  EXPECT_EQ(rt::SnapshotFontFamily(), "Liberation Sans Narrow");
  const int code = testing::RunDemoWith([] {
    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(OkayGadget); }));
    ASSERT_TRUE(rt::WaitWindowIdle(DriverDialogId, 5000));
    EXPECT_EQ(TextCount(DriverDialogId), 4u);  // prompt, two options, "Okay"
    EXPECT_EQ(TextsThatDoNotFit(DriverDialogId), "");
    ASSERT_TRUE(rt::InjectGadgetClick(OkayGadget));

    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(DebugUIButtonGadget); }, 20000));
    ASSERT_TRUE(rt::WaitWindowIdle(SettingsWindowId, 5000));
    EXPECT_EQ(TextCount(SettingsWindowId), 6u);
    EXPECT_EQ(TextsThatDoNotFit(SettingsWindowId), "");

    ASSERT_TRUE(rt::InjectGadgetClick(DebugUIButtonGadget));
    // Two buffers or more: the handles are long addresses, the widest texts of the list.
    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(listGadget.load()) && rt::CountGadgetItems(listGadget.load()) > 1; },
                          10000));
    ASSERT_TRUE(rt::WaitWindowIdle(listWindow.load(), 5000));
    EXPECT_GE(TextCount(listWindow.load()), 7u + 2 * 7u + 1u);  // titles, two rows, the status bar
    EXPECT_EQ(TextsThatDoNotFit(listWindow.load()), "");
    rt::InjectCloseRequest(SettingsWindowId);
  });
  CloseSuperBufferDebugUI();
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace qv
