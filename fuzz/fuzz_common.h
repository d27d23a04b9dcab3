// Shared by the decoder fuzz targets: a smaller pixel budget than the default keeps every run
// fast, and the checks below turn a decoder that claims success with a wrong buffer into a crash.
#pragma once

#include <cstdlib>

#include "runtime/decode.h"

namespace fuzz {

constexpr rt::DecodeLimits kLimits{uint64_t{4096} * 4096};

inline void CheckPicture(bool ok, const rt::Picture& pic) {
  if (!ok) {
    if (!pic.Empty() || !pic.pixels.empty()) std::abort();
    return;
  }
  if (pic.width < 1 || pic.height < 1 || pic.width > rt::kMaxPictureSide || pic.height > rt::kMaxPictureSide)
    std::abort();
  if (pic.pixels.size() != size_t(pic.width) * size_t(pic.height) * 4) std::abort();
  if (!pic.hasAlpha)
    for (size_t i = 3; i < pic.pixels.size(); i += 4)
      if (pic.pixels[i] != 255) std::abort();
}

}  // namespace fuzz
