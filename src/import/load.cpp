// Loading pictures from files and from memory: an icon file through the icon loader, anything
// else through the runtime's decoder, then one 32-bit conversion and one copy into a new image.
//
// The store is asked whether an image of the size the load will make can exist once the
// picture's header is read, before a pixel is decoded, so a picture that cannot be stored costs
// no more than its bytes. A picture loaded at its own size is decoded straight into its image
// when that lands where no pixels were before, in a SuperBuffer of its own or in the part a buffer
// grows by (GDI), else into the converted bitmap, premultiplied row by row while each row is still
// in the cache; the file's bytes are let go as soon as the picture is decoded. A failed load
// leaves the SuperBuffers untouched: every check that can fail runs before the image is made, and
// an image decoded into takes its buffer back with it, or the growth that made room for it.
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "imagecore/imagecore.h"
#include "import/import.h"
#include "import/import_internal.h"
#include "pixels/premultiply.h"
#include "runtime/decode.h"
#include "runtime/picture_file.h"
#include "runtime/resize.h"
#include "user/icons.h"
#include "user/imagelist.h"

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

// The size a load makes from a picture of w0 x h0: a non-zero side asked for replaces the
// picture's own on that side alone.
struct TargetSize {
  int32_t width = 0;
  int32_t height = 0;

  int32_t W(int32_t w0) const { return width != 0 ? width : w0; }
  int32_t H(int32_t h0) const { return height != 0 ? height : h0; }
};

// The question put to the store once a header is read; remembers a refusal, so that no other
// path tries the picture again.
struct StoreCheck {
  TargetSize target;
  bool refused = false;

  static bool Accept(void* context, int32_t w0, int32_t h0) {
    auto* check = static_cast<StoreCheck*>(context);
    const int32_t w = check->target.W(w0), h = check->target.H(h0);
    // A picture that is resized is held whole first (and once more, premultiplied, while it is
    // filtered): no larger than the largest bitmap, which is what a runtime picture can be.
    const bool resized = w != w0 || h != h0;
    if ((!resized || uint64_t(w0) * uint64_t(h0) * 4 <= win::kMaxBitmapBytes) &&
        CanCreateBufferImage(w, h))
      return true;
    check->refused = true;
    return false;
  }
  rt::DecodeLimits Limits() {
    rt::DecodeLimits limits;
    limits.accept = &Accept;
    limits.context = this;
    return limits;
  }
};

// A runtime image freed at the end of the scope unless released.
struct OwnedImage {
  rt::ImageHandle image = 0;
  ~OwnedImage() {
    if (image) rt::FreeImage(image);
  }
  // The image's bitmap, detached for the caller, who deletes it; the image is freed.
  win::HBITMAP DetachBitmap() {
    win::HBITMAP bitmap = rt::DetachImageBitmap(image);
    rt::FreeImage(image);
    image = 0;
    return bitmap;
  }
};

struct OwnedIcon {
  win::HICON icon = nullptr;
  ~OwnedIcon() { Reset(); }
  void Reset() {
    if (icon) win::DestroyIcon(icon);
    icon = nullptr;
  }
};

// The 32-bit conversion of a decoded row: colours are premultiplied unless straight alpha is
// asked for. A picture without alpha needs nothing: its decoder gives alpha 255 everywhere, as
// the conversion of its 24-bit bitmap would.
void ConvertRow(uint8_t* row, int32_t width, bool hasAlpha, bool premultiply) {
  if (hasAlpha && premultiply) pixels::PremultiplyRow(row, width);
}

// Where a picture decoded at the size it is loaded at goes: straight into the rows of the new
// 32-bit bitmap, each converted as soon as it is complete.
class BitmapSink final : public rt::PictureSink {
 public:
  explicit BitmapSink(bool premultiply) : premultiply_(premultiply) {}

