// Draws, fills and clears inside the outermost drawing batch, split over several threads, each
// over its own horizontal band of every destination: the calling thread draws its band at once,
// workers carry out the rest while the calls go on, the way Direct2D defers work to EndDraw and
// GDI batches calls until GdiFlush.
//
// Only surfaces whose pixel memory the subsystem holds (SuperBuffer::view) take part. All of this
// runs under SuperBufferLock; the workers only ever touch pixel memory handed to them by the
// thread holding that lock, which waits for them before anything else touches those pixels, so
// they take no lock of the subsystem.
#pragma once

#include <cstdint>

#include "geometry/rect.h"
#include "pixels/surface.h"

namespace qv {

struct SuperBuffer;

// Threads that carry out deferred work, the calling one included: QV_THREADS when set (at least 1),
// else 2 on a machine with two cores or more, else 1. One thread turns deferral off.
int DrawingThreads();
// Sets it for the rest of the run (0 goes back to the environment's choice); flushes first and
// forgets what was learnt of sharing the work (cuts, the drawing thread's share, lapses).
void SetDrawingThreads(int threads);

// True when draws on `destination` may be recorded now: a batch is open, more than one thread is
// set, and the buffer holds its pixel memory.
bool Deferring(const SuperBuffer& destination);

// Each takes one operation on already clipped rectangles (drawing the calling thread's band of it
// at once and recording the rest), or returns false (after flushing whatever it depends on) when
// the caller must carry all of it out at once instead.
bool DeferBlend(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
                const geo::Rect& to, std::uint8_t alpha);
bool DeferCopy(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
               std::int64_t x, std::int64_t y);
// `pixel` is the premultiplied BGRA value; `alpha` 255 stores it, anything else blends it over.
bool DeferSolid(const SuperBuffer& destination, const geo::Rect& area, std::uint32_t pixel, std::uint8_t alpha);

// Carries out every recorded operation, in order, before anything reads or replaces pixels.
void FlushDeferredDraws();
// Operations recorded for the workers since the last flush, and flushes so far in which every
// worker ran part of its band (for tests).
std::size_t PendingDeferredDraws();
std::size_t SharedFlushes();
// For tests: no worker runs; the workers' bands are run at each flush on the calling thread, last
// band first (the calling thread's own band having been drawn in the calls), at least two bands
// whatever the thread count, so that a band that would read what another has not yet written, or
// overwrite what another has still to read, shows up in the pixels every time rather than by the
// chance of thread timing.
void RunBandsInReverseForTests(bool reverse);

}  // namespace qv
