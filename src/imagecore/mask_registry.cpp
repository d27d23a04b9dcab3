// The live mask and region registry: a hash of live element addresses and the retired elements
// held back from reuse.
#include "imagecore/mask_registry.h"

#include <iterator>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "d2dmodule/d2d.h"        // _D2D_Release
#include "imagecore/imagecore.h"  // SuperBufferLock

namespace qv {

namespace {

struct MaskRegistry {
  using LiveEntry = std::pair<const void* const, MaskRecordList::iterator>;
  std::unordered_map<const void*, MaskRecordList::iterator, std::hash<const void*>,
                     std::equal_to<const void*>, RecordPoolAllocator<LiveEntry>>
      live;
  std::unordered_set<const void*> owned;
  // Oldest first; their memory stays allocated so that no new element takes their address.
  MaskRecordList retired;
  std::size_t limit = kRetiredMaskLimit;
};

MaskRegistry& TheRegistry() {
  static MaskRegistry registry;
  return registry;
}

bool IsKind(const MaskObject& m, MaskKind kind) {
  return kind == MaskKind::Region ? m.region != nullptr : (m.image != 0 || m.target != 0);
}

// The handles an element holds live outside the process heap.
void ReleaseObject(const MaskObject& m) {
  if (m.image) rt::FreeImage(m.image);
  if (m.target) _D2D_Release(m.target);
  if (m.region) win::DeleteObject(m.region);
}

void TrimRetired(MaskRegistry& r) {
  while (r.retired.size() > r.limit) r.retired.pop_front();
}

// Clears a dead element and moves it from masks to the retired elements. Splicing allocates
// nothing, so a retirement cannot fail half-way.
void Retire(MaskRegistry& r, MaskRecordList::iterator element) {
  *element = MaskObject{};
  r.retired.splice(r.retired.end(), imageSubSystem.masks, element);
  TrimRetired(r);
}

// Frees a live element (of `kind` when one is given); elements the subsystem keeps only with
// `ownedToo`.
std::int32_t Free(MaskRegistry& r, const void* handle, bool ownedToo, const MaskKind* kind) {
  const auto found = r.live.find(handle);
  if (found == r.live.end() || (kind && !IsKind(*found->second, *kind))) return 0;
  if (r.owned.count(handle) != 0) {
    if (!ownedToo) return 0;
    r.owned.erase(handle);
  }
  const auto element = found->second;
  r.live.erase(found);
  ReleaseObject(*element);
  Retire(r, element);
  return 1;
}

}  // namespace

MaskObject* AdoptMaskObject(const MaskObject& object) {
  SuperBufferLock lock;
  MaskRegistry& r = TheRegistry();
  MaskRecordList& masks = imageSubSystem.masks;
  try {
    masks.push_back(object);
  } catch (const std::bad_alloc&) {
    ReleaseObject(object);
    return nullptr;
  }
  const auto element = std::prev(masks.end());
  try {
    r.live.emplace(&*element, element);
  } catch (const std::bad_alloc&) {
    ReleaseObject(object);
    masks.erase(element);
    return nullptr;
  }
  return &*element;
}

MaskObject* LiveMaskObject(const void* handle, MaskKind kind) {
  if (!handle) return nullptr;
  SuperBufferLock lock;
  MaskRegistry& r = TheRegistry();
  const auto found = r.live.find(handle);
  if (found == r.live.end() || !IsKind(*found->second, kind)) return nullptr;
  return &*found->second;
}

std::int32_t FreeMaskObject(const void* handle, MaskKind kind) {
  if (!handle) return 0;
  SuperBufferLock lock;
  return Free(TheRegistry(), handle, false, &kind);
}

MaskObject* OwnMaskObject(MaskObject* handle) {
  if (!handle) return nullptr;
  SuperBufferLock lock;
  MaskRegistry& r = TheRegistry();
  if (r.live.count(handle) == 0) return handle;
  try {
    r.owned.insert(handle);
  } catch (const std::bad_alloc&) {
    Free(r, handle, true, nullptr);  // nobody could free an object the subsystem meant to keep
    return nullptr;
  }
  return handle;
}

std::int32_t FreeOwnedMaskObject(MaskObject* handle) {
  if (!handle) return 0;
  SuperBufferLock lock;
  return Free(TheRegistry(), handle, true, nullptr);
}

void RetireAllMaskObjects() {
  SuperBufferLock lock;
  MaskRegistry& r = TheRegistry();
  r.live.clear();
  r.owned.clear();
  MaskRecordList& masks = imageSubSystem.masks;
  while (!masks.empty()) {
    ReleaseObject(masks.front());
    Retire(r, masks.begin());
  }
}

std::size_t SetMaskHoldBackForTesting(std::size_t limit) {
  SuperBufferLock lock;
  MaskRegistry& r = TheRegistry();
  const std::size_t previous = r.limit;
  r.limit = limit;
  TrimRetired(r);
  return previous;
}

}  // namespace qv
