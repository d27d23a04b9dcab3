// The vectorised forms of BlendRowOver, compiled once per instruction set and chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixels/over_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "pixels/over.h"

#ifndef QV_PIXELS_FIXED_SCALES
#define QV_PIXELS_FIXED_SCALES
namespace pixels::detail {

// For every alpha a there is a 15-bit fixed-point factor f(a) with which the rounded product
// (x * f + 2^14) >> 15 (one signed multiply-high-round) equals x * a / 255 rounded as pixman
// rounds it, for every byte x; it lies within one of round(a * 32768 / 255). The search runs
// when this is compiled.
struct FixedScales {
  std::int16_t factor[256] = {};
};

constexpr std::uint32_t PixmanMul(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 0x80;
  return (t + (t >> 8)) >> 8;
}

constexpr bool ScalesAlike(std::uint32_t alpha, std::int32_t f) {
  for (std::int32_t x = 0; x < 256; ++x)
    if (std::uint32_t((x * f + 16384) >> 15) != PixmanMul(std::uint32_t(x), alpha)) return false;
  return true;
}

constexpr FixedScales MakeFixedScales() {
  FixedScales scales;
  for (std::int32_t a = 0; a < 256; ++a) {
    const std::int32_t near = (a * 32768 + 127) / 255;
    for (std::int32_t f : {near, near - 1, near + 1})
      if (f >= 0 && f <= 32767 && ScalesAlike(std::uint32_t(a), f)) {
        scales.factor[a] = std::int16_t(f);
        break;
      }
  }
  return scales;
}

inline constexpr FixedScales kFixedScales = MakeFixedScales();
static_assert(ScalesAlike(255, kFixedScales.factor[255]) && ScalesAlike(1, kFixedScales.factor[1]) &&
              ScalesAlike(128, kFixedScales.factor[128]));

}  // namespace pixels::detail
#endif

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
// Whole 32-bit pixels, one per lane: each vector is split into its even bytes (blue, red) and
// its odd bytes (green, alpha), each byte alone in a 16-bit lane, so no lane is promoted or
// demoted and one vector holds as many pixels as it has 32-bit lanes.
template <class D32>
struct OverSteps {
  using D16 = hn::Repartition<uint16_t, D32>;
  using D8 = hn::Repartition<uint8_t, D32>;
  using V32 = hn::Vec<D32>;
  using V16 = hn::Vec<D16>;
  D32 d32;
  D16 d16;
  D8 d8;
  V16 lowBytes = hn::Set(d16, 0x00FF);
  V16 half = hn::Set(d16, 0x80);
  V16 k257 = hn::Set(d16, 0x101);
  using DI16 = hn::Repartition<int16_t, D32>;
  DI16 di16;
  hn::Vec<DI16> fixed;     // the constant alpha as a 15-bit fixed-point factor (see FixedScales)
  hn::Vec<D8> alphaLanes;  // byte indices: each pixel's alpha byte into both of its 16-bit lanes

  explicit OverSteps(std::uint8_t alpha) : fixed(hn::Set(di16, detail::kFixedScales.factor[alpha])) {
    // The lookup works within 16-byte blocks (four pixels), so the pattern repeats per block;
    // indices with the top bit set give zero bytes.
    alignas(64) static constexpr uint8_t kAlphaLanes[64] = {
        3,  0x80, 3,  0x80, 7,  0x80, 7,  0x80, 11, 0x80, 11, 0x80, 15, 0x80, 15, 0x80,
        3,  0x80, 3,  0x80, 7,  0x80, 7,  0x80, 11, 0x80, 11, 0x80, 15, 0x80, 15, 0x80,
        3,  0x80, 3,  0x80, 7,  0x80, 7,  0x80, 11, 0x80, 11, 0x80, 15, 0x80, 15, 0x80,
        3,  0x80, 3,  0x80, 7,  0x80, 7,  0x80, 11, 0x80, 11, 0x80, 15, 0x80, 15, 0x80};
    alphaLanes = hn::LoadU(d8, kAlphaLanes);
  }

