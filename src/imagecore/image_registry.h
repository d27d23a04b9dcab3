// The live images: which BufferImage handles may be used, which of them the subsystem keeps for
// itself, and which layer lists name them.
//
// A handle is the address of its record, so a record freed and its memory handed out again would
// make an old handle name a new image. Freed records are therefore kept back (cleared) for the
// next kRetiredImageLimit frees and across re-initialisations, and their addresses are not reused
// while they are kept.
//
// The queries (IsLiveImage, IsOwnedImage) and AddImageRecord expect SuperBufferLock to be held, as
// it is inside an ImageCall or CreateBufferImage; the rest take it themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagecore/imagecore.h"  // SuperBufferLock
#include "imagecore/records.h"

namespace qv {

// How many freed records are kept back before the oldest one's memory is released.
constexpr std::size_t kRetiredImageLimit = std::size_t{1} << 16;

namespace detail {
// The last two handles found live: the draws of a frame ask about the same few images again and
// again, and this answer is reached without a call. Only a handle leaving the live set can make
// them stale, and every removal empties them. Read and written under SuperBufferLock.
extern const void* recentLiveImages[2];
bool IsLiveImageLookedUp(const void* handle);
}  // namespace detail

// True when `handle` is a live BufferImage. Never reads through `handle`.
inline bool IsLiveImage(const void* handle) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  if (handle && (handle == detail::recentLiveImages[0] || handle == detail::recentLiveImages[1])) return true;
  return detail::IsLiveImageLookedUp(handle);
}

// Appends a new record to bufferImages and makes it live. The caller holds SuperBufferLock. When
// memory runs out it throws std::bad_alloc with nothing appended.
BufferImage& AddImageRecord();

// Releases the image's node and retires its record: it leaves bufferImages and every layer list
// that names it, and its layer cache goes with it. 1 when freed; 0 for a handle that is not live.
std::int32_t ReleaseImage(BufferImage* image);

// Retires every record (re-initialisation); their handles stay dead from now on.
void RetireAllImages();

// Images the subsystem keeps for itself (layer caches, border pieces, scratch images):
// FreeBufferImage refuses them. OwnImage marks a live image and returns it (nullptr stays
// nullptr; when memory runs out the image is freed and the result is nullptr); FreeOwnedImage is
// how the subsystem lets go of one.
BufferImage* OwnImage(BufferImage* image);
bool IsOwnedImage(const void* handle);
std::int32_t FreeOwnedImage(BufferImage* image);

// Remembers that `base` lists `layer` among its layers. When `layer` is freed it is taken out of
// that list and `changed` runs for the base (to recompute what follows from the list).
void WatchLayerImage(BufferImage* base, const BufferImage* layer, void (*changed)(BufferImage*));

// The guard at the top of every public operation that takes images: holds SuperBufferMutex for
// the whole call and tells whether every given handle is a live BufferImage. The handles are
// checked under the same hold that the work runs in, so no other thread can free them between.
//   ImageCall call(image);
//   if (!call) return 0;
class ImageCall {
 public:
  explicit ImageCall(const void* image) : live_(IsLiveImage(image)) {}
  ImageCall(const void* first, const void* second)
      : live_(IsLiveImage(first) && IsLiveImage(second)) {}
  explicit operator bool() const { return live_; }

 private:
  SuperBufferLock lock_;  // taken before the check: members are made in this order
  bool live_;
};

}  // namespace qv
