// The live-image registry: a hash of live record addresses, the set of images the subsystem keeps,
// the bases whose layer lists name an image, and the retired records held back from reuse.
#include "imagecore/image_registry.h"
#include "imagecore/imagecore_internal.h"  // ReleaseBufferNode

#include <algorithm>
#include <iterator>
#include <list>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

struct Registry {
  // Where each live image sits in bufferImages, so that it can be unlinked without a walk.
  using LiveEntry = std::pair<const void* const, ImageRecordList::iterator>;
  std::unordered_map<const void*, ImageRecordList::iterator, std::hash<const void*>,
                     std::equal_to<const void*>, RecordPoolAllocator<LiveEntry>>
      live;
  std::unordered_set<const void*> owned;
  // Layer image -> bases that listed it (some may have dropped it since, or be gone).
  std::unordered_map<const void*, std::vector<BufferImage*>> layerBases;
  void (*layersChanged)(BufferImage*) = nullptr;
  // Oldest first; their memory stays allocated so that no new record takes their address.
  ImageRecordList retired;
  void ForgetRecent() { detail::recentLiveImages[0] = detail::recentLiveImages[1] = nullptr; }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Clears what a dead record holds and moves it from bufferImages to the retired records.
void Retire(Registry& r, ImageRecordList::iterator element) {
  BufferImage& image = *element;
  image.layers.clear();
  image.magic = 0;
  image.node = nullptr;
  image.layerCache = nullptr;
  image.mask = nullptr;
  r.retired.splice(r.retired.end(), imageSubSystem.bufferImages, element);
  while (r.retired.size() > kRetiredImageLimit) r.retired.pop_front();
}

// Takes a freed image out of the layer lists of the live bases that name it.
void DropFromLayerLists(Registry& r, const BufferImage* image) {
  auto found = r.layerBases.find(image);
  if (found == r.layerBases.end()) return;
  const std::vector<BufferImage*> bases = std::move(found->second);
  r.layerBases.erase(found);
  for (BufferImage* base : bases) {
    if (!IsLiveImage(base)) continue;
    const std::size_t before = base->layers.size();
    base->layers.remove_if([&](const Layer& l) { return !l.isBorder && l.image == image; });
    if (base->layers.size() != before && r.layersChanged) r.layersChanged(base);
  }
}

}  // namespace

namespace detail {

const void* recentLiveImages[2] = {nullptr, nullptr};

bool IsLiveImageLookedUp(const void* handle) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  if (!handle || TheRegistry().live.count(handle) == 0) return false;
  recentLiveImages[1] = recentLiveImages[0];
  recentLiveImages[0] = handle;
  return true;
}

}  // namespace detail

BufferImage& AddImageRecord() {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  ImageSubSystem& s = imageSubSystem;
  BufferImage& image = s.bufferImages.emplace_back();
  try {
    TheRegistry().live.emplace(&image, std::prev(s.bufferImages.end()));
  } catch (...) {
    s.bufferImages.pop_back();  // a record nobody could look up would never be freed
    throw;
  }
  return image;
}

std::int32_t ReleaseImage(BufferImage* image) {
  SuperBufferLock lock;
  Registry& r = TheRegistry();
  auto found = r.live.find(image);
  if (found == r.live.end()) return 0;
  const std::int32_t released = ReleaseBufferNode(image->node);
  if (released != 1) return released;
  BufferImage* cache = image->layerCache;
  const auto element = found->second;
  r.live.erase(found);
  r.ForgetRecent();
  r.owned.erase(image);
  DropFromLayerLists(r, image);
  Retire(r, element);
  // The cache belongs to its base alone; nobody else could ever free it.
  if (cache && cache != image) ReleaseImage(cache);
  return 1;
}

void RetireAllImages() {
  SuperBufferLock lock;
  Registry& r = TheRegistry();
  r.live.clear();
  r.ForgetRecent();
  r.owned.clear();
  r.layerBases.clear();
  while (!imageSubSystem.bufferImages.empty()) Retire(r, imageSubSystem.bufferImages.begin());
}

BufferImage* OwnImage(BufferImage* image) {
  SuperBufferLock lock;
  if (!IsLiveImage(image)) return image;
  try {
    TheRegistry().owned.insert(image);
  } catch (const std::bad_alloc&) {
    ReleaseImage(image);  // nobody could free an image the subsystem meant to keep
    return nullptr;
  }
  return image;
}

bool IsOwnedImage(const void* handle) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  return handle && TheRegistry().owned.count(handle) != 0;
}

std::int32_t FreeOwnedImage(BufferImage* image) { return ReleaseImage(image); }

void WatchLayerImage(BufferImage* base, const BufferImage* layer, void (*changed)(BufferImage*)) {
  SuperBufferLock lock;
  Registry& r = TheRegistry();
  if (!IsLiveImage(base) || !IsLiveImage(layer)) return;
  r.layersChanged = changed;
  std::vector<BufferImage*>& bases = r.layerBases[layer];
  // Bases freed since would pile up under a long-lived layer.
  std::erase_if(bases, [](BufferImage* b) { return !IsLiveImage(b); });
  if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
}

}  // namespace qv
