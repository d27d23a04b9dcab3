#include "imagecore/deferred.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "imagecore/imagecore.h"
#include "pixels/blend.h"
#include "pixels/fill.h"
#include "pixels/over.h"

namespace qv {

namespace {

// Below this many destination pixels in all, waking a worker costs more than it saves: waking an
// idle thread was measured at 150 to 200 us on the shared build machine, about as long as one
// thread takes to blend two million pixels (BM_Frame/0/800, one 800 x 600 copy: 64 us on one
// thread, 235 us when split).
constexpr std::int64_t kSharedWorkPixels = std::int64_t{1} << 21;
// Side of the cells in which pending reads and writes are marked: coarse enough to mark cheaply,
// fine enough that an image next to the one drawn on rarely looks touched.
constexpr std::int64_t kCell = 16;

struct Command {
  enum Kind : std::uint8_t { kBlend, kCopy, kSolid } kind = kBlend;
  std::uint8_t alpha = 255;
  bool unscaledInside = false;  // a blend whose box has its source's size and lies in the buffer
  std::uint32_t pixel = 0;
  const SuperBuffer* target = nullptr;
  pixels::Surface dst, src;
  geo::Rect to, from;
};

// Which cells of one buffer pending commands write and read, and the rows they write.
struct Marks {
  std::int64_t columns = 0, rows = 0;
  std::vector<std::uint8_t> cells;  // bit 0 written, bit 1 read
  std::int64_t top = 0, bottom = 0;  // rows written, empty when top >= bottom

  void Reset(const pixels::Surface& view) {
    columns = (view.width + kCell - 1) / kCell;
    rows = (view.height + kCell - 1) / kCell;
    cells.assign(std::size_t(columns * rows), 0);
    top = bottom = 0;
  }
  // Calls f on every cell of r (r inside the buffer).
  template <class F>
  bool Any(const geo::Rect& r, F f) const {
    if (r.Empty()) return false;
    for (std::int64_t cy = r.top / kCell; cy <= (r.bottom - 1) / kCell; ++cy)
      for (std::int64_t cx = r.left / kCell; cx <= (r.right - 1) / kCell; ++cx)
        if (f(cells[std::size_t(cy * columns + cx)])) return true;
    return false;
  }
  void Mark(const geo::Rect& r, std::uint8_t bit) {
    if (r.Empty()) return;
    for (std::int64_t cy = r.top / kCell; cy <= (r.bottom - 1) / kCell; ++cy)
      for (std::int64_t cx = r.left / kCell; cx <= (r.right - 1) / kCell; ++cx)
        cells[std::size_t(cy * columns + cx)] |= bit;
    if (bit == 1) {
      if (top >= bottom) {
        top = r.top;
        bottom = r.bottom;
      } else {
        top = std::min(top, r.top);
        bottom = std::max(bottom, r.bottom);
      }
    }
  }
};

geo::Rect Bounds(const pixels::Surface& view) { return geo::Rect(0, 0, view.width, view.height); }

// Runs one command on the rows [bandTop, bandBottom) of its destination only. Scaled blends keep
// the mapping of the whole draw: the band is a view of fewer rows with the box moved along, and
// the sampler places source pixels by the box alone.
void Run(const Command& c, std::int64_t bandTop, std::int64_t bandBottom) {
  const std::int64_t top = std::max(c.to.top, bandTop), bottom = std::min(c.to.bottom, bandBottom);
  if (top >= bottom) return;
  switch (c.kind) {
    case Command::kBlend: {
      if (c.unscaledInside) {
        // What BlendNearest comes to for an unscaled box inside its buffer, apart from its source.
        pixels::BlendRectOver(c.dst.Row(std::int32_t(top)) + c.to.left, c.dst.rowStep,
                              c.src.Row(std::int32_t(c.from.top + (top - c.to.top))) + c.from.left, c.src.rowStep,
                              std::int32_t(c.to.Width()), std::int32_t(bottom - top), c.alpha);
        break;
      }
      const pixels::Surface band{c.dst.RowBytes(std::int32_t(bandTop)), c.dst.rowStep, c.dst.width,
                                 std::int32_t(bandBottom - bandTop)};
      pixels::BlendNearest(band, c.to.Offset(0, -bandTop), c.src, c.from, c.alpha);
      break;
    }
    case Command::kCopy:
      pixels::CopyPixels(c.dst, std::int32_t(c.to.left), std::int32_t(top), c.src, std::int32_t(c.from.left),
                         std::int32_t(c.from.top + (top - c.to.top)), std::int32_t(c.to.Width()),
                         std::int32_t(bottom - top));
      break;
    case Command::kSolid: {
      std::uint32_t* first = c.dst.Row(std::int32_t(top)) + c.to.left;
      if (c.alpha == 255)
        pixels::FillRect(first, c.dst.rowStep, std::int32_t(c.to.Width()), std::int32_t(bottom - top), c.pixel);
      else
        pixels::BlendSolidOver(first, c.dst.rowStep, std::int32_t(c.to.Width()), std::int32_t(bottom - top),
                               c.pixel, c.alpha);
      break;
    }
  }
}

struct Recorder {
  std::vector<Command> commands;
  // Few buffers take part in one flush: a short list searched from the one last used.
  std::vector<std::pair<const SuperBuffer*, Marks>> marks;
  std::int64_t pixelsPending = 0;

