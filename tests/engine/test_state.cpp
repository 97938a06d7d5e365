// Engine start-up: rates, filter constants, combined-waveform tables and the resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>

#include "engine/tansy.h"

namespace {

using namespace tansy;

class EngineInit : public testing::Test {
 protected:
  // The engine keeps its state in globals, so each test, and each parameter of the suites derived
  // from this fixture, starts from a reset instead of what the previous one left behind.
  void SetUp() override { reset_engine_state(); }
};

// A sample rate in Hz and the whole number of chip clocks expected per sample.
struct RateCase {
  std::int32_t rate;
  std::uint32_t ratio;
};

class ClockRatio : public EngineInit, public testing::WithParamInterface<RateCase> {};

TEST_P(ClockRatio, RoundsHalfAwayFromZero) {
  tansy_init(GetParam().rate);
  EXPECT_EQ(samplerate, GetParam().rate);
  EXPECT_EQ(clock_ratio, GetParam().ratio);
  EXPECT_EQ(sampleratio, static_cast<std::int32_t>(GetParam().ratio));
}

// The quotients are 985248, the PAL machine's clock in Hz, over the rate. The two exact halves pin
// the rounding: 985248 / 218944 = 4.5 must give 5, where rounding to even gives 4, and 985248 /
// 1970496 = 0.5 must give 1, not 0.
INSTANTIATE_TEST_SUITE_P(Rates, ClockRatio,
                         testing::Values(RateCase{44100, 22},    // 22.34
                                         RateCase{48000, 21},    // 20.53
                                         RateCase{218944, 5},    // exactly 4.5: away from zero, not to even
                                         RateCase{1970496, 1},   // exactly 0.5
                                         RateCase{8000, 123}));  // 123.156

// Comparing bit patterns demands the exact float, so even a last-place change in how the constants
// are computed fails. Both patterns have the sign bit set: the two ratios are negative.
TEST_F(EngineInit, FilterConstants) {
  tansy_init(44100);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(cutoff_ratio_8580), 0xB8232CD7u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(cutoff_ratio_6581), 0xB8828A46u);
  EXPECT_EQ(cutoff_bias_6581, 0.0014013038f);
}

// non_zero counts over the whole table, so rows for the same table repeat it; index and entry
// check one spot.
struct TableCase {
  const char* name;
  const std::uint32_t* table;
  int non_zero;
  int index;
  std::uint32_t entry;
};

class CombinedTables : public EngineInit, public testing::WithParamInterface<TableCase> {};

TEST_P(CombinedTables, Contents) {
  tansy_init(44100);
  const TableCase& c = GetParam();
  const std::uint32_t* end = c.table + 4096;
  EXPECT_EQ(std::count_if(c.table, end, [](std::uint32_t v) { return v != 0; }), c.non_zero);
  EXPECT_EQ(c.table[c.index], c.entry);
  // Entries are multiples of 12 up to 4095 * 12 = 49140, the value expected at TriSaw index 4095.
  EXPECT_TRUE(std::all_of(c.table, end, [](std::uint32_t v) { return v % 12 == 0 && v <= 49140; }));
}

// Only table addresses are stored here; the entries are read after tansy_init has run. Test names
// must be unique within the suite, hence the index appended to each table name.
INSTANTIATE_TEST_SUITE_P(Tables, CombinedTables,
                         testing::Values(TableCase{"TriSaw15", TriSaw_8580, 1601, 15, 84},
                                         TableCase{"TriSaw2048", TriSaw_8580, 1601, 2048, 0},
                                         TableCase{"TriSaw4095", TriSaw_8580, 1601, 4095, 49140},
                                         TableCase{"PulseSaw7", PulseSaw_8580, 3001, 7, 36},
                                         TableCase{"PulseTriSaw15", PulseTriSaw_8580, 1529, 15, 72}),
                         [](const testing::TestParamInfo<TableCase>& p) { return std::string(p.param.name); });

