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
  // When set, asked with the picture's declared width and height once its header is read and
  // before any pixel memory is reserved; false refuses the picture. It must not throw.
  bool (*accept)(void* context, int32_t width, int32_t height) = nullptr;
  void* context = nullptr;

  bool Accepts(int32_t width, int32_t height) const {
    return !accept || accept(context, width, height);
  }
};

// Memory offered by the caller for a decoder to write its rows into, so that a picture can be
// decoded straight into its final place. Rows are width * 4 bytes of B, G, R, A with straight
// alpha (A is 255 everywhere for a picture without alpha). No member may throw.
class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // Called once with the picture's size, after the limits passed; false refuses the picture.
  virtual bool Start(int32_t width, int32_t height, bool hasAlpha) = 0;
  // Where row y (0 = top) goes; nullptr fails the decode. Rows are asked for in order, and a
  // decoder may ask for a row again (interlaced pictures come in passes; JPEG rows are read
  // several at a time): asking again for a row already asked for moves no row.
  virtual uint8_t* Row(int32_t y) = 0;
  // Row y holds its final pixels; called once for each row, top to bottom.
  virtual void RowDone(int32_t y) = 0;
};

enum class PictureFormat { Unknown, Png, Jpeg, Bmp, Icon };

// The format named by the data's signature ("\x89PNG", FF D8 FF, "BM", an icon directory).
PictureFormat DetectPictureFormat(const uint8_t* data, size_t size);

// A sink that fills a Picture. With `growByRow` the pixels grow as rows arrive, so that a header
// promising more rows than the data holds fails at the end of the data before its whole size is
// reserved; otherwise the whole picture is reserved (zeroed) at the start. The picture is set
// once Start succeeds; on failure the caller clears it.
class PictureInto final : public PictureSink {
 public:
  PictureInto(Picture& out, uint64_t maxPixels, bool growByRow = false)
      : out_(out), maxPixels_(maxPixels), growByRow_(growByRow) {}
  bool Start(int32_t width, int32_t height, bool hasAlpha) override;
  uint8_t* Row(int32_t y) override;
  void RowDone(int32_t) override {}

 private:
  Picture& out_;
  uint64_t maxPixels_;
  bool growByRow_;
};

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

// Picks the decoder by DetectPictureFormat. `limits.accept` is asked by DecodePng, DecodeJpeg
// and DecodeIcon themselves, and here for BMP files.
bool DecodePicture(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits = {});
// The same into the caller's memory. PNG and JPEG rows are decoded straight into the sink; the
// other formats are decoded whole first and then handed over row by row. False when the data does
// not decode (the sink may then hold some rows).
bool DecodePicture(const uint8_t* data, size_t size, PictureSink& sink,
                   const DecodeLimits& limits = {});
bool DecodePng(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits = {});
bool DecodeJpeg(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits = {});

// The images of an icon file as their headers declare them, in directory order, without
// decoding: entries whose header cannot be read are left out.
struct IconEntry {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 0;  // 32 for PNG entries
  bool isPng = false;
  size_t offset = 0;
  size_t bytes = 0;
};
bool ProbeIconEntries(const uint8_t* data, size_t size, std::vector<IconEntry>& out);
// Decodes one entry that ProbeIconEntries found in the same data.
bool DecodeIconEntry(const uint8_t* data, size_t size, const IconEntry& entry, IconImage& out,
                     const DecodeLimits& limits = {});

}  // namespace rt
