// The window manager is offered exactly what the window flags allow: a fixed-size window gets no
// resize function, no resize handle and no maximise button.
#include <gtest/gtest.h>

#include "runtime/qt/window_manager_hints.h"
#include "runtime/window.h"

namespace {

// Motif hint bits, restated as plain numbers. The two words number the same ability differently:
// minimise is 8 among the functions but 32 among the decorations, while 32 among the functions
// means close. A mask is therefore only meaningful against its own field.
constexpr uint32_t kFuncResize = 2, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
constexpr uint32_t kDecorResizeHandle = 4, kDecorMinimize = 32, kDecorMaximize = 64;

TEST(WindowManagerHints, OfferWhatTheFlagsAllowAndNothingMore) {
  struct Case {
    const char* window;
    uint32_t flags;
    // One column answers for both words: a true resize demands function bit 2 and decoration bit
    // 4, a false one demands that both are clear.
    bool resize, minimize, maximize;
  } cases[] = {
      {"main and Settings", rt::WindowCaption | rt::WindowSystemMenu | rt::WindowMinimizeBox, false, true, false},
      {"driver dialog", rt::WindowCaption | rt::WindowSystemMenu | rt::WindowSizingBorder, true, false, false},
      {"memory dump", rt::WindowCaption | rt::WindowSystemMenu | rt::WindowSizingBorder | rt::WindowMinimizeBox |
                          rt::WindowMaximizeBox, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    const rt::qthost::MotifHints h = rt::qthost::MotifHintsFor(c.flags);
    EXPECT_EQ((h.functions & kFuncResize) != 0, c.resize);
    EXPECT_EQ((h.decorations & kDecorResizeHandle) != 0, c.resize);
    EXPECT_EQ((h.functions & kFuncMinimize) != 0, c.minimize);
    EXPECT_EQ((h.decorations & kDecorMinimize) != 0, c.minimize);
    EXPECT_EQ((h.functions & kFuncMaximize) != 0, c.maximize);
    EXPECT_EQ((h.decorations & kDecorMaximize) != 0, c.maximize);
    // All three rows set WindowSystemMenu, so close is expected each time and needs no column.
    EXPECT_NE(h.functions & kFuncClose, 0u);
  }
}

}  // namespace
