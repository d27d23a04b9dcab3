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

// x * y / 255 rounded as pixman does, on 16-bit lanes holding bytes.
template <class V>
HWY_INLINE V MulUn8Lanes(V x, V y, V half) {
  const V t = hn::Add(hn::Mul(x, y), half);
  return hn::ShiftRight<8>(hn::Add(t, hn::ShiftRight<8>(t)));
}

#if HWY_TARGET != HWY_SCALAR
// Each pixel's alpha (its fourth 16-bit lane) copied into all four of its lanes.
template <class D16, class V>
HWY_INLINE V BroadcastAlpha(D16 d16, V v) {
  const hn::Repartition<uint64_t, D16> d64;
  const auto a = hn::ShiftRight<48>(hn::BitCast(d64, v));
  const auto a2 = hn::Or(a, hn::ShiftLeft<16>(a));
  return hn::BitCast(d16, hn::Or(a2, hn::ShiftLeft<32>(a2)));
}
#endif

void BlendRowOverKernel(std::uint32_t* HWY_RESTRICT dst, const std::uint32_t* HWY_RESTRICT src,
                        std::int32_t count, std::uint8_t alpha) {
#if HWY_TARGET == HWY_SCALAR
  // One lane cannot hold a pixel's four channels; this target is the plain loop.
  for (std::int32_t i = 0; i < count; ++i) dst[i] = OverPixel(src[i], dst[i], alpha);
#else
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const hn::RebindToSigned<decltype(d16)> di16;
  const size_t lanes = hn::Lanes(d16);  // bytes per step: four lanes make one pixel
  const size_t pixelsPerStep = lanes / 4;
  auto* out = reinterpret_cast<uint8_t*>(dst);
  const auto* in = reinterpret_cast<const uint8_t*>(src);
  const auto half = hn::Set(d16, 0x80);
  const auto full = hn::Set(d16, 0xFF);
  const auto constant = hn::Set(d16, alpha);
  const size_t n = size_t(count);
  size_t i = 0;
  if (alpha == 255) {
    for (; i + pixelsPerStep <= n; i += pixelsPerStep) {
      const auto s = hn::PromoteTo(d16, hn::LoadU(d8, in + 4 * i));
      const auto d = hn::PromoteTo(d16, hn::LoadU(d8, out + 4 * i));
      const auto r = hn::Add(s, MulUn8Lanes(d, hn::Sub(full, BroadcastAlpha(d16, s)), half));
      hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, r)), d8, out + 4 * i);
    }
  } else {
    for (; i + pixelsPerStep <= n; i += pixelsPerStep) {
      const auto s = MulUn8Lanes(hn::PromoteTo(d16, hn::LoadU(d8, in + 4 * i)), constant, half);
      const auto d = hn::PromoteTo(d16, hn::LoadU(d8, out + 4 * i));
      const auto r = hn::Add(s, MulUn8Lanes(d, hn::Sub(full, BroadcastAlpha(d16, s)), half));
      hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, r)), d8, out + 4 * i);
    }
  }
  for (; i < n; ++i) dst[i] = OverPixel(src[i], dst[i], alpha);
#endif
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

HWY_EXPORT(BlendRowOverKernel);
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
  HWY_DYNAMIC_DISPATCH(BlendRowOverKernel)(dst, src, count, alpha);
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
