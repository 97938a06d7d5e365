/*
 * Computes new mute masks and a bounded width purely from the arguments; callers load and store
 * the shared values.
 */
#include "playback/voice_rules.h"

namespace wavemoor::playback {

namespace {
// Shifting a 32-bit value by 32 is undefined, hence the split.
std::uint32_t allVoices(int voices) { return voices >= 32 ? ~0u : (1u << voices) - 1; }
}  // namespace

std::uint32_t toggledVoice(std::uint32_t muted, int voice) {
  if (voice < 0 || voice >= 9) return muted;
  return muted ^ (1u << voice);
}

std::uint32_t soloedVoice(std::uint32_t muted, int voice, int voices) {
  if (voice < 0 || voice >= voices) return muted;
  const std::uint32_t all = allVoices(voices);
  // With 3 voices, soloing voice 1 gives 0b101; soloing it again finds that mask and returns 0.
  const std::uint32_t alone = all & ~(1u << voice);
  return (muted & all) == alone ? 0 : alone;
}

int storedWidth(int value) { return value >= 0 && value <= 256 ? value : 256; }

}  // namespace wavemoor::playback
