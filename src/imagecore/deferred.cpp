#include "imagecore/deferred.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "imagecore/imagecore.h"
#include "pixels/blend.h"
#include "pixels/fill.h"

namespace qv {

namespace {

// How the work is shared. Every destination buffer is cut into horizontal bands, one per thread,
// fixed from one flush to the next. The drawing thread carries out its own band (the top one) of
// each operation at once, as it is asked for, and records the operation for the workers only when
// it reaches their bands; each worker runs its band of the recorded operations in order while the
// drawing thread goes on, so nobody waits for the end of the batch to start. A flush takes from
// each worker what it has not taken yet and runs it itself, waiting only for the few commands the
// worker is running.
constexpr int kMaxBands = 4;
// Operations a worker may lag behind; when it lags more, the drawing thread takes what the worker
// has not taken and runs it. A power of two.
constexpr std::uint32_t kRing = 1024;
constexpr std::uint32_t kPublishEvery = 16;   // commands between two publications
constexpr std::uint32_t kPrefetchAhead = 16;  // ring slots made writable ahead of the drawing thread
constexpr std::uint32_t kClaim = 8;           // commands a worker takes at once
// Side of the cells in which pending reads and writes are marked: coarse enough to mark cheaply,
// fine enough that an image next to the one drawn on rarely looks touched.
constexpr std::int64_t kCell = 16;
// A worker spins for more work before it sleeps, for twice the last gap between two periods
// within these bounds: within a batch it never pays for a wake-up, and from frame to frame (up to
// 50 a second) it stays on its core. A worker woken from sleep was found to start late and, on its
// just woken core, to blend at about half the speed for the rest of the frame (the balls: 4.4 ms
// for what took 3.1 ms when it had spun).
constexpr auto kLeastSpin = std::chrono::microseconds(200);
constexpr auto kMostSpin = std::chrono::milliseconds(20);
// Longer than a sleeping worker takes to wake (150 to 200 us at worst, measured on the shared
// machine): a worker that has not run by then is not coming soon.
constexpr auto kWorkerAbsent = std::chrono::milliseconds(1);
// The most the drawing thread keeps of the pixels: what is left keeps showing whether a worker
// runs again.
constexpr double kMostShare = 0.98;
constexpr int kMostSoloPeriods = 256;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// A buffer taking part in the current period, as the workers see it: its pixel memory and, when
// drawn on, how it is cut. Written before the first command naming it is published.
struct Slot {
  pixels::Surface view;
  int bands = 1;
  std::int32_t edges[kMaxBands + 1] = {};  // band b is the rows [edges[b], edges[b + 1])
};
constexpr int kSlots = 16;

// One recorded operation, small so that handing it to a worker moves one cache line or less.
struct Command {
  enum Kind : std::uint8_t { kBlend, kCopy, kSolid } kind = kBlend;
  std::uint8_t alpha = 255;
  std::uint8_t dst = 0, src = 0;  // slots
  bool unscaledInside = false;    // a blend whose box has its source's size and lies in the buffer
  std::uint32_t pixel = 0;
  std::int32_t to[4] = {}, from[4] = {};  // left, top, right, bottom
};

geo::Rect RectOf(const std::int32_t (&r)[4]) { return geo::Rect(r[0], r[1], r[2], r[3]); }
bool FitsInt32(const geo::Rect& r) {
  const auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  return fits(r.left) && fits(r.top) && fits(r.right) && fits(r.bottom);
}
void Store(const geo::Rect& r, std::int32_t (&out)[4]) {
  out[0] = std::int32_t(r.left);
  out[1] = std::int32_t(r.top);
  out[2] = std::int32_t(r.right);
  out[3] = std::int32_t(r.bottom);
}

// Which cells of one buffer recorded operations write and read until the next flush (one bit per
// cell, a row of cells in 64-bit words), and how many pixels are drawn on each row of cells.
struct Marks {
  const SuperBuffer* buffer = nullptr;
  int slot = 0;
  std::int64_t words = 0, rows = 0;  // words per row of cells, rows of cells
  std::vector<std::uint64_t> written, read;
  geo::Rect writtenBox, readBox;  // bounds of the marked cells, to answer most questions at once
  geo::Rect lastRead;             // marked just before: a source drawn again is not marked again
  std::vector<std::int64_t> rowPixels;
  std::int64_t pixels = 0;

