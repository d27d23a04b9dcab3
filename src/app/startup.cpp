#include "app/startup.h"

#include "app/demo_state.h"
#include "app/run_demo.h"
#include "d2d/d2d.h"
#include "debugui/debugui.h"
#include "imagecore/imagecore.h"
#include "runtime/window.h"
#include "kernel/kernel.h"

namespace qv {

int32_t chosenDriver = 0;

namespace {

constexpr int32_t kDirect2DVersion = kDirect2DMinVersionCode;

// The backend's factories live as long as the process; a second demo run in one process (tests)
// reuses them and the DC target made by the first.
void StartDirect2D() {
  static bool started = false;
  if (!started) {
    started = true;
    _D2D_Start();
  }
  if (imageSubSystem.d2dTarget == 0) {
    imageSubSystem.d2dTarget = _D2D_CreateRenderTarget(1, 0, 0, 0, 0, nullptr);
  }
}

// Fetches the GDI alpha blender by name, as the GDI code paths expect to find it.
void OpenGdi32() {
  ImageSubSystem& state = imageSubSystem;
  state.gdi32 = win::LoadLibraryA("Gdi32.dll");
  if (state.gdi32 == nullptr) {
    state.gdiAlphaBlend = nullptr;
    win::MessageBoxA(nullptr, "Can't open Gdi32.dll", "Error!", win::MB_ICONERROR);
    return;
  }
  state.gdiAlphaBlend =
      reinterpret_cast<win::GdiAlphaBlendProc>(
          reinterpret_cast<void (*)()>(win::GetProcAddress(state.gdi32, "GdiAlphaBlend")));
}

}  // namespace

void RunDriverDialog() {
  const uint32_t flags = rt::WindowCaption | rt::WindowSystemMenu | rt::WindowSizingBorder |
                         rt::WindowCentered;
  rt::OpenWindow(DriverDialogId, 0, 0, 340, 150, "Quorvane New Image SubSystem Tech Demo", flags);
  rt::TextGadget(DialogPromptGadget, 20, 20, 210, 20, "Please select a Quorvane Rendering Driver:");
  rt::OptionGadget(GdiOptionGadget, 20, 50, 110, 20, "GDI");
  rt::OptionGadget(Direct2DOptionGadget, 20, 80, 110, 20, "Direct2D");
  rt::ButtonGadget(OkayGadget, 240, 110, 90, 30, "Okay");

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

void DemoMain() {
  chosenDriver = 0;
  OpenGdi32();
  if (win::OSVersionCode() >= kDirect2DVersion) {
    StartDirect2D();
  }

  RunDriverDialog();

  imageSubSystem.driver = DriverNone;
  SetRenderingDriver(chosenDriver);
  InitImageSubSystem();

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
