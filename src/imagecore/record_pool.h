// The allocator of the image records' list and hash nodes: single nodes come from free lists of
// fixed-size slots carved out of large blocks, instead of one trip through malloc each.
//
// Creating an image used to cost two heap allocations of small nodes (its list element and its
// entry in the registry's hash), and malloc's search of its bins was a good part of the time an
// allocation took. A slot goes back to its free list when its node is destroyed; for a record that
// is only after it has left the retired records (image_registry.h), so the hold-back of freed
// records is unchanged. Slots are never returned to the system: the pools stay as large as the
// most records (live and retired) and registry entries there ever were at once.
//
// Not thread-safe by itself: every container using it is changed only under SuperBufferMutex.
// Arrays (hash buckets) go to the ordinary heap.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "kernel/kernel.h"  // VirtualAlloc

namespace qv {

namespace detail {

template <std::size_t kSize, std::size_t kAlign>
class SlotPool {
 public:
  // Never destroyed: containers with static storage give their nodes back during exit.
  static SlotPool& Get() {
    static SlotPool* const pool = new SlotPool;
    return *pool;
  }

  void* Take() {
    if (free_) {
      Slot* slot = free_;
      free_ = slot->next;
      return slot;
    }
    if (used_ == capacity_) AddBlock();
    return &block_[used_++];
  }

  void Give(void* p) {
    Slot* slot = static_cast<Slot*>(p);
    slot->next = free_;
    free_ = slot;
  }

 private:
  union alignas(kAlign) Slot {
    Slot* next;
    unsigned char bytes[kSize];
  };

  // Blocks double from kFirstBlockBytes up to kLargeBlockBytes, and those come as large pages
  // where the system gives them. Held-back records keep taking fresh memory until 65,536 have
  // been freed, and the first write to each fresh 4 KiB page is a page fault, which cost as much
  // as the rest of the image's creation; a large page is one fault for 512 of them.
  static constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
  static constexpr std::size_t kLargeBlockBytes = std::size_t{2} << 20;

  void AddBlock() {
    const std::size_t bytes = blockBytes_;
    blocks_.reserve(blocks_.size() + 1);  // first: a block made must not be lost to a full list
    void* block = nullptr;
    const std::size_t largePage = win::GetLargePageMinimum();
    if (bytes == kLargeBlockBytes && largePage != 0 && bytes % largePage == 0) {
      block = win::VirtualAlloc(nullptr, bytes, win::MEM_COMMIT | win::MEM_RESERVE | win::MEM_LARGE_PAGES,
                                win::PAGE_READWRITE);
    }
    if (!block) block = ::operator new(bytes, std::align_val_t{alignof(Slot)});
    blocks_.push_back(block);
    block_ = static_cast<Slot*>(block);
    capacity_ = bytes / sizeof(Slot);
    used_ = 0;
    if (blockBytes_ < kLargeBlockBytes) blockBytes_ *= 2;
  }

  // Every block, owned here for the life of the process: the links of the free list may run
  // through large-page blocks, which a leak checker does not search for pointers.
  std::vector<void*> blocks_;
  std::size_t blockBytes_ = kFirstBlockBytes;
  Slot* block_ = nullptr;  // the newest, where fresh slots are cut
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  Slot* free_ = nullptr;
};

}  // namespace detail

template <typename T>
struct RecordPoolAllocator {
  using value_type = T;

  RecordPoolAllocator() = default;
  template <typename U>
  RecordPoolAllocator(const RecordPoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n != 1) return std::allocator<T>().allocate(n);
    return static_cast<T*>(detail::SlotPool<sizeof(T), alignof(T)>::Get().Take());
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n != 1) return std::allocator<T>().deallocate(p, n);
    detail::SlotPool<sizeof(T), alignof(T)>::Get().Give(p);
  }

  template <typename U>
  bool operator==(const RecordPoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace qv
