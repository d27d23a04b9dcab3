// Pictures of windows as the user would see their client area: the client surface with the gadgets
// and the status bar drawn over it, text in the runtime's own bitmap font. Works under either host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

struct WindowSnapshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // top row first; 0xAARRGGBB words (B, G, R, A bytes), opaque

  uint32_t At(int x, int y) const {
    return (x >= 0 && y >= 0 && x < width && y < height) ? pixels[size_t(y) * width + x] : 0;
  }
};

// Renders `window`'s client area. False (and `out` empty) for an unknown window.
bool RenderWindowSnapshot(int window, WindowSnapshot& out);
// Writes the rendering as an RGBA PNG; false when the window is unknown or the file cannot be written.
bool SaveWindowSnapshot(int window, const std::string& path);
// Writes every open window as `folder`/`prefix`-<number>.png; returns how many were written.
int SaveWindowSnapshots(const std::string& folder, const std::string& prefix = "window");

}  // namespace rt
