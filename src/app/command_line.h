#pragma once
// The demo's command line: `--driver gdi|direct2d` (or `--driver=...`) picks the rendering driver
// and skips the dialog; `--help` and `--version` print and end the program. Qt's own options
// (`-platform offscreen`, `-style fusion`...) are left to the window host; anything else is refused.
#include <cstdint>
#include <string>

namespace qv {

struct DemoCommandLine {
  int32_t driver = -1;  // -1: ask in the dialog; 0 GDI; 1 Direct2D
  bool help = false;     // --help / -h: print DemoHelpText() and exit 0
  bool version = false;  // --version: print DemoVersionText() and exit 0
};

// False, with the one line to show in `error`, when `--driver` has no value or an unknown one,
// or an argument is neither the demo's nor the window host's.
bool ParseDemoCommandLine(int argc, const char* const* argv, DemoCommandLine& out, std::string& error);

// What `--help` prints: usage, the options and the environment variables the demo reads.
std::string DemoHelpText();
// What `--version` prints, one line.
std::string DemoVersionText();

}  // namespace qv
