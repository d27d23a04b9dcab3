// VirtualAlloc and VirtualFree over anonymous mappings.
#include <sys/mman.h>

#include <cstdint>

#include <mutex>
#include <unordered_map>

#include "kernel/kernel.h"

namespace win {
namespace {

// Region sizes by base address: VirtualFree is given only the address, munmap needs the length.
struct Regions {
  std::mutex mutex;
  std::unordered_map<void*, size_t> sizes;
};

Regions& regions() {
  static Regions* instance = new Regions;  // never destroyed: pixels may be freed at exit
  return *instance;
}

// A region of `size` bytes starting on a large page boundary, asked to be backed by large pages:
// the mapping is made one large page longer and trimmed at both ends. The advice covers only the
// whole large pages the region holds; a tail shorter than one keeps small pages.
void* MapLargePages(size_t size) {
  const size_t large = GetLargePageMinimum();
  if (size == 0 || size > SIZE_MAX - large) return nullptr;
  void* raw = mmap(nullptr, size + large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + large - 1) & ~uintptr_t{large - 1};
  if (aligned > start) munmap(raw, aligned - start);
  if (const size_t tail = start + large - aligned) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, size, MADV_HUGEPAGE);  // advice only: small pages stay correct where it is refused
  return p;
}

void Remember(void* p, size_t size) {
  Regions& r = regions();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.sizes[p] = size;
}

}  // namespace

SIZE_T GetLargePageMinimum() { return SIZE_T{2} << 20; }

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
  const bool large = allocationType == (MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES);
  if (address || size == 0 || (allocationType != (MEM_COMMIT | MEM_RESERVE) && !large) ||
      protect != PAGE_READWRITE)
    return nullptr;
  void* p = nullptr;
  if (large) {
    if (size % GetLargePageMinimum() != 0) return nullptr;
    p = MapLargePages(size);
    if (!p) return nullptr;
  } else {
    p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
  }
  Remember(p, size);
  return p;
}

LPVOID VirtualAllocPreferringLargePages(SIZE_T size) {
  void* p = MapLargePages(size);
  if (p) Remember(p, size);
  return p;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  if (!address || size != 0 || freeType != MEM_RELEASE) return FALSE;
  size_t length;
  {
    Regions& r = regions();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.sizes.find(address);
    if (it == r.sizes.end()) return FALSE;
    length = it->second;
    r.sizes.erase(it);
  }
  return munmap(address, length) == 0 ? TRUE : FALSE;
}

}  // namespace win
