// Pixels in and out of the subsystem in the caller's own memory, and images saved as PNG files.
// Both directions go through a 32-bit DIB and the same copy routines as loading and export, so
// they behave alike under both drivers.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gdi/dib.h"
#include "imagecore/imagecore.h"
#include "imagecore/stop.h"
#include "imagecore/backend.h"
#include "import/import.h"
#include "import/import_internal.h"
#include "runtime/picture_file.h"
#include "runtime/png_write.h"
#include "transfer/transfer.h"

namespace qv {

namespace {

// Rows of `width` pixels `stride` bytes apart: the stride must hold a whole row. Worked out in 64
// bits, so a width whose row overflows 32 bits is refused rather than wrapped.
bool StrideHoldsRow(std::int32_t width, std::int32_t stride) {
  return width > 0 && std::int64_t{stride} >= std::int64_t{width} * 4;
}

// The loader's premultiplication: each colour times alpha over 255, the quotient truncated.
void PremultiplyRow(std::uint8_t* bgra, std::int32_t width) {
  for (std::int32_t i = 0; i < width; ++i, bgra += 4) {
    const unsigned a = bgra[3];
    for (int c = 0; c < 3; ++c) bgra[c] = std::uint8_t(bgra[c] * a / 255);
  }
}

// Back to straight alpha; a transparent pixel is all 0. The quotient is rounded up, so that
// premultiplying the result the loader's way (truncating) gives the stored pixel again: an image
// saved and loaded back is the same image.
void UnpremultiplyRow(std::uint8_t* bgra, std::int32_t width) {
  for (std::int32_t i = 0; i < width; ++i, bgra += 4) {
    const unsigned a = bgra[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = a ? (bgra[c] * 255u + a - 1) / a : 0u;
      bgra[c] = std::uint8_t(v > 255 ? 255 : v);
    }
  }
}


// Reads a 32-bit bitmap as top-down BGRA rows of width x 4 bytes and deletes it.
bool ReadTopDown(win::HBITMAP bitmap, std::int32_t width, std::int32_t height, std::uint8_t* out) {
  if (!bitmap) return false;
  win::BITMAPINFO info = win::DIBInfo(width, height, 32, true);
  const int lines = win::GetDIBits(nullptr, bitmap, 0, win::UINT(height), out, &info,
                                   win::DIB_RGB_COLORS);
  win::DeleteObject(bitmap);
  return lines == height;
}

// The SuperBuffer at `index` (oldest first) while the subsystem runs; nullptr otherwise. The
// caller holds SuperBufferLock.
const SuperBuffer* SuperBufferAt(std::int32_t index) {
  if (!ImageSubSystemRunning() || index < 0) return nullptr;
  for (const SuperBuffer& buffer : imageSubSystem.superBuffers)
    if (index-- == 0) return &buffer;
  return nullptr;
}

bool UsableFileName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

std::unique_ptr<std::uint8_t[]> PixelMemory(std::int32_t width, std::int32_t height) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow)
                                             std::uint8_t[std::size_t(width) * std::size_t(height) * 4]);
}

// Writes the whole of `bytes` to a new file beside `path` and renames it over `path`, so that
// `path` holds either its old content or the complete new one.
bool WriteFileWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  static std::atomic<unsigned> counter{0};
  std::string temp = path;
  temp.append(".part-").append(std::to_string(::getpid()));
  temp.append("-").append(std::to_string(counter.fetch_add(1)));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ok = false;
    }
  }
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Encodes straight top-down BGRA rows as a PNG and writes it under `fileName`.
bool SaveStraightPixels(const std::uint8_t* bgra, std::int32_t width, std::int32_t height,
                        const std::string& fileName) {
  try {
    std::vector<std::uint8_t> png;
    if (!rt::EncodePng(width, height, bgra, png, rt::PixelOrder::BGRA)) return false;
    return WriteFileWhole(rt::ResolvePath(fileName), png);
  } catch (...) {  // memory for the encoded file or the name
    return false;
  }
}

}  // namespace

