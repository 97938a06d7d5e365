// The controller driving its real window: start-up, rows, transport,
// progress and seeking, opening files, and indexes beyond the list.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "controller_fixture.h"
#include "ui/frame_layout.h"
#include "ui/main_window.h"
#include "ui/segmented_control.h"
#include "ui/track_list_model.h"

namespace wavemoor::testing {
namespace {

using ui::frameOf;

// Reads the titles through trackRow(), so in chart order they carry the "#1  " prefix, and without
// it in the other sort order.
QStringList titles(const RIDUrozirWindow& p) {
  QStringList out;
  for (int r = 0; r < p.trackRowCount(); ++r) out << p.trackRow(r).title;
  return out;
}

// Collects every marked row instead of stopping at the first, so comparing with a one-element list
// also fails when a second row is marked.
QList<int> markedRows(const RIDUrozirWindow& p) {
  QList<int> out;
  for (int r = 0; r < p.trackRowCount(); ++r)
    if (p.trackRow(r).playing) out << r;
  return out;
}

// ---- Start-up ----------------------------------------------------------------

TEST_F(ControllerTest, StartsIdleWithAllTunesInChartOrder) {
  RIDUrozirWindow& p = player();
  EXPECT_TRUE(p.window()->isVisible());
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor");
  EXPECT_FALSE(p.playerBar()->isVisible());
  EXPECT_EQ(frameOf(p.scrollView()), QRectF(0, 0, 500, 630));
  EXPECT_EQ(p.widgets().sortControl->selectedSegment(), 0);
  EXPECT_EQ(p.currentIndex(), -1);
  // With no tune started the duration already reads 180 s, the same length the fixture states for
  // a tune outside the chart.
  EXPECT_EQ(p.trackDuration(), 180.0);
  EXPECT_EQ(p.playbackMode(), 0);
  EXPECT_EQ(p.sortMode(), 0);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(p.isPaused());
  EXPECT_EQ(p.audioUnit(), audio::kNoDevice);
  EXPECT_EQ(p.progressTimer(), nullptr);
  EXPECT_TRUE(p.playlists().isEmpty());
  EXPECT_EQ(p.currentPlaylist(), nullptr);
  // Sorted by name, My_Own_Tune would come before Wizball; the chart order puts it last because it
  // has no rank.
  EXPECT_EQ(p.sidFiles(),
            (QStringList{sid("Commando.sid"), sid("Last_Ninja_2.sid"), sid("Wizball.sid"), sid("My_Own_Tune.sid")}));
  EXPECT_EQ(p.displayFiles(), p.sidFiles());
  EXPECT_EQ(p.widgets().trackModel->rowCount(), kTunes);

  const RIDUrozirWindow::Commands& c = p.commands();
  const std::pair<QAction*, const char*> texts[] = {{c.openFile, "Open SID File..."}, {c.showInfo, "About Wavemoor"},
                                                    {c.playPause, "Play/Pause"},      {c.nextTrack, "Next Track"},
                                                    {c.prevTrack, "Previous Track"},  {c.stop, "Stop"}};
  for (const auto& [action, text] : texts) {
    ASSERT_NE(action, nullptr) << text;
    EXPECT_EQ(action->text(), text);
  }
}

// ---- Rows ----------------------------------------------------------------------

TEST_F(ControllerTest, RowsAreNumberedInChartOrderOnly) {
  RIDUrozirWindow& p = player();
  // The number is the row's position, not the chart rank: ranks 1, 3 and 5 show as #1, #2 and #3,
  // and the unranked tune becomes #4. Its title field is empty, so the row takes the file name
  // with spaces for the underscores.
  EXPECT_EQ(titles(p), (QStringList{"#1  Commando", "#2  Last Ninja 2", "#3  Wizball", "#4  My Own Tune"}));
  EXPECT_EQ(p.trackRow(0).author, "Test Composer");
  EXPECT_EQ(p.trackRow(3).author, "");
  EXPECT_EQ(p.widgets().trackModel->index(1).data(Qt::DisplayRole).toString(), "#2  Last Ninja 2");

  p.widgets().sortControl->setSelectedSegment(1);  // the control's own signal sorts
  EXPECT_EQ(p.sortMode(), 1);
  // By title only the last two rows change places, which is enough to tell the two orders apart,
  // and the numbers are gone.
  EXPECT_EQ(titles(p), (QStringList{"Commando", "Last Ninja 2", "My Own Tune", "Wizball"}));
  EXPECT_EQ(p.widgets().trackModel->index(2).data(Qt::DisplayRole).toString(), "My Own Tune");
}

TEST_F(ControllerTest, MarkerFollowsThePlayingRowAndStaysWhilePaused) {
  RIDUrozirWindow& p = player();
  EXPECT_TRUE(markedRows(p).isEmpty());
  play(1);
  EXPECT_EQ(markedRows(p), QList<int>{1});
  EXPECT_TRUE(p.widgets().trackModel->index(1).data(ui::TrackListModel::PlayingRole).toBool());
  p.togglePlayPause();
  EXPECT_EQ(markedRows(p), QList<int>{1});
  // A sort change takes the marker along with the tune.
  p.sortChanged(1);
  // Last Ninja 2 is at row 1 in both orders, so the index must come out of the sort unchanged.
  EXPECT_EQ(p.currentIndex(), 1);
  // Moves the index to Commando, although play(1) started another tune. Commando is the first row
  // in both orders, and the sort back must follow the tune the index points at, not the one that
  // was started.
  p.setCurrentIndex(0);
  p.sortChanged(0);
  EXPECT_EQ(p.displayFiles().at(p.currentIndex()), sid("Commando.sid"));
  p.stopPlayback();
  EXPECT_TRUE(markedRows(p).isEmpty());
}

TEST_F(ControllerTest, ClickSelectsAndDoubleClickPlays) {
  RIDUrozirWindow& p = player();
  QListView* view = p.tableView();
  // visualRect() gives viewport coordinates, which is why the mouse events below go to
  // view->viewport() and not to the view itself.
  const QPoint second = view->visualRect(view->model()->index(1, 0)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(view->currentIndex().row(), 1);
  EXPECT_FALSE(p.isPlaying());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.currentIndex(), 1);
  EXPECT_EQ(markedRows(p), QList<int>{1});
  p.tableDoubleClick(-1);  // outside the rows
  EXPECT_EQ(p.currentIndex(), 1);
}

TEST_F(ControllerTest, EmptyListShowsNoRowsAndIgnoresCommands) {
  start(/*withTunes=*/false);
  // Taken only after start(), which destroys the fixture's first controller and builds another; a
  // reference from before that call would dangle.
  RIDUrozirWindow& p = player();
  EXPECT_EQ(p.trackRowCount(), 0);
  EXPECT_EQ(p.widgets().trackModel->rowCount(), 0);
  p.tableDoubleClick(0);
  p.nextTrack();
  p.prevTrack();
  p.togglePlayPause();
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(p.currentIndex(), -1);
  EXPECT_FALSE(p.playerBar()->isVisible());
}

// ---- Transport ------------------------------------------------------------------

TEST_F(ControllerTest, PlayingShowsTheBarAndStoppingHidesIt) {
  RIDUrozirWindow& p = player();
  play(0);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_FALSE(p.isPaused());
  EXPECT_NE(p.audioUnit(), audio::kNoDevice);
  ASSERT_NE(p.progressTimer(), nullptr);
  EXPECT_TRUE(p.progressTimer()->isActive());
  EXPECT_EQ(p.progressTimer()->interval(), 500);
  EXPECT_TRUE(p.playerBar()->isVisible());
  // The bar takes the top 215 pixels and the list gives them up: 630 - 215 = 415. Stopping must
  // hand them back, as checked further down.
  EXPECT_EQ(frameOf(p.scrollView()), QRectF(0, 215, 500, 415));
  EXPECT_EQ(p.titleLabel()->text(), "Commando");
  EXPECT_EQ(p.authorLabel()->text(), "Test Composer");
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor - Commando");
  EXPECT_EQ(p.trackDuration(), 235.0);
  EXPECT_EQ(p.elapsedLabel()->text(), "0:00");
  EXPECT_EQ(p.remainingLabel()->text(), "-3:55");
  // The slider counts milliseconds while trackDuration() counts seconds: 235 s give a maximum of
  // 235000, and the labels show the same length as 3:55.
  EXPECT_EQ(p.progressSlider()->maximum(), 235000);
  EXPECT_EQ(p.progressSlider()->value(), 0);

  p.commands().stop->trigger();
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(p.audioUnit(), audio::kNoDevice);
  EXPECT_EQ(p.progressTimer(), nullptr);
  EXPECT_FALSE(p.playerBar()->isVisible());
  EXPECT_EQ(frameOf(p.scrollView()), QRectF(0, 0, 500, 630));
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor");
  EXPECT_EQ(p.currentIndex(), -1);
  EXPECT_EQ(p.titleLabel()->text(), "Commando");  // the hidden bar keeps its last texts
}

TEST_F(ControllerTest, EmptyHeaderFieldsShowTheNameAndUnknown) {
  RIDUrozirWindow& p = player();
  play(3);
  EXPECT_EQ(p.titleLabel()->text(), "My Own Tune");
  EXPECT_EQ(p.authorLabel()->text(), "Unknown");
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor - My Own Tune");
}

TEST_F(ControllerTest, PauseAndResumeStopAndStartTheDevice) {
  RIDUrozirWindow& p = player();
  p.togglePlayPause();  // nothing plays: nothing happens
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(p.isPaused());

  play(0);
  const audio::AudioUnit unit = p.audioUnit();
  p.playPauseBtn()->click();
  // Paused is a state within playing: isPlaying() stays true and the audio unit is kept, so
  // resuming goes on with the same unit. Stopping, in contrast, gives the unit up and clears
  // isPlaying().
  EXPECT_TRUE(p.isPaused());
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.audioUnit(), unit);
  // The engine stands still while paused (wall time passes; no events are
  // handled, so nothing else runs meanwhile).
  const int frames = framesPlayed();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(framesPlayed(), frames);
  p.commands().playPause->trigger();
  EXPECT_FALSE(p.isPaused());
  EXPECT_EQ(p.audioUnit(), unit);
}

// Next and Previous from a row in each mode; Shuffle is tested on its own.
struct StepCase {
  const char* name;
  // 0 is Sequential, 1 Shuffle and 2 Repeat One, in the order the mode button steps through them.
  int mode;
  int from;  // currentIndex before the step
  bool next;
  double played;  // seconds of the tune played before Previous
  int expected;
};

class StepTest : public ControllerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, PlaysTheExpectedRow) {
  const StepCase& c = GetParam();
  RIDUrozirWindow& p = player();
  // A from of -1 leaves the controller as the fixture started it, with no current tune, so the
  // step itself has to start one.
  if (c.from >= 0) play(c.from);
  p.setPlaybackMode(c.mode);
  // Set after play(), since starting a tune puts the time back to 0. A value above 0 also makes a
  // restart visible: the time must be 0 again after the step.
  p.setPlaybackTime(c.played);
  if (c.next)
    p.nextTrack();
  else
    p.prevTrack();
  EXPECT_EQ(p.currentIndex(), c.expected);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.playbackTime(), 0.0);  // started (or restarted) from the beginning
  EXPECT_EQ(markedRows(p), QList<int>{c.expected});
}

