// The driver dialog and the start-up around it, on systems below and above the Direct2D version.
#include <gtest/gtest.h>

#include "app/demo_state.h"
#include "app/startup.h"
#include "demo_fixture.h"
#include "imagecore/imagecore.h"
#include "kernel/kernel.h"

namespace qv {
namespace {

using testing::WaitUntil;

class DriverDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    win::ResetReportedVersion();
    win::SetModuleHidden("Gdi32.dll", false);
    win::ClearMessageBoxLog();
  }

  // Confirms the dialog after checking what it shows, then closes the main window.
  static void ConfirmAndClose() {
    // The dialog is built on the demo's thread, its option states last (after "Okay" exists), so
    // the dialog counts as shown once the GDI option is selected; it never is otherwise.
    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(OkayGadget) && rt::GetGadgetState(GdiOptionGadget) == 1; }));
    EXPECT_TRUE(rt::IsGadgetDisabled(Direct2DOptionGadget));
    EXPECT_FALSE(rt::IsGadgetDisabled(GdiOptionGadget));
    EXPECT_EQ(rt::GetGadgetText(DialogPromptGadget), "Please select a Quorvane Rendering Driver:");
    EXPECT_EQ(rt::WindowWidth(DriverDialogId), 340);
    EXPECT_EQ(rt::WindowHeight(DriverDialogId), 150);
    rt::InjectGadgetClick(OkayGadget);
    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(DebugUIButtonGadget); }, 20000));
    rt::InjectCloseRequest(MainWindowId);
  }
};

TEST_F(DriverDialogTest, ClosingTheDialogEndsWithoutOpeningAnyOtherWindow) {
  bool otherWindowSeen = false;
  const int code = testing::RunDemoWith([&] {
    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(OkayGadget); }));
    rt::InjectCloseRequest(DriverDialogId);
    // Watch until the demo has ended (the dialog is gone then).
    WaitUntil([&] {
      // Noted on every poll, so a window that opened and closed again before the dialog went would
      // still count.
      otherWindowSeen = otherWindowSeen || rt::IsWindow(MainWindowId) || rt::IsWindow(SettingsWindowId);
      return !rt::IsWindow(DriverDialogId);
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(otherWindowSeen);
  // RunDemoWith resets the state first, so 0 means that nothing has set a window size since.
  EXPECT_EQ(App().windowWidth, 0) << "RunDemo never started";
}

TEST_F(DriverDialogTest, OldSystemLoadsNoDirect2D) {
  win::SetReportedVersion(win::VER_PLATFORM_WIN32_NT, 5, 1, win::VER_NT_WORKSTATION, true);  // code 60
  ASSERT_EQ(win::OSVersionCode(), 60);
  imageSubSystem.d2dTarget = 0;
  // An earlier test in this process may have loaded the library already, so the handle is compared
  // with its earlier value, not with null.
  const win::HMODULE d2dBefore = win::GetModuleHandleA("D2D1.DLL");
  const int code = testing::RunDemoWith(ConfirmAndClose);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(imageSubSystem.d2dTarget, 0u);
  EXPECT_EQ(win::GetModuleHandleA("D2D1.DLL"), d2dBefore) << "no Direct2D library loaded";
  EXPECT_EQ(chosenDriver, 0);
  EXPECT_EQ(GetRenderingDriver(), DriverGDI);
}

TEST_F(DriverDialogTest, NewSystemStartsDirect2DButRunsGdi) {
  win::SetReportedVersion(win::VER_PLATFORM_WIN32_NT, 6, 1, win::VER_NT_WORKSTATION, true);  // code 80
  // Cleared so that a target found after the run must come from this start-up.
  imageSubSystem.d2dTarget = 0;
  const int code = testing::RunDemoWith(ConfirmAndClose);
  EXPECT_EQ(code, 0);
  EXPECT_NE(imageSubSystem.d2dTarget, 0u);
  EXPECT_EQ(chosenDriver, 0);
  EXPECT_EQ(GetRenderingDriver(), DriverGDI);
  EXPECT_NE(imageSubSystem.gdiAlphaBlend, nullptr);
}

TEST_F(DriverDialogTest, MissingGdi32IsReportedAndTheDemoGoesOn) {
  win::SetModuleHidden("Gdi32.dll", true);
  win::ClearMessageBoxLog();
  // Pointers left by an earlier run would hide the failed load, so both start out null.
  imageSubSystem.gdi32 = nullptr;
  imageSubSystem.gdiAlphaBlend = nullptr;
  const int code = testing::RunDemoWith(ConfirmAndClose);
  EXPECT_EQ(code, 0);
  const auto log = win::GetMessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, "Error!");
  EXPECT_EQ(log[0].text, "Can't open Gdi32.dll");
  // Masked because the type may carry other flags beside the icon.
  EXPECT_EQ(log[0].type & win::MB_ICONERROR, win::MB_ICONERROR);
  EXPECT_EQ(imageSubSystem.gdiAlphaBlend, nullptr);
}

}  // namespace
}  // namespace qv
