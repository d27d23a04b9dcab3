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

#if HWY_TARGET != HWY_SCALAR && HWY_ARCH_X86
// Each 16-byte block of pixels is widened to 16-bit lanes with zero bytes (its first and its last
// eight bytes apart), worked on there, and narrowed back with unsigned saturation, which also
// clamps the sum s' + d * (255 - a') at 255. Widening and narrowing work block by block on every
// x86 target, so the narrowing puts every byte back where it came from. Per vector that is 19
// operations at a constant alpha (4 widenings, 6 multiplies, 2 byte shuffles, 2 exclusive ors,
// 4 additions, 1 narrowing) and no shift: on Zen 5 (measured) shifts, like multiplies and byte
// shuffles, issue on two pipes, widenings and additions on four.
//
// The product d * (255 - a') keeps its rounding steps, (t + 128) * 257 >> 16: a multiply-high-
// round by a factor made from 255 - a' in one or two steps is not exact (over all 256 x 256,
// ((y * 257) >> 1) is wrong for 65 of the 256 values of y, ((y * 257 + 1) >> 1) for 22), and
// looking up one of 256 exact factors per pixel would take more steps than it saves (one
// two-table permute reaches 64 16-bit entries).
template <class D32>
struct OverSteps {
  using D16 = hn::Repartition<uint16_t, D32>;
  using DI16 = hn::Repartition<int16_t, D32>;
  using D8 = hn::Repartition<uint8_t, D32>;
  using V32 = hn::Vec<D32>;
  using V16 = hn::Vec<D16>;
  using V8 = hn::Vec<D8>;
  D32 d32;
  D16 d16;
  DI16 di16;
  D8 d8;
  V8 zero = hn::Zero(d8);
  V16 lowBytes = hn::Set(d16, 0x00FF);
  V16 half = hn::Set(d16, 0x80);
  V16 k257 = hn::Set(d16, 0x101);
  hn::Vec<DI16> fixed;  // the constant alpha as a 15-bit fixed-point factor (see FixedScales)
  // Byte indices (the top bit set gives a zero byte), repeating per 16-byte block: each pixel's
  // alpha into the low byte of its four 16-bit lanes, from widened lanes (alphaWords: the alpha
  // lane is the fourth of each pixel) or from the pixel bytes before widening (first and last
  // eight bytes of the block).
  V8 alphaWords, alphaLow, alphaHigh;

  // One 16-byte pattern repeated for the widest vector.
  struct Blocks {
    std::uint8_t bytes[64] = {};
    constexpr explicit Blocks(const std::uint8_t (&block)[16]) {
      for (int i = 0; i < 64; ++i) bytes[i] = block[i % 16];
    }
  };

  explicit OverSteps(std::uint8_t alpha) : fixed(hn::Set(di16, detail::kFixedScales.factor[alpha])) {
    constexpr std::uint8_t z = 0x80;
    alignas(64) static constexpr Blocks kWords({6, z, 6, z, 6, z, 6, z, 14, z, 14, z, 14, z, 14, z});
    alignas(64) static constexpr Blocks kLow({3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z});
    alignas(64) static constexpr Blocks kHigh({11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z});
    alphaWords = hn::LoadU(d8, kWords.bytes);
    alphaLow = hn::LoadU(d8, kLow.bytes);
    alphaHigh = hn::LoadU(d8, kHigh.bytes);
  }

  // 16-bit lanes holding 0..510 back to bytes saturated at 255, block by block (see above).
  HWY_INLINE V8 Narrow(V16 lo, V16 hi) const {
#if HWY_TARGET <= HWY_AVX3
    return V8{_mm512_packus_epi16(lo.raw, hi.raw)};
#elif HWY_TARGET <= HWY_AVX2
    return V8{_mm256_packus_epi16(lo.raw, hi.raw)};
#else
    return V8{_mm_packus_epi16(lo.raw, hi.raw)};
#endif
  }