  void Reset(const SuperBuffer& b, int s) {
    buffer = &b;
    slot = s;
    const pixels::Surface& view = b.view;
    words = ((view.width + kCell - 1) / kCell + 63) / 64;
    rows = (view.height + kCell - 1) / kCell;
    written.assign(std::size_t(words * rows), 0);
    read.assign(std::size_t(words * rows), 0);
    rowPixels.assign(std::size_t(rows), 0);
    writtenBox = readBox = lastRead = geo::Rect{};
    pixels = 0;
  }
  // Calls f(word index, mask) for the cells of r (r inside the buffer) until it returns true.
  template <class F>
  bool Cells(const geo::Rect& r, F f) const {
    const std::int64_t c0 = r.left / kCell, c1 = (r.right - 1) / kCell;
    for (std::int64_t cy = r.top / kCell; cy <= (r.bottom - 1) / kCell; ++cy)
      for (std::int64_t w = c0 / 64; w <= c1 / 64; ++w) {
        const int lo = w == c0 / 64 ? int(c0 % 64) : 0, hi = w == c1 / 64 ? int(c1 % 64) : 63;
        const std::uint64_t mask = (~std::uint64_t{0} << lo) & (~std::uint64_t{0} >> (63 - hi));
        if (f(std::size_t(cy * words + w), mask)) return true;
      }
    return false;
  }
  void Mark(const geo::Rect& r, std::vector<std::uint64_t>& bits, geo::Rect& box) {
    if (r.Empty()) return;
    Cells(r, [&bits](std::size_t i, std::uint64_t mask) {
      bits[i] |= mask;
      return false;
    });
    box = box.Union(r);
  }
  bool Any(const geo::Rect& r, const std::vector<std::uint64_t>& bits, const geo::Rect& box) const {
    return !r.Empty() && !box.Intersect(r).Empty() &&
           Cells(r, [&bits](std::size_t i, std::uint64_t mask) { return (bits[i] & mask) != 0; });
  }
  bool Written(const geo::Rect& r) const { return Any(r, written, writtenBox); }
  bool Read(const geo::Rect& r) const { return Any(r, read, readBox); }
  void Count(const geo::Rect& r) {
    const std::int64_t w = r.Width();
    for (std::int64_t cy = r.top / kCell; cy <= (r.bottom - 1) / kCell; ++cy) {
      const std::int64_t top = std::max(r.top, cy * kCell), bottom = std::min(r.bottom, (cy + 1) * kCell);
      rowPixels[std::size_t(cy)] += w * (bottom - top);
    }
    pixels += w * r.Height();
  }
};

// How a buffer was cut last, kept from one flush to the next (a buffer made anew at the same
// address only gets a poor first cut).
struct Cut {
  const SuperBuffer* buffer = nullptr;
  std::int32_t height = 0;
  int bands = 1;
  std::int32_t edges[kMaxBands + 1] = {};
};

geo::Rect Bounds(const pixels::Surface& view) { return geo::Rect(0, 0, view.width, view.height); }

// Runs one command on the rows [bandTop, bandBottom) of its destination only. Scaled blends keep
// the mapping of the whole draw: the band is a view of fewer rows with the box moved along, and
// the sampler places source pixels by the box alone.
void Run(const Command& c, const Slot* slots, std::int64_t bandTop, std::int64_t bandBottom) {
  const geo::Rect to = RectOf(c.to), from = RectOf(c.from);
  const std::int64_t top = std::max(to.top, bandTop), bottom = std::min(to.bottom, bandBottom);
  if (top >= bottom) return;
  const pixels::Surface& dst = slots[c.dst].view;
  switch (c.kind) {
    case Command::kBlend: {
      const pixels::Surface& src = slots[c.src].view;
      if (c.unscaledInside) {
        // What BlendNearest comes to for an unscaled box inside its buffer, apart from its source.
        pixels::BlendPixels(dst, to.left, top, src, from.left, from.top + (top - to.top), to.Width(), bottom - top,
                            c.alpha);
        break;
      }
      const pixels::Surface band{dst.RowBytes(std::int32_t(bandTop)), dst.rowStep, dst.width,
                                 std::int32_t(bandBottom - bandTop)};
      pixels::BlendNearest(band, to.Offset(0, -bandTop), src, from, c.alpha);
      break;
    }
    case Command::kCopy:
      pixels::CopyPixels(dst, std::int32_t(to.left), std::int32_t(top), slots[c.src].view, std::int32_t(from.left),
                         std::int32_t(from.top + (top - to.top)), std::int32_t(to.Width()),
                         std::int32_t(bottom - top));
      break;
    case Command::kSolid: {
      std::uint32_t* first = dst.Row(std::int32_t(top)) + to.left;
      if (c.alpha == 255)
        pixels::FillRect(first, dst.rowStep, std::int32_t(to.Width()), std::int32_t(bottom - top), c.pixel);
      else
        pixels::BlendSolidOver(first, dst.rowStep, std::int32_t(to.Width()), std::int32_t(bottom - top), c.pixel,
                               c.alpha);
      break;
    }
  }
}

void RunBand(const Command& c, const Slot* slots, int band) {
  const Slot& d = slots[c.dst];
  if (band < d.bands) Run(c, slots, d.edges[band], d.edges[band + 1]);
}

// The recorded operations and the workers that carry out their bands. The drawing thread (the
// one holding SuperBufferMutex) writes a command into the ring, then publishes it; worker w runs
// band w + 1 of every published command, in order. A command of a band is taken by moving that
// band's `claimed` count past it, and counted in `done` once carried out, so every command below
// `done` is finished. The worker takes one command at a time; the drawing thread, when it must not
// wait for a worker that is asleep, woke late or was put off its core, takes everything not yet
// taken at once, waits for the one command the worker may be running, and runs the rest itself.
// The workers take no lock of the subsystem and know nothing of Qt.
// a comes before b in counts that wrap around.
bool Before(std::uint32_t a, std::uint32_t b) { return std::int32_t(b - a) > 0; }

struct alignas(64) Worker {
  std::atomic<std::uint32_t> claimed{0}, done{0};
  // What the worker did since the last flush, for sharing the next period's work: when it first
  // started (0 for not at all, in steady clock ticks), how long it ran commands and how many.
  std::atomic<std::int64_t> firstRun{0}, busy{0};
  std::atomic<std::uint32_t> ran{0};
};

struct Pipeline {
  std::unique_ptr<Command[]> ring = std::make_unique<Command[]>(kRing);
  Slot slots[kSlots];
  alignas(64) std::atomic<std::uint32_t> published{0};
  std::atomic<int> sleepers{0};
  std::atomic<int> activeWorkers{0};  // workers with a band now; the rest stay idle
  std::atomic<std::int64_t> spinFor{std::chrono::nanoseconds(kLeastSpin).count()};
  Worker workers[kMaxBands - 1];
  int started = 0;                    // threads made so far
  std::thread::native_handle_type handles[kMaxBands - 1] = {};
  int avoidedCpu = -1;                // the core the workers were last kept off
  // The drawing thread's own: commands written, the count last published, and a count every
  // worker with a band had reached when last looked at (read again only when the ring looks full,
  // so that the workers' counters stay in their own caches).
  alignas(64) std::uint32_t recorded = 0;
  std::uint32_t announced = 0;
  std::uint32_t doneSeen = 0;
  std::chrono::steady_clock::duration waited{};  // in Settle, for commands a worker was running

