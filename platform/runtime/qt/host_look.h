// The look every window of the Qt host has, the same on every machine: the gadget rectangles the
// programs give were drawn for a narrow 8-point system font, so Qt's default (wider, and whatever
// the machine offers) would cut their texts off.
#pragma once

#include <QFont>

namespace rt::qthost {

// Liberation Sans Narrow (Debian package fonts-liberation) at 11 pixels, loaded from its file.
inline constexpr char kHostFontFile[] = "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf";
inline constexpr char kHostFontFamily[] = "Liberation Sans Narrow";
inline constexpr int kHostFontPixels = 11;

QFont HostFont();

// Sets the host's style (Fusion, with the option marks' label spacing and the list cells'
// margins of the classic system look) and font on the application. Call once the QApplication exists, before any window.
void ApplyHostLook();

}  // namespace rt::qthost