// Next wraps from row 3 to 0 and Previous from row 0 to 3. The limit for Previous is strict: at
// exactly 3.0 s it steps back from row 2 to row 1, at 3.5 s it restarts row 2. Previous takes the
// row above even in Shuffle, so that case has a fixed result although Shuffle's Next is random.
INSTANTIATE_TEST_SUITE_P(Transport, StepTest,
                         ::testing::Values(StepCase{"NextSequentialMiddle", 0, 1, true, 0, 2},
                                           StepCase{"NextSequentialLastWraps", 0, 3, true, 0, 0},
                                           StepCase{"NextSequentialNoTune", 0, -1, true, 0, 0},
                                           StepCase{"NextRepeatOneRestarts", 2, 2, true, 10, 2},
                                           StepCase{"NextRepeatOneNoTune", 2, -1, true, 0, 0},
                                           StepCase{"PrevFirstWrapsToLast", 0, 0, false, 0, 3},
                                           StepCase{"PrevNoTunePlaysLast", 0, -1, false, 0, 3},
                                           StepCase{"PrevAtThreeSecondsStepsBack", 0, 2, false, 3.0, 1},
                                           StepCase{"PrevAfterThreeSecondsRestarts", 0, 2, false, 3.5, 2},
                                           StepCase{"PrevIgnoresShuffle", 1, 2, false, 0, 1}),
                         [](const ::testing::TestParamInfo<StepCase>& param) { return std::string(param.param.name); });

