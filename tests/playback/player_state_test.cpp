// The player's state after each command, and the window showing it.
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <functional>

#include "audio/audio_output.h"
#include "playback/controller_fixture.h"
#include "playback/player_state.h"
#include "playback/transport_rules.h"

namespace wavemoor::testing {
namespace {

using playback::ListSource;
using playback::PlayerState;
using Status = PlayerState::Status;

TEST(PlayerState, SaysWhenAValueChangesAndOnlyThen) {
  PlayerState state;
  QSignalSpy status(&state, &PlayerState::statusChanged);
  QSignalSpy volume(&state, &PlayerState::volumeChanged);
  QSignalSpy list(&state, &PlayerState::listChanged);
  // The first call moves the volume off its initial value and is heard; the second brings the same
  // value and is not.
  state.setVolume(0.5);
  state.setVolume(0.5);
  EXPECT_EQ(volume.count(), 1);
  state.setList({QStringLiteral("a.sid")}, ListSource::Library, {});
  state.setList({QStringLiteral("a.sid")}, ListSource::Library, {});
  // The paths are the same, but the source and name differ. The three parts count as one value, so
  // this call is heard, and once only.
  state.setList({QStringLiteral("a.sid")}, ListSource::Playlist, QStringLiteral("Mine"));
  EXPECT_EQ(list.count(), 2);

  // The status from playing, paused and a failed start's reason.
  struct Step {
    std::function<void()> change;
    Status status;
    int heard;  // statusChanged so far
  };
  // The steps share one state and run in order, each building on the last, and heard is a running
  // total. Pausing while stopped is remembered but silent, so the next step goes from Stopped
  // straight to Paused with a single signal. Clearing the reason in the last step gives Stopped,
  // because playing was switched off before.
  const Step steps[] = {
      {[&] { state.setPaused(true); }, Status::Stopped, 0},  // paused means nothing while stopped
      {[&] { state.setPlaying(true); }, Status::Paused, 1},
      {[&] { state.setPaused(false); }, Status::Playing, 2},
      {[&] { state.setPlaying(false); }, Status::Stopped, 3},
      {[&] { state.setFailedReason(QStringLiteral("silent")); }, Status::Failed, 4},
      {[&] { state.setFailedReason(QStringLiteral("too short")); }, Status::Failed, 5},  // a new reason is news
      {[&] { state.setFailedReason({}); }, Status::Stopped, 6},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(state.status(), step.status);
    EXPECT_EQ(status.count(), step.heard);
  }
}

// Each command, then the state it leaves and the window's player bar.
TEST_F(ControllerTest, EachCommandLeavesItsStateAndTheWindowShowsIt) {
  RIDUrozirWindow& p = player();
  const PlayerState& state = p.state();
  EXPECT_EQ(state.status(), Status::Stopped);
  EXPECT_EQ(state.list().size(), kTunes);
  EXPECT_EQ(state.listSource(), ListSource::Library);
  EXPECT_EQ(state.row(), -1);
  // The file exists from here on, but joins the list only in the "a file too short" step.
  const QString shortFile = looseTune(QStringLiteral("Short.sid"), 123);

  struct Step {
    const char* command;
    std::function<void()> run;
    Status status;
    int row;
    QString tune;  // the file's name, "" for none
    QString title, author;
    double length;
    QString authorShown;
  };
  const QString unknown = playback::kUnknownAuthor;
  // One player runs all the steps, so their order matters: "next" goes from row 0 to 1, and
  // "previous" goes from the short file's row, kTunes, to kTunes - 1. A failed start still takes
  // its row and title. Stop clears the row and the path but keeps title, author and length on
  // show.
  const Step steps[] = {
      {"play row 0", [&] { play(0); }, Status::Playing, 0, "Commando.sid", "Commando", "Test Composer", 235.0,
       "Test Composer"},
      {"pause", [&] { p.togglePlayPause(); }, Status::Paused, 0, "Commando.sid", "Commando", "Test Composer", 235.0,
       "Test Composer"},
      {"resume", [&] { p.togglePlayPause(); }, Status::Playing, 0, "Commando.sid", "Commando", "Test Composer", 235.0,
       "Test Composer"},
      {"next", [&] { p.nextTrack(); }, Status::Playing, 1, "Last_Ninja_2.sid", "Last Ninja 2", "Test Composer", 267.0,
       "Test Composer"},
      {"play row 3", [&] { play(3); }, Status::Playing, 3, "My_Own_Tune.sid", "My Own Tune", "", 180.0, unknown},
      {"a file too short", [&] { p.addFiles({shortFile}); }, Status::Failed, kTunes, "Short.sid", "Short", "", 180.0,
       "can't be played: the file is too short to be a tune"},
      {"previous", [&] { p.prevTrack(); }, Status::Playing, kTunes - 1, "My_Own_Tune.sid", "My Own Tune", "", 180.0,
       unknown},
      {"stop", [&] { p.stopPlayback(); }, Status::Stopped, -1, "", "My Own Tune", "", 180.0, unknown},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    step.run();
    EXPECT_EQ(state.status(), step.status);
    EXPECT_EQ(state.row(), step.row);
    EXPECT_EQ(QFileInfo(state.tunePath()).fileName(), step.tune);
    EXPECT_EQ(state.title(), step.title);
    EXPECT_EQ(state.author(), step.author);
    EXPECT_EQ(state.length(), step.length);
    // The subtune is 1 in Playing and Paused and 0 in Failed and Stopped, so a failed start leaves
    // no number behind.
    EXPECT_EQ(state.subtune(), step.status == Status::Playing || step.status == Status::Paused ? 1 : 0);
    EXPECT_EQ(state.playing(), p.isPlaying());
    // The window shows the state.
    EXPECT_EQ(p.titleLabel()->text(), step.title);
    // The label differs from the state's author in two cases: an empty author shows the
    // placeholder, and a failed start shows its reason here.
    EXPECT_EQ(p.authorLabel()->text(), step.authorShown);
  }
  EXPECT_EQ(state.list().size(), kTunes + 1);  // the short file joined the library

  // The mode and the list's source.
  p.cyclePlaybackMode();
  EXPECT_EQ(state.mode(), playback::kShuffle);
  p.setPlaylists({std::make_shared<Playlist>(Playlist{QStringLiteral("Two"), {sid("Wizball.sid")}, {}})});
  p.selectPlaylist(0);
  // Choosing a playlist changes source, name and paths together; going back to all tracks makes
  // the library the source again.
  EXPECT_EQ(state.listSource(), ListSource::Playlist);
  EXPECT_EQ(state.listName(), QStringLiteral("Two"));
  EXPECT_EQ(state.list(), QStringList{sid("Wizball.sid")});
  p.selectAllTracks();
  EXPECT_EQ(state.listSource(), ListSource::Library);
}

// The volume slider and the volume command write the state and the output's volume.
TEST_F(ControllerTest, TheVolumeIsTheStatesBothWays) {
  RIDUrozirWindow& p = player();
  QSlider* slider = p.widgets().volumeSlider;
  // The slider counts in thousandths: 400 is a volume of 0.4, and a volume of 0.75 puts it at 750.
  slider->setValue(400);
  EXPECT_DOUBLE_EQ(p.state().volume(), 0.4);
  p.setVolume(0.75);
  EXPECT_EQ(slider->value(), 750);
  EXPECT_DOUBLE_EQ(p.state().volume(), 0.75);
  EXPECT_FLOAT_EQ(audio::gVolume.load(), 0.75f);
}

}  // namespace
}  // namespace wavemoor::testing
