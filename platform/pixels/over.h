// Source-over with a constant alpha, one row at a time, on premultiplied 32-bit pixels:
//   s' = s * alpha / 255,  d' = s' + d * (255 - alpha(s')) / 255  (each channel, alpha too)
// with x * y / 255 rounded as pixman rounds it, (t + (t >> 8)) >> 8 for t = x * y + 128, and the
// sum saturated at 255. The results are bit for bit those of pixman's OVER with a solid mask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pixels {

// dst[i] = src[i] over dst[i] at `alpha` for i in [0, count). Runs the best kernel this machine
// has (or the one chosen by UseKernelTarget / the QV_PIXELS_TARGET environment variable).
void BlendRowOver(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                  std::uint8_t alpha);

// The same over a block: `height` rows of `width` pixels, each row `dstStep` / `srcStep` bytes
// (which may be negative) after the one before. One dispatch for the whole block. The blocks
// must not share memory (two rows are read before either is written, and the rows are blended in
// whatever order they lie in memory); the source's rows may all be one (`srcStep` 0).
void BlendRectOver(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
                   std::intptr_t srcStep, std::int32_t width, std::int32_t height,
                   std::uint8_t alpha);

// The same at alpha 255 onto opaque black, the way a frame is presented: every pixel becomes
// src | 0xFF000000 (colour kept, alpha 255), which is exactly what the blend would give.
void CopyRectOpaque(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
                    std::intptr_t srcStep, std::int32_t width, std::int32_t height);

// Copies `height` rows of `width` pixels (steps in bytes, may be negative); the blocks must not
// share memory. Blocks larger than the caches are written with stores that bypass them.
void CopyRect(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
              std::intptr_t srcStep, std::int32_t width, std::int32_t height);

inline std::uint32_t MulUn8(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 0x80;
  return (t + (t >> 8)) >> 8;
}

// One pixel; the kernel target "SCALAR" is this in a loop.
inline std::uint32_t OverPixel(std::uint32_t s, std::uint32_t d, std::uint32_t alpha) {
  std::uint32_t result = 0;
  const std::uint32_t sa = MulUn8(s >> 24, alpha);
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = MulUn8((s >> shift) & 0xFF, alpha) + MulUn8((d >> shift) & 0xFF, 255 - sa);
    result |= (c > 255 ? 255 : c) << shift;
  }
  return result;
}

// Kernel targets: names this machine can run, best first ("AVX3", "AVX2", "SSE4", ..., "SCALAR").
std::vector<std::string> KernelTargets();
// Makes BlendRowOver use the named target; an empty name goes back to the best. False (and no
// change) for a name this machine cannot run. Not for use while other threads blend.
bool UseKernelTarget(std::string_view name);
// The target BlendRowOver runs now.
std::string CurrentKernelTarget();

}  // namespace pixels