  // kN independent vectors at once, each step for all of them before the next: the chain of one
  // vector is long (widen, two multiplies, a byte shuffle, a third multiply, narrow), and laid
  // out side by side the chains keep every pipe busy (48-pixel rows, two at a time on AVX-512:
  // 5.6 -> 5.2 cycles per 16 pixels against one row of three vectors).
  template <bool kScale, size_t kN>
  HWY_INLINE void Over(const V32* s, V32* d) const {
    V16 slo[kN], shi[kN], ylo[kN], yhi[kN];
#pragma GCC unroll 8
    for (size_t j = 0; j < kN; ++j) {
      const V8 s8 = hn::BitCast(d8, s[j]);
      slo[j] = hn::BitCast(d16, hn::InterleaveLower(d8, s8, zero));
      shi[j] = hn::BitCast(d16, hn::InterleaveUpper(d8, s8, zero));
      if (!kScale) {
        // 255 - a straight from the complemented bytes.
        const V8 ns = hn::Not(s8);
        ylo[j] = hn::BitCast(d16, hn::TableLookupBytesOr0(ns, alphaLow));
        yhi[j] = hn::BitCast(d16, hn::TableLookupBytesOr0(ns, alphaHigh));
      }
    }
    if (kScale) {
#pragma GCC unroll 8
      for (size_t j = 0; j < kN; ++j) {
        slo[j] = hn::BitCast(d16, hn::MulFixedPoint15(hn::BitCast(di16, slo[j]), fixed));
        shi[j] = hn::BitCast(d16, hn::MulFixedPoint15(hn::BitCast(di16, shi[j]), fixed));
      }
#pragma GCC unroll 8
      for (size_t j = 0; j < kN; ++j) {
        // 255 - a' of the scaled source; a' <= 255, so the complement is an exclusive or.
        ylo[j] = hn::Xor(hn::BitCast(d16, hn::TableLookupBytesOr0(hn::BitCast(d8, slo[j]), alphaWords)), lowBytes);
        yhi[j] = hn::Xor(hn::BitCast(d16, hn::TableLookupBytesOr0(hn::BitCast(d8, shi[j]), alphaWords)), lowBytes);
      }
    }
#pragma GCC unroll 8
    for (size_t j = 0; j < kN; ++j) {
      const V8 d8v = hn::BitCast(d8, d[j]);
      const V16 klo = MulUn8Lanes(hn::BitCast(d16, hn::InterleaveLower(d8, d8v, zero)), ylo[j], half, k257);
      const V16 khi = MulUn8Lanes(hn::BitCast(d16, hn::InterleaveUpper(d8, d8v, zero)), yhi[j], half, k257);
      d[j] = hn::BitCast(d32, Narrow(hn::Add(slo[j], klo), hn::Add(shi[j], khi)));
    }
  }
};

