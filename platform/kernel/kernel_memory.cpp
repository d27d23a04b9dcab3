// VirtualAlloc and VirtualFree over anonymous mappings.
#include <sys/mman.h>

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

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
  if (address || size == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
      protect != PAGE_READWRITE)
    return nullptr;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  Regions& r = regions();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.sizes[p] = size;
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
