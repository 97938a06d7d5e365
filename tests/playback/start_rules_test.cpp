// The start rules: which subtune a start plays, stepping through subtunes,
// the end of a subtune, and what unattended playback does after a failed start.
#include <gtest/gtest.h>

#include <set>

#include "playback/start_rules.h"
#include "playback/transport_rules.h"

namespace wavemoor::playback {
namespace {

TEST(StartRules, TheSubtuneAStartPlays) {
  const struct {
    int requested, startSong, count;
    bool preferStartSong;
    int expected;
  } cases[] = {
      {0, 2, 3, false, 1},                       // the first, as before
      {0, 2, 3, true, 2},                        // the header's start song, when preferred
      {0, 0, 3, true, 1},                        // a start song of 0 names none
      {0, 4, 3, true, 1},                        // nor one past the last
      {2, 3, 3, true, 2},                        // an entry's subtune wins over the start song
      {3, 1, 3, false, 3}, {4, 1, 3, false, 1},  // a subtune the file lacks plays the first
      {1, 1, 0, false, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(startSubtune(c.requested, c.startSong, c.count, c.preferStartSong), c.expected)
        << c.requested << " " << c.startSong << " " << c.count << " " << c.preferStartSong;
}

TEST(StartRules, SteppingThroughSubtunesStopsAtEitherEnd) {
  EXPECT_EQ(stepSubtune(1, 3, +1), 2);
  EXPECT_EQ(stepSubtune(2, 3, +1), 3);
  EXPECT_EQ(stepSubtune(3, 3, +1), 0);
  EXPECT_EQ(stepSubtune(2, 3, -1), 1);
  EXPECT_EQ(stepSubtune(1, 3, -1), 0);
  EXPECT_EQ(stepSubtune(1, 1, +1), 0);
  EXPECT_EQ(stepSubtune(0, 0, +1), 0);  // nothing plays

  EXPECT_TRUE(nextSubtuneFollows(true, 1, 3));
  EXPECT_TRUE(nextSubtuneFollows(true, 2, 3));
  EXPECT_FALSE(nextSubtuneFollows(true, 3, 3));  // then the tune has ended
  EXPECT_FALSE(nextSubtuneFollows(false, 1, 3));
  EXPECT_FALSE(nextSubtuneFollows(true, 1, 1));
}

TEST(StartRules, AFailedStartMovesOnOnlyInUnattendedPlayback) {
  const struct {
    int mode;
    StartOrigin origin;
    int failures, rows;
    bool movesOn;
  } cases[] = {
      {kSequential, StartOrigin::Unattended, 1, 3, true},  {kShuffle, StartOrigin::Unattended, 1, 3, true},
      {kRepeatOne, StartOrigin::Unattended, 1, 3, false},  // Repeat One on a broken tune stops
      {kSequential, StartOrigin::Listener, 1, 3, false},   // the listener's choice stays on show
      {kShuffle, StartOrigin::Listener, 1, 3, false},      {kSequential, StartOrigin::Unattended, 2, 3, true},
      {kSequential, StartOrigin::Unattended, 3, 3, false},  // every row failed: stop
      {kShuffle, StartOrigin::Unattended, 5, 3, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(movesOnAfterFailedStart(c.mode, c.origin, c.failures, c.rows), c.movesOn)
        << c.mode << " " << static_cast<int>(c.origin) << " " << c.failures << "/" << c.rows;
}

TEST(StartRules, UnattendedPlaybackPassesOverUnplayableRows) {
  const std::set<int> broken = {1, 2};
  auto unplayable = [&broken](int row) { return broken.count(row) != 0; };
  EXPECT_EQ(nextPlayableRow(kSequential, 0, 4, 0, unplayable), 3);
  EXPECT_EQ(nextPlayableRow(kSequential, 3, 4, 0, unplayable), 0);  // wraps
  EXPECT_EQ(nextPlayableRow(kShuffle, 0, 4, 1, unplayable), 3);     // onwards from the random row
  EXPECT_EQ(nextPlayableRow(kShuffle, 0, 4, 0, unplayable), 0);
  EXPECT_EQ(nextPlayableRow(kRepeatOne, 1, 4, 0, unplayable), 1);  // stays, and its start says why
  EXPECT_EQ(nextPlayableRow(kSequential, 0, 0, 0, unplayable), -1);
  auto all = [](int) { return true; };
  EXPECT_EQ(nextPlayableRow(kSequential, 0, 4, 0, all), 1);  // nothing playable: the plain next row
}

}  // namespace
}  // namespace wavemoor::playback