// kRows rows of n pixels at once (row r at d + r * dstStep, s + r * srcStep), kChunk vectors of
// each row a step, then single vectors, then the rest (see below). The rows must not share
// memory with each other's sources: every row's pixels are loaded before any is stored.
template <bool kScale, size_t kRows, size_t kChunk, class D32>
HWY_INLINE void BlendRows(const OverSteps<D32>& k, std::uint8_t* d, std::intptr_t dstStep, const std::uint8_t* s,
                          std::intptr_t srcStep, size_t n) {
  using V32 = hn::Vec<D32>;
  const D32 d32 = k.d32;
  const size_t lanes = hn::Lanes(d32);
  std::uint32_t* HWY_RESTRICT out[kRows];
  const std::uint32_t* HWY_RESTRICT in[kRows];
  for (size_t r = 0; r < kRows; ++r) {
    out[r] = reinterpret_cast<std::uint32_t*>(d + std::intptr_t(r) * dstStep);
    in[r] = reinterpret_cast<const std::uint32_t*>(s + std::intptr_t(r) * srcStep);
  }
  // Steps of transparent black are not skipped: with rows of a few vectors the test and its
  // mispredicted branches cost more than they save (measured on the balls workload).
  auto step = [&](size_t i, auto chunk) {
    constexpr size_t kC = decltype(chunk)::value;
    V32 sv[kRows * kC], dv[kRows * kC];
#pragma GCC unroll 8
    for (size_t j = 0; j < kRows * kC; ++j) {
      sv[j] = hn::LoadU(d32, in[j / kC] + i + (j % kC) * lanes);
      dv[j] = hn::LoadU(d32, out[j / kC] + i + (j % kC) * lanes);
    }
    k.template Over<kScale, kRows * kC>(sv, dv);
#pragma GCC unroll 8
    for (size_t j = 0; j < kRows * kC; ++j) hn::StoreU(dv[j], d32, out[j / kC] + i + (j % kC) * lanes);
  };
  size_t i = 0;
  auto wholeVectors = [&] {
    if (kChunk > 1)
      for (; i + kChunk * lanes <= n; i += kChunk * lanes) step(i, std::integral_constant<size_t, kChunk>());
    for (; i + lanes <= n; i += lanes) step(i, std::integral_constant<size_t, 1>());
  };
  V32 sv[kRows], dv[kRows];
  // A row longer than a vector whose length is not a whole number of vectors ends with a whole
  // vector that overlaps the one before it: worked out from the pixels as they are before any
  // store and stored after all the others, it gives the overlapped pixels the values they get
  // anyway. A masked last step would store a vector that reaches past the row's end, and when the
  // next row starts there its loads wait for that store to complete (width-24 blocks in 96-byte
  // rows: 21 -> 8 cycles per 16 pixels). The rows that need it get their own copy of the loops,
  // so that the vectors held across them take no registers from the others.
  if (n > lanes && n % lanes != 0) {
    for (size_t r = 0; r < kRows; ++r) {
      sv[r] = hn::LoadU(d32, in[r] + n - lanes);
      dv[r] = hn::LoadU(d32, out[r] + n - lanes);
    }
    k.template Over<kScale, kRows>(sv, dv);
    wholeVectors();
    for (size_t r = 0; r < kRows; ++r) hn::StoreU(dv[r], d32, out[r] + n - lanes);
    return;
  }
  wholeVectors();
  if (i == n) return;
  // Rows shorter than a vector.
  const size_t rest = n - i;
#if HWY_TARGET <= HWY_AVX2
  // Masked loads and stores touch only the lanes asked for.
  const auto m = hn::FirstN(d32, rest);
  for (size_t r = 0; r < kRows; ++r) {
    sv[r] = hn::MaskedLoad(m, d32, in[r] + i);
    dv[r] = hn::MaskedLoad(m, d32, out[r] + i);
  }
  k.template Over<kScale, kRows>(sv, dv);
  for (size_t r = 0; r < kRows; ++r) hn::BlendedStore(dv[r], m, d32, out[r] + i);
#else
  // No safe masked access on these targets: the last pixels go through a buffer.
  HWY_ALIGN std::uint32_t sb[kRows][hn::MaxLanes(d32)] = {}, db[kRows][hn::MaxLanes(d32)] = {};
  for (size_t r = 0; r < kRows; ++r) {
    std::memcpy(sb[r], in[r] + i, rest * 4);
    std::memcpy(db[r], out[r] + i, rest * 4);
    sv[r] = hn::Load(d32, sb[r]);
    dv[r] = hn::Load(d32, db[r]);
  }
  k.template Over<kScale, kRows>(sv, dv);
  for (size_t r = 0; r < kRows; ++r) {
    hn::Store(dv[r], d32, db[r]);
    std::memcpy(out[r] + i, db[r], rest * 4);
  }
#endif
}

