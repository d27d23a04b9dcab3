// Internal to the Direct2D backend.
#pragma once

#include "d2dmodule/d2d.h"

namespace qv {

// Makes sure the scratch target of same-target copies holds at least width x height.
void _D2D_EnsureTempTarget(D2DRef source, std::int32_t width, std::int32_t height);

}  // namespace qv
