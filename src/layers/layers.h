// Layers over a BufferImage: other images and borders placed over a base image. While an image has
// layers, fills and stretched draws aimed at it go into its layer cache when they touch the area
// the layers cover and are dropped when they do not; removing layers first flattens the cache onto
// the base (GDI driver). Adding or moving a layer draws nothing.
#pragma once

#include <cstdint>

#include <quorvane/quorvane.h>  // AllImageLayers, AllBorderLayers and the public operations

namespace qv {

struct BufferImage;
struct BorderImage;

// AllImageLayers and AllBorderLayers, passed as the layer, remove every layer of that kind;
// nullptr removes the newest one (quorvane.h).

// Adds `layer` over `base` at (x, y), or moves it there when it is already a layer of `base`
// (its size is read again). nullptr removes the newest image layer, AllImageLayers every image
// layer; border layers stay. Returns 1 on success; 0 for no base, for a handle that is not a live
// BufferImage and for any other negative value. The first layer makes the base's layer cache.
int32_t SetBufferImageLayer(BufferImage* base, BufferImage* layer, int32_t x, int32_t y);

// The same for a border drawn at (x, y) with the given size. Only borders with companion pieces
// are accepted. nullptr / AllBorderLayers remove the newest / every border layer.
int32_t SetBorderImageLayer(BufferImage* base, BorderImage* layer, int32_t x, int32_t y,
                            int32_t width, int32_t height);

// Premultiplied source-over of `rows` x `columns` pixels (B, G, R, A bytes) of `source` onto
// `destination`; each row follows the previous one at its stride in bytes. Rows or columns of 0 or
// less mean an empty span; so do strides shorter than a row or not a multiple of 4, pixel
// addresses not aligned to 4 bytes, and spans reaching more than INT32_MAX bytes. Returns 0.
int32_t BlendLayerSpan(const uint8_t* source, uint8_t* destination, int32_t rows, int32_t columns,
                       int32_t sourceStride, int32_t destinationStride);

}  // namespace qv