TEST_F(ControllerTest, ShuffleOnOneRowPlaysItAgain) {
  RIDUrozirWindow& p = player();
  auto one = std::make_shared<Playlist>(Playlist{QStringLiteral("One"), {sid("Wizball.sid")}, {}});
  p.setPlaylists({one});
  p.selectPlaylist(0);
  p.setPlaybackMode(1);
  // The first round starts with no current tune; in the next two the only row is already the
  // current one. A shuffle that insisted on a different row would find none here.
  for (int i = 0; i < 3; ++i) {
    p.nextTrack();
    EXPECT_EQ(p.currentIndex(), 0);
    EXPECT_EQ(p.titleLabel()->text(), "Wizball");
  }
}

TEST_F(ControllerTest, ShuffleStaysWithinTheList) {
  RIDUrozirWindow& p = player();
  p.setPlaybackMode(1);
  QSet<int> seen;
  for (int i = 0; i < 40; ++i) {
    p.nextTrack();
    ASSERT_GE(p.currentIndex(), 0);
    ASSERT_LT(p.currentIndex(), kTunes);
    seen.insert(p.currentIndex());
  }
  // The picks are random, so the test asks only for more than one distinct row in 40 steps; a pick
  // that never changes would fail.
  EXPECT_GT(seen.size(), 1);
}

