// The source-over kernels against pixman's OVER with a solid mask, on every kernel target this
// machine runs, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "canvas.h"
#include "pixels/over.h"

namespace {

using pixeltest::Canvas;

// Forces one kernel target for the life of the object.
struct ForcedTarget {
  explicit ForcedTarget(const std::string& name) { ok = pixels::UseKernelTarget(name); }
  ~ForcedTarget() { pixels::UseKernelTarget(""); }
  bool ok;
};

pixman_image_t* SolidAlpha(std::uint8_t alpha) {
  const pixman_color_t c{0, 0, 0, std::uint16_t(alpha * 257)};
  return pixman_image_create_solid_fill(&c);
}

// Blends `src` over `ours` (row by row, or as one block walking the rows bottom to top when
// `upwards`) and the same with pixman over `ref`, which must start equal to `ours`; then compares.
void ExpectSameAsPixman(Canvas& src, Canvas& ours, Canvas& ref, int offset, int width, int height,
                        std::uint8_t alpha, bool rowByRow, bool upwards, const std::string& where) {
  if (rowByRow) {
    for (int y = 0; y < height; ++y)
      pixels::BlendRowOver(&ours.At(offset, y), &src.At(offset, y), width, alpha);
  } else {
    const int first = upwards ? height - 1 : 0;
    const std::intptr_t sign = upwards ? -1 : 1;
    pixels::BlendRectOver(&ours.At(offset, first), sign * ours.surface.rowStep, &src.At(offset, first),
                          sign * src.surface.rowStep, width, height, alpha);
  }
  pixman_image_t* mask = alpha == 255 ? nullptr : SolidAlpha(alpha);
  pixman_image_composite32(PIXMAN_OP_OVER, src.image, mask, ref.image, offset, 0, 0, 0, offset, 0,
                           width, height);
  if (mask) pixman_image_unref(mask);
  ASSERT_EQ(ours.memory, ref.memory) << where << " width " << width << " alpha " << int(alpha);
}

TEST(OverKernels, EveryTargetMatchesPixmanBitForBit) {
  const std::vector<std::string> targets = pixels::KernelTargets();
  ASSERT_GE(targets.size(), 2u);  // at least one vector target besides the plain loop
  const std::uint8_t alphas[] = {0, 1, 127, 128, 255, std::uint8_t(256 & 0xFF), 200, 64};
  for (const std::string& target : targets) {
    ForcedTarget forced(target);
    ASSERT_TRUE(forced.ok) << target;
    ASSERT_EQ(pixels::CurrentKernelTarget(), target);
    const std::uint32_t seed = 1234 + std::uint32_t(target.size());
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
      const int width = 1 + int(rng() % 70), offset = int(rng() % 9), height = 3;
      const std::uint8_t alpha = round < 16 ? alphas[round % 8] : std::uint8_t(rng());
      Canvas src(width + offset, height), ours(width + offset, height), ref(width + offset, height);
      pixeltest::Scribble(src, rng);
      pixeltest::Scribble(ours, rng);
      ref.Load(ours.memory);
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsPixman(src, ours, ref, offset, width, height, alpha, round % 2 == 0,
                                                 true, "target " + target + " round " + std::to_string(round)));
    }
  }
}

// Presenting onto opaque black: every target gives what pixman gives for filling black and
// blending at full alpha, whatever the row order and the width left over after whole vectors.
TEST(OverKernels, OpaqueCopiesMatchBlendingOntoBlackOnEveryTarget) {
  const pixman_color_t black{0, 0, 0, 0xFFFF};
  pixman_image_t* fill = pixman_image_create_solid_fill(&black);
  for (const std::string& target : pixels::KernelTargets()) {
    ForcedTarget forced(target);
    ASSERT_TRUE(forced.ok) << target;
    std::mt19937 rng(77 + std::uint32_t(target.size()));
    for (int round = 0; round < 100; ++round) {
      const int width = 1 + int(rng() % 70), offset = int(rng() % 9), height = 3;
      Canvas src(width + offset, height), ours(width + offset, height), ref(width + offset, height);
      pixeltest::Scribble(src, rng);
      pixeltest::Scribble(ours, rng);
      ref.Load(ours.memory);
      const bool upwards = round % 2 == 1;
      const int first = upwards ? height - 1 : 0;
      pixels::CopyRectOpaque(&ours.At(offset, first), upwards ? -ours.surface.rowStep : ours.surface.rowStep,
                             &src.At(offset, first), upwards ? -src.surface.rowStep : src.surface.rowStep,
                             width, height);
      pixman_image_composite32(PIXMAN_OP_SRC, fill, nullptr, ref.image, 0, 0, 0, 0, offset, 0, width, height);
      pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, ref.image, offset, 0, 0, 0, offset, 0,
                               width, height);
      ASSERT_EQ(ours.memory, ref.memory) << "target " << target << " round " << round << " width " << width;
    }
  }
  pixman_image_unref(fill);
}

