// What a click on a voice's toggle does to the mute mask.
#include <gtest/gtest.h>

#include "playback/voice_rules.h"

namespace {

using namespace wavemoor::playback;

TEST(VoiceRules, ClicksOnAVoiceToggle) {
  struct Case {
    std::uint32_t muted;
    int voice;
    bool solo;
    int voices;
    std::uint32_t after;
  };
  const Case cases[] = {
      {0b000, 1, false, 3, 0b010},  // a click mutes
      {0b010, 1, false, 3, 0b000},  // and brings back
      {0b000, 9, false, 9, 0b000},  // no tenth voice
      {0b000, 0, true, 3, 0b110},   // solo: the others muted
      {0b011, 0, true, 3, 0b110},   // also a muted voice
      {0b110, 0, true, 3, 0b000},   // solo on the voice heard alone: all heard again
      {0b101, 1, true, 3, 0b000},
      {0b001, 4, true, 6, 0b101111},    // six voices
      {0b111'111'011u, 2, true, 9, 0},  // nine voices, the third alone
      {0, 5, true, 3, 0},               // beyond the tune's voices: nothing
  };
  for (const Case& c : cases) {
    const std::uint32_t after = c.solo ? soloedVoice(c.muted, c.voice, c.voices) : toggledVoice(c.muted, c.voice);
    EXPECT_EQ(after, c.after) << c.muted << (c.solo ? " solo " : " click ") << c.voice << " of " << c.voices;
  }
}

TEST(VoiceRules, StoredWidthFallsBackToFullWidth) {
  for (const auto& [stored, width] : {std::pair{0, 0}, {128, 128}, {256, 256}, {-1, 256}, {9999, 256}})
    EXPECT_EQ(storedWidth(stored), width) << stored;
}

}  // namespace
