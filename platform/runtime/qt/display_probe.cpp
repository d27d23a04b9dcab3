#include "runtime/qt/display_probe.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLibraryInfo>
#include <QString>
#include <cstdlib>
#include <cstring>

namespace rt::qthost {
namespace {

bool Set(const char* value) { return value && *value; }

// Loaded at run time so the build needs no X development files; Qt's xcb plugin needs the same
// library, so a system without it could not show Qt's windows either.
bool CanConnectX(const char* display, std::string& why) {
  const std::string name = Set(display) ? display : "";
  if (name.empty()) {
    why = "no X display set";
    return false;
  }
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) {
    why = "the X client library libxcb.so.1 is missing";
    return false;
  }
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool ok = false;
  if (connect && hasError && disconnect) {
    void* connection = connect(name.c_str(), nullptr);
    ok = connection && hasError(connection) == 0;
    if (connection) disconnect(connection);  // xcb hands out an error object even on failure
  }
  dlclose(xcb);
  if (!ok) why = "cannot open X display \"" + name + "\"";
  return ok;
}

bool CanConnectWayland(const char* waylandDisplay, std::string& why) {
  const std::string name = Set(waylandDisplay) ? waylandDisplay : "wayland-0";
  std::string path = name;
  if (name.front() != '/') {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!Set(runtimeDir)) {
      why = "XDG_RUNTIME_DIR is not set for Wayland display \"" + name + "\"";
      return false;
    }
    path = std::string(runtimeDir) + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  bool ok = path.size() < sizeof(address.sun_path);
  if (ok) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) close(fd);
  }
  if (!ok) why = "cannot open Wayland display \"" + name + "\"";
  return ok;
}

}  // namespace

bool CanOpenQtDisplay(const char* qpaPlatform, const char* display, const char* waylandDisplay,
                      std::string& why) {
  // "name:options" or a ";" list of choices: Qt tries the first one first.
  std::string platform = Set(qpaPlatform) ? qpaPlatform : "";
  platform = platform.substr(0, platform.find_first_of(":;"));
  if (platform.empty()) platform = !Set(display) && Set(waylandDisplay) ? "wayland" : "xcb";
  if (platform == "xcb") return CanConnectX(display, why);
  if (platform == "wayland" || platform.rfind("wayland-", 0) == 0) return CanConnectWayland(waylandDisplay, why);
  return true;
}

bool CanOpenQtDisplayHere(std::string& why) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!CanOpenQtDisplay(platform, display, wayland, why)) return false;
  if (Set(platform) || Set(display) || !Set(wayland)) return true;
  // Only a Wayland display: Qt's own default may still be X11, which would abort without one, so
  // Qt is sent to the platform that was checked, if it has that plugin.
  const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
  if (QDir(plugins).entryList({"libqwayland*.so"}, QDir::Files).isEmpty()) {
    why = "Qt's Wayland platform plugin is not installed";
    return false;
  }
  setenv("QT_QPA_PLATFORM", "wayland", 0);
  return true;
}

}  // namespace rt::qthost
