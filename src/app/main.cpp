// quorvane-demo: with a display the real windows open under Qt; without one the demo plays a
// short scripted session on the headless host and leaves PNG snapshots of its windows.
#include <cstdlib>

#include "app/scripted_session.h"
#include "app/startup.h"
#include "runtime/window.h"
#ifdef QV_HAVE_QT
#include "runtime/qt/qt_host.h"
#endif

int main(int argc, char** argv) {
  const bool hasDisplay = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  bool scripted = !hasDisplay;
#ifdef QV_HAVE_QT
  if (hasDisplay) rt::UseQtHost();
#else
  scripted = true;  // without the Qt host the windows are never shown to anyone
#endif
  if (scripted) qv::StartScriptedSession("snapshots");
  return rt::RunWithHost(argc, argv, [] {
    qv::DemoMain();
    return 0;
  });
}
