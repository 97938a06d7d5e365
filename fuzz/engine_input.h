// Untrusted tune files through the engine the way the player uses it, in two
// sequences: the load and a short run of frames (the loader, the processor,
// the chips), and the load and a seek (the silent frames of sid_skip_frames).
// Each starts from a fresh engine. Shared by the fuzz targets and by the
// regression test over saved inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/tansy.h"

namespace wavemoor::fuzz {

// Samples of one frame at 44100 Hz with frame-rate timing.
inline constexpr std::int32_t kFrameSamples = 892;

// A fresh engine with the input loaded; false when the loader refused it.
inline bool loadInput(const std::uint8_t* data, std::size_t size) {
  tansy::reset_engine_state();
  tansy::tansy_init(44100);
  const std::int32_t length = size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
                                  ? std::numeric_limits<std::int32_t>::max()
                                  : static_cast<std::int32_t>(size);
  // The first byte doubles as the subtune asked for, so that out-of-range
  // requests (every real file starts with 'P' or 'R') are tried as well.
  const std::int32_t subtune = size > 0 ? data[0] : 0;
  return tansy::sid_load(data, length, subtune) == 0;
}

// The load and two frames of samples.
inline void runLoadAndFrames(const std::uint8_t* data, std::size_t size) {
  if (!loadInput(data, size)) return;
  std::int16_t buffer[kFrameSamples];
  for (int frame = 0; frame < 2; ++frame) tansy::sid_generate(buffer, kFrameSamples);
}

// The load, one frame, a seek of 1 to 16 frames (the second byte, an 'S' in
// real files, chooses how far) and one more frame.
inline void runLoadAndSeek(const std::uint8_t* data, std::size_t size) {
  if (!loadInput(data, size)) return;
  const std::int32_t frames = 1 + (size > 1 ? data[1] % 16 : 0);
  std::int16_t buffer[kFrameSamples];
  tansy::sid_generate(buffer, kFrameSamples);
  tansy::sid_skip_frames(frames);
  tansy::sid_generate(buffer, kFrameSamples);
}

}  // namespace wavemoor::fuzz
