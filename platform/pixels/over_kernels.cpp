// The vectorised forms of BlendRowOver, compiled once per instruction set and chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixels/over_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixels/over.h"

HWY_BEFORE_NAMESPACE();
namespace pixels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// x * y / 255 rounded as pixman does, on 16-bit lanes holding bytes: with t = x * y + 128,
// (t + (t >> 8)) >> 8 equals (t * 257) >> 16 for every t that can occur, one multiply-high.
template <class V>
HWY_INLINE V MulUn8Lanes(V x, V y, V half, V k257) {
  return hn::MulHigh(hn::Add(hn::Mul(x, y), half), k257);
}

#if HWY_TARGET != HWY_SCALAR
void BlendRowKernel(std::uint32_t* HWY_RESTRICT dst, const std::uint32_t* HWY_RESTRICT src,
                    size_t n, std::uint8_t alpha) {
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const hn::RebindToSigned<decltype(d16)> di16;
  const hn::Repartition<uint8_t, decltype(d16)> bytes;
  const size_t pixelsPerStep = hn::Lanes(d16) / 4;  // four 16-bit lanes make one pixel
  auto* out = reinterpret_cast<uint8_t*>(dst);
  const auto* in = reinterpret_cast<const uint8_t*>(src);
  const auto half = hn::Set(d16, 0x80);
  const auto k257 = hn::Set(d16, 0x101);
  const auto full = hn::Set(d16, 0xFF);
  const auto constant = hn::Set(d16, alpha);
  // Byte indices that copy each pixel's alpha lane (bytes 6 and 7 of 8) into its four lanes;
  // the lookup works within 16-byte blocks, so the pattern repeats per block.
  alignas(64) static constexpr uint8_t kAlphaLanes[64] = {
      6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7,
      14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
      6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15};
  const auto alphaLanes = hn::LoadU(bytes, kAlphaLanes);
  const auto blendOne = [&](size_t i, bool scale) HWY_ATTR {
    auto s = hn::PromoteTo(d16, hn::LoadU(d8, in + 4 * i));
    if (scale) s = MulUn8Lanes(s, constant, half, k257);
    const auto d = hn::PromoteTo(d16, hn::LoadU(d8, out + 4 * i));
    const auto sa = hn::BitCast(d16, hn::TableLookupBytes(hn::BitCast(bytes, s), alphaLanes));
    const auto r = hn::Add(s, MulUn8Lanes(d, hn::Sub(full, sa), half, k257));
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, r)), d8, out + 4 * i);
  };
  size_t i = 0;
  if (alpha == 255) {
    for (; i + pixelsPerStep <= n; i += pixelsPerStep) blendOne(i, false);
  } else {
    for (; i + pixelsPerStep <= n; i += pixelsPerStep) blendOne(i, true);
  }
  for (; i < n; ++i) dst[i] = OverPixel(src[i], dst[i], alpha);
}
#endif

// `height` rows of `width` pixels; the steps are in bytes and may be negative.
void BlendRectKernel(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
                     std::intptr_t srcStep, std::int32_t width, std::int32_t height,
                     std::uint8_t alpha) {
  for (std::int32_t y = 0; y < height; ++y) {
    auto* d = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(dst) + y * dstStep);
    const auto* s =
        reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(src) + y * srcStep);
#if HWY_TARGET == HWY_SCALAR
    // One lane cannot hold a pixel's four channels; this target is the plain loop.
    for (std::int32_t i = 0; i < width; ++i) d[i] = OverPixel(s[i], d[i], alpha);
#else
    BlendRowKernel(d, s, size_t(width), alpha);
#endif
  }
}

const char* KernelName() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace pixels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace pixels {

HWY_EXPORT(BlendRectKernel);
HWY_EXPORT(KernelName);

namespace {

std::atomic<std::int64_t> forcedTarget{0};  // 0: the best this machine has

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return u;
}

// What this machine runs of what was compiled, whatever is forced at the moment.
std::vector<std::int64_t> MachineTargets() {
  hwy::SetSupportedTargetsForTest(0);
  std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
  hwy::SetSupportedTargetsForTest(forcedTarget.load());
  return targets;
}

bool ApplyTarget(std::string_view name) {
  const std::string wanted = Upper(name);
  std::int64_t chosen = 0;
  if (!wanted.empty()) {
    for (std::int64_t target : MachineTargets())
      if (Upper(hwy::TargetName(target)) == wanted) chosen = target;
    if (chosen == 0) return false;
  }
  forcedTarget = chosen;
  hwy::SetSupportedTargetsForTest(chosen);
  return true;
}

// The variable is read once, before the first blend or the first explicit choice.
void ChooseFromEnvironment() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (const char* name = std::getenv("QV_PIXELS_TARGET")) ApplyTarget(name);
  });
}

}  // namespace

void BlendRowOver(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                  std::uint8_t alpha) {
  ChooseFromEnvironment();
  if (count <= 0) return;
  HWY_DYNAMIC_DISPATCH(BlendRectKernel)(dst, 0, src, 0, count, 1, alpha);
}

void BlendRectOver(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
                   std::intptr_t srcStep, std::int32_t width, std::int32_t height,
                   std::uint8_t alpha) {
  ChooseFromEnvironment();
  if (width <= 0 || height <= 0) return;
  HWY_DYNAMIC_DISPATCH(BlendRectKernel)(dst, dstStep, src, srcStep, width, height, alpha);
}

std::vector<std::string> KernelTargets() {
  std::vector<std::string> names;
  for (std::int64_t target : MachineTargets()) names.push_back(Upper(hwy::TargetName(target)));
  return names;
}

bool UseKernelTarget(std::string_view name) {
  ChooseFromEnvironment();
  return ApplyTarget(name);
}

std::string CurrentKernelTarget() {
  ChooseFromEnvironment();
  return Upper(HWY_DYNAMIC_DISPATCH(KernelName)());
}

}  // namespace pixels
#endif  // HWY_ONCE
