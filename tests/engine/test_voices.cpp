// The listener's view inside the chips: the mute mask, the voice taps and
// stereo placement, in the driver's fast form and its tick-by-tick form.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/voices.h"
#include "tests/engine/sound_test_support.h"

namespace {

using wavemoor_test::Asm;
using wavemoor_test::loadTune;
using wavemoor_test::render;
using wavemoor_test::TuneSpec;

constexpr std::uint16_t kFrame = 0x02;
constexpr std::uint16_t kBase[3] = {0xD400, 0xD420, 0xD440};

// Every voice of `chips` chips holds a note from the first frame on: voice
// (chip * 3 + v) plays waveforms[...] and goes through the filter when its
// bit in `filtered` is set. The play routine sweeps the first voice's pulse
// width and each chip's cutoff, so the chips see a register write every frame.
// A voice whose bit is in `silent` never has its gate set: its envelope stays
// at 0 and it adds exactly nothing, the reference for a muted voice.
TuneSpec notes(int chips, const std::array<std::uint8_t, 9>& waveforms, std::uint32_t filtered,
               std::uint32_t silent = 0) {
  Asm a(0x1000);
  const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
  for (int c = 0; c < chips; ++c) {
    std::uint8_t route = 0;
    for (int v = 0; v < 3; ++v) {
      const int ch = c * 3 + v;
      const auto at = static_cast<std::uint16_t>(kBase[c] + 7 * v);
      poke(at, static_cast<std::uint8_t>(0x31 * (ch + 1)));  // frequency, a different note each
      poke(static_cast<std::uint16_t>(at + 1), static_cast<std::uint8_t>(0x08 + 3 * ch));
      poke(static_cast<std::uint16_t>(at + 2), 0x00);
      poke(static_cast<std::uint16_t>(at + 3), static_cast<std::uint8_t>(0x04 + v));  // pulse width
      poke(static_cast<std::uint16_t>(at + 5), 0x22);                                 // attack, decay
      poke(static_cast<std::uint16_t>(at + 6), 0xA4);                                 // sustain 10, release
      poke(static_cast<std::uint16_t>(at + 4), static_cast<std::uint8_t>(waveforms[ch] | ((silent >> ch) & 1 ? 0 : 1)));
      if ((filtered >> ch) & 1) route = static_cast<std::uint8_t>(route | (1 << v));
    }
    poke(static_cast<std::uint16_t>(kBase[c] + 0x17), static_cast<std::uint8_t>(0xA0 | route));  // resonance 10
    poke(static_cast<std::uint16_t>(kBase[c] + 0x18), 0x1F);                                     // low-pass, volume 15
  }
  a.rts();
  a.org(0x1200);
  a.inc(kFrame).lda(kFrame);
  for (int c = 0; c < chips; ++c)
    a.sta(static_cast<std::uint16_t>(kBase[c] + 0x16)).sta(static_cast<std::uint16_t>(kBase[c] + 3));
  a.rts();
  TuneSpec s;
  s.play = 0x1200;
  s.code = a.bytes();
  if (chips >= 2) s.sid2 = 0x42;
  if (chips >= 3) s.sid3 = 0x44;
  return s;
}

std::vector<std::int16_t> renderTickByTick(std::int32_t count, const tansy::VoiceOutput* how = nullptr) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(count) * (how && how->stereo ? 2 : 1));
  tansy::detail::generateTickByTick(out.data(), count, how);
  return out;
}

std::vector<std::int16_t> renderVoices(std::int32_t count, const tansy::VoiceOutput& how) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(count) * (how.stereo ? 2 : 1));
  tansy::sid_generate_voices(out.data(), count, how);
  return out;
}

bool silent(const std::vector<std::int16_t>& s) {
  return std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; });
}

constexpr std::int32_t kSamples = 8820;  // 0.2 s

// ---- The mute mask ----------------------------------------------------------

struct MuteCase {
  const char* name;
  std::uint8_t waveform;  // of the muted voice
  bool filtered;          // the muted voice goes through the filter
};

class MutedVoice : public ::testing::TestWithParam<MuteCase> {};

