// The object table and the COM reference counting over it.
#include "direct2d/objects.h"

#include "kernel/kernel.h"  // QV_LOCK_CHECKS

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace d2d::detail {
namespace {

static_assert(sizeof(Ref) == 8, "references pack a tag, a generation and an index into 64 bits");

constexpr std::uint32_t kMaxSlots = 0xFFFFFFF0u;

std::atomic<bool (*)()> serialisationCheck{nullptr};

Table& table() {
#if QV_LOCK_CHECKS
  CheckSerialised();
#endif
  if (!objectTable) objectTable = new Table;
  return *objectTable;
}

Ref Encode(std::uint32_t index, std::uint32_t generation) {
  return static_cast<Ref>((kRefTag << 56) | (std::uint64_t{generation & 0xFFFFFFu} << 32) |
                          (std::uint64_t{index} + 1));
}

Slot* DecodeSlot(Ref ref) {
  const std::int64_t index = DecodeRef(ref);
  return index < 0 ? nullptr : &(*objectTable)[static_cast<std::uint32_t>(index)];
}

}  // namespace

Table* objectTable = nullptr;

void CheckSerialised() {
  if (bool (*check)() = serialisationCheck.load(std::memory_order_relaxed); check && !check()) {
    win::LockCheckFailed("the Direct2D object table, outside its users' lock");
  }
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this == &other) return *this;
  Free();
  image = std::move(other.image);
  format = other.format;
  width = other.width;
  height = other.height;
  written = other.written;
  dib = std::exchange(other.dib, nullptr);
  dibDC = std::exchange(other.dibDC, nullptr);
  sourceTransformed = other.sourceTransformed;
  sourceRepeat = other.sourceRepeat;
  sourceFilter = other.sourceFilter;
  return *this;
}


Bitmap::~Bitmap() { Free(); }

void Bitmap::Free() {
  image.reset();  // before the DIB memory it may wrap goes away
  if (dibDC) win::DeleteDC(std::exchange(dibDC, nullptr));
  if (dib) win::DeleteObject(std::exchange(dib, nullptr));
}

Ref AddObject(Object&& object) {
  Table& t = table();
  std::uint32_t index;
  if (!t.freeSlots.empty()) {
    index = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    if (t.size >= kMaxSlots) return 0;
    if ((t.size & (kChunkSize - 1)) == 0) t.chunks.push_back(std::make_unique<Slot[]>(kChunkSize));
    // Room for every slot on the free list is made here, so that a release never allocates.
    t.freeSlots.reserve(t.size + 1);
    index = t.size++;
  }
  Slot& slot = t[index];
  slot.object = std::move(object);
  slot.refs = 1;
  ++t.live;
  return Encode(index, slot.generation);
}

std::size_t CountLiveObjects() { return table().live; }

}  // namespace d2d::detail

namespace d2d {

using namespace detail;

void SetSerialisationCheck(bool (*callerSerialised)()) {
  serialisationCheck.store(callerSerialised, std::memory_order_relaxed);
}

std::uint32_t AddRef(Ref object) {
  Slot* slot = DecodeSlot(object);
  if (!slot) return 0;
  return ++slot->refs;
}

std::uint32_t Release(Ref object) {
  const std::int64_t index = DecodeRef(object);
  if (index < 0) return 0;
  Table& t = table();
  Slot* slot = &t[static_cast<std::uint32_t>(index)];
  if (--slot->refs > 0) return slot->refs;

  // Retire the slot before the object dies, so that releases made while tearing it down (a target
  // dropping its surface) see a consistent table and the stale reference already fails.
  Object dying = std::move(slot->object);
  slot->object = std::monostate{};
  ++slot->generation;
  t.freeSlots.push_back(static_cast<std::uint32_t>(index));
  --t.live;
  if (auto* target = std::get_if<RenderTarget>(&dying)) Release(target->bitmap);
  if (auto* brush = std::get_if<BitmapBrush>(&dying)) Release(brush->bitmap);
  return 0;
}

}  // namespace d2d
