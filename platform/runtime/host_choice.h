// Which window host a process runs under, decided in one place: RunWithHost follows it, and a
// program that plays a scripted session when nobody sees its windows asks the same question.
#pragma once

#include <string>

namespace rt {

enum class HostKind { Headless, Display };

// The environment variables the choice reads; nullptr for an unset one.
struct HostEnvironment {
  const char* qvHost = nullptr;          // QV_HOST: "headless" or "qt" forces the choice
  const char* display = nullptr;         // DISPLAY
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
};
HostEnvironment ReadHostEnvironment();

// What the environment asks for: QV_HOST forces; otherwise a display that is set and non-empty
// means the display host. Other QV_HOST values are not a choice and are ignored.
HostKind RequestedHost(const HostEnvironment& env);

// A display host's check that it can open its display before it commits to it (Qt aborts the
// process when it cannot). False, with a short reason in `why`, when it cannot.
using DisplayProbe = bool (*)(std::string& why);

// The host to run under: the requested one, except that a display host that is not linked in
// (`probe` is nullptr) or cannot open its display gives the headless host, and `notice` then
// holds the one line that says so (empty otherwise).
HostKind ChooseHost(const HostEnvironment& env, DisplayProbe probe, std::string& notice);

// The choice for this process, made on first use from the environment and the probe UseQtHost()
// installed, and remembered; a notice goes to standard error once.
HostKind ProcessHost();

}  // namespace rt