TEST_F(ControllerTest, ModeButtonCyclesThroughTheThreeModes) {
  RIDUrozirWindow& p = player();
  // The controller starts in mode 0, so three clicks go to 1, to 2 and back round to 0.
  const int expected[] = {1, 2, 0};
  for (int mode : expected) {
    p.modeBtn()->click();
    EXPECT_EQ(p.playbackMode(), mode);
  }
}

TEST_F(ControllerTest, ATooShortFileStopsThePreviousTuneAndStartsNothing) {
  RIDUrozirWindow& p = player();
  play(0);
  const QString shortFile = looseTune(QStringLiteral("Short.sid"), 123);
  p.addFiles({shortFile});  // appended at row 4 and started there
  // Unlike a stop, which sets the index to -1, a failed start leaves it on the row that was tried,
  // while isPlaying() and the marker say that nothing plays.
  EXPECT_EQ(p.currentIndex(), kTunes);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(p.isPaused());
  EXPECT_EQ(p.audioUnit(), audio::kNoDevice);
  EXPECT_EQ(p.progressTimer(), nullptr);
  // The bar names the file and why it did not start; nothing runs in it.
  EXPECT_TRUE(p.playerBar()->isVisible());
  EXPECT_EQ(p.titleLabel()->text(), "Short");
  EXPECT_EQ(p.authorLabel()->text(), "can't be played: the file is too short to be a tune");
  EXPECT_FALSE(p.playPauseBtn()->isVisibleTo(p.playerBar()));
  EXPECT_FALSE(p.elapsedLabel()->isVisibleTo(p.playerBar()));
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor");
  EXPECT_TRUE(markedRows(p).isEmpty());
  // A missing file fails the same way.
  p.playSIDFile(dir_.filePath(QStringLiteral("gone.sid")));
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(p.authorLabel()->text(), "can't be played: the file is missing");
}

// ---- Progress ----------------------------------------------------------------------