BufferImage* CreateBufferImageFromPixels(std::int32_t width, std::int32_t height,
                                         const void* pixels, std::int32_t stride,
                                         std::int32_t flags) try {
  if (!pixels || width <= 0 || height <= 0 || !StrideHoldsRow(width, stride)) return nullptr;
  if (!ImageSubSystemRunning()) return nullptr;
  void* bits = nullptr;
  // Bottom-up, as the loader's own bitmaps are.
  win::HBITMAP dib = win::CreateDIB32(width, height, false, &bits);
  if (!dib) return nullptr;
  if (!bits) {
    win::DeleteObject(dib);
    return nullptr;
  }
  const std::size_t row = std::size_t(width) * 4;
  const auto* source = static_cast<const std::uint8_t*>(pixels);
  for (std::int32_t y = 0; y < height; ++y) {
    auto* to = static_cast<std::uint8_t*>(bits) + std::size_t(height - 1 - y) * row;
    std::memcpy(to, source + std::size_t(y) * std::size_t(stride), row);
    if (flags & LoadStraightAlpha) PremultiplyRow(to, width);
  }
  BufferImage* image = CreateBufferImageFromBitmap(dib);
  win::DeleteObject(dib);
  return image;
} catch (...) {
  return nullptr;
}

std::int32_t ReadBufferImagePixels(BufferImage* image, void* pixels, std::int32_t stride,
                                   std::int32_t flags) try {
  ImageCall call(image);
  if (!call || !pixels || !StrideHoldsRow(image->width, stride)) return 0;
  const std::int32_t width = image->width, height = image->height;
  // Read whole first, so that a failed read writes nothing into the caller's memory.
  std::unique_ptr<std::uint8_t[]> stored = PixelMemory(width, height);
  if (!stored || !ReadTopDown(BufferImageToBitmap(image), width, height, stored.get())) return 0;
  const std::size_t row = std::size_t(width) * 4;
  auto* out = static_cast<std::uint8_t*>(pixels);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* to = out + std::size_t(y) * std::size_t(stride);
    std::memcpy(to, stored.get() + std::size_t(y) * row, row);
    if (flags & LoadStraightAlpha) UnpremultiplyRow(to, width);
  }
  return 1;
} catch (...) {
  return 0;
}

std::int32_t SaveBufferImage(BufferImage* image, const std::string& fileName) try {
  if (!UsableFileName(fileName)) return 0;
  std::int32_t width = 0, height = 0;
  std::unique_ptr<std::uint8_t[]> straight;
  {
    ImageCall call(image);
    if (!call) return 0;
    width = image->width;
    height = image->height;
    straight = PixelMemory(width, height);
    if (!straight || !ReadBufferImagePixels(image, straight.get(), width * 4, LoadStraightAlpha))
      return 0;
  }
  // Encoding and writing need no lock: the pixels are this call's own copy.
  return SaveStraightPixels(straight.get(), width, height, fileName) ? 1 : 0;
} catch (...) {
  return 0;
}

std::int32_t GetSuperBufferCount() try {
  SuperBufferLock lock;
  if (!ImageSubSystemRunning()) return 0;
  return std::int32_t(imageSubSystem.superBuffers.size());
} catch (...) {
  return 0;
}

std::int32_t GetSuperBufferInfo(std::int32_t index, SuperBufferInfo* info) try {
  if (!info) return 0;
  SuperBufferLock lock;
  const SuperBuffer* buffer = SuperBufferAt(index);
  if (!buffer) return 0;
  SuperBufferInfo out;
  out.width = buffer->width;
  out.height = buffer->height;
  out.percentUsed = buffer->percentUsed;
  out.enabled = buffer->enabled;
  for (const BufferImage& image : imageSubSystem.bufferImages)
    if (image.node && image.node->buffer == buffer) ++out.images;
  *info = out;
  return 1;
} catch (...) {
  return 0;
}

std::int32_t SaveSuperBuffer(std::int32_t index, const std::string& fileName) try {
  if (!UsableFileName(fileName)) return 0;
  std::int32_t width = 0, height = 0;
  std::unique_ptr<std::uint8_t[]> straight;
  {
    SuperBufferLock lock;
    const SuperBuffer* buffer = SuperBufferAt(index);
    if (!buffer) return 0;
    width = buffer->width;
    height = buffer->height;
    straight = PixelMemory(width, height);
    if (!straight) return 0;
    win::HBITMAP bitmap = BackendOf(*buffer).ReadBitmap(*buffer, geo::Rect(0, 0, width, height));
    if (!ReadTopDown(bitmap, width, height, straight.get())) return 0;
  }
  for (std::int32_t y = 0; y < height; ++y)
    UnpremultiplyRow(straight.get() + std::size_t(y) * std::size_t(width) * 4, width);
  return SaveStraightPixels(straight.get(), width, height, fileName) ? 1 : 0;
} catch (...) {
  return 0;
}

}  // namespace qv
