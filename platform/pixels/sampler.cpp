/*
 * Fills a run of nearest-neighbour source indices, dividing only before the loop and then
 * advancing by addition, so that each entry equals SampleIndex for the same box pixel.
 */
#include "pixels/sampler.h"

namespace pixels {

void SampleSpan(std::int32_t sourceSize, std::int64_t boxSize, std::int64_t first,
                std::int32_t count, std::int32_t* out) {
  // Walk the same quotient incrementally: numerator (2j + 1) * sourceSize over 2 * boxSize.
  const std::int64_t denominator = 2 * boxSize;
  const std::int64_t step = 2 * std::int64_t(sourceSize);
  std::int64_t numerator = (2 * first + 1) * std::int64_t(sourceSize);
  std::int64_t index = numerator / denominator;
  std::int64_t remainder = numerator % denominator;
  const std::int64_t stepWhole = step / denominator;
  const std::int64_t stepRest = step % denominator;
  for (std::int32_t i = 0; i < count; ++i) {
    out[i] = std::int32_t(index);
    index += stepWhole;
    remainder += stepRest;
    // Both terms were below the denominator, so one subtraction is enough. Source 2 over box 3 has
    // denominator 6 and step 4: remainders 2, 0, 4 give indices 0, 1, 1.
    if (remainder >= denominator) {
      remainder -= denominator;
      ++index;
    }
  }
}

}  // namespace pixels
