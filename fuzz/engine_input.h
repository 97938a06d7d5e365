// One untrusted tune file through the engine the way the player uses it: a
// fresh engine, the load, three frames of samples, a short seek and one more
// frame. Shared by the fuzzer and by the regression test over saved inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/tansy.h"

namespace wavemoor::fuzz {

// Samples of one frame at 44100 Hz with frame-rate timing.
inline constexpr std::int32_t kFrameSamples = 892;

inline void runEngineOnInput(const std::uint8_t* data, std::size_t size) {
  tansy::reset_engine_state();
  tansy::tansy_init(44100);
  const std::int32_t length = size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
                                  ? std::numeric_limits<std::int32_t>::max()
                                  : static_cast<std::int32_t>(size);
  // The first byte doubles as the subtune asked for, so that out-of-range
  // requests (every real file starts with 'P' or 'R') are tried as well.
  const std::int32_t subtune = size > 0 ? data[0] : 0;
  if (tansy::sid_load(data, length, subtune) != 0) return;
  std::int16_t buffer[kFrameSamples];
  for (int frame = 0; frame < 3; ++frame) tansy::sid_generate(buffer, kFrameSamples);
  tansy::sid_skip_frames(3);
  tansy::sid_generate(buffer, kFrameSamples);
}

}  // namespace wavemoor::fuzz
