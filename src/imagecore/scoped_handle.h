// Owns a platform handle for a scope: a temporary bitmap, DC, runtime image or icon is released
// on every way out of a routine, an exception included, unless it is handed on with Release().
#pragma once

#include <utility>

#include "gdi/gdi.h"
#include "runtime/image.h"
#include "user/icons.h"

namespace qv {

template <class Handle, auto Free>
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(Handle handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (handle_) Free(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != Handle{}; }
  // Releases what it held and takes `handle` instead.
  void Reset(Handle handle) {
    if (handle_) Free(handle_);
    handle_ = handle;
  }
  // Hands the handle on; the scope no longer releases it.
  Handle Release() { return std::exchange(handle_, Handle{}); }

 private:
  Handle handle_{};
};

inline void DeleteGdiObject(win::HGDIOBJ object) { win::DeleteObject(object); }
inline void DeleteMemoryDC(win::HDC dc) { win::DeleteDC(dc); }
inline void FreeRuntimeImage(rt::ImageHandle image) { rt::FreeImage(image); }
inline void DestroyIconHandle(win::HICON icon) { win::DestroyIcon(icon); }

using ScopedBitmap = ScopedHandle<win::HBITMAP, &DeleteGdiObject>;
using ScopedDC = ScopedHandle<win::HDC, &DeleteMemoryDC>;
using ScopedRuntimeImage = ScopedHandle<rt::ImageHandle, &FreeRuntimeImage>;
using ScopedIcon = ScopedHandle<win::HICON, &DestroyIconHandle>;

}  // namespace qv
