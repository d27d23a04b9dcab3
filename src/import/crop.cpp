// Cropping an image to its visible pixels. The scans are described as one pixel read per step;
// here the alpha channel is exported once and every scan runs over it, with the same result
// (tests compare both).
#include <vector>

#include "imagecore/imagecore.h"
#include "imagecore/scoped_handle.h"
#include "import/bitmap_source.h"
#include "import/import.h"
#include "transfer/transfer.h"

namespace qv {

namespace {

// Which columns and rows hold a visible pixel (alpha > 0), from one export of the image.
bool VisibleLines(BufferImage* image, std::vector<uint8_t>& columns, std::vector<uint8_t>& rows) {
  const int32_t w = image->width, h = image->height;
  columns.assign(size_t(w), 0);
  rows.assign(size_t(h), 0);
  const ScopedBitmap bitmap(BufferImageToBitmap(image));
  if (!bitmap) return false;
  std::vector<uint8_t> pixels;
  if (!detail::ReadBitmapRows(bitmap.Get(), 32, w, h, pixels)) return false;
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* row = pixels.data() + size_t(j) * size_t(w) * 4;
    const int32_t y = h - 1 - j;  // bottom-up rows
    for (int32_t x = 0; x < w; ++x) {
      if (row[x * 4 + 3] > 0) {
        columns[size_t(x)] = 1;
        rows[size_t(y)] = 1;
      }
    }
  }
  return true;
}

}  // namespace

BufferImage* CropBufferImage(BufferImage* image, CropMargins* margins, int32_t sides) try {
  ImageCall call(image);
  if (!call) return nullptr;
  const int32_t w = BufferImageWidth(image), h = BufferImageHeight(image);
  const int32_t chosen = sides & 0xFF;
  const bool all = chosen == 0;
  const bool doLeft = all || (chosen & CropLeft), doTop = all || (chosen & CropTop);
  const bool doRight = all || (chosen & CropRight), doBottom = all || (chosen & CropBottom);

  int32_t left = 0, top = 0, right = w - 1, bottom = h - 1;
  if (doLeft || doTop || doRight || doBottom) {
    std::vector<uint8_t> columns, rows;
    // An image whose pixels cannot be read shows no visible pixel, as the reads would say.
    VisibleLines(image, columns, rows);
    auto first = [](const std::vector<uint8_t>& v, int32_t none) {
      for (size_t i = 0; i < v.size(); ++i)
        if (v[i]) return int32_t(i);
      return none;
    };
    auto last = [](const std::vector<uint8_t>& v) {
      for (size_t i = v.size(); i-- > 0;)
        if (v[i]) return int32_t(i);
      return int32_t(-1);
    };
    if (doLeft) left = first(columns, w);
    if (doTop) top = first(rows, h);
    if (doRight) right = last(columns);
    if (doBottom) bottom = last(rows);
  }
  right += 1;
  bottom += 1;
  if (margins) {
    margins->left = left;
    margins->top = top;
    margins->right = w - right;
    margins->bottom = h - bottom;
  }
  return CopyBufferImageRect(image, left, top, right - left, bottom - top);
} catch (...) {
  return nullptr;
}

BufferImage* AutoCropBufferImage(BufferImage* image) { return CropBufferImage(image, nullptr, 0); }

}  // namespace qv
