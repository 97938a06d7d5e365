// How a tune ends, as whole engine samples: its length at the samples' true
// rate, and the fade over its last seconds. Plain functions, shared by the
// player's audio path and the renderer.
#pragma once

#include <cmath>
#include <cstdint>

namespace wavemoor::audio {

// The samples in `seconds` of sound at `rate`: the nearest whole one, so a
// length of the database's milliseconds ends on the sample it names
// (23.079 s at 44784 Hz: 1033570).
inline std::int64_t samplesIn(double seconds, double rate) {
  if (!(seconds > 0.0) || !(rate > 0.0)) return 0;
  return std::llround(seconds * rate);
}

// The samples a fade of `fadeSamples` takes at the end of a tune of
// `length` samples: all of them, or half the tune when it is shorter than
// two fades (a short tune is heard at full level for its first half).
inline std::int64_t fadeSpan(std::int64_t length, std::int64_t fadeSamples) {
  if (fadeSamples <= 0 || length <= 0) return 0;
  return length < 2 * fadeSamples ? length / 2 : fadeSamples;
}

// The level of sample `at` (counted from the tune's start) of a tune of
// `length` samples whose last `span` samples fade: 1 before the fade, then a
// raised cosine down to 0 at the last sample's end, smooth at both ends so
// the fade starts and lands without a click. 0 past the end.
inline float fadeGain(std::int64_t at, std::int64_t length, std::int64_t span) {
  if (at >= length) return 0.0f;
  const std::int64_t from = length - span;
  if (span <= 0 || at < from) return 1.0f;
  constexpr double kPi = 3.14159265358979323846;
  const double x = static_cast<double>(at - from) / static_cast<double>(span);
  return static_cast<float>(0.5 * (1.0 + std::cos(kPi * x)));
}

}  // namespace wavemoor::audio
