#pragma once
// Frame pacing: a thread of its own watches the performance counter, asks the main window to
// repaint at each frame deadline and moves the balls on the pass after it.
#include <atomic>

namespace qv {

// Main thread: restarts the deadline sequence at `fps` frames per second from the present.
void SetFrameRate(float fps);

// One pass of the pacing loop without its 1 ms sleep. `moveNow` is the thread's own flag,
// false before the first pass. Exposed so that tests can drive passes with a fake counter.
void RunFramePacingPass(bool& moveNow);

// The thread procedure: passes separated by 1 ms sleeps. It runs until the process exits, or,
// when `stop` is given, until *stop becomes true.
void FramePacingThread(const std::atomic<bool>* stop = nullptr);

}  // namespace qv