// Sources made of zero runs of every length and offset (whole vectors and partial ones, the
// masked last step included), broken now and then by one pixel that is not zero (alpha 0 with a
// colour among them): a kernel that skipped transparent black wrongly would differ from pixman.
TEST(OverKernels, ZeroRunsInTheSourceMatchPixmanOnEveryTarget) {
  for (const std::string& target : pixels::KernelTargets()) {
    ForcedTarget forced(target);
    ASSERT_TRUE(forced.ok) << target;
    const std::uint32_t seed = 4321 + std::uint32_t(target.size());
    std::mt19937 rng(seed);
    for (int round = 0; round < 400; ++round) {
      const int width = 1 + int(rng() % 100), offset = int(rng() % 17), height = 4;
      const std::uint8_t alpha = round % 4 == 0 ? 255 : std::uint8_t(1 + rng() % 255);
      Canvas src(width + offset, height), ours(width + offset, height), ref(width + offset, height);
      pixeltest::Scribble(src, rng);
      pixeltest::Scribble(ours, rng);
      for (int y = 0; y < height; ++y) {
        if (rng() % 4 == 0) {  // a whole row of zeros
          for (int x = 0; x < width + offset; ++x) src.At(x, y) = 0;
          continue;
        }
        for (int runs = int(rng() % 4); runs > 0; --runs) {
          const int from = int(rng() % std::uint32_t(width + offset));
          const int length = 1 + int(rng() % 40);
          for (int x = from; x < std::min(width + offset, from + length); ++x) src.At(x, y) = 0;
        }
        if (rng() % 3 == 0) {  // one lone pixel in the zeros: transparent but coloured, or faint
          const int x = int(rng() % std::uint32_t(width + offset));
          src.At(x, y) = rng() % 2 ? 0x00000001u << (8 * (rng() % 3)) : 0x01000000u;
        }
      }
      ref.Load(ours.memory);
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsPixman(src, ours, ref, offset, width, height, alpha, round % 2 == 0,
                                                 false, "target " + target + " round " + std::to_string(round)));
    }
  }
}

// Blocks are blended two rows at a time, a few vectors of each row a step, then single vectors,
// then the rest (a last vector overlapping the one before it, or part of a vector in rows
// shorter than one): widths on both sides of every such step for 4-, 8- and 16-pixel vectors,
// odd and even heights, rows of different lengths in source and destination, top-down and
// bottom-up, so that no row is paired with the wrong one, blended twice or loses its last pixels.
TEST(OverKernels, BlocksAroundEveryStepWidthMatchPixmanOnEveryTarget) {
  const int widths[] = {1, 3, 4, 5, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 95, 96, 97, 145};
  const int heights[] = {1, 2, 3, 6};
  for (const std::string& target : pixels::KernelTargets()) {
    ForcedTarget forced(target);
    ASSERT_TRUE(forced.ok) << target;
    std::mt19937 rng(2024 + std::uint32_t(target.size()));
    for (const int width : widths)
      for (const int height : heights)
        for (const std::uint8_t alpha : {std::uint8_t(255), std::uint8_t(77)}) {
          const bool bottomUp = (width + height) % 2 == 1;
          Canvas src(width + 2, height, 5), ours(width + 2, height, 1, bottomUp), ref(width + 2, height, 1, bottomUp);
          pixeltest::Scribble(src, rng);
          pixeltest::Scribble(ours, rng);
          ref.Load(ours.Pixels());
          ASSERT_NO_FATAL_FAILURE(ExpectSameAsPixman(src, ours, ref, 2, width, height, alpha, false, !bottomUp,
                                                     "target " + target + " height " + std::to_string(height)));
        }
  }
}

// Every alpha with every byte value in every channel, over a destination of every byte value:
// the constant alpha scales the source through a fixed-point factor chosen per alpha, so each
// of the 256 factors is checked against pixman on every target.
TEST(OverKernels, EveryAlphaScalesEveryByteAsPixmanDoes) {
  for (const std::string& target : pixels::KernelTargets()) {
    ForcedTarget forced(target);
    ASSERT_TRUE(forced.ok) << target;
    Canvas src(256, 2), ours(256, 2), ref(256, 2);
    for (int x = 0; x < 256; ++x) {
      const auto v = std::uint32_t(x), w = std::uint32_t(255 - x);
      src.At(x, 0) = v * 0x01010101u;                       // every byte, alpha as large
      src.At(x, 1) = (v << 24) | (w << 16) | (v << 8) | w;  // colours above their alpha too
    }
    for (int alpha = 0; alpha < 256; ++alpha) {
      for (int x = 0; x < 256; ++x) ours.At(x, 0) = ours.At(x, 1) = std::uint32_t(255 - x) * 0x01010101u;
      ref.Load(ours.Pixels());
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsPixman(src, ours, ref, 0, 256, 2, std::uint8_t(alpha), alpha % 2 == 0,
                                                 false, "target " + target));
    }
  }
}

