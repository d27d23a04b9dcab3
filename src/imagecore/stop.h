// The subsystem's life between InitImageSubSystem and StopImageSubSystem, and how the folders
// above (borders, the debug UI) let go of what they keep when it stops.
#pragma once

namespace qv {

// True from InitImageSubSystem until StopImageSubSystem. Calls that make something from nothing
// (CreateBufferImage, CreateRegion, ShowSuperBufferDebugUI) refuse outside that window; calls that
// take handles fail already, since no handle is live then.
bool ImageSubSystemRunning();
// Set by InitImageSubSystem once its first SuperBuffer exists.
void MarkImageSubSystemRunning();

// What a folder above imagecore keeps across calls and must drop at a stop. `beforeLock` hooks
// run first, without SuperBufferMutex (a thread being stopped may be waiting for it); the others
// run with it held, after every image is gone. Adding the same hook twice adds it once.
void AddStopHook(void (*hook)(), bool beforeLock);

}  // namespace qv
