// What image.cpp and draw.cpp share.
#pragma once

#include "gdi/gdi_objects.h"
#include "runtime/image.h"

namespace rt::detail {

struct RuntimeImage : win::TableObject {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  win::HBITMAP bitmap = nullptr;  // owned; null once detached
  ~RuntimeImage() override;
};

// The table kind of runtime images.
win::ObjectKind RuntimeImageKind();
RuntimeImage* LookupImage(ImageHandle image);
bool PixelsOf(const RuntimeImage& image, ImagePixels& out);
// Ends the calling thread's drawings on the image (before it is freed or its bitmap detached).
void StopDrawingsOf(ImageHandle image);

}  // namespace rt::detail
