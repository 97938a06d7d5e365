// A whole SID chip clocked for many cycles at once, for the frame driver.
#pragma once

#include <cstdint>

namespace tansy::sid {

// Clocks chip `chip`, whose registers are at `base`, for `n` cycles during
// which its registers do not change, with exactly the results of n calls of
// SID(chip, base). Each cycle's output is added into the sample sums: the
// first `left` cycles into sums[0], then `ratio` cycles into each next entry.
void runChip(int chip, std::uint32_t base, std::int32_t n, std::int32_t* sums, std::int32_t left, std::int32_t ratio);

}  // namespace tansy::sid
