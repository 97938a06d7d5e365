// The queue ahead of the playback mode: what Next and a tune's end play,
// queue first, and the queue's own edits.
#include <gtest/gtest.h>

#include "playback/queue_rules.h"
#include "playback/transport_rules.h"

namespace wavemoor::playback {
namespace {

using From = QueueStep::From;

// Checks two parts of the queue's behaviour separately: a table of plain values goes through
// queueStep, which picks the queue, a list row or a stop, and a TuneQueue is then edited and
// emptied. The decision takes only the number of queued tunes, so its cases need no queue object.
// The second test is one running sequence, where later edits rely on the order left by earlier
// ones.
TEST(QueueRules, QueueFirstThenTheModeFromTheListsRow) {
  struct Case {
    const char* name;
    // randomRow is passed in, not drawn, so the Shuffle case has one right answer: row 3.
    int queued, mode, listIndex, count, randomRow;
    bool tuneEnded;
    From from;
    // Stays -1 unless from is List.
    int row;
  };
  const Case cases[] = {
      {"queue before Sequential", 2, kSequential, 1, 5, 3, true, From::Queue, -1},
      {"queue before Shuffle", 1, kShuffle, 1, 5, 3, false, From::Queue, -1},
      {"queue before Repeat One", 1, kRepeatOne, 1, 5, 3, true, From::Queue, -1},
      {"queue at the list's last row", 1, kSequential, 4, 5, 0, true, From::Queue, -1},
      {"queue with an empty list", 1, kSequential, -1, 0, 0, true, From::Queue, -1},
      {"empty queue: Sequential goes on after the list's row", 0, kSequential, 1, 5, 3, true, From::List, 2},
      {"empty queue: Sequential stops after the last row", 0, kSequential, 4, 5, 3, true, From::Stop, -1},
      {"empty queue: Next on the last row wraps", 0, kSequential, 4, 5, 3, false, From::List, 0},
      {"empty queue: Repeat One plays the list's row again", 0, kRepeatOne, 1, 5, 3, true, From::List, 1},
      {"empty queue: Shuffle", 0, kShuffle, 1, 5, 3, true, From::List, 3},
      {"empty queue and list", 0, kShuffle, -1, 0, 0, false, From::Stop, -1},
  };
  for (const Case& c : cases) {
    const QueueStep step = queueStep(c.queued, c.tuneEnded, c.mode, c.listIndex, c.count, c.randomRow);
    EXPECT_EQ(step.from, c.from) << c.name;
    EXPECT_EQ(step.row, c.row) << c.name;
  }
}

TEST(QueueRules, PlayNextAddMoveRemoveAndTake) {
  const auto t = [](const char* path) { return collection::TuneRef{QString::fromLatin1(path), {}, 0}; };
  TuneQueue q;
  q.add(t("b"));
  q.add(t("c"));
  q.playNext(t("a"));  // ahead of what was queued
  q.add(t("d"));
  EXPECT_TRUE(q.move(3, 1));  // d dragged up to stand second
  // Four entries have indexes 0 to 3, so 4 is refused and the order stays a, d, b, c.
  EXPECT_FALSE(q.move(0, 4));
  EXPECT_FALSE(q.remove(-1));
  EXPECT_TRUE(q.remove(2));  // b
  QStringList order;
  for (const collection::TuneRef& e : q.entries()) order << e.path;
  EXPECT_EQ(order, (QStringList{"a", "d", "c"}));
  // With the fallback, a queue that runs dry early fails on the path comparison.
  EXPECT_EQ(q.takeFront().value_or(t("none")).path, QStringLiteral("a"));
  EXPECT_EQ(q.takeFront().value_or(t("none")).path, QStringLiteral("d"));
  EXPECT_EQ(q.takeFront().value_or(t("none")).path, QStringLiteral("c"));
  EXPECT_TRUE(q.isEmpty());
  EXPECT_FALSE(q.takeFront().has_value());
}

}  // namespace
}  // namespace wavemoor::playback
