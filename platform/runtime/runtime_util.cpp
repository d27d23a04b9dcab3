// Random integers, rounding, decimal text reading and power.
#include "runtime/runtime_util.h"

#include <cmath>
#include <mutex>
#include <random>

namespace rt {
namespace {

// Guards the one generator shared by all threads, since drawing and seeding both change its state.
std::mutex randomMutex;
std::mt19937_64& Generator() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

}  // namespace

int64_t Random(int64_t max, int64_t min) {
  // The distribution needs its lower bound first. Random(-3) arrives as max -3, min 0 and draws
  // from -3 to 0.
  if (max < min) std::swap(max, min);
  std::lock_guard<std::mutex> lock(randomMutex);
  return std::uniform_int_distribution<int64_t>(min, max)(Generator());
}

void RandomSeed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(randomMutex);
  Generator().seed(seed);
}

double Round(double value, int32_t mode) {
  switch (mode) {
    case RoundDown: return std::floor(value);
    case RoundUp: return std::ceil(value);
    // Unknown modes land here too. Halves go away from zero: -2.5 gives -3.
    default: return std::round(value);
  }
}

int32_t Val(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;  // wraps: only the low 32 bits are kept
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + uint32_t(*p - '0');
  // Negating while unsigned wraps instead of overflowing, so "-2147483648" reads correctly.
  if (negative) value = 0u - value;
  return int32_t(value);
}

double Pow(double base, double exponent) { return std::pow(base, exponent); }

}  // namespace rt
