// PNG decoding through libpng, from memory.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "runtime/decode.h"

namespace rt {
namespace {

// Deflate cannot expand data more than 1032 times (a 258-byte match costs at least 2 bits), so a
// header that claims more raw bytes than that from the whole file lies; refusing it before any
// allocation keeps a tiny file from reserving gigabytes.
constexpr uint64_t kMaxDeflateRatio = 1032;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  if (length > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(out, src->data + src->pos, length);
  src->pos += length;
}

void SilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void SilentWarning(png_structp, png_const_charp) {}

// Only plain locals live in this frame: a png_error longjmps straight back to its setjmp.
bool ReadPng(Source* src, PictureSink* sink, const DecodeLimits* limits) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, src, ReadFromSource);
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(png, info);

  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  int colorType = png_get_color_type(png, info);
  int channels = png_get_channels(png, info);
  uint64_t rawBytes = uint64_t(height) * ((uint64_t(width) * channels * bitDepth + 7) / 8 + 1);
  if (rawBytes > uint64_t(src->size) * kMaxDeflateRatio) png_error(png, "size exceeds data");
  if (width < 1 || height < 1 || width > png_uint_32(kMaxPictureSide) ||
      height > png_uint_32(kMaxPictureSide) || uint64_t(width) * height > limits->maxPixels)
    png_error(png, "too large");
  if (!limits->Accepts(int32_t(width), int32_t(height))) png_error(png, "refused");

  bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, tRNS to an alpha channel
  png_set_scale_16(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");

  if (!sink->Start(int32_t(width), int32_t(height), hasAlpha)) png_error(png, "too large");
  // Each pass fills its own pixels of a row and leaves the others as the earlier passes left them.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_bytep row = sink->Row(int32_t(y));
      if (!row) png_error(png, "no memory");
      png_read_row(png, row, nullptr);
      // A row is finished while it is still in the cache, unless passes follow.
      if (passes == 1) sink->RowDone(int32_t(y));
    }
  }
  if (passes > 1)
    for (png_uint_32 y = 0; y < height; ++y) sink->RowDone(int32_t(y));
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  Source src{data, size, 0};
  return ReadPng(&src, &sink, &limits);
}

bool DecodePng(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits) {
  out.Clear();
  PictureInto sink(out, limits.maxPixels);
  if (DecodePng(data, size, sink, limits)) return true;
  out.Clear();
  return false;
}

}  // namespace rt
