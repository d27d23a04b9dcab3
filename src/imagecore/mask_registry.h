// The live mask and region objects: which MaskObject handles may be used, and of which kind.
//
// A handle is the address of its element of imageSubSystem.masks, so an element freed and its
// memory handed out again would make an old handle name a new object: a stale region would move
// or rewrite whatever region now lives there. Freed elements are therefore kept back (cleared)
// for the next kRetiredMaskLimit frees and across re-initialisations, as image records are
// (image_registry.h), and every call looks a handle up before it reads through it.
//
// Every function takes SuperBufferLock itself (it is re-entrant).
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagecore/records.h"

namespace qv {

// How many freed elements are kept back before the oldest one's memory is released.
constexpr std::size_t kRetiredMaskLimit = std::size_t{1} << 16;

// What an element holds: an opacity mask (`image` or `target`) or a region (`region`).
enum class MaskKind { Opacity, Region };

// Appends an element holding `object` to masks and makes it live. The subsystem owns the object
// from now on; when no element can be made, the object's handles are released here and the
// result is nullptr (masks unchanged).
MaskObject* AdoptMaskObject(const MaskObject& object);

// The live element behind `handle` when it holds an object of `kind`, else nullptr. Never reads
// through `handle`.
MaskObject* LiveMaskObject(const void* handle, MaskKind kind);

// Releases the object of a live element of `kind` and retires the element. 1, or 0 (nothing
// changed) for anything else, and for an element the subsystem keeps (OwnMaskObject).
std::int32_t FreeMaskObject(const void* handle, MaskKind kind);

// Marks a live element as kept by the subsystem (a border's piece outlines), so that
// FreeMaskObject refuses it, and returns it; nullptr stays nullptr. When memory runs out the
// element is freed and the result is nullptr. FreeOwnedMaskObject is how the subsystem lets go.
MaskObject* OwnMaskObject(MaskObject* handle);
std::int32_t FreeOwnedMaskObject(MaskObject* handle);

// Releases every object and retires every element (re-initialisation); their handles stay dead.
void RetireAllMaskObjects();

// For tests: sets how many freed elements are kept back (the allocator hands a slot given back
// straight out again, so 0 makes the next new element take the address freed last). Returns the
// value it replaces.
std::size_t SetMaskHoldBackForTesting(std::size_t limit);

}  // namespace qv
