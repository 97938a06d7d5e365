// Playback > SID Model: the player's choice for every tune, and one tune's
// own, kept by the MD5 of its file.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

#include "controller_fixture.h"
#include "playback/preferences.h"

namespace wavemoor::testing {
namespace {

class SidModelTest : public ControllerTest {
 protected:
  QString shown() { return player().barExtras().machineLabel->text(); }
  // Plays `path` as the user opens one.
  void open(const QString& path) {
    player().addFiles({path});
    ASSERT_TRUE(player().isPlaying());
    ASSERT_EQ(player().playingPath(), path);
  }
};

TEST_F(SidModelTest, TheTunesOwnChoiceFollowsItsFileByMd5) {
  // The test tunes' headers name the 6581 and no machine: PAL.
  const QString first = looseTune(QStringLiteral("first.sid"));
  open(first);
  EXPECT_EQ(shown(), QString::fromUtf8("6581 \u00B7 PAL"));
  player().chooseTuneModel(8580);
  EXPECT_TRUE(player().isPlaying());
  EXPECT_EQ(tansy::SID_model[0], 8580) << "heard at once";
  EXPECT_EQ(shown(), QString::fromUtf8("8580 \u00B7 PAL"));

  // The same file moved: the same tune, the same choice.
  const QString moved = dir_.filePath(QStringLiteral("moved.sid"));
  ASSERT_TRUE(QFile::rename(first, moved));
  open(moved);
  EXPECT_EQ(player().playingTuneModel(), 8580);
  EXPECT_EQ(tansy::SID_model[0], 8580);

  // A changed file is another tune: the header's model again.
  const QString changed = dir_.filePath(QStringLiteral("changed.sid"));
  ASSERT_TRUE(QFile::copy(moved, changed));
  {
    QFile f(changed);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(22));
    ASSERT_EQ(f.write("Changed"), 7);
  }
  open(changed);
  EXPECT_EQ(player().playingTuneModel(), 0);
  EXPECT_EQ(tansy::SID_model[0], 6581);
  EXPECT_EQ(shown(), QString::fromUtf8("6581 \u00B7 PAL"));
}

TEST_F(SidModelTest, ThePlayersChoiceHoldsForEveryTuneUnlessTheTuneHasItsOwn) {
  const QString a = looseTune(QStringLiteral("a.sid"));
  open(a);
  player().chooseSidModel(8580);
  EXPECT_EQ(settings::sidModel(), 8580);
  EXPECT_EQ(tansy::SID_model[0], 8580);
  player().chooseTuneModel(6581);
  EXPECT_EQ(tansy::SID_model[0], 6581) << "the tune's own choice comes first";
  player().chooseTuneModel(0);
  EXPECT_EQ(tansy::SID_model[0], 8580);
  // The menu shows the choices in force.
  const auto checked = [](const QList<QAction*>& group) {
    for (QAction* action : group)
      if (action->isChecked()) return action->data().toInt();
    return -1;
  };
  EXPECT_EQ(checked(player().commands().sidModels), 8580);
  EXPECT_EQ(checked(player().commands().tuneModels), 0);
  player().commands().sidModels[0]->trigger();  // "As the Tune Says"
  EXPECT_EQ(settings::sidModel(), 0);
  EXPECT_EQ(tansy::SID_model[0], 6581);
}

TEST(MachineText, ModelsInUseAndTheMachine) {
  const int one[] = {8580, 8580, 8580};
  const int mixed[] = {8580, 6581, 8580};
  EXPECT_EQ(settings::machineText(one, 1, false), QString::fromUtf8("8580 \u00B7 PAL"));
  EXPECT_EQ(settings::machineText(one, 3, true), QString::fromUtf8("8580 \u00B7 NTSC"));
  EXPECT_EQ(settings::machineText(mixed, 2, false), QString::fromUtf8("6581 + 8580 \u00B7 PAL"));
  EXPECT_EQ(settings::machineText(mixed, 1, false), QString::fromUtf8("8580 \u00B7 PAL"));
}

// A tune the interrupt model lost says so in its machine line, once.
TEST(MachineText, AFallbackToTheClassicRulesIsShownOnce) {
  const QString machine = QString::fromUtf8("6581 \u00B7 PAL");
  EXPECT_EQ(settings::machineTextAfterFallback(machine, false), machine);
  const QString shown = settings::machineTextAfterFallback(machine, true);
  EXPECT_EQ(shown, QString::fromUtf8("6581 \u00B7 PAL \u00B7 played by the classic rules"));
  EXPECT_EQ(settings::machineTextAfterFallback(shown, true), shown);
}

}  // namespace
}  // namespace wavemoor::testing
