#include "app/command_line.h"

#include <cctype>
#include <cstring>

#include "imagecore/backend.h"

namespace qv {
namespace {

std::string Lower(const char* text) {
  std::string s(text);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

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

}  // namespace

bool ParseDemoCommandLine(int argc, const char* const* argv, DemoCommandLine& out, std::string& error) {
  static constexpr char kOption[] = "--driver";
  static constexpr size_t kLength = sizeof(kOption) - 1;
  for (int i = 1; i < argc && argv[i]; ++i) {
    const char* arg = argv[i];
    const char* value = nullptr;
    if (std::strcmp(arg, kOption) == 0) {
      if (i + 1 >= argc || !argv[i + 1]) {
        error = "--driver needs a value: gdi or direct2d";
        return false;
      }
      value = argv[++i];
    } else if (std::strncmp(arg, kOption, kLength) == 0 && arg[kLength] == '=') {
      value = arg + kLength + 1;
    } else {
      continue;
    }
    if (!DriverByName(value, out.driver)) {
      error = std::string("unknown driver \"") + value + "\" for --driver: use gdi or direct2d";
      return false;
    }
  }
  return true;
}

}  // namespace qv
