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

// sid_skip_frames in the same plain form: every frame's play call stepped
// tick by tick for at most 20001 ticks, no loop skipped.
void skipFramesTickByTick(std::int32_t frames);

// Whether sid_load moves an init routine's loop that cannot leave on by
// whole turns (the default), or steps every instruction up to the bound:
// the plain form the tests hold the fast one against.
extern bool initSkipsLoops;

}  // namespace tansy::detail