  // x * y / 255 for every byte of x, y holding one factor per 16-bit lane (both lanes of a pixel).
  HWY_INLINE V16 Scale(V16 x, V16 y) const {
    const V16 even = MulUn8Lanes(hn::And(x, lowBytes), y, half, k257);
    const V16 odd = MulUn8Lanes(hn::ShiftRight<8>(x), y, half, k257);
    return hn::Or(even, hn::ShiftLeft<8>(odd));
  }

  // x * alpha / 255 for the constant alpha: one multiply-high-round per half, no rounding steps.
  HWY_INLINE V16 ScaleByConstant(V16 x) const {
    const V16 even = hn::BitCast(d16, hn::MulFixedPoint15(hn::BitCast(di16, hn::And(x, lowBytes)), fixed));
    const V16 odd = hn::BitCast(d16, hn::MulFixedPoint15(hn::BitCast(di16, hn::ShiftRight<8>(x)), fixed));
    return hn::Or(even, hn::ShiftLeft<8>(odd));
  }

  template <bool kScale>
  HWY_INLINE V32 Over(V32 s, V32 d) const {
    V16 s16 = hn::BitCast(d16, s);
    if (kScale) s16 = ScaleByConstant(s16);
    // 255 - alpha(s'), as (255 - a) in each 16-bit lane of the pixel.
    const V16 inverse = hn::Xor(
        hn::BitCast(d16, hn::TableLookupBytesOr0(hn::BitCast(d8, s16), alphaLanes)), lowBytes);
    const V16 kept = Scale(hn::BitCast(d16, d), inverse);
    return hn::BitCast(d32, hn::SaturatedAdd(hn::BitCast(d8, s16), hn::BitCast(d8, kept)));
  }
};

template <bool kScale, class D32>
HWY_INLINE void BlendRowSteps(const OverSteps<D32>& k, std::uint32_t* HWY_RESTRICT dst,
                              const std::uint32_t* HWY_RESTRICT src, size_t n) {
  const D32 d32 = k.d32;
  const size_t lanes = hn::Lanes(d32);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    // Steps of transparent black are not skipped: with rows of a few vectors the test and its
    // mispredicted branches cost more than they save (measured on the balls workload).
    hn::StoreU(k.template Over<kScale>(hn::LoadU(d32, src + i), hn::LoadU(d32, dst + i)), d32,
               dst + i);
  }
  if (i == n) return;
  const size_t rest = n - i;
#if HWY_TARGET <= HWY_AVX2
  // Masked loads and stores touch only the lanes asked for.
  const auto m = hn::FirstN(d32, rest);
  hn::BlendedStore(
      k.template Over<kScale>(hn::MaskedLoad(m, d32, src + i), hn::MaskedLoad(m, d32, dst + i)), m,
      d32, dst + i);
#else
  // No safe masked access on these targets: the last pixels go through a buffer.
  HWY_ALIGN std::uint32_t sb[hn::MaxLanes(d32)] = {}, db[hn::MaxLanes(d32)] = {};
  std::memcpy(sb, src + i, rest * 4);
  std::memcpy(db, dst + i, rest * 4);
  hn::Store(k.template Over<kScale>(hn::Load(d32, sb), hn::Load(d32, db)), d32, db);
  std::memcpy(dst + i, db, rest * 4);
#endif
}
#endif

