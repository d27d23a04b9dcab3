// The one handle table of the GDI stand-in, opened to the stand-ins above it that keep their objects
// in it under kinds they register for themselves (runtime images, icons, image lists).
//
// A handle value encodes a kind tag, a serial number that is never reused and a slot index; a
// lookup checks all three, so stale, foreign and wrong-kind values fail. Handle values are never
// dereferenced.
#pragma once

#include <cstdint>
#include <memory>

namespace win {

enum class ObjectKind : uint8_t {
  None = 0,
  DC = 1,
  Bitmap = 2,
  Brush = 3,
  Region = 4,
  Font = 8,
};

// A kind of its own for a stand-in above GDI: a value no other caller gets, ObjectKind::None once
// the table's kind bits are used up. Callers keep it for the life of the process.
ObjectKind RegisterObjectKind();

// Base of every object kept in the table; the table owns it.
struct TableObject {
  virtual ~TableObject() = default;
};

// Adds an object; returns its new handle value, 0 when the table is full or `object` is null.
uintptr_t RegisterObject(ObjectKind kind, std::unique_ptr<TableObject> object);

// The object behind `handle` if it is live and of `kind`, else nullptr. The pointer stays valid
// until the object is removed; callers must not remove an object another thread is using.
TableObject* LookupObject(uintptr_t handle, ObjectKind kind);
template <class T>
T* LookupObjectAs(uintptr_t handle, ObjectKind kind) {
  return static_cast<T*>(LookupObject(handle, kind));
}
inline TableObject* LookupObject(const void* handle, ObjectKind kind) {
  return LookupObject(reinterpret_cast<uintptr_t>(handle), kind);
}

// The kind of a live handle, ObjectKind::None for anything else.
ObjectKind KindOfObject(uintptr_t handle);

// Removes and destroys the object if `handle` is live and of `kind`; false otherwise.
bool RemoveObject(uintptr_t handle, ObjectKind kind);
inline bool RemoveObject(const void* handle, ObjectKind kind) {
  return RemoveObject(reinterpret_cast<uintptr_t>(handle), kind);
}

// Number of live objects of a kind (leak checks in tests).
size_t CountObjects(ObjectKind kind);

}  // namespace win
