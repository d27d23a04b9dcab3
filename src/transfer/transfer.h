// Drawing between images, and handing images out: as bitmaps, onto device contexts, as runtime
// images and as opacity masks.
//
// Sections: [drawing between images] [export and presentation]
//
// Coordinates are image pixels relative to the image's top-left corner. Nothing is ever written
// outside the destination image; clipping and rounding (halves to even) are worked out before the
// driver is consulted, so both drivers touch the same pixels.
#pragma once

#include <cstdint>

#include <quorvane/quorvane.h>  // the public operations

#include "imagecore/records.h"

namespace qv {

// ---------------------------------------------------------------------------------------------
// [drawing between images]
// Copies (sourceX, sourceY, width, height) of the source unscaled to (destX, destY) of the
// destination, replacing the pixels, alpha included. A width or height of 0 reaches the source's
// right or bottom edge; a negative sourceX or sourceY starts at 0. Layers of the destination are
// ignored. Works inside or outside a drawing batch. Always 0.
std::int32_t DrawBufferImage(BufferImage* source, std::int32_t sourceX, std::int32_t sourceY,
                             std::int32_t width, std::int32_t height, BufferImage* destination,
                             std::int32_t destX, std::int32_t destY);

// Draws the source rectangle scaled into the destination rectangle, blending premultiplied source
// over destination with constant alpha (low byte of `alpha`). A negative size stands for the
// source image's width or height. When the destination has layers and a layer cache, the drawing
// goes to the cache (and marks the layers dirty) or, wholly outside layerBounds, is skipped.
// Under Direct2D the destination must be inside a drawing batch. 1 when skipped by the layer rule,
// else 0.
std::int32_t DrawBufferImageStretched(BufferImage* source, std::int32_t sourceX,
                                      std::int32_t sourceY, std::int32_t sourceWidth,
                                      std::int32_t sourceHeight, BufferImage* destination,
                                      std::int32_t destX, std::int32_t destY,
                                      std::int32_t destWidth, std::int32_t destHeight,
                                      std::int32_t alpha);

// ---------------------------------------------------------------------------------------------
// [export and presentation]
// A new 32-bit bitmap of the image's size holding its stored premultiplied pixels, alpha
// included. The caller deletes it with DeleteObject. nullptr for no image or on failure.
win::HBITMAP BufferImageToBitmap(BufferImage* image);
// Draws the whole image at (0, 0) of `dc`. GDI copies the stored pixels; Direct2D draws them over
// opaque black. Nothing outside (0, 0, width, height) changes. Always 0.
std::int32_t DrawBufferImageToDC(BufferImage* image, win::HDC dc);
// A new 32-bit runtime image of the image's size, drawn as DrawBufferImageToDC draws (GDI keeps
// alpha; Direct2D gives alpha 255). The caller frees it with rt::FreeImage. 0 on failure.
rt::ImageHandle BufferImageToImage(BufferImage* image);
// An opacity mask from the image's alpha, appended to imageSubSystem.masks; the handle is the
// element, owned by the subsystem for the rest of the run. nullptr for no image or on failure.
MaskObject* CreateBufferImageMask(BufferImage* image);

}  // namespace qv
