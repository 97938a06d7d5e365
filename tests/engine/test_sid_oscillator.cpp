// The SID's oscillators: accumulator, test, sync and ring modulation, the
// waveforms, noise, the combined-waveform tables and the read-back registers.
#include "tests/engine/sound_test_support.h"

namespace {

using namespace tansy;
using wavemoor_test::ChipTest;

class OscillatorTest : public ChipTest {
 protected:
  static void voice(int v, std::uint8_t ctrl, std::uint16_t freq = 0, std::uint16_t pw = 0) {
    reg(0, v * 7 + 0) = static_cast<std::uint8_t>(freq);
    reg(0, v * 7 + 1) = static_cast<std::uint8_t>(freq >> 8);
    reg(0, v * 7 + 2) = static_cast<std::uint8_t>(pw);
    reg(0, v * 7 + 3) = static_cast<std::uint8_t>(pw >> 8);
    reg(0, v * 7 + 4) = ctrl;
  }
  // The waveform output of a voice in the latest call (held while a waveform is selected).
  static std::uint32_t out(int v) { return prevwfout[v]; }
};

TEST_F(OscillatorTest, CombinedWaveformTablesHoldTheKnownPatterns) {
  struct Table {
    const char* name;
    const std::uint32_t* entries;
    int nonZero;
  };
  const Table tables[] = {
      {"TriSaw", TriSaw_8580, 1601}, {"PulseSaw", PulseSaw_8580, 3001}, {"PulseTriSaw", PulseTriSaw_8580, 1529}};
  for (const Table& t : tables) {
    int nonZero = 0;
    for (int i = 0; i < 4096; ++i) {
      nonZero += t.entries[i] != 0;
      ASSERT_EQ(t.entries[i] % 12, 0u) << t.name << " entry " << i;
    }
    EXPECT_EQ(nonZero, t.nonZero) << t.name;
  }
  EXPECT_EQ(TriSaw_8580[15], 84u);
  EXPECT_EQ(TriSaw_8580[2048], 0u);
  EXPECT_EQ(TriSaw_8580[4095], 49140u);
  EXPECT_EQ(PulseSaw_8580[7], 36u);
  EXPECT_EQ(PulseTriSaw_8580[15], 72u);
}

TEST_F(OscillatorTest, SixFiveEightOneFoldsTheCombinedIndex) {
  for (auto [model, expected] : {std::pair{8580, 49140u}, std::pair{6581, 12276u}}) {
    SetUp();
    SID_model[0] = model;
    phaseaccu[0] = 0xFFF000;
    voice(0, 0x30);  // sawtooth + triangle, frequency 0
    clock();
    EXPECT_EQ(out(0), expected) << model;
    EXPECT_EQ(combinedWF(0, TriSaw_8580, 0xFFF, false), 49140u) << "no fold where it is not allowed";
  }
}

TEST_F(OscillatorTest, BasicWaveforms) {
  struct Case {
    std::uint8_t ctrl;
    std::uint64_t accu;  // accumulator before the call (frequency 0)
    std::uint16_t pw;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0x20, 0x123456, 0, 0x1234},      // sawtooth: top 16 bits
      {0x10, 0x123456, 0, 0x2468},      // triangle rising: bits 22..7
      {0x10, 0x923456, 0, 0xDB97},      // triangle falling in the upper half
      {0x40, 0x7FFFFF, 0x800, 0},       // pulse below the width
      {0x40, 0x800000, 0x800, 0xFFFF},  // pulse at the width
      {0x40, 0xFFEFFF, 0xFFF, 0},       // width $FFF: high only from $FFF0 on
      {0x40, 0xFFF000, 0xFFF, 0xFFFF},
      {0x60, 0x7FFFFF, 0x800, 0},                                       // a low pulse silences its combination
      {0x50, 0x900000, 0, PulseSaw_8580[(0x900000 ^ 0xFFFFFF) >> 11]},  // pulse + triangle: triangle index
      {0x60, 0x900000, 0, PulseSaw_8580[0x900]},
      {0x70, 0x900000, 0, PulseTriSaw_8580[0x900]},
      {0x30, 0x900000, 0, TriSaw_8580[0x900]},
  };
  for (const Case& c : cases) {
    SetUp();
    phaseaccu[0] = c.accu;
    voice(0, c.ctrl, 0, c.pw);
    clock();
    EXPECT_EQ(out(0), c.expected) << "ctrl " << int(c.ctrl) << " accu " << c.accu;
  }
}

