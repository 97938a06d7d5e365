/*
 * Counts a tune's samples up to its end in atomics that the audio thread and the others share.
 * takeTuneSamples moves the count on and hands back where the buffer began, which applyFade needs
 * to place it on the fade curve. Taking the last sample makes allTaken true, but tuneEnded waits
 * for markEnded, unless setTuneEnd already starts at the end.
 */
#include "audio/tune_end.h"

#include <algorithm>
#include <atomic>

#include "audio/endings.h"

namespace wavemoor::audio {

namespace {
std::atomic<std::int64_t> gLength{-1};
std::atomic<std::int64_t> gPlayed{0};
std::atomic<std::int64_t> gFadeSpan{0};
std::atomic<bool> gEnded{false};
}  // namespace

void setTuneEnd(std::int64_t length, std::int64_t played, std::int64_t fade) {
  gLength.store(length, std::memory_order_relaxed);
  gPlayed.store(std::max<std::int64_t>(0, played), std::memory_order_relaxed);
  gFadeSpan.store(length < 0 ? 0 : fadeSpan(length, fade), std::memory_order_relaxed);
  // A start at or past the end is flagged at once; any other clears the flag an earlier tune left.
  gEnded.store(length >= 0 && played >= length, std::memory_order_release);
}

void setTuneFade(std::int64_t fade) {
  const std::int64_t length = gLength.load(std::memory_order_relaxed);
  gFadeSpan.store(length < 0 ? 0 : fadeSpan(length, fade), std::memory_order_relaxed);
}

// Only brings the end nearer: with 1000 played and length 5000, 3000 samples move it to 4000,
// while 6000 leave length and fade as they were.
void endWithin(std::int64_t samples) {
  const std::int64_t length = gPlayed.load(std::memory_order_relaxed) + samples;
  const std::int64_t old = gLength.load(std::memory_order_relaxed);
  if (old >= 0 && old <= length) return;  // it ends sooner anyway
  // The span first: a callback between the two stores sees a fade no longer than its tune.
  gFadeSpan.store(samples, std::memory_order_relaxed);
  gLength.store(length, std::memory_order_relaxed);
}

bool tuneEnded() { return gEnded.load(std::memory_order_acquire); }

std::int64_t tuneSamplesPlayed() { return gPlayed.load(std::memory_order_relaxed); }

namespace detail {

std::int32_t takeTuneSamples(std::int32_t frames, std::int64_t& from) {
  // Only the audio thread writes the count while a device runs.
  from = gPlayed.load(std::memory_order_relaxed);
  const std::int64_t length = gLength.load(std::memory_order_relaxed);
  // With length 1000, a request for 256 at 900 gets 100 and the next gets 0.
  const auto n = length < 0 ? frames : static_cast<std::int32_t>(std::clamp<std::int64_t>(length - from, 0, frames));
  gPlayed.store(from + n, std::memory_order_relaxed);
  return n;
}

void applyFade(std::int16_t* samples, std::int32_t frames, std::int32_t channels, std::int64_t from) {
  const std::int64_t span = gFadeSpan.load(std::memory_order_relaxed);
  const std::int64_t length = gLength.load(std::memory_order_relaxed);
  // With length 1000 and span 200, 100 frames from 700 stop right where the fade starts and stay
  // untouched.
  if (span <= 0 || from + frames <= length - span) return;
  for (std::int32_t i = 0; i < frames; ++i) {
    const float gain = fadeGain(from + i, length, span);
    if (gain >= 1.0f) continue;
    for (std::int32_t c = 0; c < channels; ++c) {
      std::int16_t& s = samples[i * channels + c];
      s = static_cast<std::int16_t>(static_cast<float>(s) * gain);
    }
  }
}

bool allTaken() {
  const std::int64_t length = gLength.load(std::memory_order_relaxed);
  return length >= 0 && gPlayed.load(std::memory_order_relaxed) >= length;
}

void markEnded() { gEnded.store(true, std::memory_order_release); }

}  // namespace detail

}  // namespace wavemoor::audio
