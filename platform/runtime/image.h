// Runtime images: 32- or 24-bit pictures held in bottom-up GDI DIB sections, checked handles in
// the GDI handle table. Drawing on them (draw.h) yields a device context with the bitmap selected.
#pragma once

#include <cstdint>

#include <quorvane/platform.h>  // FreeImage is public

#include "gdi/gdi.h"
#include "runtime/draw.h"

namespace rt {

// A checked handle; 0 is none. A freed or foreign value makes every call fail cleanly.
using ImageHandle = std::uintptr_t;

// Largest side accepted by CreateImage; pixel memory is also capped (see gdi CreateDIBSection).
constexpr int32_t kMaxImageSide = 16384;

// A new image with every channel of every pixel 0. `depth` is 32 or 24. `pitch` 0 stores rows
// padded to 4 bytes; any other value is the step between stored rows (a multiple of 4, at least
// that), for images whose users read ImagePixels::pitch. Returns 0 for sizes of 0 or less, sides
// above kMaxImageSide, another depth, a pitch that cannot hold a row, or when memory cannot be
// had. Release: FreeImage.
ImageHandle CreateImage(int32_t width, int32_t height, int32_t depth = 32, int32_t pitch = 0);
// Frees the image and, unless detached, its bitmap (deselected from any DC first; a drawing
// still open on it is stopped). 1 when freed, 0 for no image.
int32_t FreeImage(ImageHandle image);
bool IsImage(ImageHandle image);
int32_t ImageWidth(ImageHandle image);   // 0 for no image
int32_t ImageHeight(ImageHandle image);
int32_t ImageDepth(ImageHandle image);   // 32 or 24, 0 for no image
// A new image of the same size, depth, pitch and pixels; 0 on failure.
ImageHandle CopyImage(ImageHandle image);

// The image's bitmap, a bottom-up DIB section owned by the image; NULL for no image or once
// detached.
win::HBITMAP ImageBitmap(ImageHandle image);
// Hands the bitmap to the caller, who deletes it with DeleteObject; the image keeps its size but
// no pixels (drawing on it and pixel access fail) and is still freed with FreeImage.
win::HBITMAP DetachImageBitmap(ImageHandle image);

// Direct pixel access for fast loops. `bits` is the first stored row: the image's bottom row.
struct ImagePixels {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;  // bytes from one stored row to the next (rows padded to 4 bytes)
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;       // bytes per pixel = depth / 8; B, G, R (, A)
  bool bottomUp = true;    // image row y is stored row height - 1 - y
};
bool GetImagePixels(ImageHandle image, ImagePixels& out);  // false for no image or detached
// The first byte of image row y (0 = top), nullptr when out of range.
uint8_t* ImageRow(ImageHandle image, int32_t y);

}  // namespace rt
