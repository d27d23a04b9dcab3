// Version query, performance counter, Sleep and critical sections.
#include "kernel/kernel.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace win {

// ---------------------------------------------------------------------------------------------
// Version

namespace {

// The defaults describe an NT 10.0 workstation, and ResetReportedVersion gets back to them by
// assigning a fresh instance, so a new field needs a default here too.
struct ReportedVersion {
  DWORD platformId = VER_PLATFORM_WIN32_NT;
  DWORD major = 10;
  DWORD minor = 0;
  BYTE productType = VER_NT_WORKSTATION;
  // Gates only the call sized for OSVERSIONINFOEXA, while queryFails stops both forms.
  bool extendedQueryWorks = true;
  bool queryFails = false;
};

std::mutex versionMutex;
ReportedVersion reported;

// Returns a copy taken under the lock, so one query never mixes fields from before and after a
// concurrent setter call.
ReportedVersion CurrentVersion() {
  std::lock_guard<std::mutex> lock(versionMutex);
  return reported;
}

void FillBase(const ReportedVersion& v, DWORD* major, DWORD* minor, DWORD* build, DWORD* platform,
              CHAR* csd) {
  *major = v.major;
  *minor = v.minor;
  *build = v.platformId == VER_PLATFORM_WIN32_NT ? 19045 : 1998;
  *platform = v.platformId;
  // 128 is the length of szCSDVersion in both structures; the two must change together, since the
  // pointer carries no size.
  std::memset(csd, 0, 128);
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
  ReportedVersion v = CurrentVersion();
  if (v.queryFails) return FALSE;
  FillBase(v, &info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber,
           &info->dwPlatformId, info->szCSDVersion);
  return TRUE;
}

// The size field picks the form. A structure marked with the basic size takes the basic path,
// which ignores extendedQueryWorks and leaves the members from wServicePackMajor on untouched.
BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
  if (!info) return FALSE;
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOA))
    return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info));
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA)) return FALSE;
  ReportedVersion v = CurrentVersion();
  if (v.queryFails || !v.extendedQueryWorks) return FALSE;
  FillBase(v, &info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber,
           &info->dwPlatformId, info->szCSDVersion);
  info->wServicePackMajor = 0;
  info->wServicePackMinor = 0;
  info->wSuiteMask = 0;
  info->wProductType = v.productType;
  info->wReserved = 0;
  return TRUE;
}

// Works in two queries: the basic one supplies platform and version, the extended one only tells
// workstation from the rest. For example, NT 6.1 gives 80 with VER_NT_WORKSTATION and 85
// otherwise, while the default NT 10.0 matches no case and gives 200.
int32_t OSVersionCode() {
  OSVERSIONINFOA basic{};
  basic.dwOSVersionInfoSize = sizeof basic;
  if (!GetVersionExA(&basic)) return 200;

  OSVERSIONINFOEXA extended{};
  extended.dwOSVersionInfoSize = sizeof extended;
  // False also when the extended query fails, so NT 5.2, 6.0, 6.1 and 6.2 then get the higher code
  // of their pair.
  const bool workstation =
      GetVersionExA(&extended) && extended.wProductType == VER_NT_WORKSTATION;

  const DWORD major = basic.dwMajorVersion, minor = basic.dwMinorVersion;
  // On this platform the minor number alone decides; major is not looked at.
  if (basic.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    switch (minor) {
      case 0: return 10;
      case 10: return 30;
      case 90: return 40;
      default: return 200;
    }
  }
  if (basic.dwPlatformId != VER_PLATFORM_WIN32_NT) return 200;
  if (major == 3) return 5;
  if (major == 4) return 20;
  if (major == 5) {
    if (minor == 0) return 50;
    if (minor == 1) return 60;
    if (minor == 2) return workstation ? 60 : 65;
    return 200;
  }
  // Other minors, such as 6.3, fall through to the final 200.
  if (major == 6) {
    if (minor == 0) return workstation ? 70 : 75;
    if (minor == 1) return workstation ? 80 : 85;
    if (minor == 2) return workstation ? 90 : 95;
  }
  return 200;
}

// Leaves queryFails as it was, so a failure set through SetVersionQueryFails outlasts a change of
// version.
void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor, BYTE productType,
                        bool extendedQueryWorks) {
  std::lock_guard<std::mutex> lock(versionMutex);
  reported.platformId = platformId;
  reported.major = major;
  reported.minor = minor;
  reported.productType = productType;
  reported.extendedQueryWorks = extendedQueryWorks;
}

void SetVersionQueryFails(bool fails) {
  std::lock_guard<std::mutex> lock(versionMutex);
  reported.queryFails = fails;
}

void ResetReportedVersion() {
  std::lock_guard<std::mutex> lock(versionMutex);
  reported = ReportedVersion{};
}

// ---------------------------------------------------------------------------------------------
// Timing

namespace {

// Must agree with the divisor in RealCounter: one second is 1,000,000,000 ns, and divided by 100
// that is 10,000,000 ticks.
constexpr LONGLONG kCounterFrequency = 10'000'000;

std::atomic<bool> counterReadable{true};
std::atomic<bool> counterFaked{false};
std::atomic<LONGLONG> fakeCounter{0};

// Uses the steady clock, so adjusting the system time cannot make the counter run backwards.
LONGLONG RealCounter() {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  return LONGLONG(ns / 100);
}

}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count || !counterReadable.load()) return FALSE;
  count->QuadPart = counterFaked.load() ? fakeCounter.load() : RealCounter();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency || !counterReadable.load()) return FALSE;
  frequency->QuadPart = kCounterFrequency;
  return TRUE;
}

