#pragma once
// The demo proper: pictures, the main and "Settings" windows, the balls, the pacing thread and
// the event loop.
#include <string>

namespace qv {

// Main thread, after InitImageSubSystem. Returns when the main or the settings window is closed.
void RunDemo();

// Acts on the ball count field's text as the event loop does: nothing when it equals
// ballCountText; otherwise the runtime's integer reading of it, clamped to 0 ... 10000 (above
// 10000 the field is rewritten to "10000"), becomes the new number of balls.
void ApplyBallCountText(const std::string& text);

// Stops the frame pacing thread and waits for it (it holds no lock while it sleeps).
void StopDemoThreads();

}  // namespace qv
