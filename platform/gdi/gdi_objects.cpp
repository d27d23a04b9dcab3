// The handle table shared by every GDI-kind object.
#include "gdi/gdi_objects.h"

#include <atomic>
#include <vector>

#include "gdi/gdi_internal.h"

namespace win {
namespace {

// Handle layout: tag (8 bits) | kind (8) | serial (28) | slot (20). The serial grows by one for
// every object ever registered, so a value is never handed out twice (until 2^28 objects).
constexpr uintptr_t kTag = 0xC7;
constexpr int kSlotBits = 20;
constexpr int kSerialBits = 28;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;
constexpr uintptr_t kSerialMask = (uintptr_t{1} << kSerialBits) - 1;

struct Slot {
  uint32_t serial = 0;  // 0: free
  ObjectKind kind = ObjectKind::None;
  std::unique_ptr<TableObject> object;
};

struct Table {
  std::mutex mutex;
  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  uint32_t nextSerial = 1;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: handles may be released during exit
  return *table;
}

uintptr_t Encode(ObjectKind kind, uint32_t serial, uint32_t slot) {
  return (kTag << 56) | (uintptr_t(kind) << 48) | (uintptr_t(serial) << kSlotBits) | slot;
}

Slot* Decode(Table& t, uintptr_t handle, ObjectKind kind) {
  if ((handle >> 56) != kTag || ObjectKind((handle >> 48) & 0xFF) != kind) return nullptr;
  const uintptr_t slot = handle & kSlotMask;
  const uint32_t serial = uint32_t((handle >> kSlotBits) & kSerialMask);
  if (slot >= t.slots.size()) return nullptr;
  Slot& s = t.slots[slot];
  if (s.serial == 0 || s.serial != serial || s.kind != kind) return nullptr;
  return &s;
}

}  // namespace

namespace gdi {

std::mutex& TableMutex() { return TheTable().mutex; }

TableObject* LookupLocked(uintptr_t handle, ObjectKind kind) {
  Slot* s = Decode(TheTable(), handle, kind);
  return s ? s->object.get() : nullptr;
}

uintptr_t RegisterLocked(ObjectKind kind, std::unique_ptr<TableObject>&& object) {
  Table& t = TheTable();
  if (!object || kind == ObjectKind::None) return 0;
  uint32_t slot;
  if (!t.freeSlots.empty()) {
    slot = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    if (t.slots.size() > kSlotMask) return 0;
    slot = uint32_t(t.slots.size());
    // Room for every slot on the free list is made here, so that removing an object (often from
    // a destructor) never has to allocate.
    t.freeSlots.reserve(t.slots.size() + 1);
    t.slots.emplace_back();
  }
  const uint32_t serial = t.nextSerial;
  t.nextSerial = t.nextSerial == kSerialMask ? 1 : t.nextSerial + 1;
  Slot& s = t.slots[slot];
  s.serial = serial;
  s.kind = kind;
  s.object = std::move(object);
  return Encode(kind, serial, slot);
}

std::unique_ptr<TableObject> TakeLocked(uintptr_t handle, ObjectKind kind) {
  Table& t = TheTable();
  Slot* s = Decode(t, handle, kind);
  if (!s) return nullptr;
  std::unique_ptr<TableObject> taken = std::move(s->object);
  s->serial = 0;
  s->kind = ObjectKind::None;
  t.freeSlots.push_back(uint32_t(handle & kSlotMask));
  return taken;
}

}  // namespace gdi

ObjectKind RegisterObjectKind() {
  // Kinds below 16 are GDI's own; the handle keeps 8 bits of kind.
  static std::atomic<unsigned> next{16};
  const unsigned kind = next.fetch_add(1);
  return kind <= 0xFF ? ObjectKind(kind) : ObjectKind::None;
}

uintptr_t RegisterObject(ObjectKind kind, std::unique_ptr<TableObject> object) {
  uintptr_t handle;
  {
    std::lock_guard<std::mutex> lock(gdi::TableMutex());
    handle = gdi::RegisterLocked(kind, std::move(object));
  }
  // A refused object is destroyed here, outside the lock: it may release handles of its own.
  return handle;
}

TableObject* LookupObject(uintptr_t handle, ObjectKind kind) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  return gdi::LookupLocked(handle, kind);
}

ObjectKind KindOfObject(uintptr_t handle) {
  const ObjectKind kind = ObjectKind((handle >> 48) & 0xFF);
  return LookupObject(handle, kind) ? kind : ObjectKind::None;
}

bool RemoveObject(uintptr_t handle, ObjectKind kind) {
  std::unique_ptr<TableObject> doomed;
  {
    std::lock_guard<std::mutex> lock(gdi::TableMutex());
    doomed = gdi::TakeLocked(handle, kind);
  }
  // Destroyed outside the lock: an object may release other handles as it goes.
  return doomed != nullptr;
}

size_t CountObjects(ObjectKind kind) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Stock objects are made on first use; make them now so that they never show up as a leak
  // between two counts.
  gdi::StockBitmapLocked();
  for (int i = 0; i <= COLOR_MAX; ++i) gdi::SysBrushLocked(i);
  size_t n = 0;
  for (const Slot& s : t.slots)
    if (s.serial != 0 && s.kind == kind) ++n;
  return n;
}

}  // namespace win
