/*
 * Keeps recent samples in one ring per channel, all placed by a single running count that is
 * masked to a slot and never reset.
 */
#include "audio/voice_scope.h"

namespace wavemoor::audio {

ScopeRing gScopes;

void ScopeRing::write(const std::int16_t* const* channels, std::int32_t count) {
  // Relaxed is enough, as only the writer stores this count.
  const std::uint32_t start = written_.load(std::memory_order_relaxed);
  for (int c = 0; c < kChannels; ++c) {
    std::atomic<std::int16_t>* ring = samples_[c];
    const std::int16_t* in = channels[c];
    for (std::int32_t i = 0; i < count; ++i)
      ring[(start + static_cast<std::uint32_t>(i)) & (kSize - 1)].store(in ? in[i] : std::int16_t{0},
                                                                        std::memory_order_relaxed);
  }
  written_.store(start + static_cast<std::uint32_t>(count), std::memory_order_release);
}

void ScopeRing::read(int channel, std::uint32_t end, std::int32_t count, std::int16_t* out) const {
  const std::atomic<std::int16_t>* ring = samples_[channel];
  // Unsigned wrap keeps the slots right: end 10 and count 100 start at slot 8102, 90 before the
  // ring's end.
  const std::uint32_t first = end - static_cast<std::uint32_t>(count);
  for (std::int32_t i = 0; i < count; ++i)
    out[i] = ring[(first + static_cast<std::uint32_t>(i)) & (kSize - 1)].load(std::memory_order_relaxed);
}

// Leaves the write count alone, so a count a reader already holds still fits.
void ScopeRing::clear() {
  for (auto& ring : samples_)
    for (auto& s : ring) s.store(0, std::memory_order_relaxed);
}

}  // namespace wavemoor::audio