  void Loop(int index) {
    using Clock = std::chrono::steady_clock;
    Worker& w = workers[index];
    auto idleSince = Clock::now();
    bool idle = false;
    for (;;) {
      std::uint32_t p = published.load(std::memory_order_acquire);
      const bool mine = index < activeWorkers.load(std::memory_order_acquire);
      std::uint32_t c = w.claimed.load(std::memory_order_acquire);
      // Nothing to take: everything published is taken. (A count read before the drawing thread
      // took the rest can lag behind `claimed`; nothing past what is published is ever taken.)
      if (!mine || !Before(c, p)) {
        const auto now = Clock::now();
        if (!idle) {
          idle = true;
          idleSince = now;
        }
        if (now - idleSince < std::chrono::nanoseconds(spinFor.load(std::memory_order_relaxed))) {
          // Back to work as soon as more is published; the clock is read now and then only.
          for (int i = 0; i < 256 && published.load(std::memory_order_relaxed) == p; ++i) Pause();
          continue;
        }
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (published.load(std::memory_order_seq_cst) == p) published.wait(p, std::memory_order_seq_cst);
        sleepers.fetch_sub(1, std::memory_order_seq_cst);
        idle = false;
        continue;
      }
      idle = false;
      auto start = Clock::now();
      if (!w.firstRun.load(std::memory_order_relaxed))
        w.firstRun.store(start.time_since_epoch().count(), std::memory_order_relaxed);
      for (;;) {
        if (!Before(c, p) && !Before(c, p = published.load(std::memory_order_acquire))) break;
        // A few commands at a time: a locked instruction waits for every pixel stored before it,
        // so one per command would stall the worker on each.
        const std::uint32_t end = c + std::min(p - c, kClaim);
        if (!w.claimed.compare_exchange_strong(c, end, std::memory_order_acq_rel)) break;  // taken from it
        const std::uint32_t taken = end - c;
        // What comes next was just written on the drawing thread's core: asked for now, it moves
        // over while this command is blended.
        for (std::uint32_t n = c; n != end; ++n) __builtin_prefetch(&ring[n & (kRing - 1)], 0, 3);
        for (; c + 1 != end; ++c) {
          RunBand(ring[c & (kRing - 1)], slots, index + 1);
          w.done.store(c + 1, std::memory_order_release);
        }
        RunBand(ring[c & (kRing - 1)], slots, index + 1);
        // Only this worker writes these while it has work (plain stores, no locked instruction),
        // before the last `done` of what it took: a flush that saw that count sees them.
        const auto now = Clock::now();
        w.ran.store(w.ran.load(std::memory_order_relaxed) + taken, std::memory_order_relaxed);
        w.busy.store(w.busy.load(std::memory_order_relaxed) + (now - start).count(), std::memory_order_relaxed);
        start = now;
        w.done.store(++c, std::memory_order_release);
      }
    }
  }

