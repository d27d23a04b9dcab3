#pragma once
// The ball animation. Both functions work on App().balls; the caller holds App().ballMutex once
// the pacing thread runs.
namespace qv {

// Appends one ball drawn from `ballImage` at a random place, opacity and direction, its centre
// brought inside the main window's client area.
void AddRandomBall();

// Advances every ball one step and bounces it off the window edges (its centre stays inside
// 0 ... windowWidth by 0 ... windowHeight; a ball touching a limit exactly does not bounce).
void MoveBalls();

}  // namespace qv