template <bool kScale, class D32>
HWY_INLINE void BlendRect(const OverSteps<D32>& k, std::uint8_t* d, std::intptr_t dstStep, const std::uint8_t* s,
                          std::intptr_t srcStep, size_t n, std::int32_t height) {
  // Two rows at a time; AVX-512's 32 registers hold three vectors of each (a 48-pixel row), the
  // 16 of the other targets one (more spill and measured slower there).
  constexpr size_t kRows = 2, kChunk = HWY_TARGET <= HWY_AVX3 ? 3 : 1;
  std::int32_t y = 0;
  if (kRows > 1)
    for (; y + std::int32_t(kRows) <= height; y += std::int32_t(kRows), d += std::intptr_t(kRows) * dstStep,
                                            s += std::intptr_t(kRows) * srcStep)
      BlendRows<kScale, kRows, kChunk>(k, d, dstStep, s, srcStep, n);
  for (; y < height; ++y, d += dstStep, s += srcStep) BlendRows<kScale, 1, kChunk>(k, d, dstStep, s, srcStep, n);
}
#endif

// `height` rows of `width` pixels; the steps are in bytes and may be negative.
void BlendRectKernel(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
                     std::intptr_t srcStep, std::int32_t width, std::int32_t height,
                     std::uint8_t alpha) {
  auto* d = reinterpret_cast<std::uint8_t*>(dst);
  const auto* s = reinterpret_cast<const std::uint8_t*>(src);
#if HWY_TARGET == HWY_SCALAR || !HWY_ARCH_X86
  // One lane cannot hold a pixel's four channels; this target is the plain loop (and so is every
  // target off x86, whose narrowing is not written here).
  for (std::int32_t y = 0; y < height; ++y, d += dstStep, s += srcStep) {
    auto* out = reinterpret_cast<std::uint32_t*>(d);
    const auto* in = reinterpret_cast<const std::uint32_t*>(s);
    for (std::int32_t i = 0; i < width; ++i) out[i] = OverPixel(in[i], out[i], alpha);
  }
#else
  const OverSteps<hn::ScalableTag<uint32_t>> k(alpha);
  if (alpha == 255)
    BlendRect<false>(k, d, dstStep, s, srcStep, size_t(width), height);
  else
    BlendRect<true>(k, d, dstStep, s, srcStep, size_t(width), height);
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

// The blend kernel of the chosen target, looked up once: a blend per ball cannot afford the
// dispatch's call into the vector library for the chosen target on every draw. Emptied whenever
// the target changes.
using BlendKernelFn = void (*)(std::uint32_t*, std::intptr_t, const std::uint32_t*, std::intptr_t, std::int32_t,
                               std::int32_t, std::uint8_t);
std::atomic<BlendKernelFn> chosenBlendKernel{nullptr};

void ForgetChosenKernels() { chosenBlendKernel.store(nullptr, std::memory_order_relaxed); }

BlendKernelFn ChosenBlendKernel() {
  BlendKernelFn kernel = chosenBlendKernel.load(std::memory_order_relaxed);
  if (kernel) return kernel;
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  kernel = HWY_DISPATCH_TABLE(BlendRectKernel)[hwy::GetChosenTarget().GetIndex()];
  chosenBlendKernel.store(kernel, std::memory_order_relaxed);
  return kernel;
}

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
  ForgetChosenKernels();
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
  ChosenBlendKernel()(dst, 0, src, 0, count, 1, alpha);
}

void BlendRectOver(std::uint32_t* dst, std::intptr_t dstStep, const std::uint32_t* src,
                   std::intptr_t srcStep, std::int32_t width, std::int32_t height,
                   std::uint8_t alpha) {
  ChooseFromEnvironment();
  if (width <= 0 || height <= 0) return;
  // Rows are blended in the order they lie in memory: a bottom-up block walked top row first runs
  // against the hardware's fetching ahead (10000 balls on bottom-up surfaces: 270-280 ns -> 250 ns
  // a ball). The blocks share no memory, so the order of the rows changes no pixel.
  if (dstStep < 0) {
    dst = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(dst) + (height - 1) * dstStep);
    src = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(src) + (height - 1) * srcStep);
    dstStep = -dstStep;
    srcStep = -srcStep;
  }
  ChosenBlendKernel()(dst, dstStep, src, srcStep, width, height, alpha);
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
