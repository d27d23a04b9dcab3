/*
 * Supplies the pixel store and shape arithmetic behind the pictures. A drawing routine feeds a
 * pixel position to a distance function, turns the result into an edge weight with Coverage, and
 * passes that weight to Blend, which composites onto straight-alpha floats. SaveCanvas then has
 * ToRgba8 quantise the finished pixels and hands the bytes to the PNG writer.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

#include "runtime/png_write.h"

namespace assets {

Colour Mix(const Colour& p, const Colour& q, float t) {
  return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), px_(static_cast<size_t>(width) * height, Colour{0, 0, 0, 0}) {}

void Canvas::Blend(int x, int y, const Colour& c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  float sa = Clamp01(c.a * coverage);
  if (sa <= 0.0f) return;
  Colour& d = at(x, y);
  // Because colour is stored unpremultiplied, the weighted sums below are divided by the combined
  // alpha. White at 0.5 over opaque black gives oa = 1 and grey 0.5; over an empty pixel it stays
  // white with alpha 0.5.
  float oa = sa + d.a * (1.0f - sa);
  if (oa <= 0.0f) {
    d = Colour{0, 0, 0, 0};
    return;
  }
  d.r = (c.r * sa + d.r * d.a * (1.0f - sa)) / oa;
  d.g = (c.g * sa + d.g * d.a * (1.0f - sa)) / oa;
  d.b = (c.b * sa + d.b * d.a * (1.0f - sa)) / oa;
  d.a = oa;
}

std::vector<uint8_t> Canvas::ToRgba8() const {
  std::vector<uint8_t> out(px_.size() * 4);
  // Blended channels may exceed 1, so they are clamped before scaling; otherwise the byte cast
  // would wrap. 0.5 becomes 127.5 and rounds to 128.
  auto q = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); };
  for (size_t i = 0; i < px_.size(); ++i) {
    const Colour& c = px_[i];
    out[i * 4 + 0] = q(c.r);
    out[i * 4 + 1] = q(c.g);
    out[i * 4 + 2] = q(c.b);
    out[i * 4 + 3] = q(c.a);
  }
  return out;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float Smooth(float edge0, float edge1, float v) {
  float t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

// The edge itself gets 0.5, and the ramp ends half a softness either side of it.
float Coverage(float distance, float softness) { return Clamp01(0.5f - distance / softness); }

float CircleDistance(float px, float py, float cx, float cy, float radius) {
  return std::hypot(px - cx, py - cy) - radius;
}

float RoundRectDistance(float px, float py, float left, float top, float right, float bottom,
                        float radius) {
  float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
  // The box shrinks by the radius here, and subtracting the radius at the end grows it back with
  // round corners.
  float hx = (right - left) * 0.5f - radius, hy = (bottom - top) * 0.5f - radius;
  float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float PolygonDistance(float px, float py, const float* xy, int count) {
  float best = 1e30f;
  bool inside = false;
  for (int i = 0, j = count - 1; i < count; j = i++) {
    float ax = xy[j * 2], ay = xy[j * 2 + 1], bx = xy[i * 2], by = xy[i * 2 + 1];
    float ex = bx - ax, ey = by - ay, wx = px - ax, wy = py - ay;
    float t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
    best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
    // The crossing test is true only when the edge's ends differ in y, so ey is nonzero in the
    // division.
    if ((ay > py) != (by > py) && px < ax + (py - ay) * ex / ey) inside = !inside;
  }
  return inside ? -best : best;
}

bool SaveCanvas(const Canvas& canvas, const std::string& path) {
  std::vector<uint8_t> rgba = canvas.ToRgba8();
  return rt::SavePng(path.c_str(), canvas.width(), canvas.height(), rgba.data());
}

}  // namespace assets
