// Pictures of windows as the user would see their client area: the client surface with the gadgets
// and the status bar drawn over it, text in the Qt host's font (Liberation Sans Narrow, 11 pixels,
// through FreeType). Works under either host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// One text as the snapshot drew it: its own extent and the room its gadget (or cell) gave it.
struct SnapshotText {
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
  int roomLeft = 0, roomTop = 0, roomRight = 0, roomBottom = 0;  // right and bottom exclusive
  bool Fits() const { return x >= roomLeft && y >= roomTop && x + width <= roomRight && y + height <= roomBottom; }
};

struct WindowSnapshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // top row first; 0xAARRGGBB words (B, G, R, A bytes), opaque
  std::vector<SnapshotText> texts;  // every text drawn, in drawing order

  uint32_t At(int x, int y) const {
    return (x >= 0 && y >= 0 && x < width && y < height) ? pixels[size_t(y) * width + x] : 0;
  }
};

// Renders `window`'s client area. False (and `out` empty) for an unknown window.
bool RenderWindowSnapshot(int window, WindowSnapshot& out);
// Writes the rendering as an RGBA PNG; false when the window is unknown or the file cannot be written.
bool SaveWindowSnapshot(int window, const std::string& path);
// The family of the font snapshots draw with; empty when its file could not be loaded (the GDI
// stand-in's built-in font is used then).
std::string SnapshotFontFamily();
// Writes every open window as `folder`/`prefix`-<number>.png; returns how many were written.
int SaveWindowSnapshots(const std::string& folder, const std::string& prefix = "window");

}  // namespace rt