// A muted voice adds nothing and changes nothing else: the render equals the
// same tune with that voice never sounding, filtered or not, in both forms of
// the driver; and the voice is not silent when heard.
TEST_P(MutedVoice, SoundsLikeTheVoiceNeverPlayed) {
  const MuteCase& c = GetParam();
  for (int v = 0; v < 3; ++v) {
    std::array<std::uint8_t, 9> waves = {0x20, 0x40, 0x10, 0x20, 0x40, 0x10, 0x20, 0x40, 0x10};
    waves[static_cast<std::size_t>(v)] = c.waveform;
    // The other two voices: one through the filter, one past it.
    const std::uint32_t filtered = (c.filtered ? 1u << v : 0u) | (1u << ((v + 1) % 3));
    const std::string where = std::string(c.name) + ", voice " + std::to_string(v + 1);

    loadTune(notes(1, waves, filtered, 1u << v));
    const auto reference = render(kSamples);
    loadTune(notes(1, waves, filtered));
    const auto heard = render(kSamples);
    EXPECT_NE(heard, reference) << where << ": the voice should be heard";

    for (const bool tickByTick : {false, true}) {
      loadTune(notes(1, waves, filtered));
      tansy::voice_mute = 1u << v;
      const auto muted = tickByTick ? renderTickByTick(kSamples) : render(kSamples);
      EXPECT_EQ(muted, reference) << where << (tickByTick ? ", tick by tick" : ", fast form");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Waveforms, MutedVoice,
                         ::testing::Values(MuteCase{"triangle", 0x10, false}, MuteCase{"triangle", 0x10, true},
                                           MuteCase{"sawtooth", 0x20, false}, MuteCase{"sawtooth", 0x20, true},
                                           MuteCase{"pulse", 0x40, false}, MuteCase{"pulse", 0x40, true},
                                           MuteCase{"pulse+triangle", 0x50, true}, MuteCase{"noise", 0x80, false},
                                           MuteCase{"noise", 0x80, true}),
                         [](const auto& param) {
                           std::string n =
                               std::string(param.param.name) + (param.param.filtered ? "_filtered" : "_direct");
                           std::replace(n.begin(), n.end(), '+', '_');
                           return n;
                         });

// Three chips: voices of the second and third chip muted, counted chip by chip.
TEST(VoiceMute, MasksVoicesOfEveryChipOfAThreeChipTune) {
  const std::array<std::uint8_t, 9> waves = {0x20, 0x40, 0x10, 0x80, 0x20, 0x40, 0x10, 0x20, 0x40};
  const std::uint32_t filtered = 0b100'010'001;
  for (const std::uint32_t mask : {0b000'000'010u, 0b000'010'000u, 0b100'001'000u, 0b111'111'111u}) {
    loadTune(notes(3, waves, filtered, mask));
    const auto reference = render(kSamples);
    for (const bool tickByTick : {false, true}) {
      loadTune(notes(3, waves, filtered));
      tansy::voice_mute = mask;
      const auto muted = tickByTick ? renderTickByTick(kSamples) : render(kSamples);
      EXPECT_EQ(muted, reference) << "mask " << mask << (tickByTick ? ", tick by tick" : "");
      if (mask == 0b111'111'111u) {
        EXPECT_TRUE(silent(muted));
      }
    }
  }
}

// The muted voice keeps running: unmuted mid-note it plays on exactly as in
// a render that never muted it (it goes past the filter, so the mix has no memory).
TEST(VoiceMute, UnmutingMidTuneIsSeamless) {
  const std::array<std::uint8_t, 9> waves = {0x20, 0x40, 0x80, 0, 0, 0, 0, 0, 0};
  loadTune(notes(1, waves, 0b001));
  const auto full = render(2 * kSamples);
  loadTune(notes(1, waves, 0b001));
  tansy::voice_mute = 0b110;
  const auto first = render(kSamples);
  tansy::voice_mute = 0;
  const auto second = render(kSamples);
  EXPECT_NE(first, std::vector<std::int16_t>(full.begin(), full.begin() + kSamples));
  EXPECT_EQ(second, std::vector<std::int16_t>(full.begin() + kSamples, full.end()));
}

// ---- Voice taps -----------------------------------------------------------------

// Taps leave the sound alone, agree between both forms of the driver, and
// still show a muted voice.
TEST(VoiceTaps, EachVoiceOnItsOwnInBothForms) {
  const std::array<std::uint8_t, 9> waves = {0x20, 0x40, 0x10, 0x80, 0x20, 0x40, 0x10, 0x20, 0x40};
  loadTune(notes(3, waves, 0b100'010'001));
  const auto plain = render(kSamples);

  std::vector<std::vector<std::int16_t>> fast(9, std::vector<std::int16_t>(kSamples, 7));
  std::vector<std::vector<std::int16_t>> slow(9, std::vector<std::int16_t>(kSamples, 7));
  tansy::VoiceOutput how;
  for (int v = 0; v < 9; ++v) how.taps[v] = fast[static_cast<std::size_t>(v)].data();
  loadTune(notes(3, waves, 0b100'010'001));
  EXPECT_EQ(renderVoices(kSamples, how), plain);

  for (int v = 0; v < 9; ++v) how.taps[v] = slow[static_cast<std::size_t>(v)].data();
  loadTune(notes(3, waves, 0b100'010'001));
  EXPECT_EQ(renderTickByTick(kSamples, &how), plain);
  for (std::size_t v = 0; v < 9; ++v) {
    EXPECT_EQ(fast[v], slow[v]) << "voice " << v + 1;
    EXPECT_FALSE(silent(fast[v])) << "voice " << v + 1;
  }

  // A muted voice: gone from the mix, still on its tap.
  std::vector<std::int16_t> tap(kSamples);
  tansy::VoiceOutput one;
  one.taps[4] = tap.data();
  loadTune(notes(3, waves, 0b100'010'001));
  tansy::voice_mute = 1u << 4;
  EXPECT_NE(renderVoices(kSamples, one), plain);
  EXPECT_EQ(tap, fast[4]);
}

// ---- Stereo -------------------------------------------------------------------------

std::vector<std::int16_t> side(const std::vector<std::int16_t>& stereo, int which) {
  std::vector<std::int16_t> s(stereo.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = stereo[2 * i + static_cast<std::size_t>(which)];
  return s;
}

TEST(Stereo, PanLaw) {
  // Chip 1 left, chip 2 right, chip 3 in the centre; one chip alone in the centre.
  const tansy::ChipGains full = tansy::stereoGains(3, 256), half = tansy::stereoGains(3, 128);
  EXPECT_EQ(full.left[0], 256);
  EXPECT_EQ(full.right[0], 0);
  EXPECT_EQ(full.left[1], 0);
  EXPECT_EQ(full.right[1], 256);
  EXPECT_EQ(full.left[2], 256);
  EXPECT_EQ(full.right[2], 256);
  EXPECT_EQ(half.right[0], 128);
  EXPECT_EQ(half.left[1], 128);
  const tansy::ChipGains one = tansy::stereoGains(1, 256);
  EXPECT_EQ(one.left[0], 256);
  EXPECT_EQ(one.right[0], 256);
  EXPECT_EQ(tansy::stereoGains(2, 999).right[0], 0);  // clamped to full width
}

// At width 0 both sides are the mono mix, bit for bit, in both forms.
TEST(Stereo, NoWidthIsTheMonoMixOnBothSides) {
  const std::array<std::uint8_t, 9> waves = {0x20, 0x40, 0x10, 0x80, 0x20, 0x40, 0x10, 0x20, 0x40};
  loadTune(notes(3, waves, 0b100'010'001));
  const auto mono = render(kSamples);
  tansy::VoiceOutput how;
  how.stereo = true;
  how.width = 0;
  for (const bool tickByTick : {false, true}) {
    loadTune(notes(3, waves, 0b100'010'001));
    const auto st = tickByTick ? renderTickByTick(kSamples, &how) : renderVoices(kSamples, how);
    EXPECT_EQ(side(st, 0), mono) << tickByTick;
    EXPECT_EQ(side(st, 1), mono) << tickByTick;
  }
}

// Each side is the chips' outputs weighted by the pan law: measured against
// each chip rendered alone (the others muted), within the truncation of
// each term. Two chips at full width: left + right is the mono sum.
TEST(Stereo, SidesFollowThePanLaw) {
  const std::array<std::uint8_t, 9> waves = {0x20, 0x40, 0x10, 0x80, 0x20, 0x40, 0x10, 0x20, 0x40};
  for (const int chips : {2, 3}) {
    const TuneSpec tune = notes(chips, waves, 0b100'010'001);
    std::vector<std::vector<std::int16_t>> alone;
    for (int c = 0; c < chips; ++c) {
      loadTune(tune);
      tansy::voice_mute = 0b111'111'111u & ~(0b111u << (3 * c));
      alone.push_back(render(kSamples));
    }
    loadTune(tune);
    const auto mono = render(kSamples);
    for (const std::int32_t width : {256, 160, 64}) {
      tansy::VoiceOutput how;
      how.stereo = true;
      how.width = width;
      loadTune(tune);
      const auto st = renderVoices(kSamples, how);
      const tansy::ChipGains g = tansy::stereoGains(chips, width);
      int worst = 0;
      for (std::size_t i = 0; i < kSamples; ++i) {
        for (int s = 0; s < 2; ++s) {
          const std::int32_t* gain = s == 0 ? g.left : g.right;
          std::int64_t expected = 0;
          for (int c = 0; c < chips; ++c) expected += gain[c] * alone[static_cast<std::size_t>(c)][i];
          expected = std::clamp<std::int64_t>(expected / 256, -32768, 32767);  // a side clips like the mono mix
          worst = std::max(worst, static_cast<int>(std::abs(st[2 * i + static_cast<std::size_t>(s)] - expected)));
        }
        if (chips == 2 && width == 256) {
          const int sum = st[2 * i] + st[2 * i + 1];
          ASSERT_LE(std::abs(sum - mono[i]), 1) << "sample " << i;
        }
      }
      EXPECT_LE(worst, chips) << chips << " chips, width " << width;
    }
  }
}

}  // namespace
