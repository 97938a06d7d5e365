// What the audio thread publishes for the oscilloscopes: the most recent
// samples of every voice and of the mix, in a fixed ring per channel.
//
// One writer (the audio thread, inside the render callback) and any number of
// readers (the window, at display rate). The writer stores the samples, then
// advances the write count with release order; a reader takes the count with
// acquire order and copies the samples before it. Samples are relaxed
// atomics, so a reader that falls a whole ring behind the writer may copy a
// torn window (a glitch in a trace), but never races. No locks, no
// allocation: the rings live in static storage.
#pragma once

#include <atomic>
#include <cstdint>

namespace wavemoor::audio {

class ScopeRing {
 public:
  static constexpr int kChannels = 10;  // nine voices (chip * 3 + voice), then the mix
  static constexpr int kMix = 9;
  static constexpr std::uint32_t kSize = 8192;  // per channel, about 186 ms at 44100 Hz; a power of two

  // Writer: appends `count` samples to every channel; channels[c] may be
  // null for a channel with nothing to show (it is written as silence).
  void write(const std::int16_t* const* channels, std::int32_t count);

  // Reader: the number of samples written so far (it wraps at 2^32).
  std::uint32_t written() const { return written_.load(std::memory_order_acquire); }

  // Reader: copies the `count` samples of `channel` that end at write
  // count `end` (from written(); count ≤ kSize). Samples older than the
  // ring read as what has since overwritten them.
  void read(int channel, std::uint32_t end, std::int32_t count, std::int16_t* out) const;

  // Writer or, with no writer running, anyone: all channels silent.
  void clear();

 private:
  std::atomic<std::int16_t> samples_[kChannels][kSize] = {};
  std::atomic<std::uint32_t> written_{0};
};

// The rings the player's audio callback fills while the scopes are open.
extern ScopeRing gScopes;

}  // namespace wavemoor::audio
