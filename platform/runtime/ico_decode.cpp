// Windows icon files: a directory of images, each a DIB with an AND mask or a whole PNG file.
#include <cstring>
#include <new>

#include "runtime/bmp_dib.h"

namespace rt {
namespace {

// Turns the bytes of an icon file into pictures, either all entries that decode or just the best
// one. For the best one the headers are probed first, the largest entry is decoded, and the next
// largest is tried if that fails. Each image takes the PNG or the DIB path, and both end with four
// bytes per pixel including alpha, plus a mask of one byte per pixel where 1 means transparent. A
// damaged entry is skipped without giving up on the others.
constexpr size_t kDirectoryBytes = 6;
constexpr size_t kEntryBytes = 16;

// Built byte by byte, so the data needs no alignment and the result does not depend on the
// machine's byte order: 01 02 gives 0x0201.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool DecodePngImage(const uint8_t* data, size_t size, IconImage& out, uint64_t maxPixels) {
  if (!DecodePng(data, size, out.picture, DecodeLimits{maxPixels})) return false;
  Picture& pic = out.picture;
  out.isPng = true;
  out.bitCount = 32;
  out.alphaFromMask = false;
  pic.hasAlpha = true;
  out.mask.assign(size_t(pic.width) * size_t(pic.height), 0);
  // Only alpha 0 counts as masked; a nearly transparent pixel with alpha 1 still gets mask 0.
  for (size_t i = 0; i < out.mask.size(); ++i) out.mask[i] = pic.pixels[i * 4 + 3] == 0;
  return true;
}

bool DecodeDibImage(const uint8_t* data, size_t size, IconImage& out, uint64_t maxPixels) {
  dib::Header header;
  if (!dib::ParseHeader(data, size, true, header)) return false;
  size_t start = header.packedBitsOffset;
  if (start >= size) return false;
  Picture& pic = out.picture;
  if (!dib::ReadPixels(header, data + start, size - start, pic, maxPixels)) return false;

  size_t colourBytes = dib::RowBytes(header.width, header.bitCount) * size_t(header.height);
  // Mask rows hold one bit per pixel and are padded to four bytes like other DIB rows: a width of
  // 48 needs 6 bytes and takes 8, so 48 rows take 384.
  size_t maskRow = dib::RowBytes(header.width, 1);
  const uint8_t* maskBits = data + start + colourBytes;
  size_t maskAvailable = size - start - colourBytes;
  bool hasMask = uint64_t(maskRow) * uint64_t(header.height) <= maskAvailable;
  // Some writers leave out the AND mask of 32-bit images, whose alpha says everything.
  if (!hasMask && !(header.bitCount == 32 && pic.hasAlpha)) {
    pic.Clear();
    return false;
  }
  size_t w = size_t(header.width), h = size_t(header.height);
  out.mask.assign(w * h, 0);
  for (size_t row = 0; row < h; ++row) {
    size_t y = h - 1 - row;  // icon images are bottom-up
    for (size_t x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. Without a
      // stored mask, alpha 0 stands in for a set bit.
      uint8_t bit = hasMask ? (maskBits[row * maskRow + x / 8] >> (7 - x % 8)) & 1
                            : pic.pixels[(y * w + x) * 4 + 3] == 0;
      out.mask[y * w + x] = bit;
    }
  }
  out.bitCount = header.bitCount;
  out.isPng = false;
  // Must be read before hasAlpha is forced to true below, or the alpha would not be filled from
  // the mask.
  out.alphaFromMask = !pic.hasAlpha;
  if (out.alphaFromMask)
    for (size_t i = 0; i < w * h; ++i) pic.pixels[i * 4 + 3] = out.mask[i] ? 0 : 255;
  pic.hasAlpha = true;
  return true;
}

// The size a PNG's header declares: the IHDR chunk comes first, right after the signature.
bool ProbePng(const uint8_t* data, size_t size, IconEntry& out) {
  // 24 bytes cover the signature (8), chunk length (4), chunk type (4), width (4) and height (4),
  // so the reads below stay inside the data.
  if (size < 24 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
    return false;
  auto be32 = [](const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  };
  const uint32_t w = be32(data + 16), h = be32(data + 20);
  // Compared while still unsigned: 0x80000000 is refused here instead of turning negative in the
  // int32_t cast. `out` is untouched on failure, so the caller can go on to try a DIB.
  if (w < 1 || h < 1 || w > uint32_t(kMaxPictureSide) || h > uint32_t(kMaxPictureSide)) return false;
  out.width = int32_t(w);
  out.height = int32_t(h);
  out.bitCount = 32;
  out.isPng = true;
  return true;
}

}  // namespace

// Sizes and depths come from each image's own header; the directory's width and height bytes are
// not read. The result is false when no entry is usable.
bool ProbeIconEntries(const uint8_t* data, size_t size, std::vector<IconEntry>& out) {
  out.clear();
  if (!data || size < kDirectoryBytes || U16(data) != 0 || U16(data + 2) != 1) return false;
  size_t count = U16(data + 4);
  // Bounds the count by the entries that fit, so the loop cannot read past the end: a 22-byte file
  // has room for (22 - 6) / 16 = 1.
  if (count == 0 || count > (size - kDirectoryBytes) / kEntryBytes) return false;
  try {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* entry = data + kDirectoryBytes + i * kEntryBytes;
      uint64_t bytes = U32(entry + 8), offset = U32(entry + 12);
      // The offset is tested first so that size - offset cannot wrap. With size 100 and offset 90,
      // an entry of 20 bytes is skipped because only 10 remain.
      if (bytes == 0 || offset >= size || bytes > size - offset) continue;
      IconEntry e;
      e.offset = size_t(offset);
      e.bytes = size_t(bytes);
      const uint8_t* image = data + offset;
      if (!ProbePng(image, e.bytes, e)) {
        // A PNG signature with an unusable header means a bad PNG, so it is not parsed as a DIB.
        if (e.bytes >= 8 && std::memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0) continue;
        dib::Header header;
        if (!dib::ParseHeader(image, e.bytes, true, header)) continue;
        e.width = header.width;
        e.height = header.height;
        e.bitCount = header.bitCount;
      }
      out.push_back(e);
    }
  } catch (const std::bad_alloc&) {
    out.clear();
  }
  return !out.empty();
}

