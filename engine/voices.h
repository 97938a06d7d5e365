// Listening inside the chips: what the frame driver gives besides the mono
// mix — the chips placed in stereo, and each voice's own samples for the
// oscilloscopes. The mute mask itself is tansy::voice_mute.
#pragma once

#include <algorithm>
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

// One piece of output being summed, up to kSamples samples: the chips' sums
// (all chips for mono; chip 1 here and chips 2 and 3 apart for stereo) and,
// when taps are wanted, each voice's own sum. The frame driver and the
// interrupt model fill it through their chips and write it out the same way.
struct PieceMix {
  static constexpr std::int32_t kSamples = 256;

  PieceMix(bool stereo, bool tapped) : stereo_(stereo), tapped_(tapped) {
    if (stereo) {
      std::fill_n(&chipSums_[0][0], 2 * kSamples, 0);
      chipOut[1] = chipSums_[0];
      chipOut[2] = chipSums_[1];
    }
    if (tapped) {
      std::fill_n(&voiceSums_[0][0], kVoices * kSamples, 0);
      for (int v = 0; v < kVoices; ++v) voiceOut_[v] = voiceSums_[v];
    }
  }

  // Where each chip adds its outputs, and each voice its level (null: no taps).
  std::int32_t* chipOut[3] = {sums_, sums_, sums_};
  std::int32_t** voiceOut() { return tapped_ ? voiceOut_ : nullptr; }

  // The first `n` samples averaged over `ratio` cycles: each wanted tap gets
  // its voice's level, `buffer` the mono samples (truncated toward zero,
  // clipped) or left and right in turn with the gains of `how`.
  void writeOut(std::int16_t* buffer, std::int16_t* const* taps, std::int32_t n, std::int32_t ratio,
                const VoiceOutput* how) const {
    if (tapped_) {
      for (int v = 0; v < kVoices; ++v) {
        if (!taps[v]) continue;
        for (std::int32_t i = 0; i < n; ++i)
          taps[v][i] = static_cast<std::int16_t>(voiceSums_[v][i] / ratio);  // |level| < 32768
      }
    }
    if (stereo_) {
      const ChipGains g = stereoGains(SIDamount, how->width);
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t each[3] = {sums_[i], chipSums_[0][i], chipSums_[1][i]};
        buffer[2 * i] = stereoSample(g.left, each, ratio);
        buffer[2 * i + 1] = stereoSample(g.right, each, ratio);
      }
      return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      std::int32_t v = sums_[i] / ratio;  // truncates toward zero
      if (v >= 32768)
        v = 32767;
      else if (v < -32768)
        v = -32768;
      buffer[i] = static_cast<std::int16_t>(v);
    }
  }

 private:
  bool stereo_;
  bool tapped_;
  std::int32_t sums_[kSamples] = {};
  std::int32_t chipSums_[2][kSamples];
  std::int32_t voiceSums_[kVoices][kSamples];
  std::int32_t* voiceOut_[kVoices];
};

}  // namespace tansy