  const Marks* Find(const SuperBuffer& buffer) const {
    for (const auto& [b, m] : marks)
      if (b == &buffer) return &m;
    return nullptr;
  }
  Marks& MarksOf(const SuperBuffer& buffer) {
    for (auto& [b, m] : marks)
      if (b == &buffer) return m;
    marks.emplace_back(&buffer, Marks{});
    marks.back().second.Reset(buffer.view);
    return marks.back().second;
  }
  bool WrittenIn(const SuperBuffer& buffer, const geo::Rect& r) const {
    const Marks* m = Find(buffer);
    return m && m->Any(r, [](std::uint8_t bits) { return (bits & 1) != 0; });
  }
  bool ReadIn(const SuperBuffer& buffer, const geo::Rect& r) const {
    const Marks* m = Find(buffer);
    return m && m->Any(r, [](std::uint8_t bits) { return (bits & 2) != 0; });
  }
};

Recorder& TheRecorder() {
  static Recorder* recorder = new Recorder;  // kept to the end of the process, with its workers
  return *recorder;
}

// The workers: persistent threads that wait on their own condition variable for a flush, run
// their band of every command and report back. They know nothing of the subsystem's locks.
class Workers {
 public:
  // Runs job(band) for band 0..bands-1, band 0 on the calling thread, and waits for all.
  template <class Job>
  void RunBands(int bands, const Job& job) {
    try {
      while (int(workers_.size()) < bands - 1) workers_.push_back(std::make_unique<Worker>());
    } catch (...) {
      // No thread or no memory for one: the calling thread runs every band.
      for (int i = 0; i < bands; ++i) job(i);
      return;
    }
    for (int i = 1; i < bands; ++i) workers_[std::size_t(i - 1)]->Start([&job, i] { job(i); });
    job(0);
    for (int i = 1; i < bands; ++i) workers_[std::size_t(i - 1)]->Wait();
  }

 private:
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake, finished;
    std::function<void()> task;
    bool busy = false;
    std::thread thread;

    Worker() : thread([this] { Loop(); }) { thread.detach(); }
    void Start(std::function<void()> t) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        task = std::move(t);
        busy = true;
      }
      wake.notify_one();
    }
    void Wait() {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [this] { return !busy; });
    }
    void Loop() {
      for (;;) {
        std::function<void()> t;
        {
          std::unique_lock<std::mutex> lock(mutex);
          wake.wait(lock, [this] { return busy; });
          t = std::move(task);
        }
        t();
        {
          std::lock_guard<std::mutex> lock(mutex);
          busy = false;
        }
        finished.notify_one();
      }
    }
  };
  std::vector<std::unique_ptr<Worker>> workers_;
};

Workers& TheWorkers() {
  static Workers* workers = new Workers;  // detached threads wait on it until the process ends
  return *workers;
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

// Records a command after flushing what it would race with: a source with pending writes where
// it reads, or a destination with pending reads where it writes.
// False when there is no memory to record it: the caller then draws at once, after what is pending.
bool Record(Command c, const SuperBuffer* source, const SuperBuffer& destination) try {
  Recorder& r = TheRecorder();
  const geo::Rect written = c.to.Intersect(Bounds(c.dst));
  if (written.Empty()) return true;  // draws nothing
  if ((source && r.WrittenIn(*source, c.from)) || r.ReadIn(destination, written)) FlushDeferredDraws();
  if (source) r.MarksOf(*source).Mark(c.from, 2);
  r.MarksOf(destination).Mark(written, 1);
  r.pixelsPending += written.Width() * written.Height();
  c.target = &destination;
  r.commands.push_back(c);
  return true;
} catch (...) {
  FlushDeferredDraws();
  return false;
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
}

bool Deferring(const SuperBuffer& destination) {
  return imageSubSystem.batchDepth > 0 && destination.view.top && DrawingThreads() > 1;
}

bool DeferBlend(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
                const geo::Rect& to, std::uint8_t alpha) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  if (!Deferring(destination) || !source.view.top || from.Empty() || to.Empty() ||
      from.Intersect(Bounds(source.view)) != from || SameMemoryOverlap(source, from, destination, to)) {
    FlushDeferredDraws();
    return false;
  }
  Command c;
  c.kind = Command::kBlend;
  c.alpha = alpha;
  c.unscaledInside = from.Width() == to.Width() && from.Height() == to.Height() &&
                     to.Intersect(Bounds(destination.view)) == to;
  c.dst = destination.view;
  c.src = source.view;
  c.to = to;
  c.from = from;
  return Record(c, &source, destination);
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
  c.dst = destination.view;
  c.src = source.view;
  c.to = to;
  c.from = from;
  return Record(c, &source, destination);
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
  c.dst = destination.view;
  c.to = inside;
  return Record(c, nullptr, destination);
}

void FlushDeferredDraws() {
  Recorder& r = TheRecorder();
  if (r.commands.empty()) return;
  QV_REQUIRE_SUPERBUFFER_LOCK();
  const int bands = r.pixelsPending < kSharedWorkPixels && !reverseBands ? 1 : std::max(1, DrawingThreads());
  const auto job = [&r, bands](int band) {
    for (const Command& c : r.commands) {
      const Marks& m = *r.Find(*c.target);
      const std::int64_t rows = m.bottom - m.top;
      Run(c, m.top + rows * band / bands, m.top + rows * (band + 1) / bands);
    }
  };
  if (reverseBands) {
    for (int band = bands - 1; band >= 0; --band) job(band);
  } else if (bands == 1) {
    job(0);
  } else {
    ++sharedFlushes;
    TheWorkers().RunBands(bands, job);
  }
  r.commands.clear();
  r.marks.clear();
  r.pixelsPending = 0;
}

std::size_t PendingDeferredDraws() { return TheRecorder().commands.size(); }

std::size_t SharedFlushes() { return sharedFlushes; }

void RunBandsInReverseForTests(bool reverse) {
  SuperBufferLock lock;
  FlushDeferredDraws();
  reverseBands = reverse;
}

}  // namespace qv