bool DecodeIconEntry(const uint8_t* data, size_t size, const IconEntry& entry, IconImage& out,
                     const DecodeLimits& limits) {
  out = IconImage{};
  // The range is checked again because the entry comes from the caller and need not belong to this
  // data.
  if (!data || entry.offset >= size || entry.bytes == 0 || entry.bytes > size - entry.offset)
    return false;
  const uint8_t* image = data + entry.offset;
  try {
    bool ok = entry.isPng ? DecodePngImage(image, entry.bytes, out, limits.maxPixels)
                          : DecodeDibImage(image, entry.bytes, out, limits.maxPixels);
    if (ok) return true;
  } catch (const std::bad_alloc&) {
  }
  // Drops whatever a failed decode left behind, so the caller never sees a partial image.
  out = IconImage{};
  return false;
}

bool DecodeIconImages(const uint8_t* data, size_t size, std::vector<IconImage>& out,
                      const DecodeLimits& limits) {
  out.clear();
  if (!data || size < kDirectoryBytes || U16(data) != 0 || U16(data + 2) != 1) return false;
  size_t count = U16(data + 4);
  if (count == 0 || count > (size - kDirectoryBytes) / kEntryBytes) return false;
  // Entries may share their bytes, so the file's size does not bound what they decode to: all of
  // them together get one budget.
  uint64_t budget = limits.maxPixels;
  try {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* entry = data + kDirectoryBytes + i * kEntryBytes;
      uint64_t bytes = U32(entry + 8), offset = U32(entry + 12);
      if (bytes == 0 || offset >= size || bytes > size - offset) continue;
      const uint8_t* image = data + offset;
      IconImage decoded;
      bool isPng = bytes >= 8 && std::memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0;
      bool ok = isPng ? DecodePngImage(image, size_t(bytes), decoded, budget)
                      : DecodeDibImage(image, size_t(bytes), decoded, budget);
      if (!ok) continue;
      // Only images that decoded are charged. From a budget of 5000, a 64x64 image takes 4096 and
      // leaves 904 for the entries after it.
      budget -= uint64_t(decoded.picture.width) * uint64_t(decoded.picture.height);
      out.push_back(std::move(decoded));
    }
  } catch (const std::bad_alloc&) {
    out.clear();
  }
  return !out.empty();
}

bool DecodeIcon(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits) {
  out.Clear();
  // The largest image (most pixels, then most bits per pixel) that decodes, chosen by the
  // headers first so that only that one is decoded and the size asked about is the one given.
  std::vector<IconEntry> entries;
  if (!ProbeIconEntries(data, size, entries)) return false;
  while (!entries.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
      const IconEntry& a = entries[i];
      const IconEntry& b = entries[best];
      uint64_t areaA = uint64_t(a.width) * a.height, areaB = uint64_t(b.width) * b.height;
      // Both comparisons are strict, so of two entries equal in area and depth the earlier one in
      // the file wins.
      if (areaA > areaB || (areaA == areaB && a.bitCount > b.bitCount)) best = i;
    }
    // An oversized best image ends the search; a smaller one is not substituted. Only a failed
    // decode moves on to the next entry.
    if (!limits.Accepts(entries[best].width, entries[best].height)) return false;
    IconImage image;
    if (DecodeIconEntry(data, size, entries[best], image, limits)) {
      out = std::move(image.picture);
      return true;
    }
    entries.erase(entries.begin() + std::ptrdiff_t(best));
  }
  return false;
}

}  // namespace rt
