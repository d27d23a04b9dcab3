// The loader's premultiplication on every kernel target this machine runs: every colour byte
// with every alpha, against c * a / 255 truncated, at lengths that leave every tail size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixels/over.h"
#include "pixels/premultiply.h"

namespace {

TEST(Premultiply, EveryColourAndAlphaOnEveryTarget) {
  // Pixel i holds colours (c, 255 - c, c ^ 0x5A) with c = i % 256 and alpha i / 256: all 65536
  // pairs for the first channel, and other pairs alongside.
  std::vector<std::uint8_t> source(65536 * 4);
  for (std::size_t i = 0; i < 65536; ++i) {
    const std::uint8_t c = std::uint8_t(i % 256);
    source[i * 4 + 0] = c;
    source[i * 4 + 1] = std::uint8_t(255 - c);
    source[i * 4 + 2] = std::uint8_t(c ^ 0x5A);
    source[i * 4 + 3] = std::uint8_t(i / 256);
  }
  std::vector<std::uint8_t> expected = source;
  for (std::size_t i = 0; i < 65536; ++i) {
    const unsigned a = expected[i * 4 + 3];
    for (int k = 0; k < 3; ++k) expected[i * 4 + k] = std::uint8_t(expected[i * 4 + k] * a / 255);
  }
  for (const std::string& target : pixels::KernelTargets()) {
    ASSERT_TRUE(pixels::UseKernelTarget(target)) << target;
    std::vector<std::uint8_t> row = source;
    pixels::PremultiplyRow(row.data(), 65536);
    EXPECT_EQ(row, expected) << target;
    // Short rows starting anywhere: the vector body and the scalar tail meet at every offset.
    for (int count = 1; count <= 37; ++count) {
      std::vector<std::uint8_t> part(source.begin() + 4 * 1000, source.begin() + 4 * (1000 + count + 1));
      pixels::PremultiplyRow(part.data(), count);
      for (int i = 0; i < count * 4; ++i)
        ASSERT_EQ(part[size_t(i)], expected[size_t(4 * 1000 + i)]) << target << " count " << count;
      // The pixel after the row is not touched.
      EXPECT_EQ(part[size_t(count) * 4], source[size_t(4 * (1000 + count))]);
    }
  }
  pixels::UseKernelTarget("");
}

}  // namespace
