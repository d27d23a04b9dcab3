/*
 * Translates window flags into Motif hint bits and writes them as a property on a native X window.
 * The mapping is plain arithmetic and builds everywhere. The writer is compiled in only when Qt
 * has xcb and the xcb header is present, and is an empty function otherwise. It gives up quietly
 * when a step it needs fails, leaving the property unwritten.
 */
#include "runtime/qt/window_manager_hints.h"

#include <dlfcn.h>

#include <QGuiApplication>
#include <QWidget>

#include "runtime/window.h"

#if QT_CONFIG(xcb) && __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define QV_HAVE_XCB_HINTS 1
#endif

namespace rt::qthost {
namespace {

// The Motif hint bits window managers read from _MOTIF_WM_HINTS.
constexpr uint32_t kHintFunctions = 1, kHintDecorations = 2;
// Bit 1 of either word means "all" in the Motif convention and turns the other bits into
// exclusions, so it has no constant here.
constexpr uint32_t kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
constexpr uint32_t kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8, kDecorMenu = 16,
                   kDecorMinimize = 32, kDecorMaximize = 64;

}  // namespace

// A window starts with move and a plain border, and flags only add to that. WindowSystemMenu with
// WindowSizingBorder gives functions 4 + 32 + 2 = 38 and decorations 2 + 8 + 16 + 4 = 30.
MotifHints MotifHintsFor(uint32_t flags) {
  MotifHints h;
  h.functions = kFuncMove;
  h.decorations = kDecorBorder;
  if (flags & (WindowCaption | WindowSystemMenu | WindowMinimizeBox | WindowMaximizeBox)) h.decorations |= kDecorTitle;
  if (flags & WindowSystemMenu) {
    h.functions |= kFuncClose;
    h.decorations |= kDecorMenu;
  }
  if (flags & WindowMinimizeBox) {
    h.functions |= kFuncMinimize;
    h.decorations |= kDecorMinimize;
  }
  if (flags & WindowMaximizeBox) {
    h.functions |= kFuncMaximize;
    h.decorations |= kDecorMaximize;
  }
  if (flags & WindowSizingBorder) {
    h.functions |= kFuncResize;
    h.decorations |= kDecorResizeHandle;
  }
  return h;
}

#ifdef QV_HAVE_XCB_HINTS
namespace {

// The X client library Qt's xcb plugin has loaded already; reached by name so that the build needs
// no link against it.
struct Xcb {
  decltype(&xcb_intern_atom) internAtom = nullptr;
  decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
  decltype(&xcb_change_property) changeProperty = nullptr;
  decltype(&xcb_flush) flush = nullptr;

  static const Xcb* Get() {
    // Resolved once, on first use. The library handle is never closed, so the pointers stay valid
    // for the life of the process.
    static const Xcb xcb = [] {
      Xcb x;
      if (void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL)) {
        x.internAtom = reinterpret_cast<decltype(&xcb_intern_atom)>(dlsym(lib, "xcb_intern_atom"));
        x.internAtomReply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(dlsym(lib, "xcb_intern_atom_reply"));
        x.changeProperty = reinterpret_cast<decltype(&xcb_change_property)>(dlsym(lib, "xcb_change_property"));
        x.flush = reinterpret_cast<decltype(&xcb_flush)>(dlsym(lib, "xcb_flush"));
      }
      return x;
    }();
    return xcb.internAtom && xcb.internAtomReply && xcb.changeProperty && xcb.flush ? &xcb : nullptr;
  }
};

}  // namespace

void TellWindowManager(QWidget* window, uint32_t flags) {
  // Only the xcb platform has a window manager to tell; offscreen answers the X11 interface too.
  if (!qGuiApp || QGuiApplication::platformName() != "xcb") return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  const Xcb* xcb = Xcb::Get();
  if (!x11 || !xcb || !window) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  // The 0 creates the atom if the server has none yet; the length, 15, leaves out the closing NUL.
  xcb_intern_atom_reply_t* reply =
      xcb->internAtomReply(connection, xcb->internAtom(connection, 0, sizeof(kName) - 1, kName), nullptr);
  if (!reply) return;
  const MotifHints h = MotifHintsFor(flags);
  // The first word, 1 | 2 = 3, marks only functions and decorations as valid, so the two trailing
  // zeros are ignored.
  const uint32_t hints[5] = {kHintFunctions | kHintDecorations, h.functions, h.decorations, 0, 0};
  xcb->changeProperty(connection, XCB_PROP_MODE_REPLACE, id, reply->atom, reply->atom, 32, 5, hints);
  // xcb buffers requests, so without a flush the change could sit unsent.
  xcb->flush(connection);
  free(reply);
}
#else
void TellWindowManager(QWidget*, uint32_t) {}
#endif

}  // namespace rt::qthost
