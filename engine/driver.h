// The frame driver's tick-by-tick form, visible to tests: one SID() call per
// chip and tick and a single-precision average, exactly as the hardware
// model reads. sid_generate uses it when the ticks per sample are too many
// for its faster integer form, and gives the same samples as it otherwise.
#pragma once

#include <cstdint>

namespace tansy {
struct VoiceOutput;
}

namespace tansy::detail {

// With `how`, also stereo and the voice taps, as sid_generate_voices.
void generateTickByTick(std::int16_t* buffer, std::int32_t count, const VoiceOutput* how = nullptr);

}  // namespace tansy::detail
