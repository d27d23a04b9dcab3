// Pixel memory for the kernel tests: a surface view and a pixman image over the same bytes.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pixels/surface.h"

namespace pixeltest {

struct Canvas {
  std::vector<std::uint32_t> memory;
  pixels::Surface surface;
  pixman_image_t* image = nullptr;

  // `pad` extra pixels per row; bottom-up rows when `bottomUp`.
  Canvas(int width, int height, int pad = 0, bool bottomUp = false)
      : memory(std::size_t(width + pad) * std::size_t(height)) {
    const std::intptr_t stride = std::intptr_t(width + pad) * 4;
    auto* base = reinterpret_cast<std::uint8_t*>(memory.data());
    surface = {bottomUp ? base + stride * (height - 1) : base, bottomUp ? -stride : stride, width,
               height};
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                     reinterpret_cast<std::uint32_t*>(surface.top),
                                     int(surface.rowStep));
  }
  ~Canvas() { pixman_image_unref(image); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Overwrites the pixels in place (top row first, no padding): the image keeps its memory.
  void Load(const std::vector<std::uint32_t>& pixels) {
    for (int y = 0; y < surface.height; ++y)
      std::copy_n(pixels.begin() + std::ptrdiff_t(y) * surface.width, surface.width, surface.Row(y));
  }
  std::uint32_t& At(int x, int y) { return surface.Row(y)[x]; }
  std::vector<std::uint32_t> Pixels() const {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < surface.height; ++y)
      out.insert(out.end(), surface.Row(y), surface.Row(y) + surface.width);
    return out;
  }
};

// Premultiplied pixels with the alphas that matter (0, 255, in between) and now and then a
// colour above its alpha, as bitmaps filled by hand can hold.
inline std::uint32_t RandomPixel(std::mt19937& rng) {
  const std::uint32_t kind = rng() % 8;
  const std::uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? 1 : rng() & 0xFF;
  auto channel = [&] { return kind == 3 ? rng() & 0xFF : a == 0 ? 0 : (rng() % (a + 1)); };
  return a << 24 | channel() << 16 | channel() << 8 | channel();
}

inline void Scribble(Canvas& c, std::mt19937& rng) {
  for (int y = 0; y < c.surface.height; ++y)
    for (int x = 0; x < c.surface.width; ++x) c.At(x, y) = RandomPixel(rng);
}

}  // namespace pixeltest
