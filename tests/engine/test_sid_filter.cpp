// The voice mix, the filter and the output stage of one SID chip.
#include "tests/engine/sound_test_support.h"

namespace {

using namespace tansy;
using wavemoor_test::ChipTest;

class FilterTest : public ChipTest {
 protected:
  // A voice frozen at full level with its pulse held high (width 0) or low
  // (width $FFF at accumulator 0).
  void pulseVoice(int voice, bool high) {
    reg(0, voice * 7 + 4) = 0x40;
    reg(0, voice * 7 + 2) = high ? 0x00 : 0xFF;
    reg(0, voice * 7 + 3) = high ? 0x00 : 0x0F;
    envcnt[voice] = 255;  // ADSRstate stays $10: frozen, gate off
  }
};

TEST_F(FilterTest, FullLevelPulseGivesTheKnownOutputs) {
  reg(0, 0x18) = 0x0F;
  pulseVoice(0, true);
  EXPECT_EQ(clock(), 6616);  // 32639 × 15 / 74

  pulseVoice(0, false);
  EXPECT_EQ(clock(), -6616);  // −32640 × 15 / 74, truncated toward zero

  for (int v = 0; v < 3; ++v) pulseVoice(v, true);
  EXPECT_EQ(clock(), 19848);  // 97917 × 15 / 74

  reg(0, 0x18) = 0x00;
  EXPECT_EQ(clock(), 0);  // master volume 0
}

TEST_F(FilterTest, ThirdVoiceMuteOnlySilencesTheUnfilteredThirdVoice) {
  struct Case {
    int voice;
    std::uint8_t route;  // register $17
    std::uint8_t mode;   // register $18
    std::int64_t expected;
  };
  // With both integrators and coefficients at 0, high-pass passes −filtin.
  const Case cases[] = {
      {2, 0x00, 0x8F, 0},      // third voice unfiltered, muted
      {2, 0x00, 0x0F, 6616},   // not muted without bit 7
      {2, 0x04, 0xCF, -6616},  // routed to the filter: still heard
      {0, 0x00, 0x8F, 6616},   // the first and second voices are never muted
      {1, 0x00, 0x8F, 6616},
  };
  for (const Case& c : cases) {
    SetUp();
    reg(0, 0x17) = c.route;
    reg(0, 0x18) = c.mode;
    pulseVoice(c.voice, true);
    EXPECT_EQ(clock(), c.expected) << "voice " << c.voice << " route " << int(c.route) << " mode " << int(c.mode);
  }
}

TEST_F(FilterTest, RoutedVoicesWithoutModeAreSilentWhileTheIntegratorsRun) {
  reg(0, 0x16) = 0xFF;  // a high cutoff moves both integrators quickly
  reg(0, 0x17) = 0x07;
  reg(0, 0x18) = 0x0F;
  for (int v = 0; v < 3; ++v) pulseVoice(v, true);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(clock(), 0) << "call " << i;
  EXPECT_NE(prevlowpass[0], 0);
  EXPECT_NE(prevbandpass[0], 0);
}

TEST_F(FilterTest, FilterStepTruncatesTowardZero) {
  struct Case {
    std::int64_t bandpass, lowpass;
    std::uint8_t mode;
    std::int64_t output, bandpassAfter, lowpassAfter;
  };
  // cutoff 100, resonance 300, no input: every product below is negative
  // and not a whole multiple of its divisor, so flooring would differ.
  const Case cases[] = {
      {-1000, 500, 0x7F, 439, -999, 499},     // (671 + 999 + 499) × 15 / 74
      {-1000, -500, 0x1F, -101, -998, -501},  // −501 × 15 / 74 = −101.6
  };
  for (const Case& c : cases) {
    SetUp();
    cutoff[0] = 100;
    resonance[0] = 300;
    prevbandpass[0] = c.bandpass;
    prevlowpass[0] = c.lowpass;
    reg(0, 0x18) = c.mode;
    EXPECT_EQ(clock(), c.output);
    EXPECT_EQ(prevbandpass[0], c.bandpassAfter);
    EXPECT_EQ(prevlowpass[0], c.lowpassAfter);
  }
}

TEST_F(FilterTest, OutputClipsAtTheSixteenBitLimits) {
  reg(0, 0x18) = 0x1F;  // low-pass, full volume
  prevlowpass[0] = 1'000'000;
  EXPECT_EQ(clock(), 32767);
  SetUp();
  reg(0, 0x18) = 0x1F;
  prevlowpass[0] = -1'000'000;
  EXPECT_EQ(clock(), -32768);
}

// The coefficients are recomputed on the chip's 256th call after program
// start, then every 22 calls.
TEST_F(FilterTest, CoefficientsFollowThePrescaler) {
  reg(0, 0x16) = 0xFF;
  reg(0, 0x15) = 0x07;
  reg(0, 0x17) = 0xF0;
  clockTimes(255);
  EXPECT_EQ(cutoff[0], 0);
  EXPECT_EQ(resonance[0], 0);
  clock();
  EXPECT_EQ(cutoff[0], 5021);
  EXPECT_EQ(resonance[0], 98);
  EXPECT_EQ(filterctrl_prescaler[0], 22);

  reg(0, 0x16) = 0x00;
  reg(0, 0x15) = 0x00;
  clockTimes(21);
  EXPECT_EQ(cutoff[0], 5021);
  clock();
  EXPECT_EQ(cutoff[0], 5);
}

struct CutoffCase {
  std::int32_t model;
  std::int32_t c;  // register value + 2
  std::int32_t expected;
};
class CutoffCurve : public FilterTest, public ::testing::WithParamInterface<CutoffCase> {};

TEST_P(CutoffCurve, GivesTheKnownCoefficient) {
  const CutoffCase& p = GetParam();
  SID_model[0] = p.model;
  const int value = p.c - 2;
  reg(0, 0x16) = static_cast<std::uint8_t>(value >> 3);
  reg(0, 0x15) = static_cast<std::uint8_t>(0xF8 | (value & 7));  // bits 3-7 are ignored
  clockTimes(256);
  EXPECT_EQ(cutoff[0], p.expected);
}

INSTANTIATE_TEST_SUITE_P(BothModels, CutoffCurve,
                         ::testing::Values(CutoffCase{8580, 2, 5}, CutoffCase{8580, 193, 490},
                                           CutoffCase{8580, 1000, 2500}, CutoffCase{8580, 2049, 5021},
                                           CutoffCase{6581, 2, 91}, CutoffCase{6581, 192, 91},
                                           CutoffCase{6581, 193, 95}, CutoffCase{6581, 1000, 3306},
                                           CutoffCase{6581, 2049, 7245}));

TEST_F(FilterTest, ResonancePerNibbleOnBothModels) {
  // clang-format off
    //                                   0    1    2    3    4    5    6    7    8    9   10   11   12   13   14   15
    const std::int32_t expected8580[16] = {362, 331, 304, 279, 256, 234, 215, 197, 181, 165, 152, 139, 128, 117, 107, 98};
    const std::int32_t expected6581[16] = {360, 360, 360, 360, 360, 360, 341, 292, 256, 227, 204, 186, 170, 157, 146, 136};
  // clang-format on
  for (int model : {8580, 6581}) {
    for (int n = 0; n < 16; ++n) {
      SetUp();
      SID_model[0] = model;
      reg(0, 0x17) = static_cast<std::uint8_t>(n << 4 | 0x0F);  // routing bits do not matter
      clockTimes(256);
      EXPECT_EQ(resonance[0], model == 8580 ? expected8580[n] : expected6581[n])
          << "model " << model << " nibble " << n;
    }
  }
}

}  // namespace
