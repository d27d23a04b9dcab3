// Bringing pictures into the SuperBuffers and the small operations built on them: loading from
// files, bitmaps, device contexts and runtime images; size queries; sub-image copies and crops to
// the visible pixels; rectangle fills.
//
// Every image made here belongs to the caller, who frees it with FreeBufferImage. Failure is a
// none (nullptr / NULL / 0) result; a failed call leaves the SuperBuffers as they were.
//
// Sections: [flags and records] [loading] [sizes, copies
//           and crops] [fills]
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <quorvane/quorvane.h>  // flags, CropMargins and the public operations

#include "gdi/gdi.h"
#include "runtime/image.h"

namespace qv {

struct BufferImage;
struct BufferNode;

// ---------------------------------------------------------------------------------------------
// [flags and records]

// Load flags (LoadViaIcon, LoadStraightAlpha; other bits are ignored), crop sides (CropLeft,
// CropTop, CropRight, CropBottom; only the lowest byte counts, and 0 there means all four sides)
// and CropMargins are public: quorvane.h.

// ---------------------------------------------------------------------------------------------
// [loading]

// Sets the prefix put before every file name that LoadBufferImage receives; a backslash is added
// when the path does not end with one (so "" gives "\"). Returns 1.
int32_t SetBufferImageFolder(const std::string& path);

// Loads an icon, BMP, PNG or JPEG file (folder prefix + name; backslashes separate folders).
// width / height ask for a size, 0 keeps the picture's own size on that side. flags: LoadViaIcon,
// LoadStraightAlpha. Returns a new image or nullptr (missing, empty, directory or unreadable
// file, no room); on failure nothing in the SuperBuffers changes.
BufferImage* LoadBufferImage(const std::string& fileName, int32_t width, int32_t height,
                             int32_t flags);

// LoadBufferImage over a whole file's bytes in memory, without the folder prefix: the same
// decoders, order and rules. Safe on any bytes (nullptr or size 0 give nullptr); the bytes stay
// the caller's and are only read during the call.
BufferImage* LoadBufferImageFromMemory(const void* data, std::size_t size, std::int32_t width,
                                       std::int32_t height, std::int32_t flags);

// A copy of a 32- or 24-bit runtime image; nullptr for no image. The runtime image stays the
// caller's.
BufferImage* CreateBufferImageFromImage(rt::ImageHandle image);

// ---------------------------------------------------------------------------------------------
// [sizes, copies and crops]

// The width / height of an icon (its colour bitmap), a GDI bitmap or a BufferImage; 0 for none
// or for anything else.
int32_t BufferImageWidth(const void* handle);
int32_t BufferImageHeight(const void* handle);

// A new image holding the rectangle (x, y, width, height) of the source, clipped to the source by
// the copy. nullptr unless x >= 0, y >= 0, width > 0 and height > 0.
BufferImage* CopyBufferImageRect(BufferImage* source, int32_t x, int32_t y, int32_t width,
                                 int32_t height);

// A new image without the fully transparent outer columns and rows on the chosen sides (see the
// Crop* flags); the image itself is not changed. `margins` (may be nullptr) receives what was
// cut, and is filled even when the result is nullptr (no visible pixel on a chosen side).
BufferImage* CropBufferImage(BufferImage* image, CropMargins* margins, int32_t sides);
// CropBufferImage on all four sides, without margins.
BufferImage* AutoCropBufferImage(BufferImage* image);

// ---------------------------------------------------------------------------------------------
// [fills]

// Fills (x, y, width, height) of the image with an RGBA colour blended by its alpha (255
// replaces, 0 changes nothing); a negative width or height stands for the whole image. The area
// is cut at the image's edges. While the image has layers, the fill goes into the layer cache,
// or nowhere when it lies wholly outside the layers' bounds. Returns 1 when skipped that way,
// else 0. Under Direct2D the fill must be inside BeginBufferDraw / EndBufferDraw.
int32_t FillBufferImageRect(BufferImage* image, int32_t x, int32_t y, int32_t width,
                            int32_t height, uint32_t colour);

// Fills the edge rectangle (left, top, right, bottom exclusive; image coordinates) the same way,
// without the layer rule. Returns 0.
int32_t FillBufferImageBounds(BufferImage* image, const win::RECT& rect, uint32_t colour);

}  // namespace qv
