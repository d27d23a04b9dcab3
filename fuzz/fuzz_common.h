// Shared by the fuzz targets: a smaller pixel budget than the default keeps every decoder run
// fast, the checks below turn a decoder that claims success with a wrong buffer into a crash, and
// the load-path targets reach the loaders through a file that lives in memory.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gdi/gdi_objects.h"
#include "import/import.h"
#include "runtime/decode.h"

namespace fuzz {

constexpr rt::DecodeLimits kLimits{uint64_t{4096} * 4096};

inline void CheckPicture(bool ok, const rt::Picture& pic) {
  if (!ok) {
    if (!pic.Empty() || !pic.pixels.empty()) std::abort();
    return;
  }
  if (pic.width < 1 || pic.height < 1 || pic.width > rt::kMaxPictureSide || pic.height > rt::kMaxPictureSide)
    std::abort();
  if (pic.pixels.size() != size_t(pic.width) * size_t(pic.height) * 4) std::abort();
  if (!pic.hasAlpha)
    for (size_t i = 3; i < pic.pixels.size(); i += 4)
      if (pic.pixels[i] != 255) std::abort();
}

// Bytes taken from the front of an input; 0 once it runs out.
struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

// One anonymous in-memory file for the whole process, reachable by name through /proc, so the
// file loaders read fuzz inputs without touching the disk.
class MemoryFile {
 public:
  static MemoryFile& Get() {
    static MemoryFile file;
    return file;
  }
  // Replaces the content; aborts when the file cannot hold it (the run would prove nothing).
  void Write(const uint8_t* data, size_t size) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd_, data + done, size - done, off_t(done));
      if (n <= 0) std::abort();
      done += size_t(n);
    }
  }
  const std::string& Folder() const { return folder_; }
  const std::string& Name() const { return name_; }
  std::string Path() const { return folder_ + "/" + name_; }

 private:
  MemoryFile() : fd_(memfd_create("qv-fuzz", MFD_CLOEXEC)), name_(std::to_string(fd_)) {}
  int fd_;
  std::string folder_ = "/proc/self/fd";
  std::string name_;
};

// The one place that decides how a load-path target hands its bytes to the loader. The file
// loader reads a file's bytes and goes on as this one does, so both are covered from here.
inline qv::BufferImage* LoadFromBytes(const uint8_t* data, size_t size, int32_t width, int32_t height,
                                      int32_t flags) {
  return qv::LoadBufferImageFromMemory(data, size, width, height, flags);
}

// Live objects of each kind in the handle table (GDI objects, icons, image lists, runtime images).
struct HandleCounts {
  size_t count[256] = {};
  static HandleCounts Now() {
    HandleCounts c;
    for (unsigned kind = 1; kind < 256; ++kind) c.count[kind] = win::CountObjects(win::ObjectKind(kind));
    return c;
  }
  // Aborts, naming the kinds whose count moved, unless every count is back where it was.
  void CheckUnchanged(const char* where) const {
    const HandleCounts now = Now();
    bool same = true;
    for (unsigned kind = 1; kind < 256; ++kind)
      if (now.count[kind] != count[kind]) {
        std::fprintf(stderr, "%s: %zu objects of kind %u, %zu before\n", where, now.count[kind], kind,
                     count[kind]);
        same = false;
      }
    if (!same) std::abort();
  }
};

// A pixel's colour as the loader stores it: the decoded straight BGRA, premultiplied (integer,
// truncated) unless straight alpha was asked for, as RGBA with red in the low byte.
inline uint32_t StoredColour(const uint8_t* bgra, bool premultiply) {
  uint32_t b = bgra[0], g = bgra[1], r = bgra[2], a = bgra[3];
  if (premultiply) {
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
  }
  return r | g << 8 | b << 16 | a << 24;
}

}  // namespace fuzz