TEST_F(ControllerTest, TicksCountHalfSecondsUntilTheTuneIsOver) {
  RIDUrozirWindow& p = player();
  play(0);  // Commando, 235 s
  EXPECT_EQ(p.remainingLabel()->text(), "-3:55");
  p.updateProgress();
  // The time moves in steps of 0.5, which a double holds exactly, so the sums can be compared with
  // EXPECT_EQ.
  EXPECT_EQ(p.playbackTime(), 0.5);
  EXPECT_EQ(p.elapsedLabel()->text(), "0:00");
  // 234.5 s are left and the fraction is dropped, so the label already shows 3:54 while the
  // elapsed time still shows 0:00.
  EXPECT_EQ(p.remainingLabel()->text(), "-3:54");
  EXPECT_EQ(p.progressSlider()->value(), 500);
  // Ticks 2 to 469 bring the time to 469 * 0.5 = 234.5 s, one tick short of the 235 s.
  for (int tick = 2; tick < 470; ++tick) p.updateProgress();
  EXPECT_EQ(p.currentIndex(), 0);
  EXPECT_EQ(p.elapsedLabel()->text(), "3:54");
  p.updateProgress();  // tick 470: 235 s are up; the time stands there until the sound ends
  EXPECT_EQ(p.currentIndex(), 0);
  EXPECT_EQ(p.playbackTime(), 235.0);
  p.updateProgress();
  EXPECT_EQ(p.playbackTime(), 235.0);
  // The clock alone never moves the list on; this call does. Until it comes, further ticks leave
  // the time at 235 s and the row at 0.
  p.tuneReachedEnd();  // the audio path tells it
  EXPECT_EQ(p.currentIndex(), 1);
  EXPECT_EQ(p.titleLabel()->text(), "Last Ninja 2");
  EXPECT_EQ(p.playbackTime(), 0.0);
}

TEST_F(ControllerTest, TheTimerDrivesTheTicks) {
  RIDUrozirWindow& p = player();
  play(2);
  p.window()->hide();  // only the timer's events matter here, not painting
  // This runs the event loop, so here the tick comes from the timer and not from a direct call.
  // The time reads 0.5 from the first tick until the second, about 500 ms later.
  QTRY_COMPARE_WITH_TIMEOUT(p.playbackTime(), 0.5, 5000);
}

struct EndCase {
  const char* name;
  int mode;
  int row;
  int expected;  // the row playing afterwards, -1 = stopped
};

class TuneEndTest : public ControllerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TuneEndTest, MovesOnByTheMode) {
  const EndCase& c = GetParam();
  RIDUrozirWindow& p = player();
  play(c.row);
  // The mode is set once the tune plays, so the start is the same in each case and only the
  // handling of the end depends on the mode.
  p.setPlaybackMode(c.mode);
  p.tuneReachedEnd();
  EXPECT_EQ(p.currentIndex(), c.expected);
  EXPECT_EQ(p.isPlaying(), c.expected >= 0);
  EXPECT_EQ(p.playerBar()->isVisible(), c.expected >= 0);
  if (c.expected < 0) {
    EXPECT_EQ(p.window()->windowTitle(), "Wavemoor");
  } else {
    EXPECT_EQ(p.playbackTime(), 0.0);
  }
}

// The end of the last row stops in Sequential, whereas the Next command wraps from there to row 0.
// Repeat One uses the last row too, to show that it restarts where Sequential would stop.
INSTANTIATE_TEST_SUITE_P(Progress, TuneEndTest,
                         ::testing::Values(EndCase{"SequentialMiddle", 0, 1, 2},
                                           EndCase{"SequentialLastStops", 0, 3, -1},
                                           EndCase{"RepeatOneRestarts", 2, 3, 3}),
                         [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

// With no row on show (a playlist without tunes, a search that matches
// nothing) the end of a tune stops it, in every mode.
TEST_F(ControllerTest, TheEndWithNothingToMoveOnToStops) {
  RIDUrozirWindow& p = player();
  p.setPlaylists({std::make_shared<Playlist>(Playlist{QStringLiteral("Empty"), {}, {}})});
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    // The round before left the empty playlist on show, where play(0) would have no row to start;
    // the whole list has to come back first.
    p.selectAllTracks();
    play(0);
    // Switching the list does not stop the tune, so it reaches its end with no rows on show. Even
    // Repeat One then stops instead of starting the tune again.
    p.selectPlaylist(0);
    p.setPlaybackMode(mode);
    p.tuneReachedEnd();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.playerBar()->isVisible());
    EXPECT_EQ(p.progressTimer(), nullptr);
  }
}

TEST_F(ControllerTest, ShuffleAtTheEndPlaysSomeRow) {
  RIDUrozirWindow& p = player();
  play(3);
  p.setPlaybackMode(1);
  p.tuneReachedEnd();
  EXPECT_TRUE(p.isPlaying());
  // Shuffle may pick the row that has just ended, so only the range is checked, not that the row
  // changed.
  EXPECT_GE(p.currentIndex(), 0);
  EXPECT_LT(p.currentIndex(), kTunes);
}