// `height` rows of `width` pixels; the steps are in bytes and may be negative.
void BlendRectKernel(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
                     std::intptr_t srcStep, std::int32_t width, std::int32_t height,
                     std::uint8_t alpha) {
  auto* d = reinterpret_cast<std::uint8_t*>(dst);
  const auto* s = reinterpret_cast<const std::uint8_t*>(src);
#if HWY_TARGET == HWY_SCALAR
  // One lane cannot hold a pixel's four channels; this target is the plain loop.
  for (std::int32_t y = 0; y < height; ++y, d += dstStep, s += srcStep) {
    auto* out = reinterpret_cast<std::uint32_t*>(d);
    const auto* in = reinterpret_cast<const std::uint32_t*>(s);
    for (std::int32_t i = 0; i < width; ++i) out[i] = OverPixel(in[i], out[i], alpha);
  }
#else
  const OverSteps<hn::ScalableTag<uint32_t>> k(alpha);
  const size_t n = size_t(width);
  if (alpha == 255) {
    for (std::int32_t y = 0; y < height; ++y, d += dstStep, s += srcStep)
      BlendRowSteps<false>(k, reinterpret_cast<std::uint32_t*>(d),
                           reinterpret_cast<const std::uint32_t*>(s), n);
  } else {
    for (std::int32_t y = 0; y < height; ++y, d += dstStep, s += srcStep)
      BlendRowSteps<true>(k, reinterpret_cast<std::uint32_t*>(d),
                          reinterpret_cast<const std::uint32_t*>(s), n);
  }
#endif
}

// Rows of dst[i] = src[i] | setBits: a copy when setBits is 0, and with 0xFF000000 source-over
// onto opaque black at full alpha, which keeps every colour channel and makes alpha 255. Both
// run at the speed of a copy. With `stream` the stores bypass the caches (after aligning each
// row's stores to a vector), as a copy of a block larger than the caches is best made.
template <bool kStream>
HWY_INLINE void CopyRows(std::uint8_t* d, std::intptr_t dstStep, const std::uint8_t* s, std::intptr_t srcStep,
                         size_t n, std::int32_t height, std::uint32_t setBits) {
  const hn::ScalableTag<uint32_t> d32;
  const auto bits = hn::Set(d32, setBits);
  const size_t lanes = hn::Lanes(d32);
  // Rows of a surface lie apart, and the hardware prefetchers stop at each row's end: the rows
  // two ahead are fetched while this one is copied (measured: 1.15x -> 1.07x two memcpys on the
  // 800 x 600 frame). Prefetches never fault, so the last rows may point past the block.
  constexpr std::intptr_t kAhead = 2;
  // Long rows of a plain copy go through memcpy, whose string moves beat a vector loop at these
  // lengths (measured on the frame workload at 1920 x 1080) and are not helped by fetching the
  // destination ahead: a whole long row of write fetches issued at once crowds out the reads
  // (1920 x 1080 frame under GDI, pinned, load 7: 1.13-1.22x -> 0.97-1.03x two memcpys). The
  // vector loop spreads its write fetches over the row; it keeps them on long rows too, where
  // dropping them measured worse for the Direct2D present.
  constexpr size_t kStringCopyFrom = 4096;  // row bytes
  for (std::int32_t y = 0; y < height; ++y, d += dstStep, s += srcStep) {
    auto* HWY_RESTRICT out = reinterpret_cast<std::uint32_t*>(d);
    const auto* HWY_RESTRICT in = reinterpret_cast<const std::uint32_t*>(s);
    size_t i = 0;
    // Four vectors a step, the source rows ahead fetched (and, for cached stores, the destination
    // rows ahead too: streamed stores bypass the caches), then single vectors.
    auto vectors = [&](auto store, bool fetchDestination) {
      for (; i + 4 * lanes <= n; i += 4 * lanes) {
        for (size_t line = 0; line < 4 * lanes * 4; line += 64) {
          __builtin_prefetch(reinterpret_cast<const std::uint8_t*>(in + i) + srcStep * kAhead + line, 0);
          if (fetchDestination)
            __builtin_prefetch(reinterpret_cast<std::uint8_t*>(out + i) + dstStep * kAhead + line, 1);
        }
        const auto v0 = hn::Or(hn::LoadU(d32, in + i), bits);
        const auto v1 = hn::Or(hn::LoadU(d32, in + i + lanes), bits);
        const auto v2 = hn::Or(hn::LoadU(d32, in + i + 2 * lanes), bits);
        const auto v3 = hn::Or(hn::LoadU(d32, in + i + 3 * lanes), bits);
        store(v0, out + i);
        store(v1, out + i + lanes);
        store(v2, out + i + 2 * lanes);
        store(v3, out + i + 3 * lanes);
      }
      for (; i + lanes <= n; i += lanes) store(hn::Or(hn::LoadU(d32, in + i), bits), out + i);
    };
    if (kStream) {
      const size_t offset = (reinterpret_cast<std::uintptr_t>(out) / 4) % lanes;
      const size_t head = offset ? std::min(n, lanes - offset) : 0;
      for (; i < head; ++i) out[i] = in[i] | setBits;
      vectors([&](auto v, std::uint32_t* to) { hn::Stream(v, d32, to); }, false);
    } else if (setBits == 0 && n * 4 >= kStringCopyFrom) {
      for (size_t line = 0; line < n * 4; line += 64)
        __builtin_prefetch(reinterpret_cast<const std::uint8_t*>(in) + srcStep * kAhead + line, 0);
      std::memcpy(out, in, n * 4);
      i = n;
    } else {
      vectors([&](auto v, std::uint32_t* to) { hn::StoreU(v, d32, to); }, true);
    }
    for (; i < n; ++i) out[i] = in[i] | setBits;
  }
  // Streamed stores are weakly ordered: a full fence makes them visible before anything after.
  if (kStream) std::atomic_thread_fence(std::memory_order_seq_cst);
}

