/*
 * Turns performance counter readings into frame deadlines, measured in ticks and kept in the
 * shared pacing state. A pass that finds the deadline over requests a repaint and sets a flag, and
 * the following pass moves the balls, so the repaint is requested before the next step is taken.
 */
#include "app/frame_pacing.h"

#include <cstdint>
#include <mutex>

#include "app/balls.h"
#include "app/demo_state.h"
#include "geometry/round.h"

namespace qv {
namespace {

// Rounded to the nearest integer, halves to even.
int64_t TicksPerFrame(int64_t frequency, float fps) {
  // For example, 10,000,000 ticks per second at 60 fps gives 166,667 ticks per frame.
  return geo::RoundToInt64(static_cast<double>(frequency) / fps);
}

}  // namespace

void SetFrameRate(float fps) {
  FramePacing& pacing = App().pacing;
  DemoHooks& hooks = Hooks();
  pacing.fps = fps;
  int64_t counter = 0;
  // If the read fails, the deadline is counted from the last stored reading.
  if (hooks.queryCounter(&counter)) pacing.now = counter;
  int64_t frequency = 0;
  hooks.queryFrequency(&frequency);
  pacing.ticksPerFrame = TicksPerFrame(frequency, fps);
  pacing.nextFrame = pacing.now + pacing.ticksPerFrame;
}

void RunFramePacingPass(bool& moveNow) {
  AppState& app = App();
  FramePacing& pacing = app.pacing;
  DemoHooks& hooks = Hooks();

  int64_t counter = 0;
  // Zero marks a pass with no earlier reading. If the counter cannot be read, lastFrame stays zero
  // and the next pass tries this setup again.
  if (pacing.lastFrame == 0) {
    if (hooks.queryCounter(&counter)) {
      int64_t frequency = 0;
      hooks.queryFrequency(&frequency);
      pacing.now = counter;
      pacing.ticksPerFrame = TicksPerFrame(frequency, pacing.fps);
      pacing.nextFrame = counter;
      pacing.lastFrame = counter;
    }
    moveNow = true;
  }

  if (moveNow) {
    // The lock ends with this block, before the repaint request, because painting takes the same
    // mutex.
    std::lock_guard<std::mutex> lock(app.ballMutex);
    MoveBalls();
    moveNow = false;
  }

  if (hooks.queryCounter(&counter)) {
    pacing.now = counter;
    pacing.lastFrame = counter;
  }

  const int64_t now = pacing.now;
  if (now > pacing.nextFrame) {
    hooks.requestRepaint();
    moveNow = true;
    // A thread that fell more than a frame behind skips the missed frames instead of
    // repainting several times in a row to catch up.
    const int64_t ticks = pacing.ticksPerFrame;
    int64_t next = pacing.nextFrame + ticks;
    // With 100 ticks per frame and a deadline of 1000, a reading of 1050 sets the next deadline to
    // 1100; a reading of 1250 sets it to 1350.
    if (next < now) next = now + ticks;
    pacing.nextFrame = next;
  }
}

void FramePacingThread(const std::atomic<bool>* stop) {
  bool moveNow = false;
  while (stop == nullptr || !stop->load()) {
    RunFramePacingPass(moveNow);
    Hooks().sleepMs(1);
  }
}

}  // namespace qv
