// PremultiplyRow, vectorised once per instruction set and chosen at run time like the blends.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixels/premultiply.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "pixels/premultiply.h"

HWY_BEFORE_NAMESPACE();
namespace pixels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// c * a / 255 truncated, for products t = c * a of bytes: (t + 1 + (t >> 8)) >> 8 is exact for
// every such t and stays within 16 bits.
inline std::uint32_t Div255(std::uint32_t t) { return (t + 1 + (t >> 8)) >> 8; }

void PremultiplyKernel(std::uint8_t* bgra, std::int32_t count) {
  std::int32_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  // Each 32-bit pixel is split into its even bytes (blue, red) and odd bytes (green, alpha), each
  // alone in a 16-bit lane; alpha multiplies itself by 255, which leaves it as it is.
  const hn::ScalableTag<std::uint32_t> d32;
  const hn::Repartition<std::uint16_t, decltype(d32)> d16;
  const auto lowBytes = hn::Set(d32, 0x00FF00FFu);
  const auto alphaKeeper = hn::Set(d32, 0x00FF0000u);
  const auto one = hn::Set(d16, std::uint16_t{1});
  const std::int32_t n = std::int32_t(hn::Lanes(d32));
  auto divide = [&](auto t) {
    return hn::ShiftRight<8>(hn::Add(hn::Add(t, one), hn::ShiftRight<8>(t)));
  };
  for (; i + n <= count; i += n) {
    std::uint8_t* p = bgra + std::size_t(i) * 4;
    const auto v = hn::LoadU(d32, reinterpret_cast<const std::uint32_t*>(p));
    const auto a = hn::ShiftRight<24>(v);
    const auto even = hn::BitCast(d16, hn::And(v, lowBytes));
    const auto odd = hn::BitCast(d16, hn::And(hn::ShiftRight<8>(v), lowBytes));
    const auto aEven = hn::BitCast(d16, hn::Or(a, hn::ShiftLeft<16>(a)));
    const auto aOdd = hn::BitCast(d16, hn::Or(a, alphaKeeper));
    const auto qEven = hn::BitCast(d32, divide(hn::Mul(even, aEven)));
    const auto qOdd = hn::BitCast(d32, divide(hn::Mul(odd, aOdd)));
    hn::StoreU(hn::Or(qEven, hn::ShiftLeft<8>(qOdd)), d32, reinterpret_cast<std::uint32_t*>(p));
  }
#endif
  for (; i < count; ++i) {
    std::uint8_t* p = bgra + std::size_t(i) * 4;
    const std::uint32_t a = p[3];
    p[0] = std::uint8_t(Div255(p[0] * a));
    p[1] = std::uint8_t(Div255(p[1] * a));
    p[2] = std::uint8_t(Div255(p[2] * a));
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace pixels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixels {

HWY_EXPORT(PremultiplyKernel);

void PremultiplyRow(std::uint8_t* bgra, std::int32_t count) {
  if (!bgra || count <= 0) return;
  HWY_DYNAMIC_DISPATCH(PremultiplyKernel)(bgra, count);
}

}  // namespace pixels
#endif  // HWY_ONCE