// Everything is first filled with values that differ from the reset ones, so a field that
// tansy_init skips, or clears without cause, shows up below.
TEST_F(EngineInit, ResetsTheSoundChipsAndNothingElse) {
  std::fill(std::begin(memory), std::end(memory), std::uint8_t{0xAA});
  std::fill(std::begin(ADSRstate), std::end(ADSRstate), std::uint8_t{0xC1});
  std::fill(std::begin(envcnt), std::end(envcnt), std::uint8_t{200});
  std::fill(std::begin(ratecnt), std::end(ratecnt), 1000u);
  std::fill(std::begin(expcnt), std::end(expcnt), std::uint8_t{5});
  std::fill(std::begin(phaseaccu), std::end(phaseaccu), 0x123456u);
  std::fill(std::begin(prevaccu), std::end(prevaccu), 0x654321u);
  std::fill(std::begin(noise_LFSR), std::end(noise_LFSR), 1u);
  std::fill(std::begin(prevwfout), std::end(prevwfout), 0xFFFFu);
  std::fill(std::begin(sourceMSBrise), std::end(sourceMSBrise), std::uint8_t{1});
  std::fill(std::begin(sourceMSB), std::end(sourceMSB), 0x800000u);
  std::fill(std::begin(prevlowpass), std::end(prevlowpass), -7);
  std::fill(std::begin(prevbandpass), std::end(prevbandpass), 9);
  std::fill(std::begin(cutoff), std::end(cutoff), 500);
  std::fill(std::begin(resonance), std::end(resonance), 256);
  std::fill(std::begin(filterctrl_prescaler), std::end(filterctrl_prescaler), std::uint8_t{3});
  // From here on, state that must survive the call.
  PC = 0x1234;
  A = 5;
  SP = 17;
  frame_sampleperiod = 746;
  playaddr = 0x1003;
  SIDamount = 3;

  tansy_init(44100);

  for (int v = 0; v < 9; ++v) {
    EXPECT_EQ(ADSRstate[v], 0x10);
    EXPECT_EQ(envcnt[v], 0);
    EXPECT_EQ(ratecnt[v], 0u);
    EXPECT_EQ(expcnt[v], 0);
    EXPECT_EQ(phaseaccu[v], 0u);
    EXPECT_EQ(prevaccu[v], 0u);
    // The noise register restarts from a nonzero seed: its feedback is bit 22 xor bit 17, so from
    // all zeros it would shift in nothing but zeros.
    EXPECT_EQ(noise_LFSR[v], 0x7FFFF8u);
    EXPECT_EQ(prevwfout[v], 0u);
  }
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(sourceMSBrise[c], 0);
    EXPECT_EQ(sourceMSB[c], 0u);
    EXPECT_EQ(prevlowpass[c], 0);
    EXPECT_EQ(prevbandpass[c], 0);
    // The filter coefficients carry over to the next tune.
    EXPECT_EQ(cutoff[c], 500);
    EXPECT_EQ(resonance[c], 256);
    EXPECT_EQ(filterctrl_prescaler[c], 3);
  }
  // Only the register areas of memory are cleared.
  EXPECT_EQ(memory[0xD3FF], 0xAA);
  // The end pointer is exclusive: $D400 to $D7FF and $DE00 to $DFFF are cleared, and the bytes
  // just outside both ranges must keep $AA.
  EXPECT_TRUE(std::all_of(memory + 0xD400, memory + 0xD800, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(memory[0xD800], 0xAA);
  EXPECT_EQ(memory[0xDDFF], 0xAA);
  EXPECT_TRUE(std::all_of(memory + 0xDE00, memory + 0xE000, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(memory[0xE000], 0xAA);
  EXPECT_EQ(PC, 0x1234u);
  EXPECT_EQ(A, 5);
  EXPECT_EQ(SP, 17);
  EXPECT_EQ(frame_sampleperiod, 746);
  EXPECT_EQ(playaddr, 0x1003u);
  EXPECT_EQ(SIDamount, 3);
}

// initSID alone is narrower than tansy_init: it clears registers and envelopes but keeps
// oscillator and filter memory. Index 4 is the second chip's middle voice (1 * 3 + 1), so the
// check reaches past the first chip.
TEST_F(EngineInit, InitSidLeavesTheOscillatorsAlone) {
  phaseaccu[4] = 0x123456;
  noise_LFSR[4] = 3;
  prevbandpass[1] = 11;
  envcnt[4] = 99;
  memory[0xD418] = 15;
  initSID();
  EXPECT_EQ(phaseaccu[4], 0x123456u);
  EXPECT_EQ(noise_LFSR[4], 3u);
  EXPECT_EQ(prevbandpass[1], 11);
  EXPECT_EQ(envcnt[4], 0);
  EXPECT_EQ(ADSRstate[4], 0x10);
  EXPECT_EQ(memory[0xD418], 0);
}

}  // namespace
