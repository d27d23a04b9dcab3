// An append-only sequence whose elements never move, kept in fixed blocks.
//
// A packing tree links its nodes by address and grows one split (two nodes) at a time while a
// search may still hold pointers into it; a std::list gives that stability at the price of one
// heap allocation per node, a good part of the cost of placing an image. Blocks give the same
// stability with one allocation per kBlock elements. Elements are destroyed only all together.
//
// The blocks of a cleared store are kept (up to kSpareBlockLimit per block size) for the stores
// made next: a re-initialised subsystem frees every buffer and builds new trees at once, and
// handing the blocks back to the heap let it return their pages to the system, only for the new
// trees to fault every one of them back in.
#pragma once

#include <cstddef>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace qv {

namespace detail {

// Freed blocks of one size and alignment, shared by every store of that block size. Locked on its
// own: stores are made and cleared rarely (a block holds many elements), on any thread.
template <std::size_t kBytes, std::size_t kAlign>
class SpareBlocks {
 public:
  static constexpr std::size_t kSpareBlockLimit = 256;

  // Never destroyed: stores with static storage give their blocks back during exit.
  static SpareBlocks& Get() {
    static SpareBlocks* const spares = new SpareBlocks;
    return *spares;
  }

  void* Take() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!blocks_.empty()) {
        void* block = blocks_.back();
        blocks_.pop_back();
        return block;
      }
    }
    return ::operator new(kBytes, std::align_val_t{kAlign});
  }

  // Room for every spare is made up front, so that giving a block back (from a destructor)
  // never allocates.
  SpareBlocks() { blocks_.reserve(kSpareBlockLimit); }

  void Give(void* block) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (blocks_.size() < kSpareBlockLimit) {
        blocks_.push_back(block);
        return;
      }
    }
    ::operator delete(block, std::align_val_t{kAlign});
  }

 private:
  std::mutex mutex_;
  std::vector<void*> blocks_;
};

}  // namespace detail

template <typename T, std::size_t kBlock = 256>
class StableStore {
  static_assert(kBlock > 0 && (kBlock & (kBlock - 1)) == 0, "block size is a power of two");

  template <typename Store, typename Value>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    Iter() = default;
    Iter(Store* store, std::size_t index) : store_(store), index_(index) {}
    reference operator*() const { return store_->At(index_); }
    pointer operator->() const { return &store_->At(index_); }
    Iter& operator++() {
      ++index_;
      return *this;
    }
    Iter operator++(int) {
      Iter before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iter& other) const { return index_ == other.index_; }

   private:
    Store* store_ = nullptr;
    std::size_t index_ = 0;
  };

 public:
  using value_type = T;
  using iterator = Iter<StableStore, T>;
  using const_iterator = Iter<const StableStore, const T>;

  StableStore() = default;
  StableStore(const StableStore&) = delete;
  StableStore& operator=(const StableStore&) = delete;
  // The blocks change hands, so elements keep their addresses, as a moved std::list's do.
  StableStore(StableStore&& other) noexcept
      : blocks_(std::exchange(other.blocks_, {})), size_(std::exchange(other.size_, 0)) {}
  StableStore& operator=(StableStore&& other) noexcept {
    if (this != &other) {
      clear();
      blocks_ = std::exchange(other.blocks_, {});
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~StableStore() { clear(); }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == blocks_.size() * kBlock) {
      blocks_.reserve(blocks_.size() + 1);  // first: a block taken must not be lost to a full list
      blocks_.push_back(static_cast<T*>(Spares::Get().Take()));
    }
    T* slot = blocks_[size_ / kBlock] + size_ % kBlock;
    ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }

  void clear() {
    for (std::size_t i = size_; i > 0; --i) At(i - 1).~T();
    for (T* block : blocks_) Spares::Get().Give(block);
    blocks_.clear();
    size_ = 0;
  }

  // Destroys the elements from index `count` on, newest first; their blocks stay for new ones.
  void truncate(std::size_t count) {
    while (size_ > count) At(--size_).~T();
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& back() { return At(size_ - 1); }
  const T& back() const { return At(size_ - 1); }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  T& At(std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  const T& At(std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }

  using Spares = detail::SpareBlocks<sizeof(T) * kBlock, alignof(T)>;

  std::vector<T*> blocks_;
  std::size_t size_ = 0;
};

}  // namespace qv