  // Makes sure `count` workers exist; false when a thread cannot be made.
  bool EnsureWorkers(int count) try {
    while (started < count) {
      std::thread thread([this, i = started] { Loop(i); });
      handles[started] = thread.native_handle();
      thread.detach();  // it runs to the end of the process; its handle stays valid meanwhile
      ++started;
    }
    return true;
  } catch (...) {
    return false;
  }

  // Keeps the workers off the core the drawing thread is on. Woken by it, a sleeping worker is
  // put on the waker's own core by the scheduler and shares it with the drawing thread, the other
  // core idle, until the load balancer moves one of them some milliseconds later: the two-thread
  // balls took the time of one thread, and more, on some core pairs. Looked at once a period; the
  // workers' cores are set again only when the drawing thread has moved.
  void KeepOffDrawingCore() {
#if defined(__linux__)
    const int cpu = sched_getcpu();
    if (cpu < 0 || cpu == avoidedCpu || started == 0) return;
    avoidedCpu = cpu;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
    CPU_CLR(cpu, &allowed);
    for (int i = 0; i < started; ++i) pthread_setaffinity_np(handles[i], sizeof allowed, &allowed);
#endif
  }

  // Worker w's band of every command written is done when this returns. Whatever the worker has
  // not taken yet is taken from it and run here (all of it when `publish` is false: the workers
  // have no band then); the number of commands run here is returned.
  std::uint32_t Settle(int index, bool publish) {
    Worker& w = workers[index];
    if (w.done.load(std::memory_order_acquire) == recorded) return 0;
    std::uint32_t c = w.claimed.load(std::memory_order_acquire);
    if (publish) {
      while (c != recorded && !w.claimed.compare_exchange_weak(c, recorded, std::memory_order_acq_rel)) {
      }
      if (w.done.load(std::memory_order_acquire) != c) {  // what the worker still runs
        const auto since = std::chrono::steady_clock::now();
        while (w.done.load(std::memory_order_acquire) != c) Pause();
        waited += std::chrono::steady_clock::now() - since;
      }
    } else {
      w.claimed.store(recorded, std::memory_order_relaxed);
    }
    for (std::uint32_t d = c; d != recorded; ++d) RunBand(ring[d & (kRing - 1)], slots, index + 1);
    w.done.store(recorded, std::memory_order_release);
    return recorded - c;
  }