TEST_F(ControllerTest, NoTimePassesWhilePaused) {
  RIDUrozirWindow& p = player();
  play(2);  // Wizball, 60 s: 120 ticks
  p.updateProgress();
  p.togglePlayPause();
  // 500 ticks would be 250 s, far beyond the 60 s of the tune, so the time would leave 0.5 if even
  // one paused tick counted.
  for (int tick = 0; tick < 500; ++tick) p.updateProgress();
  EXPECT_EQ(p.playbackTime(), 0.5);
  EXPECT_EQ(p.currentIndex(), 2);
  EXPECT_TRUE(p.isPaused());
}

// ---- Seeking -------------------------------------------------------------------------

TEST_F(ControllerTest, SeekRunsFiftyFramesPerSecondOfTargetTime) {
  RIDUrozirWindow& p = player();
  play(0);
  // The frames are seconds times 50: 90 * 50 = 4500 and 12.34 * 50 = 617. Going from 90 back to 0
  // shows that a seek counts from the tune's beginning and does not add to the frames already
  // played.
  const std::pair<double, int> cases[] = {{90.0, 4500}, {0.0, 0}, {12.34, 617}};
  for (const auto& [seconds, frames] : cases) {
    p.seekToTime(seconds);
    p.finishSeek();
    // Pausing waits for the device to leave the engine alone.
    p.togglePlayPause();
    // Skipped frames plus the few the device has played since the seek.
    EXPECT_GE(framesPlayed(), frames) << seconds;
    // 25 frames are half a second of sound, the allowance for what the device plays between the
    // end of the seek and the pause.
    EXPECT_LE(framesPlayed(), frames + 25) << seconds;
    // The time matches exactly because no events are handled in this loop, so the progress timer
    // cannot add a tick.
    EXPECT_EQ(p.playbackTime(), seconds);
    p.togglePlayPause();
  }
  p.seekToTime(90.0);
  p.finishSeek();
  EXPECT_EQ(p.elapsedLabel()->text(), "1:30");
  // 235 - 90 = 145 s, shown as 2:25.
  EXPECT_EQ(p.remainingLabel()->text(), "-2:25");
  EXPECT_FALSE(p.isSeeking());
  EXPECT_NE(p.audioUnit(), audio::kNoDevice);
  // The seek leaves the tune's other state alone.
  EXPECT_EQ(p.currentIndex(), 0);
  EXPECT_EQ(p.trackDuration(), 235.0);
  EXPECT_EQ(p.titleLabel()->text(), "Commando");
  ASSERT_NE(p.progressTimer(), nullptr);
  EXPECT_TRUE(p.progressTimer()->isActive());
}

TEST_F(ControllerTest, SeekWhilePausedResumes) {
  RIDUrozirWindow& p = player();
  play(0);
  p.togglePlayPause();
  ASSERT_TRUE(p.isPaused());
  p.seekToTime(30.0);
  p.finishSeek();
  EXPECT_FALSE(p.isPaused());
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.playbackTime(), 30.0);
  // Ticks do not count while paused, so the step from 30.0 to 30.5 confirms that the seek really
  // ended the pause.
  p.updateProgress();
  EXPECT_EQ(p.playbackTime(), 30.5);
}

TEST_F(ControllerTest, SliderMovesOnlyTheLabelsUntilTheMouseIsReleased) {
  RIDUrozirWindow& p = player();
  play(0);
  QSlider* slider = p.progressSlider();
  slider->setValue(60000);  // a drag step, or a key
  EXPECT_EQ(p.elapsedLabel()->text(), "1:00");
  EXPECT_EQ(p.remainingLabel()->text(), "-2:55");
  EXPECT_EQ(p.playbackTime(), 0.0);
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_PageUp);
  EXPECT_NE(slider->value(), 60000);
  // How far Page Up moves depends on the slider's page step, so the label is compared with the
  // value the slider ended on and not with a fixed time.
  EXPECT_EQ(p.elapsedLabel()->text(), RIDUrozirWindow::formatTime(slider->value() / 1000.0));
  EXPECT_EQ(p.playbackTime(), 0.0);

  // A click on the groove jumps there and seeks when the button comes up.
  const QPoint at(slider->width() * 3 / 4, slider->height() / 2);
  // The press alone moves the handle, and the time stays at 0. Three quarters of the width is
  // about 176 of the 235 s.
  QTest::mousePress(slider, Qt::LeftButton, {}, at);
  EXPECT_EQ(p.playbackTime(), 0.0);
  // A tick while the button is held counts the time but leaves the handle
  // where the user put it.
  const int held = slider->value();
  p.updateProgress();
  EXPECT_EQ(p.playbackTime(), 0.5);
  EXPECT_EQ(slider->value(), held);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
  // The exact spot depends on the style and the width of the handle, so this asks only for a time
  // well above the 0.5 s counted so far; the next check ties it to the slider's value.
  EXPECT_GT(p.playbackTime(), 100.0);
  EXPECT_EQ(p.playbackTime(), slider->value() / 1000.0);
  EXPECT_EQ(p.elapsedLabel()->text(), RIDUrozirWindow::formatTime(p.playbackTime()));
}

