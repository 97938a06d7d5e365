// Listening inside the chips: what the frame driver gives besides the mono
// mix — the chips placed in stereo, and each voice's own samples for the
// oscilloscopes. The mute mask itself is tansy::voice_mute.
#pragma once

#include <cstdint>

#include "engine/tansy.h"

namespace tansy {

inline constexpr int kVoices = 9;                // three chips of three voices
inline constexpr std::int32_t kFullWidth = 256;  // the stereo width's scale

struct VoiceOutput {
  // Chip 1 left, chip 2 right, chip 3 in the centre (stereoGains); the
  // buffer then holds left and right of each sample in turn.
  bool stereo = false;
  std::int32_t width = kFullWidth;  // 0 (both sides alike) … kFullWidth
  // Per voice (chip * 3 + voice) `count` samples of its level, waveform
  // times envelope, before the mute and the routing; null: not wanted.
  std::int16_t* taps[kVoices] = {};
};

// The pan law, in 1/256: each chip's gain into the left and the right side.
// A chip placed to one side keeps full gain there and loses `width` on the
// other (a balance law): at width 0 both sides are the mono mix, at full
// width a two-chip tune is chip 1 left and chip 2 right, so left + right is
// the mono sum; the centre chip is at full gain on both. A one-chip tune
// sits in the centre.
struct ChipGains {
  std::int32_t left[3];
  std::int32_t right[3];
};
ChipGains stereoGains(std::int32_t chips, std::int32_t width);

// One stereo sample from the chips' summed outputs over `ratio` cycles:
// the gains applied before the average, then truncated toward zero and
// clipped like the mono sample, so that gains of 256 give it exactly.
inline std::int16_t stereoSample(const std::int32_t* gains, const std::int32_t* sums, std::int32_t ratio) {
  const std::int64_t mixed = static_cast<std::int64_t>(gains[0]) * sums[0] +
                             static_cast<std::int64_t>(gains[1]) * sums[1] +
                             static_cast<std::int64_t>(gains[2]) * sums[2];
  std::int64_t v = mixed / (static_cast<std::int64_t>(kFullWidth) * ratio);
  if (v >= 32768)
    v = 32767;
  else if (v < -32768)
    v = -32768;
  return static_cast<std::int16_t>(v);
}

}  // namespace tansy