  bool Start(int32_t width, int32_t height, bool hasAlpha) override {
    // Called from within the decoders' C code, which no exception may cross.
    try {
      image_.image = rt::CreateImage(width, height, 32);
    } catch (...) {
      return false;
    }
    if (!image_.image || !rt::GetImagePixels(image_.image, pixels_)) return false;
    hasAlpha_ = hasAlpha;
    return true;
  }
  uint8_t* Row(int32_t y) override {
    if (y < 0 || y >= pixels_.height) return nullptr;
    const int32_t stored = pixels_.bottomUp ? pixels_.height - 1 - y : y;
    return pixels_.bits + size_t(stored) * size_t(pixels_.pitch);
  }
  void RowDone(int32_t y) override {
    if (uint8_t* row = Row(y)) ConvertRow(row, pixels_.width, hasAlpha_, premultiply_);
  }
  win::HBITMAP DetachBitmap() { return image_.DetachBitmap(); }

 private:
  bool premultiply_;
  bool hasAlpha_ = false;
  OwnedImage image_;
  rt::ImagePixels pixels_;
};

// A picture at its own size goes straight into its image when the backend's buffers are plain
// memory (GDI) and the image lands where no pixels were before: in a SuperBuffer made for it or in
// the part a buffer grows by to take it. Nobody else's pixels are there, and a failed decode puts
// the buffers back as they were.
class ImageSink final : public rt::PictureSink {
 public:
  explicit ImageSink(bool premultiply) : premultiply_(premultiply) {}
  ~ImageSink() override {
    if (placed_.image) DiscardBufferImageInPlace(placed_);
  }

  bool Start(int32_t width, int32_t height, bool hasAlpha) override {
    // Called from within the decoders' C code, which no exception may cross.
    try {
      // Held until the image is handed out or discarded: its buffer's pixels are written row by
      // row, the debug UI's dump reads every buffer under this lock, and nothing else may be
      // placed in the buffer while a failed decode could still take it back.
      hold_.emplace();
      CreateBufferImageInPlace(width, height, placed_);
    } catch (...) {
      placed_ = {};
    }
    if (!placed_.image) {
      hold_.reset();
      return false;
    }
    if (!BufferImageMemory(placed_.image, top_, step_)) {
      DiscardBufferImageInPlace(placed_);
      hold_.reset();
      return false;
    }
    width_ = width;
    height_ = height;
    hasAlpha_ = hasAlpha;
    return true;
  }
  uint8_t* Row(int32_t y) override {
    if (y < 0 || y >= height_) return nullptr;
    return top_ + std::intptr_t{y} * step_;
  }
  void RowDone(int32_t y) override {
    if (uint8_t* row = Row(y)) ConvertRow(row, width_, hasAlpha_, premultiply_);
  }
  // The filled image, for the caller.
  BufferImage* Release() {
    BufferImage* image = placed_.image;
    placed_ = {};
    hold_.reset();
    return image;
  }

 private:
  bool premultiply_;
  bool hasAlpha_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  InPlaceImage placed_;
  uint8_t* top_ = nullptr;
  std::intptr_t step_ = 0;
  std::optional<SuperBufferLock> hold_;
};

// Where a load's rows go, picked at Start once the header has told the size. A picture at its
// own size goes into its image (ImageSink) or into the converted bitmap (BitmapSink); with
// LoadViaIcon into a straight 32-bit bitmap for the image list (alpha 255 without an alpha
// channel, as the 24-bit bitmap of such a picture would give the list). A picture that is
// resized goes into a whole picture first.
class LoadSink final : public rt::PictureSink {
 public:
  enum class Way { Picture, Bitmap, Image };

  LoadSink(TargetSize target, bool viaIcon, bool premultiply, bool growByRow)
      : target_(target), viaIcon_(viaIcon), bitmap_(premultiply && !viaIcon), image_(premultiply),
        picture_(decoded, rt::kMaxPicturePixels, growByRow) {}

