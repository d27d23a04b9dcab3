/*
 * Turns the demo's arguments into a DemoCommandLine and builds the help and version texts.
 * ParseDemoCommandLine walks the arguments once from left to right and stops at the first one it
 * cannot accept. Driver names are looked up among the backends, while Qt's options are stepped
 * over without being stored; argv itself is not changed, so the caller can hand the same array to
 * the window host.
 */
#include "app/command_line.h"

#include <cctype>
#include <cstring>
#include <string_view>

#ifndef QV_VERSION
#define QV_VERSION "unknown"
#endif

#include "imagecore/backend.h"

namespace qv {
namespace {

std::string Lower(const char* text) {
  std::string s(text);
  // std::tolower is undefined for negative values other than EOF, and char may be signed, hence
  // the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Writes `driver` only on a match, so an unknown name leaves the caller's earlier value in place.
bool DriverByName(const char* name, int32_t& driver) {
  // The names the backends show in titles, in any case.
  const std::string n = Lower(name);
  for (const Backend* backend : AllBackends()) {
    if (Lower(backend->Name()) != n) continue;
    driver = backend->Driver();
    return true;
  }
  return false;
}

// Qt's own command-line options (QGuiApplication and QApplication take them, with one dash or
// two): those that take the next argument as their value, and those that stand alone.
constexpr std::string_view kQtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "display", "style", "stylesheet", "session",
    "name", "qmljsdebugger", "fontengine"};
constexpr std::string_view kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync",
                                               "testability"};

// The option's name without its dashes and without an "=value" part; empty when `arg` is no option.
std::string_view OptionName(const char* arg) {
  // Both -style=fusion and --style=fusion give "style". A lone "-" fails the length test, and "--"
  // loses both characters, so each gives an empty name. Without an "=", find returns npos and
  // substr keeps the whole rest.
  std::string_view a(arg);
  if (a.size() < 2 || a[0] != '-') return {};
  a.remove_prefix(a[1] == '-' ? 2 : 1);
  return a.substr(0, a.find('='));
}

// The comparison is exact, so unlike driver names, option names must match in case.
template <size_t N>
bool OneOf(std::string_view name, const std::string_view (&names)[N]) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

// `out` is filled as parsing goes, so after a false return it may hold options from earlier
// arguments. --help does not end the loop: a bad argument after it still fails the parse. When
// --driver is repeated, the last one wins.
bool ParseDemoCommandLine(int argc, const char* const* argv, DemoCommandLine& out, std::string& error) {
  static constexpr char kOption[] = "--driver";
  // sizeof counts the terminating zero, so this is 8, the index where "=" stands in --driver=gdi.
  static constexpr size_t kLength = sizeof(kOption) - 1;
  for (int i = 1; i < argc && argv[i]; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      out.help = true;
      continue;
    }
    if (std::strcmp(arg, "--version") == 0) {
      out.version = true;
      continue;
    }
    const char* value = nullptr;
    if (std::strcmp(arg, kOption) == 0) {
      if (i + 1 >= argc || !argv[i + 1]) {
        error = "--driver needs a value: gdi or direct2d";
        return false;
      }
      // Stepping i here keeps the value from being parsed as an argument of its own on the next
      // pass.
      value = argv[++i];
    } else if (std::strncmp(arg, kOption, kLength) == 0 && arg[kLength] == '=') {
      value = arg + kLength + 1;
    } else {
      const std::string_view name = OptionName(arg);
      if (OneOf(name, kQtFlagOptions)) continue;
      if (OneOf(name, kQtValueOptions)) {
        // "-style fusion" uses up two arguments, "-style=fusion" one. A value option in last place
        // is accepted as it stands.
        if (!std::strchr(arg, '=') && i + 1 < argc) ++i;  // its value goes to Qt as well
        continue;
      }
      // An empty name means the argument does not look like an option: picture.png is reported as
      // unexpected, --drivers as unknown.
      error = std::string(name.empty() ? "unexpected argument \"" : "unknown option \"") + arg +
              "\" (try --help)";
      return false;
    }
    // Only the two --driver forms get here, so `value` is never null.
    if (!DriverByName(value, out.driver)) {
      error = std::string("unknown driver \"") + value + "\" for --driver: use gdi or direct2d";
      return false;
    }
  }
  return true;
}

// The driver names are spelled out here and in the parser's error messages, while DriverByName
// takes them from the backends; a change to the backends' names needs these texts changed too.
std::string DemoHelpText() {
  return "Usage: quorvane-demo [--driver gdi|direct2d] [Qt options]\n"
         "The Quorvane image subsystem's tech demo. Pictures are read from the Icons folder of the\n"
         "current directory. With a display (DISPLAY or WAYLAND_DISPLAY) its windows open under Qt;\n"
         "without one it plays a short scripted session and writes PNG snapshots of its windows to\n"
         "snapshots/ in the current directory.\n"
         "\n"
         "Options:\n"
         "  --driver gdi|direct2d  run with that rendering driver and skip the driver dialog\n"
         "  --help, -h             print this help and exit\n"
         "  --version              print the version and exit\n"
         "  Qt's own options (-platform NAME, -style NAME, ...) go to Qt.\n"
         "\n"
         "Environment:\n"
         "  QV_HOST=qt|headless       force the window host (default: qt when a display is set)\n"
         "  QV_FPS=1                  print frames painted and presented per second to stderr\n"
         "  QV_DEBUG_OUTPUT=1         copy the debugger output lines to stderr\n"
         "  QV_PIXELS_TARGET=NAME     force the blend kernels' CPU target (SSE4, AVX2, ...)\n"
         "  QV_THREADS=N              threads that carry out a frame's drawing (1: the drawing thread\n"
         "                            alone; default 2 on a machine with two cores or more)\n"
         "  QT_SCALE_FACTOR, QT_QPA_PLATFORM  as Qt reads them\n"
         "\n"
         "Exit status: 0, or 2 for a bad command line or a driver this system cannot use.\n";
}

std::string DemoVersionText() { return std::string("quorvane-demo ") + QV_VERSION + "\n"; }

}  // namespace qv
