// Loading picture files: an icon file through the icon loader, anything else through the
// runtime's decoder, then one 32-bit conversion and one copy into a new image. Every check that
// can fail runs before the image is made, so a failed load leaves the SuperBuffers untouched.
#include "imagecore/imagecore.h"
#include "imagecore/scoped_handle.h"
#include "import/bitmap_source.h"
#include "import/import.h"
#include "import/import_internal.h"
#include "runtime/picture_file.h"
#include "runtime/resize.h"
#include "user/icons.h"

namespace qv {

int32_t SetBufferImageFolder(const std::string& path) try {
  std::string prefix = path;
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  imageSubSystem.imageFolder = prefix;
  return 1;
} catch (...) {
  return 0;
}

namespace {

// The intermediate handle of a load: an icon or a bitmap, released with the matching call.
struct Intermediate {
  win::HICON icon = nullptr;
  win::HBITMAP bitmap = nullptr;

  win::HANDLE Handle() const { return icon ? win::HANDLE(icon) : win::HANDLE(bitmap); }
  ~Intermediate() {
    if (icon) win::DestroyIcon(icon);
    if (bitmap) win::DeleteObject(bitmap);
  }
};

// Decodes a non-icon picture, resizes it when asked, and turns it into the intermediate handle.
bool DecodeToIntermediate(const std::string& fullName, int32_t width, int32_t height,
                          int32_t flags, Intermediate& out) {
  ScopedRuntimeImage decoded(rt::LoadImageFile(fullName));
  if (!decoded) return false;
  rt::ImageHandle picture = decoded.Get();
  ScopedRuntimeImage resized;
  const int32_t w0 = rt::ImageWidth(picture), h0 = rt::ImageHeight(picture);
  if (width != 0 || height != 0) {
    const int32_t w = width != 0 ? width : w0;
    const int32_t h = height != 0 ? height : h0;
    if (w != w0 || h != h0) {
      resized.Reset(rt::ResizeImageSmooth(picture, w, h));
      if (!resized) return false;
      picture = resized.Get();
    }
  }
  if (flags & LoadViaIcon) {
    out.icon = detail::IconFromBitmap(rt::ImageBitmap(picture), rt::ImageWidth(picture),
                                      rt::ImageHeight(picture));
  } else {
    out.bitmap = rt::DetachImageBitmap(picture);
  }
  return out.icon || out.bitmap;
}

}  // namespace

BufferImage* LoadBufferImage(const std::string& fileName, int32_t width, int32_t height,
                             int32_t flags) try {
  const std::string fullName = imageSubSystem.imageFolder + fileName;
  // A name ending in a separator names a folder, not a picture, and the file calls would cut a
  // name at a NUL and open some other file.
  if (fullName.empty() || fullName.back() == '\\' || fullName.back() == '/' ||
      fullName.find('\0') != std::string::npos) {
    return nullptr;
  }
  // A missing file, a directory and an empty file all fail here.
  if (rt::FileSize(fullName) <= 0) return nullptr;

  Intermediate intermediate;
  intermediate.icon = static_cast<win::HICON>(
      win::LoadImageA(win::GetModuleHandleA(nullptr), fullName.c_str(), win::IMAGE_ICON, width,
                      height, win::LR_LOADFROMFILE));
  if (!intermediate.icon &&
      !DecodeToIntermediate(fullName, width, height, flags, intermediate)) {
    return nullptr;
  }

  const ScopedBitmap converted(
      ConvertTo32BitBitmap(intermediate.Handle(), (flags & LoadStraightAlpha) == 0));
  if (!converted) return nullptr;
  return CreateBufferImageFromBitmap(converted.Get());
} catch (...) {
  return nullptr;
}

BufferImage* CreateBufferImageFromImage(rt::ImageHandle image) try {
  if (!rt::IsImage(image)) return nullptr;
  win::HDC dc = rt::StartDrawing(image);
  // Only a drawing this call started may be stopped: stopping without one would end the
  // caller's own drawing.
  if (!dc) return nullptr;
  BufferImage* result = nullptr;
  try {
    result = CreateBufferImageFromDC(dc);
  } catch (...) {
    rt::StopDrawing();
    throw;
  }
  rt::StopDrawing();
  return result;
} catch (...) {
  return nullptr;
}

}  // namespace qv
