// Combined waveforms: when several waveform bits are set, the chip's output
// is a bit pattern of its own that the three 8580 tables hold. The 6581 runs
// through the same tables with only the low 11 bits of the index, so the
// second half of each accumulator period repeats the first.
#include "engine/tansy.h"

namespace tansy {

std::uint32_t combinedWF(int chipnum, const std::uint32_t* table, std::int32_t index, bool fold6581) {
    if (fold6581 && SID_model[chipnum] == 6581) index &= 0x7FF;
    return table[index];
}

}  // namespace tansy
