#include "app/startup.h"

#include <string>

#include "app/demo_state.h"
#include "app/run_demo.h"
#include "debugui/debugui.h"
#include "imagecore/backend.h"
#include "imagecore/imagecore.h"
#include "runtime/window.h"
#include "kernel/kernel.h"

namespace qv {

int32_t chosenDriver = 0;

namespace {

constexpr int32_t kDirect2DVersion = kDirect2DMinVersionCode;

// A driver asked for on the command line must be the one in force, with a DC target to reach
// GDI through when it is Direct2D; otherwise the demo would quietly run something else.
bool DriverUsable(int32_t driver) {
  if (GetRenderingDriver() != driver) return false;
  return CurrentBackend().Ready();
}

}  // namespace

void RunDriverDialog() {
  // As a dialog answers the keyboard: Return presses "Okay", Escape is the close box.
  const uint32_t flags = rt::WindowCaption | rt::WindowSystemMenu | rt::WindowSizingBorder |
                         rt::WindowCentered | rt::WindowEscapeCloses;
  rt::OpenWindow(DriverDialogId, 0, 0, 340, 150, "Quorvane New Image SubSystem Tech Demo", flags);
  rt::TextGadget(DialogPromptGadget, 20, 20, 210, 20, "Please select a Quorvane Rendering Driver:");
  rt::OptionGadget(GdiOptionGadget, 20, 50, 110, 20, "GDI");
  rt::OptionGadget(Direct2DOptionGadget, 20, 80, 110, 20, "Direct2D");
  rt::ButtonGadget(OkayGadget, 240, 110, 90, 30, "Okay", rt::ButtonDefault);

  if (win::OSVersionCode() < kDirect2DVersion) {
    rt::DisableGadget(Direct2DOptionGadget, true);
    rt::SetGadgetState(GdiOptionGadget, 1);
  } else {
    rt::SetGadgetState(Direct2DOptionGadget, 1);
  }
  // The Direct2D driver is not offered yet: every system gets GDI.
  rt::DisableGadget(Direct2DOptionGadget, true);
  rt::SetGadgetState(GdiOptionGadget, 1);

  for (;;) {
    const int event = rt::WaitWindowEvent();
    if (event == rt::Event_Gadget && rt::EventGadget() == OkayGadget) break;
    if (event == rt::Event_CloseWindow) ShutdownDemo();
    // A dialog that could not open (or vanished) would leave nothing to wait for.
    if (event == rt::Event_None && !rt::IsWindow(DriverDialogId)) ShutdownDemo();
  }

  chosenDriver = 0;
  if (rt::GetGadgetState(GdiOptionGadget)) {
    chosenDriver = 0;
  } else if (rt::GetGadgetState(Direct2DOptionGadget)) {
    chosenDriver = 1;
  }
  rt::CloseWindow(DriverDialogId);
}

void DemoMain(int32_t commandLineDriver) {
  chosenDriver = 0;
  StartImageBackEnds();

  const bool forced = BackendFor(commandLineDriver) != nullptr;
  if (forced) {
    chosenDriver = commandLineDriver;
  } else {
    RunDriverDialog();
  }

  SelectImageDriver(chosenDriver);
  if (forced && !DriverUsable(chosenDriver)) {
    Hooks().report(std::string("the ") + BackendFor(chosenDriver)->Name() +
                   " driver cannot be used on this system");
    Hooks().exitProcess(2);
    rt::ExitProgram(2);
  }

  RunDemo();
  ShutdownDemo();
}

void ShutdownDemo() {
  StopDemoThreads();
  CloseSuperBufferDebugUI();
  rt::CloseWindow(MainWindowId);
  rt::CloseWindow(SettingsWindowId);
  rt::CloseWindow(DriverDialogId);
  Hooks().exitProcess(0);
  // A replaced exit that came back must still not return into the demo.
  rt::ExitProgram(0);
}

}  // namespace qv
