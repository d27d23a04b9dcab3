#pragma once
// A short session played on the headless host when no display is there: the user's part is
// injected from a thread of its own while the demo runs as usual on the main thread, and every
// window is written out as a PNG snapshot at the end.
#include <string>

namespace qv {

// Starts the session's thread. It confirms the driver dialog, sweeps the mouse across the main
// window, picks 60 fps, changes the ball count, opens the debug UI and selects buffer 1, writes
// the snapshots into `folder` (made if missing), prints where, and closes "Settings".
void StartScriptedSession(const std::string& folder);

}  // namespace qv