void CopyRectKernel(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src, std::intptr_t srcStep,
                    std::int32_t width, std::int32_t height, std::uint32_t setBits, bool stream) {
  auto* d = reinterpret_cast<std::uint8_t*>(dst);
  const auto* s = reinterpret_cast<const std::uint8_t*>(src);
  if (stream)
    CopyRows<true>(d, dstStep, s, srcStep, size_t(width), height, setBits);
  else
    CopyRows<false>(d, dstStep, s, srcStep, size_t(width), height, setBits);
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
HWY_EXPORT(CopyRectKernel);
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

// The variable is read once, before the first blend or the first explicit choice. Every blend
// passes here: once done, one acquire load answers (std::call_once sets thread-local state and
// calls pthread_once each time).
void ChooseFromEnvironment() {
  static std::atomic<bool> done{false};
  if (done.load(std::memory_order_acquire)) return;
  static std::once_flag once;
  std::call_once(once, [] {
    if (const char* name = std::getenv("QV_PIXELS_TARGET")) ApplyTarget(name);
    done.store(true, std::memory_order_release);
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

namespace {

// Blocks at least this large are copied with stores that bypass the caches: the block would push
// out everything else anyway, and the stores need not read each line first.
constexpr std::int64_t kStreamFrom = std::int64_t{16} << 20;

bool Streams(std::int32_t width, std::int32_t height) {
  return std::int64_t(width) * height * 4 >= kStreamFrom;
}

}  // namespace

void CopyRectOpaque(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
                    std::intptr_t srcStep, std::int32_t width, std::int32_t height) {
  ChooseFromEnvironment();
  if (width <= 0 || height <= 0) return;
  HWY_DYNAMIC_DISPATCH(CopyRectKernel)(dst, dstStep, src, srcStep, width, height, 0xFF000000u,
                                       Streams(width, height));
}

void CopyRect(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
              std::intptr_t srcStep, std::int32_t width, std::int32_t height) {
  ChooseFromEnvironment();
  if (width <= 0 || height <= 0) return;
  HWY_DYNAMIC_DISPATCH(CopyRectKernel)(dst, dstStep, src, srcStep, width, height, 0, Streams(width, height));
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