// Blocks too large for the caches are copied with streaming stores, each row's stores aligned
// first, and long rows of smaller blocks through memcpy: rows that start off a vector boundary,
// odd widths and bottom-up rows must still come out exact, as a plain copy and as a present
// onto black.
TEST(OverKernels, LargeBlockCopiesAreExactOnEveryTarget) {
  const struct {
    int width, height;
  } sizes[] = {{2051, 2050} /* above 16 MiB */, {1101, 40} /* rows above 4 KiB */};
  for (const auto& size : sizes) {
    const int kWidth = size.width, kHeight = size.height, kPad = 3;
    Canvas src(kWidth + 1, kHeight, kPad), ours(kWidth + 1, kHeight, kPad, true);
    std::mt19937 rng(99);
    for (std::uint32_t& v : src.memory) v = rng();
    for (const std::string& target : pixels::KernelTargets()) {
      ForcedTarget forced(target);
      ASSERT_TRUE(forced.ok) << target;
      for (const bool opaque : {false, true}) {
        std::fill(ours.memory.begin(), ours.memory.end(), 0x12345678u);
        // Destination rows begin one pixel in, so no row's first store is on a vector boundary.
        if (opaque)
          pixels::CopyRectOpaque(&ours.At(1, 0), ours.surface.rowStep, &src.At(0, 0), src.surface.rowStep, kWidth,
                                 kHeight);
        else
          pixels::CopyRect(&ours.At(1, 0), ours.surface.rowStep, &src.At(0, 0), src.surface.rowStep, kWidth,
                           kHeight);
        const std::uint32_t set = opaque ? 0xFF000000u : 0;
        for (int y = 0; y < kHeight; ++y) {
          ASSERT_EQ(ours.At(0, y), 0x12345678u) << target << " row " << y;
          ASSERT_EQ(ours.At(kWidth + 1, y), 0x12345678u) << target << " row " << y;
          for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(ours.At(1 + x, y), src.At(x, y) | set) << target << " row " << y << " column " << x;
        }
      }
    }
  }
}

// Copies between blocks whose rows run up or down in memory (a top-down DIB presented from a
// bottom-up surface and the reverse): every row must land on its own row, with tails shorter
// than a vector, an odd number of rows and the bytes between rows left alone. Rows of 1023 and
// 1024 pixels sit on either side of the switch to memcpy.
TEST(OverKernels, ShortRowCopiesKeepRowsInPlaceForEveryStepSignOnEveryTarget) {
  const struct {
    int width, height;
  } sizes[] = {{1, 5}, {15, 2}, {17, 3}, {64, 4}, {67, 7}, {800, 6}, {1023, 3}, {1024, 3}};
  constexpr int kPad = 5;
  constexpr std::uint32_t kUntouched = 0x12345678u;
  for (const std::string& target : pixels::KernelTargets()) {
    ForcedTarget forced(target);
    ASSERT_TRUE(forced.ok) << target;
    std::mt19937 rng(2024 + std::uint32_t(target.size()));
    for (const auto& size : sizes)
      for (const bool srcUp : {false, true})
        for (const bool dstUp : {false, true})
          for (const bool opaque : {false, true}) {
            Canvas src(size.width, size.height, kPad, srcUp), ours(size.width, size.height, kPad, dstUp);
            for (std::uint32_t& v : src.memory) v = rng();
            std::fill(ours.memory.begin(), ours.memory.end(), kUntouched);
            if (opaque)
              pixels::CopyRectOpaque(&ours.At(0, 0), ours.surface.rowStep, &src.At(0, 0), src.surface.rowStep,
                                     size.width, size.height);
            else
              pixels::CopyRect(&ours.At(0, 0), ours.surface.rowStep, &src.At(0, 0), src.surface.rowStep,
                               size.width, size.height);
            const std::uint32_t set = opaque ? 0xFF000000u : 0;
            const std::string where = target + " " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                                      (srcUp ? " source up" : " source down") + (dstUp ? " target up" : " target down") +
                                      (opaque ? " opaque" : " plain");
            for (int y = 0; y < size.height; ++y) {
              for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(ours.At(x, y), src.At(x, y) | set) << where << " row " << y << " column " << x;
              for (int x = size.width; x < size.width + kPad; ++x)
                ASSERT_EQ(ours.surface.Row(y)[x], kUntouched) << where << " gap after row " << y;
            }
          }
  }
}

TEST(OverKernels, UnknownTargetsAreRefusedAndChangeNothing) {
  const std::string before = pixels::CurrentKernelTarget();
  EXPECT_FALSE(pixels::UseKernelTarget("NEON-on-x86"));
  EXPECT_EQ(pixels::CurrentKernelTarget(), before);
  // Unforced, the best one runs; the suite is also run whole with the variable forcing one.
  if (!std::getenv("QV_PIXELS_TARGET")) {
    EXPECT_EQ(pixels::KernelTargets().front(), before);
  }
}

}  // namespace

namespace {

// Run by CTest a second time with QV_PIXELS_TARGET set (see tests/CMakeLists.txt).
TEST(OverKernelsFromEnvironment, TheVariableChoosesTheTarget) {
  const char* wanted = std::getenv("QV_PIXELS_TARGET");
  if (!wanted) GTEST_SKIP() << "QV_PIXELS_TARGET not set";
  // An empty name asks for the best target.
  EXPECT_EQ(pixels::CurrentKernelTarget(), *wanted ? std::string(wanted) : pixels::KernelTargets().front());
}

}  // namespace
