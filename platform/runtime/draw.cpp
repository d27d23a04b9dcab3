// The runtime's 2D drawing: a per-thread stack of outputs, and plot, point and box on them.
#include <new>
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/draw.h"
#include "runtime/image_internal.h"

namespace rt {
namespace {

// One open drawing. The DC and the object it held before the bitmap are kept together because
// Close needs both.
struct Output {
  ImageHandle image = 0;
  win::HDC dc = nullptr;
  win::HGDIOBJ previous = nullptr;
  int32_t mode = DrawingModeDefault;
  ImagePixels pixels;  // read once at start: the bitmap cannot change while it is selected
};

// The last element is the current output. Pointers from Current() go stale once this vector grows
// or shrinks, so they are fetched anew in each call.
thread_local std::vector<Output> outputs;

Output* Current() { return outputs.empty() ? nullptr : &outputs.back(); }

void Close(Output& o) {
  // Putting the old object back frees the image's bitmap for selection elsewhere; it has to happen
  // while the DC still exists.
  win::SelectObject(o.dc, o.previous);
  win::DeleteDC(o.dc);
}

uint8_t* PixelAt(const ImagePixels& p, int32_t x, int32_t y) {
  // Rows are stored bottom-up: in an image 10 high, y = 0 is stored row 9. Nothing is checked
  // here, so callers must clip x and y first.
  return p.bits + intptr_t(p.height - 1 - y) * p.pitch + intptr_t(x) * (p.depth / 8);
}

// Rounded division by 255 without a divide, for products of two bytes. For 255 * 128 = 32640:
// 32768 + 128 = 32896, and shifting by 8 gives 128.
uint32_t Div255(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// BGRA bytes of a colour, as the mode writes it.
uint32_t StoredValue(uint32_t rgba, int32_t mode) {
  const uint32_t a = mode == DrawingModeAllChannels ? Alpha(rgba) : 255;
  // Swaps red and blue: opaque red 0xFF0000FF becomes 0xFFFF0000, which lies in little-endian
  // memory as 00 00 FF FF.
  return (a << 24) | (Red(rgba) << 16) | (Green(rgba) << 8) | Blue(rgba);
}

// Straight colour over the pixel by the colour's alpha.
void BlendPixel(uint8_t* p, int32_t depth, uint32_t rgba) {
  // The two weights sum to 255, so each blended channel stays within a byte: alpha 0 keeps the
  // pixel, 255 replaces it.
  const uint32_t a = Alpha(rgba), ia = 255 - a;
  const uint32_t c[3] = {Blue(rgba), Green(rgba), Red(rgba)};
  for (int i = 0; i < 3; ++i) p[i] = uint8_t(Div255(c[i] * a + p[i] * ia));
  if (depth == 32) p[3] = uint8_t(a + Div255(p[3] * ia));
}

}  // namespace

namespace detail {

void StopDrawingsOf(ImageHandle image) {
  // Runs from the top down so that erasing an entry does not shift those still to be visited. It
  // reaches drawings buried under others too, but only those of the calling thread.
  for (size_t i = outputs.size(); i-- > 0;) {
    if (outputs[i].image != image) continue;
    Close(outputs[i]);
    outputs.erase(outputs.begin() + std::ptrdiff_t(i));
  }
}

}  // namespace detail

win::HDC StartDrawing(ImageHandle image) {
  const detail::RuntimeImage* img = detail::LookupImage(image);
  Output o;
  if (!img || !detail::PixelsOf(*img, o.pixels)) return nullptr;
  o.image = image;
  // Room for the entry first, so that nothing can fail once the DC holds the bitmap.
  try {
    outputs.reserve(outputs.size() + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  o.dc = win::CreateCompatibleDC(nullptr);
  if (!o.dc) return nullptr;
  o.previous = win::SelectObject(o.dc, img->bitmap);
  if (!o.previous) {  // the bitmap is selected into another DC
    win::DeleteDC(o.dc);
    return nullptr;
  }
  outputs.push_back(o);
  return o.dc;
}

bool StopDrawing() {
  Output* o = Current();
  if (!o) return false;
  // Closed before the pop, since o points into the vector.
  Close(*o);
  outputs.pop_back();
  return true;
}

ImageHandle DrawingImage() {
  const Output* o = Current();
  return o ? o->image : 0;
}

win::HDC DrawingDC() {
  const Output* o = Current();
  return o ? o->dc : nullptr;
}

bool DrawingMode(int32_t mode) {
  Output* o = Current();
  if (!o) return false;
  // The value is not checked; one that matches neither AllChannels nor AlphaBlend draws like
  // Default.
  o->mode = mode;
  return true;
}

void Plot(int32_t x, int32_t y, uint32_t rgba) {
  const Output* o = Current();
  if (!o || x < 0 || y < 0 || x >= o->pixels.width || y >= o->pixels.height) return;
  uint8_t* p = PixelAt(o->pixels, x, y);
  if (o->mode == DrawingModeAlphaBlend) {
    BlendPixel(p, o->pixels.depth, rgba);
    return;
  }
  const uint32_t v = StoredValue(rgba, o->mode);
  if (o->pixels.depth == 32) std::memcpy(p, &v, 4);
  else std::memcpy(p, &v, 3);
}

uint32_t Point(int32_t x, int32_t y) {
  const Output* o = Current();
  if (!o || x < 0 || y < 0 || x >= o->pixels.width || y >= o->pixels.height) return 0;
  const uint8_t* p = PixelAt(o->pixels, x, y);
  const uint32_t a = o->pixels.depth == 32 ? p[3] : 255;
  return RGBA(p[2], p[1], p[0], a);
}

void Box(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba) {
  const Output* o = Current();
  if (!o) return;
  // Widened to 64 bits so that x + width cannot overflow. With x = 10 and width = -3 the edges are
  // 10 and 7, swapped below to cover columns 7 to 9.
  int64_t x0 = x, y0 = y, x1 = int64_t(x) + width, y1 = int64_t(y) + height;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, o->pixels.width);
  y1 = std::min<int64_t>(y1, o->pixels.height);
  if (x1 <= x0 || y1 <= y0) return;
  const ImagePixels& p = o->pixels;
  const int w = int(x1 - x0), h = int(y1 - y0);
  // The images are bottom-up: the top row of the box is the highest stored row.
  uint32_t* top = reinterpret_cast<uint32_t*>(p.bits + intptr_t(p.height - 1) * p.pitch);
  if (p.depth == 32 && o->mode != DrawingModeAlphaBlend) {
    // The stride is negative so that pixman's rows, counted from the top, walk down through
    // memory; pixman_fill counts it in 32-bit words, hence the division by 4.
    pixman_fill(top, -p.pitch / 4, 32, int(x0), int(y0), w, h, StoredValue(rgba, o->mode));
    return;
  }
  pixman_image_t* view = pixman_image_create_bits(p.depth == 32 ? PIXMAN_a8r8g8b8 : PIXMAN_r8g8b8,
                                                  p.width, p.height, top, -p.pitch);
  if (!view) return;
  // Outside blending the colour counts as opaque. Multiplying by 257 spreads a byte over 16 bits,
  // 255 giving 65535; red 255 at alpha 128 is premultiplied to 128, then becomes 32896.
  const uint32_t a = o->mode == DrawingModeAlphaBlend ? Alpha(rgba) : 255;
  // pixman colours are premultiplied, 16 bits a channel.
  const pixman_color_t c{uint16_t(Div255(Red(rgba) * a) * 257), uint16_t(Div255(Green(rgba) * a) * 257),
                         uint16_t(Div255(Blue(rgba) * a) * 257), uint16_t(a * 257)};
  const pixman_rectangle16_t r{int16_t(x0), int16_t(y0), uint16_t(w), uint16_t(h)};
  pixman_image_fill_rectangles(o->mode == DrawingModeAlphaBlend ? PIXMAN_OP_OVER : PIXMAN_OP_SRC,
                               view, &c, 1, &r);
  // Frees only the view; the pixels belong to the bitmap.
  pixman_image_unref(view);
}

}  // namespace rt
