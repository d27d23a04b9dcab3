// The replaceable allocation functions of this program, over malloc, with a failure point.
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace qv::failing {
namespace {

// The three thread-locals have constant initial values, so operator new can read them from a
// thread's very first allocation.
thread_local bool armed = false;
thread_local std::size_t failFrom = 0;
thread_local std::size_t asked = 0;

// True when this allocation must fail.
bool Refuse() {
  if (!armed) return false;
  // Counting comes before the comparison, and refused requests count too. After FailFrom(3),
  // requests 1 and 2 pass, while 3, 4 and later ones fail.
  ++asked;
  return asked >= failFrom;
}

void* Take(std::size_t size, std::size_t align) {
  if (Refuse()) return nullptr;
  // malloc(0) may return null, which callers here would take for exhausted memory.
  if (size == 0) size = 1;
  // posix_memalign rejects alignments below the size of a pointer, such as 1 or 2; malloc's
  // alignment already covers those.
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  // Failure is reported by the return value, and p is not dependable then.
  return posix_memalign(&p, align, size) == 0 ? p : nullptr;
}

void* TakeOrThrow(std::size_t size, std::size_t align) {
  void* p = Take(size, align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void FailFrom(std::size_t n) {
  // Arming again restarts the count.
  asked = 0;
  failFrom = n;
  armed = true;
}

std::size_t Disarm() {
  armed = false;
  // The count survives disarming, so a second call returns the same number.
  return asked;
}

}  // namespace qv::failing

using qv::failing::Take;
using qv::failing::TakeOrThrow;
constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t n) { return TakeOrThrow(n, kPlain); }
void* operator new[](std::size_t n) { return TakeOrThrow(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a) { return TakeOrThrow(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return TakeOrThrow(n, std::size_t(a)); }
// The nothrow forms go straight to Take, since an exception leaving a noexcept function would
// terminate the program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n, kPlain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(n, std::size_t(a));
}

// free accepts memory from both malloc and posix_memalign, so every delete form can ignore size
// and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
