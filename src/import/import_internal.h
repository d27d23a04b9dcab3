// Conversions of bitmaps and device contexts into images, internal to the subsystem.
#pragma once

#include "import/import.h"

namespace qv {

// A new top-down 32-bit bitmap holding the icon or bitmap `handle`: 24-bit pixels become opaque
// (or take the icon's mask), alpha-0 pixels of an icon take their opacity from its mask. With
// `premultiply` the colours are multiplied by alpha (integer, truncated). The caller deletes the
// result with DeleteObject; `handle` stays the caller's. NULL for anything without pixels.
win::HBITMAP ConvertTo32BitBitmap(win::HANDLE handle, bool premultiply);

// A new image holding the bitmap's pixels as they are; nullptr on failure (no image is left).
BufferImage* CreateBufferImageFromBitmap(win::HBITMAP bitmap);
// The same for the bitmap selected into `dc`.
BufferImage* CreateBufferImageFromDC(win::HDC dc);

// Copies the bitmap (or the bitmap selected into `dc`) from its (0, 0) into the image's node, as
// much as the node holds. Returns the image's node when done, nullptr when nothing could be read.
BufferNode* CopyBitmapToBufferImage(win::HBITMAP bitmap, BufferImage* image);
BufferNode* CopyDCToBufferImage(win::HDC dc, BufferImage* image);

}  // namespace qv
