#pragma once
// The demo's command line: `--driver gdi|direct2d` (or `--driver=...`) picks the rendering driver
// and skips the dialog. Every other argument is left to the window host (Qt takes its own).
#include <cstdint>
#include <string>

namespace qv {

struct DemoCommandLine {
  int32_t driver = -1;  // -1: ask in the dialog; 0 GDI; 1 Direct2D
};

// False, with the one line to show in `error`, when `--driver` has no value or an unknown one.
bool ParseDemoCommandLine(int argc, const char* const* argv, DemoCommandLine& out, std::string& error);

}  // namespace qv
