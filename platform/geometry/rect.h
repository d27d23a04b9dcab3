// A rectangle of pixels shared by the stand-ins and the image subsystem. Left and top are
// inclusive, right and bottom exclusive. Coordinates are 64-bit and every verb saturates, so
// sums of 32-bit positions and arguments (an image's place plus a caller's offset near the
// int32 limits) never wrap into a visible area.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace geo {

namespace detail {

inline constexpr std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

template <class T>
inline constexpr T ClampTo(std::int64_t v) {
  return static_cast<T>(std::clamp<std::int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

}  // namespace detail

struct Rect {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b)
      : left(l), top(t), right(r), bottom(b) {}

  // From any record with left, top, right and bottom members (win::RECT among them).
  template <class R>
    requires requires(const R& r) { r.left, r.top, r.right, r.bottom; }
  static constexpr Rect From(const R& r) {
    return {r.left, r.top, r.right, r.bottom};
  }
  static constexpr Rect FromSize(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
    return {x, y, detail::SaturatingAdd(x, width), detail::SaturatingAdd(y, height)};
  }

  // Back to a 32-bit record such as win::RECT; coordinates beyond its range are clamped.
  template <class R>
  constexpr R To() const {
    using L = decltype(R{}.left);
    return R{detail::ClampTo<L>(left), detail::ClampTo<L>(top), detail::ClampTo<L>(right), detail::ClampTo<L>(bottom)};
  }

  constexpr std::int64_t Width() const { return right - left; }
  constexpr std::int64_t Height() const { return bottom - top; }
  constexpr bool Empty() const { return right <= left || bottom <= top; }
  constexpr bool Contains(std::int64_t x, std::int64_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }

  // The pixels in both; an empty result is (0, 0, 0, 0), as IntersectRect gives it. Always inlined:
  // every clip of every draw calls it, and returned out of line the rectangle goes through memory
  // (a tenth of a small Direct2D draw's cost in profiles).
  [[gnu::always_inline]] constexpr Rect Intersect(const Rect& o) const {
    const Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    return r.Empty() ? Rect{} : r;
  }

  // The smallest rectangle holding both; an empty side adds nothing.
  constexpr Rect Union(const Rect& o) const {
    if (o.Empty()) return *this;
    if (Empty()) return o;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }

  constexpr Rect Offset(std::int64_t dx, std::int64_t dy) const {
    return {detail::SaturatingAdd(left, dx), detail::SaturatingAdd(top, dy), detail::SaturatingAdd(right, dx),
            detail::SaturatingAdd(bottom, dy)};
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace geo