  // Published every few commands (each publication moves a cache line to the workers), at the
  // first of a period (so that a sleeping worker wakes as early as it can), and before any wait.
  void Publish(bool now) {
    if (!now && recorded - announced < kPublishEvery) return;
    announced = recorded;
    published.store(recorded, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) > 0) published.notify_all();
  }
};

Pipeline& ThePipeline() {
  static Pipeline* pipeline = new Pipeline;  // detached workers use it until the process ends
  return *pipeline;
}

struct Recorder {
  // Few buffers take part between two flushes: a short list.
  std::vector<Marks> marks;
  std::vector<Cut> cuts;
  std::size_t commands = 0;  // recorded since the last flush
  int bands = 1;             // bands of this flush period
  double share = 0.5;        // the drawing thread's share of a buffer's pixels, learnt flush by flush
  std::chrono::steady_clock::time_point periodStart, periodEnd;
  // Periods still to be drawn by the drawing thread alone, and how many the next lapse of a
  // worker costs.
  int soloPeriods = 0, backoff = 1;
  std::chrono::steady_clock::duration stalled{};  // waiting for room in the ring meanwhile

  Marks* Find(const SuperBuffer& buffer) {
    for (Marks& m : marks)
      if (m.buffer == &buffer) return &m;
    return nullptr;
  }
};

Recorder& TheRecorder() {
  static Recorder* recorder = new Recorder;
  return *recorder;
}

int threadsSet = 0;
std::size_t sharedFlushes = 0;
bool reverseBands = false;

int ThreadsFromEnvironment() {
  if (const char* text = std::getenv("QV_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0') return int(std::clamp<long>(n, 1, 64));
  }
  return std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

int Bands() { return std::min(DrawingThreads(), kMaxBands); }

// Cuts `height` rows so that the drawing thread's band holds `share` of the pixels of rowPixels
// (cells of kCell rows) and the workers' bands the rest in equal parts.
void CutByPixels(const std::vector<std::int64_t>& rowPixels, std::int64_t total, std::int32_t height, int bands,
                 double share, std::int32_t* edges) {
  edges[0] = 0;
  edges[bands] = height;
  std::int64_t before = 0;
  std::size_t cy = 0;
  for (int b = 1; b < bands; ++b) {
    const double want = double(total) * (share + (1 - share) * double(b - 1) / double(bands - 1));
    while (cy < rowPixels.size() && double(before + rowPixels[cy]) < want) before += rowPixels[cy++];
    std::int64_t row = std::int64_t(cy) * kCell;
    if (cy < rowPixels.size() && rowPixels[cy] > 0)
      row += std::int64_t(double(kCell) * (want - double(before)) / double(rowPixels[cy]));
    edges[b] = std::int32_t(std::clamp<std::int64_t>(row, edges[b - 1], height));
  }
}

// The marks of `buffer` for this flush period, made on first use with the buffer's slot (and, as
// the buffer may be drawn on, its cut); nullptr when every slot is taken.
Marks* MarksOf(Recorder& r, Pipeline& p, const SuperBuffer& buffer) {
  if (Marks* m = r.Find(buffer)) return m;
  if (r.marks.size() >= std::size_t(kSlots)) return nullptr;
  Marks& m = r.marks.emplace_back();
  m.Reset(buffer, int(r.marks.size() - 1));
  Slot& slot = p.slots[m.slot];
  slot.view = buffer.view;
  slot.bands = r.bands;
  const std::int32_t height = buffer.view.height;
  for (const Cut& cut : r.cuts)
    if (cut.buffer == &buffer && cut.height == height && cut.bands == slot.bands) {
      std::copy(cut.edges, cut.edges + kMaxBands + 1, slot.edges);
      return &m;
    }
  // Not seen before: the whole buffer cut by the shares.
  const std::vector<std::int64_t> even(std::size_t((height + kCell - 1) / kCell), kCell);
  CutByPixels(even, std::int64_t(even.size()) * kCell, height, slot.bands, r.share, slot.edges);
  return &m;
}

// The next period's cut of a buffer drawn on: where this period's pixels fall, by the shares.
void KeepCut(Recorder& r, const Marks& m) {
  if (m.pixels == 0 || r.bands < 2) return;  // only read from: the old cut stands
  Cut cut;
  cut.buffer = m.buffer;
  cut.height = m.buffer->view.height;
  cut.bands = r.bands;
  CutByPixels(m.rowPixels, m.pixels, cut.height, r.bands, r.share, cut.edges);
  for (Cut& old : r.cuts)
    if (old.buffer == cut.buffer) {
      old = cut;
      return;
    }
  if (r.cuts.size() >= 16) r.cuts.erase(r.cuts.begin());
  r.cuts.push_back(cut);
}

// Carries out one operation: its hazards first (a source with pending writes where it reads, or a
// destination with pending reads where it writes, flush what is pending), then the drawing
// thread's band at once and the rest recorded for the workers. `c` comes without its slots;
// `to` and `from` are the operation's rectangles. False when there is no memory to keep the marks
// in: the caller then draws at once, after what is pending.
bool Record(Command& c, const geo::Rect& to, const geo::Rect& from, const SuperBuffer* source,
            const SuperBuffer& destination) try {
  Recorder& r = TheRecorder();
  Pipeline& p = ThePipeline();
  const geo::Rect written = to.Intersect(Bounds(destination.view));
  if (written.Empty()) return true;  // draws nothing
  if (r.marks.empty()) {
    r.bands = reverseBands ? std::max(2, Bands()) : Bands();
    if (!reverseBands && r.soloPeriods > 0) {
      --r.soloPeriods;
      r.bands = 1;
    }
    if (!reverseBands && !p.EnsureWorkers(r.bands - 1)) return false;
    if (!reverseBands) p.KeepOffDrawingCore();
    p.activeWorkers.store(reverseBands ? 0 : r.bands - 1, std::memory_order_release);
    p.doneSeen = p.recorded;  // every worker caught up at the last flush
    const auto now = std::chrono::steady_clock::now();
    const auto gap = std::chrono::duration_cast<std::chrono::nanoseconds>(now - r.periodEnd);
    p.spinFor.store(std::clamp<std::chrono::nanoseconds>(2 * gap, kLeastSpin, kMostSpin).count(),
                    std::memory_order_relaxed);
    r.periodStart = now;
    r.stalled = {};
    p.waited = {};
  }
  {
    Marks* s = source ? r.Find(*source) : nullptr;
    Marks* d = r.Find(destination);
    if ((s && s->Written(from)) || (d && d->Read(written))) {
      FlushDeferredDraws();
      return Record(c, to, from, source, destination);  // in a new period, with nothing pending
    }
  }
  // The source's marks first: adding them may move the destination's.
  if ((source && !MarksOf(r, p, *source)) || !MarksOf(r, p, destination)) {
    FlushDeferredDraws();  // every slot taken: a new period
    return Record(c, to, from, source, destination);
  }
  // Both are listed now: the pointers hold to the end of this call.
  Marks& d = *r.Find(destination);
  Marks* s = source ? r.Find(*source) : nullptr;
  const Slot& cut = p.slots[d.slot];
  d.Count(written);
  c.dst = std::uint8_t(d.slot);
  if (s) c.src = std::uint8_t(s->slot);
  const geo::Rect others = written.Intersect(geo::Rect(written.left, cut.edges[1], written.right, cut.edges[cut.bands]));
  if (!others.Empty()) {
    if (s && from != s->lastRead) {
      s->Mark(from, s->read, s->readBox);
      s->lastRead = from;
    }
    d.Mark(others, d.written, d.writtenBox);
    // Room in the ring: every worker at most kRing - 1 behind.
    if (p.recorded - p.doneSeen >= kRing) {
      if (reverseBands) {
        FlushDeferredDraws();
        return Record(c, to, from, source, destination);
      }
      p.Publish(true);
      const auto stall = std::chrono::steady_clock::now();
      std::uint32_t least = p.recorded;
      for (int w = 0; w < r.bands - 1; ++w) {
        if (p.recorded - p.workers[w].done.load(std::memory_order_acquire) >= kRing) p.Settle(w, true);
        const std::uint32_t done = p.workers[w].done.load(std::memory_order_acquire);
        if (p.recorded - done > p.recorded - least) least = done;
      }
      p.doneSeen = least;
      r.stalled += std::chrono::steady_clock::now() - stall;
    }
    // The slot a few commands on was last read by a worker: ask for it to be writable now, so
    // that writing it later does not wait for the other core to let go of it.
    __builtin_prefetch(&p.ring[(p.recorded + kPrefetchAhead) & (kRing - 1)], 1, 3);
    p.ring[p.recorded & (kRing - 1)] = c;
    ++p.recorded;
    if (!reverseBands) p.Publish(r.commands == 0);
    ++r.commands;
  }
  Run(c, p.slots, 0, cut.edges[1]);
  return true;
} catch (...) {
  FlushDeferredDraws();
  return false;
}

// Sets the drawing thread's share of the next period's pixels so that every thread would have
// ended together in the period just ended: the drawing thread spent `drawn` - start on its calls
// and its band, the slowest worker started at `latest` and would have run all of its band's
// commands in `longest` ticks (what was taken from it counted at its own pace).
// Pixels are taken to cost the same on every thread; what the drawing thread spends apart from
// its band (the calls themselves and their recording) is taken to stay as it was.
void Share(Recorder& r, std::chrono::steady_clock::time_point drawn, std::int64_t latest, double longest) {
  const double start = double(r.periodStart.time_since_epoch().count());
  const double ownTime = double((drawn - r.periodStart - r.stalled).count());
  const double late = std::max(0.0, double(latest) - start);
  const double workers = double(r.bands - 1), s = r.share;
  if (longest <= 0 || s >= 1) return;
  const double pixelTime = longest * workers / (1 - s);  // every pixel on one thread
  const double calls = std::max(0.0, ownTime - s * pixelTime);
  const double want = (late + pixelTime / workers - calls) / (pixelTime * (1 + 1 / workers));
  r.share = std::clamp(0.5 * s + 0.5 * want, 1 - kMostShare, kMostShare);
}

bool SameMemoryOverlap(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
                       const geo::Rect& to) {
  return &source == &destination && !from.Intersect(to).Empty();
}

}  // namespace

int DrawingThreads() {
  if (threadsSet <= 0) threadsSet = ThreadsFromEnvironment();
  return threadsSet;
}

void SetDrawingThreads(int threads) {
  SuperBufferLock lock;
  FlushDeferredDraws();
  threadsSet = threads <= 0 ? ThreadsFromEnvironment() : std::min(threads, 64);
  // What was learnt of how to share the work starts again with the new count.
  Recorder& r = TheRecorder();
  r.cuts.clear();
  r.share = 0.5;
  r.soloPeriods = 0;
  r.backoff = 1;
}

bool Deferring(const SuperBuffer& destination) {
  return imageSubSystem.batchDepth > 0 && destination.view.top && DrawingThreads() > 1;
}

bool DeferBlend(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
                const geo::Rect& to, std::uint8_t alpha) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  if (!Deferring(destination) || !source.view.top || from.Empty() || to.Empty() ||
      from.Intersect(Bounds(source.view)) != from || SameMemoryOverlap(source, from, destination, to) ||
      !FitsInt32(to)) {
    FlushDeferredDraws();
    return false;
  }
  Command c;
  c.kind = Command::kBlend;
  c.alpha = alpha;
  c.unscaledInside = from.Width() == to.Width() && from.Height() == to.Height() &&
                     to.Intersect(Bounds(destination.view)) == to;
  Store(to, c.to);
  Store(from, c.from);
  return Record(c, to, from, &source, destination);
}

bool DeferCopy(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination, std::int64_t x,
               std::int64_t y) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  const geo::Rect to = geo::Rect::FromSize(x, y, from.Width(), from.Height());
  // Only copies wholly inside both buffers: anything the copy would clip is done at once.
  if (!Deferring(destination) || !source.view.top || from.Empty() ||
      from.Intersect(Bounds(source.view)) != from || to.Intersect(Bounds(destination.view)) != to ||
      SameMemoryOverlap(source, from, destination, to)) {
    FlushDeferredDraws();
    return false;
  }
  Command c;
  c.kind = Command::kCopy;
  Store(to, c.to);
  Store(from, c.from);
  return Record(c, to, from, &source, destination);
}

