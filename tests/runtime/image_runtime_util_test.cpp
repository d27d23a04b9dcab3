// Runtime helpers used around images: random integers, rounding, decimal text reading.
#include <gtest/gtest.h>

#include <set>

#include "runtime/runtime_util.h"

namespace {

using namespace rt;

TEST(RuntimeRandom, IncludesBothEndsAndReplaysBySeed) {
  RandomSeed(7);
  std::set<int64_t> seen;
  std::vector<int64_t> first;
  // Both bounds are included, so Random(3) has four possible results; 400 draws make it
  // practically impossible to miss one.
  for (int i = 0; i < 400; ++i) {
    const int64_t v = Random(3);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 3);
    seen.insert(v);
    first.push_back(v);
  }
  EXPECT_EQ(seen, (std::set<int64_t>{0, 1, 2, 3}));
  RandomSeed(7);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(Random(3), first[size_t(i)]);
  EXPECT_EQ(Random(0), 0);
  const int64_t r = Random(-5, -2);
  EXPECT_TRUE(r >= -5 && r <= -2);
}

// Halves go away from zero (2.5 to 3, -2.5 to -3). Down means towards minus infinity and up
// towards plus infinity, hence -2.2 to -3 and -2.7 to -2.
TEST(RuntimeRound, Modes) {
  const struct {
    double v;
    int32_t mode;
    double expected;
  } rows[] = {{2.5, RoundNearest, 3},   {-2.5, RoundNearest, -3}, {0.5, RoundNearest, 1},
              {2.4, RoundNearest, 2},   {2.7, RoundDown, 2},      {-2.2, RoundDown, -3},
              {2.2, RoundUp, 3},        {-2.7, RoundUp, -2},      {4.0, RoundUp, 4}};
  for (const auto& r : rows) EXPECT_EQ(Round(r.v, r.mode), r.expected) << r.v << " mode " << r.mode;
}

// Leading blanks and tabs are skipped, one sign is taken and reading stops at the first non-digit.
// Only the low 32 bits are kept: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 turns into
// INT32_MIN.
TEST(RuntimeVal, ReadsLikeTheRuntime) {
  const struct {
    const char* text;
    int32_t value;
  } rows[] = {{"123", 123},          {"  \t-42abc", -42},  {"+7", 7},          {"", 0},
              {"abc", 0},            {"--5", 0},           {"- 5", 0},         {"12 34", 12},
              {"4294967296", 0},     {"4294967297", 1},    {"2147483648", INT32_MIN},
              {"-2147483648", INT32_MIN}, {"007", 7},      {nullptr, 0}};
  for (const auto& r : rows) EXPECT_EQ(Val(r.text), r.value) << (r.text ? r.text : "(null)");
}

}  // namespace
