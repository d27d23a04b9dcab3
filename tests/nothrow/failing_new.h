// A counting operator new for this test program: armed on a thread, the n-th allocation from then
// on and every later one fail (std::bad_alloc, or nullptr for the nothrow forms) until it is
// disarmed, as they would when memory has run out. Other threads are never failed.
#pragma once

#include <cstddef>

namespace qv::failing {

// Arms the allocator on this thread: allocation number `n` (1 = the next one) and all after it fail.
void FailFrom(std::size_t n);
// Disarms it; returns how many allocations were asked for while it was armed.
std::size_t Disarm();

}  // namespace qv::failing
