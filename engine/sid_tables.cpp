// The 8580's combined waveforms as lookup tables.
//
// When two or three waveforms are selected together, the chip's waveform
// outputs are wired to each other and every output bit is pulled towards its
// neighbours; a bit only stays high where enough of the nearby input bits are
// high. The model: output bit j sees each input bit k with a strength that
// falls off geometrically with the distance |k - j|, and stays on when the
// summed pull reaches a threshold. The tables hold that result for every
// 12-bit input, so the oscillator needs no per-cycle evaluation.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/tansy.h"

namespace tansy {

void createCombinedWF(std::uint32_t* table, float weight, float falloff, float threshold) {
  // A bit's pull on a neighbour d places away: weight / falloff^d, in double
  // precision from the single-precision parameters.
  double pull[12];
  for (int d = 0; d < 12; ++d) pull[d] = static_cast<double>(weight) / std::pow(static_cast<double>(falloff), d);

  for (std::uint32_t i = 0; i < 4096; ++i) {
    std::uint32_t entry = 0;
    for (int j = 0; j < 12; ++j) {
      float level = 0.0f;  // the running sum stays in single precision, summed k = 0 … 11
      for (int k = 0; k < 12; ++k) {
        const double bit = static_cast<double>((i >> k) & 1u) - 0.5;  // a low bit pulls down, a high bit up
        level = static_cast<float>(level + pull[std::abs(k - j)] * bit);
      }
      if (level >= threshold) entry += 1u << j;
    }
    // The chip's output scale: 4095 × 12 = 49140 at most.
    table[i] = entry * 12;
  }
}

}  // namespace tansy
