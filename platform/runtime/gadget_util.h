// Internal: helpers shared by the gadget, list, status bar and input files.
#pragma once

#include <string>

#include "runtime/window_state.h"

namespace rt::detail {

// Runs `f` on the gadget under the runtime's lock when it exists and is of `kind` (GadgetNone:
// any kind); else returns `none`.
template <class F, class R>
R WithGadget(int gadget, int kind, F f, R none) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  GadgetRec* g = FindGadget(gadget);
  if (!g || (kind != GadgetNone && g->kind != kind)) return none;
  return f(*g);
}

std::string DigitsOnly(const std::string& text);
// Selects an option and clears the others of its group. Caller holds the mutex.
void SelectOption(GadgetRec& g);

}  // namespace rt::detail
