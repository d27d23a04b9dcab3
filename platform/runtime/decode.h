// Picture decoding from memory: PNG (libpng), JPEG (libjpeg-turbo), BMP and Windows icon files (our
// own readers). Every decoder fills a `Picture` and returns true, or returns false and leaves the
// picture empty; no decoder throws, crashes or allocates more than the limits below allow, whatever
// the bytes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rt {

// A decoded picture: rows top-down, 4 bytes a pixel in B, G, R, A order, straight (not
// premultiplied) alpha, no padding (a row is width * 4 bytes).
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  bool hasAlpha = false;  // false: the source had no alpha channel and every A is 255
  std::vector<uint8_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0; }
  // The pixel at (x, y) as an RGBA colour (red in bits 0-7, alpha in 24-31); 0 outside.
  uint32_t PixelRGBA(int32_t x, int32_t y) const;
  // Width, height and pixels are set together; false (and empty) beyond the limits.
  bool Allocate(int32_t w, int32_t h, uint64_t maxPixels);
  void Clear();
};

// A picture may not be wider or taller than this, nor hold more pixels than a decoder's maxPixels.
constexpr int32_t kMaxPictureSide = 16384;
constexpr uint64_t kMaxPicturePixels = uint64_t{kMaxPictureSide} * kMaxPictureSide;

struct DecodeLimits {
  uint64_t maxPixels = kMaxPicturePixels;
};

enum class PictureFormat { Unknown, Png, Jpeg, Bmp, Icon };

// The format named by the data's signature ("\x89PNG", FF D8 FF, "BM", an icon directory).
PictureFormat DetectPictureFormat(const uint8_t* data, size_t size);

// The decoders. `data` holds a whole file. Any bit depth or colour type of PNG and JPEG is turned
// into BGRA; `hasAlpha` is set for PNGs with an alpha channel or transparency chunk.
bool DecodePng(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits = {});
bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits = {});
// BMP files: 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up and top-down, BI_RGB and
// BI_BITFIELDS, and bottom-up BI_RLE8 / BI_RLE4 (as Windows, top-down RLE files are refused). A
// 32-bit BI_RGB file whose alpha bytes are all 0 is taken as opaque. An RLE file has alpha when
// its runs leave pixels out: those (skipped by deltas and ends of line, or past the end of a stream
// cut short) are transparent black; its size is the header's, however short the stream.
bool DecodeBmp(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits = {});

// One image of a Windows icon file.
struct IconImage {
  Picture picture;            // alpha from the image's own alpha, else from its AND mask
  std::vector<uint8_t> mask;  // width * height bytes, top-down: 1 where the AND mask is set
                              // (transparent), 0 where it is clear (opaque); for PNG images and
                              // 32-bit images stored without a mask, 1 where alpha is 0
  uint16_t bitCount = 0;      // bits per pixel of the stored colour image (32 for PNG entries)
  bool isPng = false;
  bool alphaFromMask = false;  // the colour image has no alpha of its own
};

// Every image of an icon (.ico) file, in directory order. Images that cannot be decoded are left
// out; false when none can.
bool DecodeIconImages(const uint8_t* data, size_t size, std::vector<IconImage>& out,
                      const DecodeLimits& limits = {});
// The largest image of an icon file (most pixels, then most bits per pixel) as a picture.
bool DecodeIcon(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits = {});

// Picks the decoder by DetectPictureFormat.
bool DecodePicture(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits = {});

}  // namespace rt
