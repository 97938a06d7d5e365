// Combined waveforms: when several waveform bits are set, the chip's output
// is a bit pattern of its own that the three 8580 tables hold. The 6581 runs
// through the same tables with only the low 11 bits of the index, so the
// second half of each accumulator period repeats the first.
#include "engine/sid_oscillator.h"
#include "engine/tansy.h"

namespace tansy {

// The oscillator itself inlines this lookup (sid_oscillator.h).
std::uint32_t combinedWF(int chipnum, const std::uint32_t* table, std::int32_t index, bool fold6581) {
  if (fold6581) index &= static_cast<std::int32_t>(sid::foldMask(SID_model[chipnum]));
  return table[index];
}

}  // namespace tansy
