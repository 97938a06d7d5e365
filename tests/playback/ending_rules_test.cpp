// The rules of a tune's end: its times in the bar, what follows it, and the sleep timer.
#include "playback/ending_rules.h"

#include <gtest/gtest.h>

#include "playback/transport_rules.h"

namespace playback = wavemoor::playback;

namespace {

// The length alone picks the format: 9.9 s still shows tenths, while 10.0 s shows whole seconds
// for both times, even with 9.5 s left. Digits are cut off, not rounded, so 1.23 - 1.2 = 0.03 s
// left reads "-0:00.0" and 235 - 61.5 = 173.5 s reads "-2:53".
TEST(EndingRules, TimesOfShortTunesShowTenths) {
  struct Case {
    double seconds, length;
    const char* elapsed;
    const char* remaining;
  };
  const Case cases[] = {
      {0.0, 0.007, "0:00.0", "-0:00.0"}, {0.3, 0.5, "0:00.3", "-0:00.2"}, {1.2, 1.23, "0:01.2", "-0:00.0"},
      {0.0, 9.9, "0:00.0", "-0:09.9"},   {0.5, 10.0, "0:00", "-0:09"},    {61.5, 235.0, "1:01", "-2:53"},
      {0.5, 0.3, "0:00.5", "-0:00.0"},  // past the end: nothing left, never a negative time
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playback::timeText(c.seconds, c.length), c.elapsed) << c.seconds << " of " << c.length;
    // The two functions take their arguments in opposite orders: position first above, length
    // first here. Both are doubles, so a swap would compile.
    EXPECT_EQ(playback::remainingTimeText(c.length, c.seconds), c.remaining) << c.seconds << " of " << c.length;
  }
}

TEST(EndingRules, WhatFollowsATune) {
  using playback::AfterTune;
  using S = playback::StopChoices;
  struct Case {
    const char* what;
    S stop;
    int mode, row;
    bool subtune;
    AfterTune after;
  };
  // The flags go by position: stop after this tune, repeat list, stop at the list's end, sleep
  // time up. Reordering the fields of StopChoices would change these cases without a compile
  // error.
  const S none{}, afterThis{true, false, false, false}, repeat{false, true, false, false},
      listEnd{false, false, true, false}, timeUp{false, false, false, true}, repeatToListEnd{false, true, true, false};
  const Case cases[] = {
      {"sequential, a middle row", none, playback::kSequential, 1, false, AfterTune::NextRow},
      {"sequential, the last row", none, playback::kSequential, 3, false, AfterTune::Stop},
      {"repeat list: the last row starts over", repeat, playback::kSequential, 3, false, AfterTune::NextRow},
      {"shuffle has no last row", none, playback::kShuffle, 3, false, AfterTune::NextRow},
      {"repeat one", none, playback::kRepeatOne, 3, false, AfterTune::NextRow},
      {"the next subtune", none, playback::kSequential, 3, true, AfterTune::NextSubtune},
      {"stop after this tune, mid-list", afterThis, playback::kSequential, 1, false, AfterTune::Stop},
      {"  ... before the next subtune", afterThis, playback::kSequential, 1, true, AfterTune::Stop},
      {"  ... in repeat one", afterThis, playback::kRepeatOne, 1, false, AfterTune::Stop},
      {"sleep at the list's end, mid-list", listEnd, playback::kSequential, 1, false, AfterTune::NextRow},
      {"  ... its last row, over repeat list", repeatToListEnd, playback::kSequential, 3, false, AfterTune::Stop},
      {"  ... in shuffle, the last row", listEnd, playback::kShuffle, 3, false, AfterTune::Stop},
      {"  ... in repeat one", listEnd, playback::kRepeatOne, 1, false, AfterTune::Stop},
      {"  ... subtunes first", listEnd, playback::kSequential, 3, true, AfterTune::NextSubtune},
      {"the sleep timer's time is up", timeUp, playback::kShuffle, 1, true, AfterTune::Stop},
  };
  // The list has 4 rows, so row 3 is the last and row 1 a middle one. The mixed cases fix the
  // precedence: time up and stop after this tune beat a waiting subtune, a waiting subtune beats
  // the list's end, and the list's end beats repeat list.
  for (const Case& c : cases) EXPECT_EQ(playback::afterTune(c.stop, c.mode, c.row, 4, c.subtune), c.after) << c.what;
  // With no rows, even repeat list has nothing to start over.
  for (const int mode : {playback::kSequential, playback::kShuffle, playback::kRepeatOne})
    EXPECT_EQ(playback::afterTune(repeat, mode, -1, 0, false), AfterTune::Stop) << "no row on show, mode " << mode;
}

TEST(EndingRules, TheSleepTimerOnAClockTheTestDrives) {
  playback::SleepTimer t;
  EXPECT_FALSE(t.timeUp(0)) << "off";
  // Minutes come first, then the clock in milliseconds: 15 minutes from 1,000 end at 901,000, so
  // 900,999 is still too early.
  t.set(15, 1'000);
  EXPECT_EQ(t.left(1'000), 15 * 60'000);
  EXPECT_FALSE(t.timeUp(1'000 + 15 * 60'000 - 1));
  EXPECT_TRUE(t.timeUp(1'000 + 15 * 60'000)) << "the fade begins";
  EXPECT_TRUE(t.expired());
  // The end is reported a single time, so a caller that polls starts one fade; expired() keeps the
  // fact until the next set().
  EXPECT_FALSE(t.timeUp(1'000 + 20 * 60'000)) << "once";
  EXPECT_EQ(t.left(1'000 + 20 * 60'000), 0);
  t.set(90, 0);
  EXPECT_FALSE(t.expired()) << "set again: counts afresh";
  EXPECT_FALSE(t.timeUp(89 * 60'000));
  EXPECT_TRUE(t.timeUp(90 * 60'000 + 5));
  t.set(playback::kSleepAtListEnd, 0);
  EXPECT_TRUE(t.atListEnd());
  EXPECT_FALSE(t.timeUp(1'000'000'000)) << "no clock at the list's end";
  t.set(playback::kSleepOff, 0);
  EXPECT_FALSE(t.atListEnd());
  EXPECT_FALSE(t.timeUp(1'000'000'000));
}

}  // namespace