TEST_F(OscillatorTest, AccumulatorAddsTheFrequencyAndWrapsAt24Bits) {
  phaseaccu[0] = 0xFFFF00;
  voice(0, 0x20, 0x0180);
  clock();
  EXPECT_EQ(phaseaccu[0], 0x000080u);
  voice(0, 0x20, 0);
  clockTimes(5);
  EXPECT_EQ(phaseaccu[0], 0x000080u);  // frequency 0: the output stays constant
}

TEST_F(OscillatorTest, TestBitHoldsTheAccumulatorAtZero) {
  struct Case {
    std::uint8_t ctrl;
    std::uint32_t expected;
  };
  // Voice 1 with voice 0 (the ring source) in its upper half.
  const Case cases[] = {{0x28, 0}, {0x18, 0}, {0x1C, 0xFFFF}, {0x48, 0xFFFF}};
  for (const Case& c : cases) {
    SetUp();
    phaseaccu[0] = 0x800000;
    phaseaccu[1] = 0x654321;
    voice(1, c.ctrl, 0x1234, 0x800);
    clock();
    EXPECT_EQ(phaseaccu[1], 0u);
    EXPECT_EQ(out(1), c.expected) << "ctrl " << int(c.ctrl);
  }
}

TEST_F(OscillatorTest, TestBitShiftsTheNoiseRegisterAtMostOnceTakingInAOne) {
  phaseaccu[0] = 0x100000;  // bit 20 set: the reset to 0 changes it
  prevaccu[0] = 0x100000;
  noise_LFSR[0] = 0x000002;
  voice(0, 0x88, 0x1000);
  clock();
  EXPECT_EQ(noise_LFSR[0], 0x000005u);
  clockTimes(10);
  EXPECT_EQ(noise_LFSR[0], 0x000005u);
}

TEST_F(OscillatorTest, NoiseShiftsOnBit20ChangesOnlyWhileSelected) {
  // Frequency $8000 flips accumulator bit 20 every 32 calls.
  voice(0, 0x20, 0x8000);
  clockTimes(64);
  EXPECT_EQ(noise_LFSR[0], 0x7FFFF8u) << "sawtooth selected: no shift";

  voice(0, 0x80, 0x8000);
  const std::uint64_t before = noise_LFSR[0];
  clockTimes(32);  // bit 20 changes exactly once in 32 calls
  const std::uint64_t r = before;
  const std::uint64_t expected = ((r << 1) + (((r >> 22) ^ (r >> 17)) & 1)) & 0x7FFFFF;
  EXPECT_EQ(noise_LFSR[0], expected);

  // The output taps: register bits 20, 18, 14, 11, 9, 5, 2, 0 → output bits 15 … 8.
  SetUp();
  noise_LFSR[0] = (1u << 20) | (1u << 14) | (1u << 9) | (1u << 2);
  voice(0, 0x80);
  clock();
  EXPECT_EQ(out(0), 0xAA00u);
}

TEST_F(OscillatorTest, NoiseWithAnotherWaveformOutputsZeroAndStillShifts) {
  prevwfout[0] = 0x1234;
  voice(0, 0xA0, 0x8000);
  clockTimes(32);
  EXPECT_EQ(out(0), 0u);
  EXPECT_NE(noise_LFSR[0], 0x7FFFF8u);
}

