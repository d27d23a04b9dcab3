// Whether Qt will be able to open its display, asked before a QApplication exists: Qt ends the
// process when its platform plugin cannot connect, so the host checks first and can still fall back.
#pragma once

#include <string>

namespace rt::qthost {

// The check for a platform name as QT_QPA_PLATFORM gives it (nullptr or "" for Qt's default) and
// the display variables. X11 is asked for a connection (through the X client library Qt itself
// loads), Wayland for its socket; platforms that need no display (offscreen, minimal...) pass.
// False with a short reason in `why` when the display cannot be opened.
bool CanOpenQtDisplay(const char* qpaPlatform, const char* display, const char* waylandDisplay,
                      std::string& why);

// The same check from this process's environment. With only a Wayland display and no platform
// named, it also needs Qt's Wayland plugin, and then names that platform for Qt (QT_QPA_PLATFORM).
bool CanOpenQtDisplayHere(std::string& why);

}  // namespace rt::qthost