// The tune that plays seeks, also when the list on show has no row of it.
TEST_F(ControllerTest, TheSliderSeeksThePlayingTuneWithoutARowOnShow) {
  RIDUrozirWindow& p = player();
  play(0);
  p.setPlaylists({std::make_shared<Playlist>(Playlist{QStringLiteral("Mine"), {sid("Wizball.sid")}, {}})});
  // The playlist holds only Wizball, so Commando plays on without a row and the index becomes -1.
  // The seek therefore cannot find its file through the current row.
  p.selectPlaylist(0);  // the tune plays on, no row is current
  ASSERT_EQ(p.currentIndex(), -1);
  p.progressSlider()->setValue(60000);
  // Emitting the signal by hand takes the place of a mouse release. The labels and the time show
  // the target at once, before finishSeek() is called.
  emit p.progressSlider()->sliderReleased();
  EXPECT_EQ(p.elapsedLabel()->text(), "1:00");
  EXPECT_EQ(p.playbackTime(), 60.0);
  p.finishSeek();
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.titleLabel()->text(), "Commando");
  p.togglePlayPause();
  // 60 s * 50 frames = 3000, with the same half second of allowance as in the other seek test. The
  // pause before it stops the device, which framesPlayed() needs.
  EXPECT_GE(framesPlayed(), 3000);
  EXPECT_LE(framesPlayed(), 3000 + 25);
}

// ---- Opening files ------------------------------------------------------------------

TEST_F(ControllerTest, NewFilesJoinTheEndAndTheFirstPlays) {
  RIDUrozirWindow& p = player();
  const QString a = looseTune(QStringLiteral("A.sid"));
  const QString b = looseTune(QStringLiteral("B.sid"));
  // B comes before A to show that new files keep the order they are given in and are not sorted,
  // and that the first one given is the one that plays.
  p.addFiles({b, a});
  ASSERT_EQ(p.sidFiles().size(), kTunes + 2);
  EXPECT_EQ(p.sidFiles().at(kTunes), b);
  EXPECT_EQ(p.sidFiles().at(kTunes + 1), a);
  EXPECT_EQ(p.currentIndex(), kTunes);
  EXPECT_TRUE(p.isPlaying());
  // The row is named after the file, not after the header, whose title is "Loose" for both files.
  // It is the fifth row, so its number is 5.
  EXPECT_EQ(p.trackRow(kTunes).title, "#5  B");
  EXPECT_EQ(p.widgets().trackModel->rowCount(), kTunes + 2);

  p.stopPlayback();
  // Known paths are neither added again nor started, whether they came from the folder or from an
  // earlier addFiles().
  p.addFiles({a, sid("Commando.sid")});  // both known already
  EXPECT_EQ(p.sidFiles().size(), kTunes + 2);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(p.currentIndex(), -1);
}

TEST_F(ControllerTest, NewFilesWhileAPlaylistIsOnShowOnlyJoinTheLibrary) {
  RIDUrozirWindow& p = player();
  p.setPlaylists({std::make_shared<Playlist>(Playlist{QStringLiteral("Mine"), {sid("Wizball.sid")}, {}})});
  p.selectPlaylist(0);
  play(0);
  p.addFiles({looseTune(QStringLiteral("A.sid"))});
  EXPECT_EQ(p.sidFiles().size(), kTunes + 1);
  EXPECT_EQ(p.displayFiles(), QStringList{sid("Wizball.sid")});
  // The new file must not interrupt the tune: the index still means row 0 of the playlist, and
  // Wizball keeps playing.
  EXPECT_EQ(p.currentIndex(), 0);
  EXPECT_EQ(p.titleLabel()->text(), "Wizball");
}

