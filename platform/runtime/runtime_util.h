// Small runtime helpers: random integers, rounding, decimal text to integer, power, and the
// Windows version code.
#pragma once

#include <cstdint>

#include "kernel/kernel.h"

namespace rt {

// A random integer from `min` to `max`, both included, each equally likely (the bounds may come
// in either order). Thread-safe.
int64_t Random(int64_t max, int64_t min = 0);
void RandomSeed(uint64_t seed);  // replayable sequences in tests

enum RoundMode : int32_t {
  RoundDown = 0,     // towards minus infinity
  RoundUp = 1,       // towards plus infinity
  RoundNearest = 2,  // halves away from zero
};
double Round(double value, int32_t mode);

// Decimal text to integer: leading blanks (spaces, tabs) and one '+' or '-' are skipped, then
// digits are read up to the first other character. 0 when there are none; the result is the low
// 32 bits of the value. NULL reads as 0.
int32_t Val(const char* text);

double Pow(double base, double exponent);

using win::OSVersionCode;

}  // namespace rt