  bool Start(int32_t width, int32_t height, bool hasAlpha) override {
    way_ = Way::Picture;
    width_ = width;
    height_ = height;
    if (target_.W(width) != width || target_.H(height) != height)
      return picture_.Start(width, height, hasAlpha);
    if (!viaIcon_ && image_.Start(width, height, hasAlpha)) {
      way_ = Way::Image;
      return true;
    }
    way_ = Way::Bitmap;
    return bitmap_.Start(width, height, hasAlpha);
  }
  uint8_t* Row(int32_t y) override {
    switch (way_) {
      case Way::Image: return image_.Row(y);
      case Way::Bitmap: return bitmap_.Row(y);
      case Way::Picture: break;
    }
    return picture_.Row(y);
  }
  void RowDone(int32_t y) override {
    if (way_ == Way::Image) image_.RowDone(y);
    if (way_ == Way::Bitmap) bitmap_.RowDone(y);
  }

  Way Taken() const { return way_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  win::HBITMAP DetachBitmap() { return bitmap_.DetachBitmap(); }
  BufferImage* ReleaseImage() { return image_.Release(); }

  rt::Picture decoded;

 private:
  TargetSize target_;
  bool viaIcon_;
  Way way_ = Way::Picture;
  int32_t width_ = 0;
  int32_t height_ = 0;
  BitmapSink bitmap_;
  ImageSink image_;
  rt::PictureInto picture_;
};

// A new 32-bit bitmap of a whole picture, converted as above.
win::HBITMAP BitmapFromPicture(const rt::Picture& picture, bool premultiply) {
  BitmapSink sink(premultiply);
  if (!sink.Start(picture.width, picture.height, picture.hasAlpha)) return nullptr;
  const size_t rowBytes = size_t(picture.width) * 4;
  for (int32_t y = 0; y < picture.height; ++y) {
    std::memcpy(sink.Row(y), picture.pixels.data() + size_t(y) * rowBytes, rowBytes);
    sink.RowDone(y);
  }
  return sink.DetachBitmap();
}

// LoadViaIcon: the picture's bitmap goes into an image list of its size (ILC_COLOR32 | ILC_MASK,
// added without a mask) and comes out as an icon whose mask makes its alpha-0 pixels transparent.
// Each copy is let go as soon as the next one is made. Takes the bitmap; returns the converted one.
win::HBITMAP ConvertViaIcon(win::HBITMAP bitmap, int32_t width, int32_t height, bool premultiply) {
  if (!bitmap) return nullptr;
  struct Owned {
    win::HBITMAP bitmap;
    win::HIMAGELIST list = nullptr;
    ~Owned() {
      if (bitmap) win::DeleteObject(bitmap);
      if (list) win::ImageList_Destroy(list);
    }
  } owned{bitmap};
  owned.list = win::ImageList_Create(width, height, win::ILC_COLOR32 | win::ILC_MASK, 0, 0);
  const bool added = owned.list && win::ImageList_Add(owned.list, bitmap, nullptr) >= 0;
  win::DeleteObject(owned.bitmap);
  owned.bitmap = nullptr;
  OwnedIcon icon;
  if (added) icon.icon = win::ImageList_GetIcon(owned.list, 0, win::ILD_NORMAL);
  win::ImageList_Destroy(owned.list);
  owned.list = nullptr;
  if (!icon.icon) return nullptr;
  return ConvertTo32BitBitmap(icon.icon, premultiply);
}

// A picture decoded whole: resized to the size asked for, then converted (through an icon with
// LoadViaIcon). Returns the converted bitmap.
win::HBITMAP FinishPicture(rt::Picture& picture, TargetSize target, int32_t flags) {
  const bool premultiply = (flags & LoadStraightAlpha) == 0;
  const int32_t w = target.W(picture.width), h = target.H(picture.height);
  if (w != picture.width || h != picture.height) {
    rt::Picture resized;
    if (!rt::ResizePicture(picture, w, h, resized)) return nullptr;
    picture = std::move(resized);
  }
  if (!(flags & LoadViaIcon)) return BitmapFromPicture(picture, premultiply);
  win::HBITMAP straight = BitmapFromPicture(picture, false);
  picture.Clear();
  return ConvertViaIcon(straight, w, h, premultiply);
}

// The whole load from a file's bytes. `owned`, when given, holds the bytes and is emptied as soon
// as they are no longer needed.
BufferImage* LoadFromBytes(const uint8_t* data, size_t size, std::vector<uint8_t>* owned,
                           int32_t width, int32_t height, int32_t flags) {
  if (!data || size == 0 || width < 0 || height < 0) return nullptr;
  const bool premultiply = (flags & LoadStraightAlpha) == 0;
  auto releaseBytes = [&] {
    if (owned) std::vector<uint8_t>().swap(*owned);
    data = nullptr;
    size = 0;
  };

  StoreCheck check{TargetSize{width, height}};
  win::HBITMAP converted = nullptr;
  const rt::PictureFormat format = rt::DetectPictureFormat(data, size);
  if (format == rt::PictureFormat::Icon) {
    OwnedIcon icon;
    icon.icon = win::LoadIconFromMemory(data, size, width, height, 0, check.Limits());
    if (check.refused) return nullptr;
    if (icon.icon) {
      releaseBytes();
      converted = ConvertTo32BitBitmap(icon.icon, premultiply);
      icon.Reset();
      if (!converted) return nullptr;
    }
  }
  if (!converted) {
    if (!data) return nullptr;
    // JPEG rows grow as they arrive: a header promising more rows than the data holds fails at
    // the end of the data (libpng is held to the deflate bound instead).
    const bool viaIcon = (flags & LoadViaIcon) != 0;
    LoadSink sink(check.target, viaIcon, premultiply, format == rt::PictureFormat::Jpeg);
    if (!rt::DecodePicture(data, size, sink, check.Limits())) return nullptr;
    releaseBytes();
    switch (sink.Taken()) {
      case LoadSink::Way::Image: return sink.ReleaseImage();
      case LoadSink::Way::Bitmap:
        converted = viaIcon ? ConvertViaIcon(sink.DetachBitmap(), sink.Width(), sink.Height(), premultiply)
                            : sink.DetachBitmap();
        break;
      case LoadSink::Way::Picture: converted = FinishPicture(sink.decoded, check.target, flags); break;
    }
    if (!converted) return nullptr;
  }
  struct Converted {
    win::HBITMAP bitmap;
    ~Converted() { win::DeleteObject(bitmap); }
  } release{converted};
  return CreateBufferImageFromBitmap(converted);
}

}  // namespace

BufferImage* LoadBufferImage(const std::string& fileName, int32_t width, int32_t height,
                             int32_t flags) {
  try {
    const std::string fullName = imageSubSystem.imageFolder + fileName;
    // A name ending in a separator names a folder, not a picture, and the file calls would cut a
    // name at a NUL and open some other file.
    if (fullName.empty() || fullName.back() == '\\' || fullName.back() == '/' ||
        fullName.find('\0') != std::string::npos) {
      return nullptr;
    }
    // A missing file and a directory fail here, an empty file as bytes that are no picture.
    std::vector<uint8_t> bytes;
    if (!rt::ReadFileBytes(fullName, bytes)) return nullptr;
    return LoadFromBytes(bytes.data(), bytes.size(), &bytes, width, height, flags);
  } catch (...) {
    return nullptr;
  }
}

BufferImage* LoadBufferImageFromMemory(const void* data, std::size_t size, std::int32_t width,
                                       std::int32_t height, std::int32_t flags) {
  try {
    return LoadFromBytes(static_cast<const uint8_t*>(data), size, nullptr, width, height, flags);
  } catch (...) {
    return nullptr;
  }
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
