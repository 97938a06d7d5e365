// The player's rules without a window: stepping through the list, the end of
// a tune, the time text, seeking, relocating, tags and texts.
#include "playback/transport_rules.h"

#include <gtest/gtest.h>

namespace wavemoor::playback {
namespace {

// Columns are mode, current row, row count, the random row and the row expected. The random row is
// handed in by the caller, so shuffle can be tested with fixed results: random 3 moves row 1 of 4
// to row 3.
TEST(NextRow, FollowsThePlaybackMode) {
  struct Case {
    int mode, current, count, random, expected;
  };
  // A current row outside the list, such as -1 or 9 of 4, leads to row 0 in the sequential and
  // repeat-one modes. With no rows the answer is -1 in all three modes.
  const Case cases[] = {
      // clang-format off
      {kSequential, 1, 4, 0, 2},  {kSequential, 3, 4, 0, 0},  {kSequential, -1, 4, 0, 0},
      {kSequential, 9, 4, 0, 0},  {kSequential, 0, 1, 0, 0},  {kSequential, 0, 0, 0, -1},
      {kRepeatOne, 2, 4, 0, 2},   {kRepeatOne, -1, 4, 0, 0},  {kRepeatOne, 4, 4, 0, 0},
      {kRepeatOne, 0, 0, 0, -1},  {kShuffle, 1, 4, 3, 3},     {kShuffle, -1, 1, 0, 0},
      // clang-format on
      {kShuffle, 0, 0, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nextRow(c.mode, c.current, c.count, c.random), c.expected)
        << "mode " << c.mode << " from " << c.current << " of " << c.count;
}

TEST(PreviousStep, RestartsAfterThreeSecondsElseStepsBack) {
  struct Case {
    double played;
    int current, count;
    int row;
    bool restart;
  };
  // The three-second limit is exclusive: at 3.0 s row 2 steps back to 1, at 3.5 s it restarts. Row
  // 0 steps back to the last row, 3 of 4. A row outside the list also gives the last row, without
  // a restart even after 10 s, and an empty list gives -1.
  const Case cases[] = {
      // clang-format off
      {0.0, 2, 4, 1, false},  {3.0, 2, 4, 1, false}, {3.5, 2, 4, 2, true},  {0.0, 0, 4, 3, false},
      {10.0, -1, 4, 3, false}, {10.0, 4, 4, 3, false}, {10.0, 7, 4, 3, false}, {0.0, 6, 4, 3, false},
      {10.0, 0, 1, 0, true},  {0.0, 0, 0, -1, false},
      // clang-format on
  };
  for (const Case& c : cases) {
    const PreviousStep step = previousStep(c.played, c.current, c.count);
    EXPECT_EQ(step.row, c.row) << c.played << " s at " << c.current << " of " << c.count;
    EXPECT_EQ(step.restart, c.restart) << c.played << " s at " << c.current << " of " << c.count;
  }
}

TEST(TuneEnd, SequentialStopsAfterTheLastRowAndEveryModeWithNoRowOnShow) {
  EXPECT_EQ(tuneEnd(kSequential, 3, 4), TuneEnd::Stop);
  // Row 7 of 4 lies past the end and counts as the last row does, while -1 with rows present goes
  // on to the next.
  EXPECT_EQ(tuneEnd(kSequential, 7, 4), TuneEnd::Stop);
  EXPECT_EQ(tuneEnd(kSequential, 2, 4), TuneEnd::Next);
  EXPECT_EQ(tuneEnd(kSequential, -1, 4), TuneEnd::Next);  // a playlist chosen meanwhile
  EXPECT_EQ(tuneEnd(kShuffle, 3, 4), TuneEnd::Next);
  EXPECT_EQ(tuneEnd(kRepeatOne, 3, 4), TuneEnd::Next);
  // A search that matches nothing, an empty playlist: nothing to move on to.
  for (const int mode : {kSequential, kShuffle, kRepeatOne}) EXPECT_EQ(tuneEnd(mode, -1, 0), TuneEnd::Stop) << mode;
}

TEST(CycleMode, ThreePressesComeBackToSequential) {
  EXPECT_EQ(cyclePlaybackMode(kSequential), kShuffle);
  EXPECT_EQ(cyclePlaybackMode(kShuffle), kRepeatOne);
  EXPECT_EQ(cyclePlaybackMode(kRepeatOne), kSequential);
}

// Fractions are cut off, not rounded, so 59.9 s shows as 0:59. Minutes are not carried into hours:
// 3600 s is 60:00.
TEST(FormatTime, ShowsWholeMinutesAndSeconds) {
  const std::pair<double, const char*> cases[] = {{0, "0:00"},     {59.9, "0:59"},  {61, "1:01"},
                                                  {1002, "16:42"}, {3600, "60:00"}, {0.5, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formatTime(seconds), text) << seconds;
  EXPECT_EQ(remainingText(235, 0), "-3:55");
  // 235 less 0.5 leaves 234.5 s, cut to 234, which is 3:54.
  EXPECT_EQ(remainingText(235, 0.5), "-3:54");
  EXPECT_EQ(remainingText(180, 180), "-0:00");
}

// Seconds times 50 with the fraction dropped: 0.019 s is 0.95 of a frame and gives 0, 90 s gives
// 4500.
TEST(SeekFrameCount, FiftyFramesPerSecondTruncated) {
  const std::pair<double, int> cases[] = {{0, 0}, {0.019, 0}, {0.02, 1}, {90, 4500}, {12.34, 617}, {1002, 50100}};
  for (const auto& [seconds, frames] : cases) EXPECT_EQ(seekFrameCount(seconds), frames) << seconds;
}

// The answer is an index into the list, and -1 covers an unknown path, a null path and an empty
// list alike.
TEST(Relocate, FindsThePathOrNothing) {
  const QStringList list{"/a.sid", "/b.sid", "/c.sid"};
  EXPECT_EQ(relocate("/b.sid", list), 1);
  EXPECT_EQ(relocate("/x.sid", list), -1);
  EXPECT_EQ(relocate(QString(), list), -1);
  EXPECT_EQ(relocate("/a.sid", {}), -1);
}

// The second argument is a count, so valid tags run from 0 to count - 1: 2 of 3 passes, 3 of 3
// does not.
TEST(IsValidTag, NegativeAndTooLargeAreInvalid) {
  EXPECT_TRUE(isValidTag(0, 1));
  EXPECT_TRUE(isValidTag(2, 3));
  EXPECT_FALSE(isValidTag(3, 3));
  EXPECT_FALSE(isValidTag(-1, 3));
  EXPECT_FALSE(isValidTag(0, 0));
}

TEST(Texts, RowsMenusAndWindowTitle) {
  EXPECT_EQ(numberedTitle(0, "Commando"), "#1  Commando");
  EXPECT_EQ(numberedTitle(2, "Last Ninja 2"), "#3  Last Ninja 2");
  // A title may hold a place marker of QString::arg. It has to come out unchanged, which a second
  // arg call on text that already contains the title would not ensure.
  EXPECT_EQ(numberedTitle(0, "%1 odd"), "#1  %1 odd");
  EXPECT_EQ(playlistItemTitle("Favourites", 3), "Favourites (3)");
  EXPECT_EQ(playlistItemTitle("", 0), " (0)");
  EXPECT_EQ(windowTitleFor("Commando"), "Wavemoor - Commando");
}

}  // namespace
}  // namespace wavemoor::playback
