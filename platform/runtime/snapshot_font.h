// Internal: the text of window snapshots, drawn with the font the Qt host's windows use
// (Liberation Sans Narrow at 11 pixels, Debian package fonts-liberation) through FreeType, so that
// a snapshot's texts take the room they take on the screen.
#pragma once

#include <cstdint>
#include <string>

#include "gdi/gdi.h"

namespace rt::detail {

inline constexpr char kSnapshotFontFile[] = "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf";
inline constexpr int kSnapshotFontPixels = 11;

// False when the font file cannot be loaded; snapshots then fall back to the GDI stand-in's
// built-in 6 x 8 font, and the measures below are that font's.
bool SnapshotFontLoaded();
// The family name the font file gives ("Liberation Sans Narrow"); empty when it did not load.
std::string SnapshotFontFamily();
int SnapshotTextWidth(const std::string& text);  // advance of the whole text, in pixels
int SnapshotLineHeight();                        // ascent + descent, in pixels

// Draws `text` with its line's top at (x, y) on the 32-bit top-down pixels `bits` (width x height,
// B, G, R, A bytes), only inside `clip`. Needs SnapshotFontLoaded().
void DrawSnapshotText(uint32_t* bits, int width, int height, int x, int y, const std::string& text,
                      win::COLORREF colour, const win::RECT& clip);

}  // namespace rt::detail
