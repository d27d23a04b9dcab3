// The runtime's 2D drawing on images. Drawing is per thread: StartDrawing makes the image the
// thread's current output (outputs nest: StopDrawing returns to the one before), and the drawing
// functions work on the current output. Colours are RGBA: red bits 0-7 ... alpha bits 24-31.
#pragma once

#include <cstdint>

#include "gdi/gdi.h"

namespace rt {

using ImageHandle = std::uintptr_t;

constexpr uint32_t RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}
constexpr uint32_t Red(uint32_t c) { return c & 0xFF; }
constexpr uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
constexpr uint32_t Blue(uint32_t c) { return (c >> 16) & 0xFF; }
constexpr uint32_t Alpha(uint32_t c) { return c >> 24; }

// Starts drawing on the image: returns a memory DC with the image's bitmap selected, NULL on
// failure (no image, detached, or its bitmap selected into another DC). The DC belongs to the
// drawing: do not delete it; StopDrawing does.
win::HDC StartDrawing(ImageHandle image);
// Ends the thread's current drawing. false when none is open.
bool StopDrawing();
// The image and DC of the thread's current drawing; 0 / NULL when none.
ImageHandle DrawingImage();
win::HDC DrawingDC();

enum DrawingModeFlags : int32_t {
  DrawingModeDefault = 0,      // opaque: colours written with alpha 255, their alpha ignored
  DrawingModeAllChannels = 1,  // all four channels written as given, no blending
  DrawingModeAlphaBlend = 2,   // the colour blended over the pixels by its alpha (straight)
};
// Sets the mode of the current drawing (Default at each StartDrawing). false without drawing.
bool DrawingMode(int32_t mode);

// Pixels outside the image are ignored. On 24-bit images alpha is dropped.
void Plot(int32_t x, int32_t y, uint32_t rgba);
// The pixel as RGBA (alpha 255 on 24-bit images); 0 outside or without drawing.
uint32_t Point(int32_t x, int32_t y);
// A filled box, clipped to the image. A negative width or height extends left or up.
void Box(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba);

}  // namespace rt
