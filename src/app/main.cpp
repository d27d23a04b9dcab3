// quorvane-demo: with a display the real windows open under Qt; without one (or when Qt cannot open
// it) the demo plays a short scripted session on the headless host and leaves PNG snapshots of its
// windows. `--driver gdi|direct2d` skips the driver dialog; `--help` and `--version` only print.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/scripted_session.h"
#include "app/startup.h"
#include "runtime/host_choice.h"
#include "runtime/window.h"
#ifdef QV_HAVE_QT
#include "runtime/qt/qt_host.h"
#endif

namespace {

int commandLineDriver = -1;

}  // namespace

int main(int argc, char** argv) {
  qv::DemoCommandLine options;
  std::string error;
  if (!qv::ParseDemoCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "quorvane-demo: %s\n", error.c_str());
    return 2;
  }
  // Before any host is chosen: asking for help must neither open windows nor write snapshots.
  if (options.help || options.version) {
    std::fputs((options.help ? qv::DemoHelpText() : qv::DemoVersionText()).c_str(), stdout);
    return 0;
  }
  commandLineDriver = options.driver;
#ifdef QV_HAVE_QT
  rt::UseQtHost();
#endif
  if (rt::ProcessHost() == rt::HostKind::Headless) qv::StartScriptedSession("snapshots");
  return rt::RunWithHost(argc, argv, [] {
    qv::DemoMain(commandLineDriver);
    return 0;
  });
}
