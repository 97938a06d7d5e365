// The engine's samples as an output device receives them: from their true
// rate resampled to the device's, pulled in the device's blocks as its
// callback pulls them, the volume applied. Tests compare a device's capture
// with this, sample for sample.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_output.h"
#include "audio/resampler.h"
#include "engine/tansy.h"

namespace wavemoor::testing {

// From the engine's present state on (a tune loaded, perhaps moved on).
inline std::vector<std::int16_t> deviceSamples(std::size_t count, float volume, std::int32_t block = 1024) {
  audio::Resampler resampler;
  resampler.open(tansy::sid_sample_rate(), audio::kDeviceRate, 1, block);
  std::vector<float> piece(static_cast<std::size_t>(block));
  std::vector<std::int16_t> out;
  out.reserve(count + piece.size());
  while (out.size() < count) {
    resampler.pull(
        piece.data(), block, [](void*, std::int16_t* b, std::int32_t n) { tansy::sid_generate(b, n); }, nullptr);
    for (float v : piece) out.push_back(audio::toSample(v, volume));
  }
  out.resize(count);
  return out;
}

}  // namespace wavemoor::testing
