// The SID's envelope generator, stepped through whole SID calls.
#include "tests/engine/sound_test_support.h"

namespace {

using namespace tansy;
using wavemoor_test::ChipTest;

class EnvelopeTest : public ChipTest {
 protected:
  static void gate(bool on) { reg(0, 4) = on ? 0x01 : 0x00; }
  static void rates(std::uint8_t ad, std::uint8_t sr) {
    reg(0, 5) = ad;
    reg(0, 6) = sr;
  }
  // Calls until voice 0's level changes; -1 if it does not within `limit`.
  static int callsToNextStep(int limit = 70000) {
    const std::uint8_t before = envcnt[0];
    for (int n = 1; n <= limit; ++n) {
      clock();
      if (envcnt[0] != before) return n;
    }
    return -1;
  }
  static void attackToTop() {
    for (int i = 0; i < 255; ++i) ASSERT_EQ(callsToNextStep(), 9) << "attack step " << i;
  }
};

TEST_F(EnvelopeTest, AttackRateZeroClimbsOneLevelEveryNineCalls) {
  rates(0x00, 0xF0);
  gate(true);
  attackToTop();
  EXPECT_EQ(envcnt[0], 255);
  EXPECT_EQ(ADSRstate[0], 0x41);  // decay begins
  // Sustain level 255: the level stays at the top.
  EXPECT_EQ(callsToNextStep(5000), -1);
  EXPECT_EQ(ADSRstate[0], 0x41);
}

TEST_F(EnvelopeTest, DecaySlowsDownByTheExponentialTable) {
  struct Range {
    int from, to, calls;  // each step taken at a level in from … to
  };
  const Range ranges[] = {{255, 90, 9}, {89, 51, 18}, {50, 27, 36}, {26, 15, 72}, {14, 7, 144}, {6, 1, 270}};
  rates(0x00, 0x00);  // sustain 0
  gate(true);
  attackToTop();
  for (const Range& r : ranges)
    for (int level = r.from; level >= r.to; --level) {
      ASSERT_EQ(envcnt[0], level);
      ASSERT_EQ(callsToNextStep(), r.calls) << "step at level " << level;
    }
  EXPECT_EQ(envcnt[0], 0);
  EXPECT_EQ(ADSRstate[0], 0x51);  // frozen at 0, gate still on
}

TEST_F(EnvelopeTest, RaisingTheSustainLevelDuringDecayDoesNotRaiseTheLevel) {
  rates(0x00, 0x80);
  gate(true);
  attackToTop();
  while (envcnt[0] > 0x88) ASSERT_GT(callsToNextStep(), 0);
  EXPECT_EQ(callsToNextStep(20000), -1) << "sustain at $88";
  rates(0x00, 0xC0);  // sustain $CC, above the level
  while (envcnt[0] > 0) ASSERT_GT(callsToNextStep(), 0);
  EXPECT_EQ(ADSRstate[0], 0x51);
}

TEST_F(EnvelopeTest, FrozenLevelIgnoresRateAndSustainChangesWhileTheGateStaysOn) {
  rates(0x00, 0x00);
  gate(true);
  attackToTop();
  while (envcnt[0] > 0) ASSERT_GT(callsToNextStep(), 0);
  rates(0x00, 0xF0);
  EXPECT_EQ(callsToNextStep(40000), -1);
  EXPECT_EQ(ADSRstate[0], 0x51);
  // Gate off keeps it frozen; gate on again starts a new attack.
  gate(false);
  EXPECT_EQ(callsToNextStep(40000), -1);
  EXPECT_EQ(ADSRstate[0], 0x10);
  gate(true);
  EXPECT_GT(callsToNextStep(), 0);
  EXPECT_EQ(envcnt[0], 1);
}

TEST_F(EnvelopeTest, PeriodBelowTheRateCounterWaitsForTheWrap) {
  // Release at rate 15 with the counter at 1000, then a fast attack.
  ADSRstate[0] = 0x00;
  envcnt[0] = 100;
  ratecnt[0] = 1000;
  rates(0x00, 0x0F);
  gate(true);
  EXPECT_EQ(callsToNextStep(), 32768 - 1000 + 9);
  EXPECT_EQ(envcnt[0], 101);
}

TEST_F(EnvelopeTest, NewAttackFromTheTopWrapsToZero) {
  rates(0x00, 0xF0);
  gate(true);
  attackToTop();
  gate(false);
  clock();
  gate(true);
  EXPECT_GT(callsToNextStep(), 0);
  EXPECT_EQ(envcnt[0], 0);
  EXPECT_GT(callsToNextStep(), 0);
  EXPECT_EQ(envcnt[0], 1);
}

TEST_F(EnvelopeTest, ShortGateAtZeroReleasesFromTheTop) {
  rates(0x00, 0x00);
  gate(true);
  clockTimes(4);
  gate(false);
  clock();
  EXPECT_EQ(envcnt[0], 0);
  EXPECT_EQ(ADSRstate[0], 0x00);    // released, not frozen
  EXPECT_EQ(callsToNextStep(), 4);  // the counter goes on from 5 to 9
  EXPECT_EQ(envcnt[0], 255);
  EXPECT_EQ(callsToNextStep(), 9);
  EXPECT_EQ(envcnt[0], 254);
}

}  // namespace