TEST_F(ControllerTest, OpenDialogAsksForTunesAndCancellingChangesNothing) {
  RIDUrozirWindow& p = player();
  p.commands().openFile->trigger();
  auto* dialog = p.window()->findChild<QFileDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Open SID Files");
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog->nameFilters(), QStringList{"*.sid"});
  dialog->reject();
  // The closed dialog goes away through a deferred delete, which waits for its event; without this
  // call findChild() could still return it.
  flushDeletes();
  EXPECT_EQ(p.window()->findChild<QFileDialog*>(), nullptr);
  EXPECT_EQ(p.sidFiles().size(), kTunes);
  EXPECT_FALSE(p.isPlaying());

  // A confirmed choice arrives as the dialog's selection.
  p.widgets().addNewButton->click();
  dialog = p.window()->findChild<QFileDialog*>();
  ASSERT_NE(dialog, nullptr);
  // Emits the signal by hand in place of a choice made in the dialog; the files then take the same
  // way as in addFiles(), joining at the end with the first one playing.
  emit dialog->filesSelected({looseTune(QStringLiteral("A.sid"))});
  EXPECT_EQ(p.sidFiles().size(), kTunes + 1);
  EXPECT_EQ(p.currentIndex(), kTunes);
  dialog->reject();
}

// ---- An index beyond the list on show ----------------------------------------------

TEST_F(ControllerTest, AnIndexBeyondTheListCountsAsNoCurrentTune) {
  RIDUrozirWindow& p = player();
  play(1);
  // Index 7 in a list of rows 0 to 3. Setting it does not touch the playback, so the tune plays on
  // while no row counts as current.
  p.setCurrentIndex(kTunes + 3);
  EXPECT_TRUE(markedRows(p).isEmpty());
  EXPECT_EQ(p.trackRow(kTunes + 3).title, "");

  // The seek reloads the tune that plays.
  p.seekToTime(50.0);
  p.finishSeek();
  EXPECT_EQ(p.playbackTime(), 50.0);
  EXPECT_TRUE(p.isPlaying());

  // Previous does not restart it: it goes to the last row.
  p.setPlaybackTime(10.0);
  // At 10 s Previous would restart a current row, being past the three-second limit. With none it
  // behaves as if no tune were current and takes row 3.
  p.prevTrack();
  EXPECT_EQ(p.currentIndex(), kTunes - 1);

  // Next in Repeat One starts the first row.
  p.setCurrentIndex(kTunes);
  p.setPlaybackMode(2);
  p.nextTrack();
  EXPECT_EQ(p.currentIndex(), 0);

  // Sequential Next wraps to the first row.
  p.setCurrentIndex(kTunes + 1);
  p.setPlaybackMode(0);
  p.nextTrack();
  EXPECT_EQ(p.currentIndex(), 0);
}

// A tune whose file name is not UTF-8 cannot be opened through Qt: the
// listener is told once, at the listing, instead of finding it missing.
TEST_F(ControllerTest, ATuneFolderSaysWhichNamesItLeavesOut) {
  // The byte E9 followed by a dot is not valid UTF-8. The path is put together as raw bytes and
  // opened with the system call, because a QString could not carry this name.
  const QByteArray bad = QFile::encodeName(dir_.filePath(QStringLiteral("sids"))) + "/Caf\xe9.sid";
  const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::testing::internal::CaptureStderr();
  // The folder is listed during setup(), inside start(), so the capture has to begin before this
  // call.
  start();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("1 tune file is left out of " + dir_.filePath(QStringLiteral("sids")).toStdString()),
            std::string::npos)
      << said;
  // The message spells the bad byte out as the four characters \xE9, so the text stays readable
  // whatever the terminal's encoding.
  EXPECT_NE(said.find("(Caf\\xE9.sid)"), std::string::npos) << said;
  EXPECT_EQ(player().sidFiles().size(), kTunes);
}

}  // namespace
}  // namespace wavemoor::testing