TEST_F(OscillatorTest, NoWaveformHoldsTheLastOutput) {
  phaseaccu[0] = 0x400000;
  voice(0, 0x20, 0x0100);
  clock();
  const std::uint32_t last = out(0);
  voice(0, 0x00, 0x0100);
  clockTimes(3);
  voice(0, 0x08, 0x0100);  // test reset
  clockTimes(3);
  EXPECT_EQ(out(0), last);
  // The held value reaches the read-back register as well.
  voice(2, 0x20, 0x0000);
  phaseaccu[2] = 0xAB0000;
  clock();
  voice(2, 0x00, 0x0000);
  clock();
  EXPECT_EQ(reg(0, 0x1B), 0xAB);
}

TEST_F(OscillatorTest, SyncFollowsTheVoiceProcessedBefore) {
  // Voice 0 crosses into its upper half in this call; voice 1 syncs to it
  // in the same call and does not advance.
  phaseaccu[0] = 0x7FFF00;
  prevaccu[0] = 0x7FFF00;
  phaseaccu[1] = 0x300000;
  voice(0, 0x20, 0x0100);
  voice(1, 0x22, 0x1000);
  clock();
  EXPECT_EQ(phaseaccu[1], 0u);
  clock();
  EXPECT_EQ(phaseaccu[1], 0x1000u);  // no rise now: it runs on

  // Voice 0 syncs to voice 2 of the previous call.
  SetUp();
  phaseaccu[2] = 0x7FFF00;
  prevaccu[2] = 0x7FFF00;
  phaseaccu[0] = 0x300000;
  voice(2, 0x20, 0x0100);
  voice(0, 0x22, 0x1000);
  clock();
  EXPECT_EQ(phaseaccu[0], 0x301000u) << "the rise of voice 2 comes after voice 0's step";
  clock();
  EXPECT_EQ(phaseaccu[0], 0u);
}

TEST_F(OscillatorTest, RingModulationFlipsTheTriangleBySourceBit23) {
  struct Case {
    int modulated;
    std::uint64_t sourceAccu;
    std::uint32_t expected;
  };
  // Triangle at $123456 rises (output $2468); a source in its upper half turns it over.
  const Case cases[] = {{1, 0x000000, 0x2468}, {1, 0x800000, 0xDB97}, {2, 0x800000, 0xDB97}, {0, 0x800000, 0x2468}};
  for (const Case& c : cases) {
    SetUp();
    const int source = (c.modulated + 2) % 3;
    phaseaccu[source] = c.sourceAccu;
    phaseaccu[c.modulated] = 0x123456;
    voice(c.modulated, 0x14);
    clock();
    EXPECT_EQ(out(c.modulated), c.expected) << "voice " << c.modulated;
  }
  // Voice 0's source is voice 2 of the previous call.
  SetUp();
  phaseaccu[2] = 0x800000;
  phaseaccu[0] = 0x123456;
  voice(0, 0x14);
  clock();
  clock();
  EXPECT_EQ(out(0), 0xDB97u);
  // Ring modulation does nothing to the sawtooth.
  SetUp();
  phaseaccu[0] = 0x800000;
  phaseaccu[1] = 0x123456;
  voice(1, 0x24);
  clock();
  EXPECT_EQ(out(1), 0x1234u);
}

TEST_F(OscillatorTest, ReadBackRegistersAreWrittenForChipZeroOnly) {
  for (int chip : {0, 1}) {
    SetUp();
    SID_model[chip] = 8580;
    phaseaccu[chip * 3 + 2] = 0xCD0000;
    envcnt[chip * 3 + 2] = 0x77;
    reg(chip, 2 * 7 + 4) = 0x20;
    reg(chip, 0x1B) = 0x11;
    reg(chip, 0x1C) = 0x22;
    clock(chip);
    if (chip == 0) {
      EXPECT_EQ(reg(chip, 0x1B), 0xCD);
      EXPECT_EQ(reg(chip, 0x1C), 0x77);
    } else {
      EXPECT_EQ(reg(chip, 0x1B), 0x11);
      EXPECT_EQ(reg(chip, 0x1C), 0x22);
    }
  }
}

}  // namespace
