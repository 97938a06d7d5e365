// The output volume's effect on a sample, shared by the player's audio
// callback and the renderer's --volume, so the two cannot drift apart. No SDL
// here: the renderer uses it without an output device.
#pragma once

#include <cstdint>

namespace wavemoor::audio {

// One sample scaled by the volume (0.0 to 1.0): the single-precision product,
// truncated toward zero.
inline std::int16_t scaleSample(std::int16_t sample, float volume) {
  return static_cast<std::int16_t>(static_cast<float>(sample) * volume);
}

}  // namespace wavemoor::audio
