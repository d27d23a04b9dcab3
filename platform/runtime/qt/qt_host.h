// The Qt 6 Widgets host: real windows for the runtime's windows. The runtime keeps every window's
// state; this host mirrors it on Qt's GUI thread through queued updates (at most one pending per
// window) and turns the user's input into runtime events for the owning thread. No runtime call
// made on another thread ever waits for the GUI thread.
#pragma once

#include "runtime/window.h"

namespace rt {

// Makes RunWithHost use this host when the host choice (host_choice.h) asks for a display and Qt
// can open it. Call before RunWithHost or ProcessHost.
void UseQtHost();

// Runs `programMain` on a thread of its own while Qt's event loop runs on the calling thread (the
// process main thread), whatever the environment says (QT_QPA_PLATFORM picks Qt's platform; tests
// use "offscreen"). Returns the program's exit code once it has returned, or -1 when a Qt
// application exists already. Under Wayland the application stays until the process ends (see
// KeepOrDestroy), so there a second call returns -1.
int RunUnderQtHost(int argc, char** argv, ProgramMain programMain);

}  // namespace rt
