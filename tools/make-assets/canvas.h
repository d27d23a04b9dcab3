// A small floating-point RGBA canvas for drawing the demo's pictures procedurally.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct Colour {
  float r = 0, g = 0, b = 0, a = 1;
};

Colour Mix(const Colour& p, const Colour& q, float t);

// Straight (not premultiplied) colour, values 0..1, top row first.
class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  Colour& at(int x, int y) { return px_[static_cast<size_t>(y) * width_ + x]; }
  const Colour& at(int x, int y) const { return px_[static_cast<size_t>(y) * width_ + x]; }

  // Source-over of `c` with its alpha scaled by `coverage` (0..1).
  void Blend(int x, int y, const Colour& c, float coverage);

  // 8-bit RGBA bytes, top row first, straight alpha.
  std::vector<uint8_t> ToRgba8() const;

 private:
  int width_, height_;
  std::vector<Colour> px_;
};

// Anti-aliasing coverage of a pixel whose centre lies `distance` outside a shape's edge
// (negative inside), with a soft edge `softness` pixels wide.
float Coverage(float distance, float softness = 1.0f);

// Signed distances (negative inside) of simple shapes.
float CircleDistance(float px, float py, float cx, float cy, float radius);
float RoundRectDistance(float px, float py, float left, float top, float right, float bottom,
                        float radius);

// Polygon given as `count` (x, y) pairs; even-odd inside test.
float PolygonDistance(float px, float py, const float* xy, int count);

float Clamp01(float v);
float Smooth(float edge0, float edge1, float v);

// Writes the canvas as a PNG file; false on failure.
bool SaveCanvas(const Canvas& canvas, const std::string& path);

}  // namespace assets
