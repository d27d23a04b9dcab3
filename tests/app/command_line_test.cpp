// `--driver gdi|direct2d`: read from the command line, it skips the driver dialog and runs the demo
// with that driver, or refuses with one line and exit code 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/demo_state.h"
#include "app/startup.h"
#include "debugui/debugui.h"
#include "demo_fixture.h"
#include "imagecore/imagecore.h"
#include "kernel/kernel.h"

namespace qv {
namespace {

using testing::DemoRun;
using testing::WaitUntil;

// Each row goes through ParseDemoCommandLine with fresh output objects and is checked for its
// result, driver and error text. A driver of -1 means none was chosen.
TEST(DemoCommandLine, ReadsTheDriverAndRefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<const char*> args;  // after the program name
    bool ok;
    // Checked for refused rows too: with gdi followed by d3d the parse fails, yet driver is 0
    // because the first option was already stored.
    int32_t driver;
  } cases[] = {
      {{}, true, -1},
      {{"--driver", "gdi"}, true, 0},
      {{"--driver", "direct2d"}, true, 1},
      {{"--driver=direct2d"}, true, 1},
      {{"--driver", "Direct2D"}, true, 1},
      {{"-platform", "offscreen", "--driver", "gdi"}, true, 0},  // the host's own arguments pass
      {{"--driver"}, false, -1},
      {{"--driver", "vulkan"}, false, -1},
      {{"--driver="}, false, -1},
      {{"--driver", "gdi", "--driver", "d3d"}, false, 0},
      {{"--platform=offscreen", "-style", "fusion", "-reverse", "--driver=gdi"}, true, 0},
      {{"--fullscreen"}, false, -1},
      {{"-x"}, false, -1},
      {{"stray"}, false, -1},
      {{"--help", "--driver", "gdi"}, true, 0},
  };
  for (const Case& c : cases) {
    // The program name comes first, as in main, so the empty row passes a count of 1. No null
    // follows the last pointer, so the count alone marks the end.
    std::vector<const char*> argv{"quorvane-demo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + " ";
    SCOPED_TRACE(joined);
    DemoCommandLine parsed;
    std::string error;
    EXPECT_EQ(ParseDemoCommandLine(int(argv.size()), argv.data(), parsed, error), c.ok);
    EXPECT_EQ(parsed.driver, c.driver);
    EXPECT_EQ(error.empty(), c.ok) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(DemoCommandLine, HelpAndVersionAreFlagsOfTheirOwn) {
  const char* argv[] = {"quorvane-demo", "--version", "-h"};
  DemoCommandLine parsed;
  std::string error;
  ASSERT_TRUE(ParseDemoCommandLine(3, argv, parsed, error));
  EXPECT_TRUE(parsed.version);
  EXPECT_TRUE(parsed.help);
  DemoCommandLine plain;
  // A count of 1 hides the two options in the same array, so this shows that both flags are off by
  // default.
  ASSERT_TRUE(ParseDemoCommandLine(1, argv, plain, error));
  EXPECT_FALSE(plain.help || plain.version);
}

// The reported version outlives a single test, so TearDown resets it even when a failed assertion
// ended the test early.
class DriverFromCommandLine : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseSuperBufferDebugUI();
    win::ResetReportedVersion();
  }
};

TEST_F(DriverFromCommandLine, Direct2DRunsWithoutTheDialogAndEverythingSaysSo) {
  win::SetReportedVersion(win::VER_PLATFORM_WIN32_NT, 6, 1, win::VER_NT_WORKSTATION, true);  // code 80
  bool dialogSeen = false;
  std::string mainTitle, listTitle;
  std::vector<std::string> reported;
  DemoRun run;
  run.commandLineDriver = DriverDirect2D;
  run.reported = &reported;
  const int code = testing::RunDemoWith([&] {
    ASSERT_TRUE(WaitUntil([&] {
      // Polled every 5 ms and latched, so a dialog caught by one poll still counts after it has
      // closed again.
      dialogSeen = dialogSeen || rt::IsWindow(DriverDialogId);
      return rt::IsGadget(DebugUIButtonGadget);
    }, 20000));
    // Titles are copied while their windows are open, since the close request below ends the demo.
    mainTitle = rt::GetWindowTitle(MainWindowId);
    rt::InjectGadgetClick(DebugUIButtonGadget);
    ASSERT_TRUE(WaitUntil([] { return rt::IsWindow(listWindow.load()); }));
    listTitle = rt::GetWindowTitle(listWindow.load());
    rt::InjectCloseRequest(MainWindowId);
  }, run);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(dialogSeen);
  EXPECT_EQ(GetRenderingDriver(), DriverDirect2D);
  EXPECT_EQ(mainTitle, "Quorvane New Image Sub-System Tech Demo: Rendering with Direct2D");
  EXPECT_EQ(listTitle, "SuperBuffer List: Rendering Driver = Direct2D");
}

TEST_F(DriverFromCommandLine, Direct2DOnASystemWithoutItIsRefusedWithExitCode2) {
  win::SetReportedVersion(win::VER_PLATFORM_WIN32_NT, 5, 1, win::VER_NT_WORKSTATION, true);  // code 60
  bool windowSeen = false;
  std::vector<std::string> reported;
  DemoRun run;
  run.commandLineDriver = DriverDirect2D;
  run.reported = &reported;
  const int code = testing::RunDemoWith([&] {
    // Watch until the demo has ended one way or the other.
    WaitUntil([&] {
      // The result of WaitUntil is ignored: on the expected refusal no window appears and the wait
      // runs out its 2 seconds, while a window ends it at once.
      windowSeen = windowSeen || rt::IsWindow(DriverDialogId) || rt::IsWindow(MainWindowId);
      return windowSeen;
    }, 2000);
  }, run);
  // RunDemoWith gives -1 if the exit hook never ran, so 2 shows that the demo itself asked to end
  // with this code.
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(windowSeen);
  // Stops the test unless exactly one line was reported, because the next check indexes it.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("Direct2D"), std::string::npos) << reported[0];
}

}  // namespace
}  // namespace qv