// Zero gives up the rest of the time slice without a timed wait.
void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Reads the real clock even while the performance counter is faked. The cast keeps the low 32
// bits, so the value wraps after about 49.7 days; unsigned subtraction of two readings still gives
// the right interval across one wrap.
DWORD GetTickCount() {
  using namespace std::chrono;
  return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The value is stored before the flag, so a reader that sees the counter as faked also sees this
// value rather than an older one.
void SetFakePerformanceCounter(LONGLONG value) {
  fakeCounter.store(value);
  counterFaked.store(true);
}

// Moves the stored value only. It shows once SetFakePerformanceCounter has switched the fake on,
// and that call overwrites earlier advances: set 1000, advance 500, read 1500.
void AdvanceFakePerformanceCounter(LONGLONG ticks) { fakeCounter.fetch_add(ticks); }

void SetPerformanceCounterReadable(bool readable) { counterReadable.store(readable); }

void ResetPerformanceCounter() {
  counterFaked.store(false);
  counterReadable.store(true);
}

// ---------------------------------------------------------------------------------------------
// Critical sections

namespace {

struct SectionImpl {
  // 0 free, 1 held, 2 held with a thread perhaps waiting. One atomic exchange each way when
  // nobody waits: a std::recursive_mutex (a recursive pthread mutex) cost about 12 ns more per
  // enter and leave, which a blend per ball pays on every draw.
  std::atomic<std::uint32_t> state{0};
  // Only ever compared with the reading thread's own id, which no other thread writes: the
  // lock word orders everything else, so plain (relaxed) accesses do.
  std::atomic<std::thread::id> owner{};
  int depth = 0;  // only touched by the owner
};

// Null both for a null section and for one whose impl was never set, which lets the callers treat
// the two alike.
SectionImpl* ImplOf(CRITICAL_SECTION* section) {
  return section ? static_cast<SectionImpl*>(section->impl) : nullptr;
}

// Takes the lock only from 0, never over a holder. Acquire pairs with the release in
// LeaveCriticalSection, so the new holder sees what the last one wrote.
bool TryTake(SectionImpl& impl) {
  std::uint32_t expected = 0;
  return impl.state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

// Spins a little (a holder usually leaves within one drawing call), then sleeps on the lock
// word, marking it contended so that the leaving thread wakes a sleeper.
void TakeContended(SectionImpl& impl) {
  // A plain load comes before the exchange, so waiting threads don't keep pulling the cache line
  // away from the holder.
  for (int spin = 0; spin < 64; ++spin) {
    if (impl.state.load(std::memory_order_relaxed) == 0 && TryTake(impl)) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  while (impl.state.exchange(2, std::memory_order_acquire) != 0) impl.state.wait(2, std::memory_order_relaxed);
}

// Needs no lock: owner can equal self only if this thread stored it and has not yet left, so depth
// is its own to change.
bool Reenter(SectionImpl& impl, std::thread::id self) {
  if (impl.owner.load(std::memory_order_relaxed) != self) return false;
  ++impl.depth;
  return true;
}

// Call only after the lock word has been taken; depth is not atomic and relies on that.
void BecomeOwner(SectionImpl& impl, std::thread::id self) {
  impl.owner.store(self, std::memory_order_relaxed);
  impl.depth = 1;
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  if (section) section->impl = new SectionImpl;
}

// Re-entry is tested first, because a thread that already holds the section would otherwise wait
// for itself in TakeContended.
void EnterCriticalSection(CRITICAL_SECTION* section) {
  SectionImpl* impl = ImplOf(section);
  if (!impl) return;
  const std::thread::id self = std::this_thread::get_id();
  if (Reenter(*impl, self)) return;
  if (!TryTake(*impl)) TakeContended(*impl);
  BecomeOwner(*impl, self);
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
  SectionImpl* impl = ImplOf(section);
  if (!impl) return FALSE;
  const std::thread::id self = std::this_thread::get_id();
  if (Reenter(*impl, self)) return TRUE;
  if (!TryTake(*impl)) return FALSE;
  BecomeOwner(*impl, self);
  return TRUE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  SectionImpl* impl = ImplOf(section);
  // A stray Leave from a thread that does not hold the section must not release it under its
  // real owner.
  if (!impl || impl->owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  // Each Enter needs its own Leave: after two Enters, the first Leave brings depth to 1 and keeps
  // the lock.
  if (--impl->depth > 0) return;
  // Cleared before the lock word is released; done afterwards, it could wipe out the id the next
  // holder has just stored.
  impl->owner.store(std::thread::id{}, std::memory_order_relaxed);
  // Waking one sleeper is enough: it retakes the lock by writing 2 in TakeContended, so its own
  // Leave wakes the next.
  if (impl->state.exchange(0, std::memory_order_release) == 2) impl->state.notify_one();
}

BOOL CriticalSectionHeldByCaller(const CRITICAL_SECTION* section) {
  const SectionImpl* impl = section ? static_cast<const SectionImpl*>(section->impl) : nullptr;
  return impl && impl->owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void LockCheckFailed(const char* what) {
  std::fprintf(stderr, "lock not held: %s\n", what);
  std::abort();
}

// No thread may hold or wait for the section here, as its lock word is freed. Clearing impl turns
// later Enter and Leave calls into no-ops and makes a second delete harmless.
void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (!section) return;
  delete static_cast<SectionImpl*>(section->impl);
  section->impl = nullptr;
}

}  // namespace win