bool DeferSolid(const SuperBuffer& destination, const geo::Rect& area, std::uint32_t pixel, std::uint8_t alpha) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  const geo::Rect inside = area.Intersect(Bounds(destination.view));
  if (!Deferring(destination)) {
    FlushDeferredDraws();
    return false;
  }
  if (inside.Empty() || alpha == 0) return true;
  Command c;
  c.kind = Command::kSolid;
  c.alpha = alpha;
  c.pixel = pixel;
  Store(inside, c.to);
  return Record(c, inside, geo::Rect{}, nullptr, destination);
}

void FlushDeferredDraws() {
  Recorder& r = TheRecorder();
  if (r.marks.empty()) return;
  QV_REQUIRE_SUPERBUFFER_LOCK();
  Pipeline& p = ThePipeline();
  const auto drawn = std::chrono::steady_clock::now();  // the drawing thread's own part is done
  if (reverseBands) {
    for (int w = r.bands - 2; w >= 0; --w) p.Settle(w, false);
    p.published.store(p.recorded, std::memory_order_seq_cst);
  } else {
    p.Publish(true);
    // Every worker's timing, for the next cut: the latest start and the longest run.
    std::int64_t latest = 0;
    double slowest = 0;  // the longest a worker would have taken for all of its band
    bool all = r.commands > 0;
    for (int w = 0; w < r.bands - 1; ++w) {
      p.Settle(w, true);
      Worker& worker = p.workers[w];
      const std::int64_t first = worker.firstRun.exchange(0, std::memory_order_relaxed);
      const std::int64_t busy = worker.busy.exchange(0, std::memory_order_relaxed);
      const std::uint32_t ran = worker.ran.exchange(0, std::memory_order_relaxed);
      all = all && first != 0 && ran != 0;
      latest = std::max(latest, first);
      if (ran != 0) slowest = std::max(slowest, double(busy) * double(r.commands) / double(ran));
    }
    if (all) {
      ++sharedFlushes;
      Share(r, drawn, latest, slowest);
    } else if (r.commands > 0 && drawn - r.periodStart > kWorkerAbsent) {
      // Work was there long enough for any worker to wake, and one never ran: its core is taken
      // (seen on this virtual machine: a core given a fraction of the time). The drawing thread
      // keeps more until the worker shows again on what it is left.
      r.share += (kMostShare - r.share) / 2;
    }
    // A worker that held up the flush (and the ring) for long with commands it had taken was put
    // off its core in the middle of them; nothing can be done but wait for it to come back (7.5 ms
    // at a time on core 12 of the shared machine). The next periods are drawn without workers,
    // twice as many each time it happens again, up to kMostSoloPeriods.
    if (p.waited > kWorkerAbsent && p.waited * 4 > std::chrono::steady_clock::now() - r.periodStart) {
      r.soloPeriods = r.backoff;
      r.backoff = std::min(r.backoff * 2, kMostSoloPeriods);
    }
  }
  // Workers without a band now count everything as done, ready for when they get one.
  for (int w = std::max(0, r.bands - 1); w < kMaxBands - 1; ++w)
    if (w >= p.activeWorkers.load(std::memory_order_relaxed)) {
      p.workers[w].claimed.store(p.recorded, std::memory_order_relaxed);
      p.workers[w].done.store(p.recorded, std::memory_order_release);
    }
  for (const Marks& m : r.marks) KeepCut(r, m);
  r.periodEnd = std::chrono::steady_clock::now();
  r.marks.clear();
  r.commands = 0;
}

std::size_t PendingDeferredDraws() { return TheRecorder().commands; }

std::size_t SharedFlushes() { return sharedFlushes; }

void RunBandsInReverseForTests(bool reverse) {
  SuperBufferLock lock;
  FlushDeferredDraws();
  reverseBands = reverse;
}

}  // namespace qv
