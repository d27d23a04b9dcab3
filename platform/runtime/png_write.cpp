/*
 * Encodes 32-bit pixel rows as a PNG in memory and, for SavePng, writes the finished bytes to a
 * file. EncodePng checks the arguments and owns the Sink, while EncodeRows drives libpng, which
 * hands its output to WriteToSink piece by piece.
 */
#include "runtime/png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

namespace rt {
namespace {

constexpr int32_t kMaxSide = 16384;

// Borrows the caller's vector, which must outlive the encoding.
struct Sink {
  std::vector<uint8_t>* bytes;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    // An exception must not unwind through libpng's C frames; its own error path frees everything.
    png_error(png, "out of memory");
  }
}

// Nothing to flush in memory, but a null callback would make libpng use its stdio flush on the
// Sink pointer.
void FlushSink(png_structp) {}

// Kept free of C++ objects with destructors: a png_error longjmps straight back to the setjmp here.
bool EncodeRows(int32_t width, int32_t height, const uint8_t* first, ptrdiff_t stride, bool bgra,
                Sink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Any libpng error after this point lands here; bytes already in the sink are cleared by
  // EncodePng.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, WriteToSink, FlushSink);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Swaps the channels of the rows as they are written; the file itself is RGBA either way.
  if (bgra) png_set_bgr(png);
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(first + stride * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(int32_t width, int32_t height, const void* pixels, std::vector<uint8_t>& out,
               PixelOrder order, int32_t stride) {
  out.clear();
  if (!pixels || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  ptrdiff_t step = stride == 0 ? ptrdiff_t{width} * 4 : ptrdiff_t{stride};
  // Rows must not overlap in either direction: at width 100 a stride of 400 or -400 passes, 396
  // does not.
  if ((step < 0 ? -step : step) < ptrdiff_t{width} * 4) return false;
  Sink sink{&out};
  if (!EncodeRows(width, height, static_cast<const uint8_t*>(pixels), step,
                  order == PixelOrder::BGRA, &sink)) {
    out.clear();
    return false;
  }
  return true;
}

bool SavePng(const char* path, int32_t width, int32_t height, const void* pixels, PixelOrder order,
             int32_t stride) {
  if (!path || !*path) return false;
  std::vector<uint8_t> bytes;
  // Encoding finishes before the file is opened, so a failure here leaves an existing file
  // untouched.
  if (!EncodePng(width, height, pixels, bytes, order, stride)) return false;
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write; it
  // can also report buffered data that failed to reach the disk.
  written = (std::fclose(file) == 0) && written;
  if (!written) std::remove(path);
  return written;
}

}  // namespace rt
