// Subtunes in the player bar, failed starts and unplayable tunes, playlist
// entries with a subtune, the list's selection and keys, and the remembered
// preferences, on the real controller and window (offscreen).
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "controller_fixture.h"
#include "tests/support/device_stream.h"
#include "audio/tune_end.h"
#include "library/songlengths.h"
#include "library/tune_length.h"
#include "playback/tune_bytes.h"
#include "playback/transport_rules.h"
#include "playlists/playlist_store.h"
#include "ui/new_playlist_dialog.h"
#include "ui/segmented_control.h"
#include "ui/track_list_model.h"

namespace wavemoor::testing {
namespace {

// The test tune with `count` subtunes and the given start song.
std::vector<std::uint8_t> withSubtunes(int count, int startSong) {
  std::vector<std::uint8_t> f = psidImage("Suite", "Someone");
  f[15] = static_cast<std::uint8_t>(count);
  f[17] = static_cast<std::uint8_t>(startSong);
  return f;
}

// An RSID BASIC program: flag bit 1, init and play addresses 0.
std::vector<std::uint8_t> basicProgram() {
  std::vector<std::uint8_t> f = psidImage("Basic", "Someone");
  f[0] = 'R';
  f[10] = f[11] = f[12] = f[13] = 0;
  f[119] = 0x02;
  return f;
}

// No play address, and an init routine that installs no interrupt handler.
std::vector<std::uint8_t> silentTune() {
  std::vector<std::uint8_t> f = psidImage("Quiet", "Someone");
  f[12] = f[13] = 0;
  return f;
}

class SubtuneTest : public ControllerTest {
 protected:
  QString tuneFile(const QString& name, const std::vector<std::uint8_t>& bytes) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(writeFile(path.toStdString(), bytes));
    return path;
  }

  // A playlist of `paths` on show.
  void showList(const QStringList& paths, const QList<int>& subtunes = {}) {
    auto list = std::make_shared<Playlist>(Playlist{QStringLiteral("Test"), paths, subtunes});
    player().setPlaylists({list});
    player().selectPlaylist(0);
  }

  // The tune on show has ended.
  void runToEnd() {
    RIDUrozirWindow& p = player();
    ASSERT_TRUE(p.isPlaying());
    p.tuneReachedEnd();  // as the audio path tells it
    flushDeletes();
  }

  void selectRow(int row) {
    QListView* view = player().tableView();
    view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
  }

  QList<int> selectedRows() {
    QList<int> rows;
    for (const QModelIndex& i : player().tableView()->selectionModel()->selectedIndexes()) rows << i.row();
    return rows;
  }
};

// ---- Subtunes ------------------------------------------------------------------

TEST_F(SubtuneTest, TheShippedSuiteStepsThroughItsThreeSubtunes) {
  const QString suite = QStringLiteral(WAVEMOOR_SIDS_DIR "/Lowland_Suite.sid");
  if (!QFile::exists(suite)) GTEST_SKIP() << "the shipped tunes are not built";
  RIDUrozirWindow& p = player();
  p.addFiles({suite});  // appended and started
  const ui::PlayerBarExtras& bar = p.barExtras();
  ASSERT_TRUE(p.isPlaying());
  EXPECT_EQ(bar.subtuneLabel->text(), "1 / 3");
  EXPECT_TRUE(bar.subtuneLabel->isVisibleTo(p.playerBar()));
  EXPECT_FALSE(bar.prevSubtuneBtn->isEnabled());
  // The suite's measured lengths, from the database beside the shipped tunes.
  EXPECT_EQ(p.trackDuration(), wavemoor::library::tuneLength(suite, 1));
  EXPECT_LT(p.trackDuration(), 180.0);

  const struct {
    QAction* command;
    const char* shown;
    int subtune;
    bool prevEnabled, nextEnabled;
  } steps[] = {
      {p.commands().nextSubtune, "2 / 3", 2, true, true},
      {p.commands().nextSubtune, "3 / 3", 3, true, false},
      {p.commands().nextSubtune, "3 / 3", 3, true, false},  // the last stays
      {p.commands().prevSubtune, "2 / 3", 2, true, true},
  };
  for (const auto& s : steps) {
    const audio::AudioUnit before = p.audioUnit();
    s.command->trigger();
    SCOPED_TRACE(s.shown);
    EXPECT_EQ(bar.subtuneLabel->text(), s.shown);
    EXPECT_EQ(p.currentSubtune(), s.subtune);
    EXPECT_EQ(tansy::subtune, s.subtune - 1);  // the engine's count starts at 0
    EXPECT_EQ(bar.prevSubtuneBtn->isEnabled(), s.prevEnabled);
    EXPECT_EQ(bar.nextSubtuneBtn->isEnabled(), s.nextEnabled);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_EQ(p.playbackTime(), 0.0);
    (void)before;
  }
  // A seek stays in the subtune on show.
  p.seekToTime(2.0);
  p.finishSeek();
  EXPECT_EQ(tansy::subtune, 1);
  // The bar's buttons are the same commands.
  bar.nextSubtuneBtn->click();
  EXPECT_EQ(p.currentSubtune(), 3);
}

TEST_F(SubtuneTest, TheNextSubtuneReachesTheDeviceAsTheRendererPlaysIt) {
  const QString suite = QStringLiteral(WAVEMOOR_SIDS_DIR "/Lowland_Suite.sid");
  if (!QFile::exists(suite)) GTEST_SKIP() << "the shipped tunes are not built";
  // SDL's disk driver writes what the device pulls; each new device starts the file anew.
  const QString capture = dir_.filePath(QStringLiteral("device.raw"));
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture).constData(), 1);
  RIDUrozirWindow& p = player();
  p.addFiles({suite});
  p.commands().nextSubtune->trigger();
  ASSERT_EQ(p.barExtras().subtuneLabel->text(), "2 / 3");
  // A third of a second or more of sound, however busy the machine.
  ASSERT_TRUE(QTest::qWaitFor([&capture] { return QFileInfo(capture).size() >= 2 * 16384; }, 10000));
  audio::stopOutput(p.audioUnit());  // returns once no callback runs
  QFile file(capture);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray raw = file.readAll();
  std::vector<std::int16_t> device(static_cast<std::size_t>(raw.size()) / 2);
  std::memcpy(device.data(), raw.constData(), device.size() * 2);

  // The renderer's way: a fresh engine at subtune 2 (index 1), resampled to
  // the device's rate and scaled by the volume.
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(playback::readTuneFile(suite, bytes));
  tansy::tansy_init(audio::kSampleRate);
  tansy::sid_load(bytes.data(), static_cast<std::int32_t>(bytes.size()), 1);
  const std::vector<std::int16_t> rendered = wavemoor::testing::deviceSamples(device.size(), audio::gVolume.load());

  // The driver writes silence while the device stands paused, before the
  // tune's first sample: the tune's samples follow some offset of it.
  ASSERT_GT(device.size(), 8192u);
  std::size_t offset = 0;
  auto matchesFrom = [&](std::size_t at) {
    return std::equal(device.begin() + static_cast<long>(at), device.end(), rendered.begin());
  };
  while (offset < 4096 && device[offset] == 0 && !matchesFrom(offset)) ++offset;
  EXPECT_TRUE(matchesFrom(offset)) << device.size() - offset << " samples compared from " << offset;
  p.stopPlayback();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(SubtuneTest, ARunOfTinySubtunesIsPlayedToTheSampleOneAfterAnother) {
  // Four subtunes of 7, 50, 300 and 7 ms by the database beside the tune.
  const std::vector<std::uint8_t> bytes = withSubtunes(4, 1);
  const QString suite = tuneFile(QStringLiteral("Effects.sid"), bytes);
  QFile db(dir_.filePath(QStringLiteral("Songlengths.md5")));
  ASSERT_TRUE(db.open(QIODevice::WriteOnly));
  db.write("[Database]\n" + library::md5Hex(library::md5OfBytes(bytes.data(), bytes.size())) +
           "=0:00.007 0:00.050 0:00.300 0:00.007\n");
  db.close();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);  // the device takes its buffers as fast as they come
  setenv("SDL_DISKAUDIOFILE", QFile::encodeName(dir_.filePath(QStringLiteral("device.raw"))).constData(), 1);
  RIDUrozirWindow& p = player();
  p.commands().playEverySubtune->setChecked(true);
  showList({suite});
  // What each subtune gave the device, taken as its device closes.
  QList<int> started;
  QList<qint64> played;
  const QObject scope;  // the watchers go with the lists they fill
  QObject::connect(&p, &RIDUrozirWindow::tuneStarted, &scope, [&] { started << p.currentSubtune(); });
  QObject::connect(&p, &RIDUrozirWindow::playbackChanged, &scope, [&] {
    if (!started.isEmpty() && !p.isPlaying()) played << audio::tuneSamplesPlayed();
  });
  play(0);
  EXPECT_EQ(p.elapsedLabel()->text(), "0:00.0");
  EXPECT_EQ(p.remainingLabel()->text(), "-0:00.0");
  // Sequential, one row: the list stops after the last subtune.
  EXPECT_TRUE(QTest::qWaitFor([&p] { return !p.isPlaying(); }, 20000));
  EXPECT_EQ(started, (QList<int>{1, 2, 3, 4}));
  EXPECT_EQ(played, (QList<qint64>{313, 2239, 13435, 313})) << "every one heard to its last sample";
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  unsetenv("SDL_DISKAUDIODELAY");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(SubtuneTest, ATuneOfOneSubtuneShowsNoSubtuneControls) {
  RIDUrozirWindow& p = player();
  play(0);
  EXPECT_EQ(p.subtuneCount(), 1);
  EXPECT_FALSE(p.barExtras().subtuneLabel->isVisibleTo(p.playerBar()));
  EXPECT_FALSE(p.barExtras().nextSubtuneBtn->isVisibleTo(p.playerBar()));
  p.commands().nextSubtune->trigger();
  EXPECT_EQ(p.currentSubtune(), 1);
}

TEST_F(SubtuneTest, StartSongPreferenceAndPlayEverySubtune) {
  RIDUrozirWindow& p = player();
  const QString suite = tuneFile(QStringLiteral("Suite.sid"), withSubtunes(3, 2));
  showList({suite, sid(QStringLiteral("Wizball.sid"))});
  play(0);
  EXPECT_EQ(p.currentSubtune(), 1);  // off by default: the first
  p.commands().startAtStartSong->setChecked(true);
  play(0);
  EXPECT_EQ(p.currentSubtune(), 2);  // the header's start song
  p.commands().startAtStartSong->setChecked(false);

  // Without "Play every subtune" the tune's end moves to the next tune.
  play(0);
  runToEnd();
  EXPECT_EQ(p.currentIndex(), 1);
  // With it, subtune after subtune, then the next tune.
  p.commands().playEverySubtune->setChecked(true);
  play(0);
  for (int expected : {2, 3}) {
    runToEnd();
    EXPECT_EQ(p.currentIndex(), 0);
    EXPECT_EQ(p.currentSubtune(), expected);
  }
  runToEnd();
  EXPECT_EQ(p.currentIndex(), 1);
  EXPECT_EQ(p.currentSubtune(), 1);
}

// ---- Failed starts ------------------------------------------------------------------

TEST_F(SubtuneTest, APlaylistWithAMissingFilePlaysOnUnattended) {
  RIDUrozirWindow& p = player();
  const QString gone = dir_.filePath(QStringLiteral("Gone.sid"));
  showList({sid(QStringLiteral("Commando.sid")), gone, sid(QStringLiteral("Wizball.sid"))});
  play(0);
  runToEnd();
  // The missing file shows as such, nothing runs, and the player moves on by itself.
  EXPECT_EQ(p.currentIndex(), 1);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(p.audioUnit(), audio::kNoDevice);
  EXPECT_EQ(p.progressTimer(), nullptr);
  EXPECT_TRUE(p.playerBar()->isVisible());
  EXPECT_EQ(p.titleLabel()->text(), "Gone");
  EXPECT_EQ(p.authorLabel()->text(), "can't be played: the file is missing");
  EXPECT_FALSE(p.playPauseBtn()->isVisibleTo(p.playerBar()));
  EXPECT_FALSE(p.progressSlider()->isVisibleTo(p.playerBar()));
  EXPECT_FALSE(p.trackRow(1).playing);
  ASSERT_TRUE(p.moveOnPending());
  // The short pause, waited for real once.
  ASSERT_TRUE(QTest::qWaitFor([&p] { return p.isPlaying(); }, 5000));
  EXPECT_EQ(p.currentIndex(), 2);
  EXPECT_EQ(p.titleLabel()->text(), "Wizball");
  EXPECT_TRUE(p.playPauseBtn()->isVisibleTo(p.playerBar()));
  EXPECT_TRUE(p.failedReason().isEmpty());
}

TEST_F(SubtuneTest, WhoStartedTheBrokenTuneDecidesWhetherThePlayerMovesOn) {
  RIDUrozirWindow& p = player();
  const QString gone = dir_.filePath(QStringLiteral("Gone.sid"));
  showList({sid(QStringLiteral("Commando.sid")), gone, sid(QStringLiteral("Wizball.sid"))});
  const struct {
    const char* how;
    int mode;
    std::function<void()> start;
    bool movesOn;
  } cases[] = {
      {"Next in Sequential", playback::kSequential, [&] { play(0), p.nextTrack(); }, true},
      {"Next in Repeat One", playback::kRepeatOne, [&] { p.setCurrentIndex(1), p.nextTrack(); }, false},
      {"double click", playback::kSequential, [&] { play(1); }, false},
      {"Previous", playback::kSequential, [&] { play(2), p.prevTrack(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    p.setPlaybackMode(c.mode);
    c.start();
    EXPECT_EQ(p.currentIndex(), 1);
    EXPECT_FALSE(p.failedReason().isEmpty());
    EXPECT_EQ(p.moveOnPending(), c.movesOn);
    p.stopPlayback();
    EXPECT_FALSE(p.moveOnPending());
    EXPECT_FALSE(p.playerBar()->isVisible());
  }
  // Shuffle moves on too; a list of nothing but broken tunes ends, it does not spin.
  showList({gone, dir_.filePath(QStringLiteral("AlsoGone.sid"))});
  p.setPlaybackMode(playback::kShuffle);
  p.nextTrack();
  EXPECT_TRUE(p.moveOnPending());
  p.moveOnAfterFailedStart();
  EXPECT_FALSE(p.moveOnPending());
  EXPECT_FALSE(p.isPlaying());
}

// Bytes that are no tune (random ones; a text that starts "PSID"), added to
// the chart's list: the row shows the file's name and why, with no author
// and no place in the chart, however the bytes read as a header's texts.
TEST_F(SubtuneTest, AFileThatIsNoTuneShowsItsNameAndWhyWithoutAuthorOrRank) {
  RIDUrozirWindow& p = player();
  std::vector<std::uint8_t> noise(3000);
  std::uint32_t x = 2463534242u;
  for (auto& b : noise) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;  // xorshift: the same bytes every run
    b = static_cast<std::uint8_t>(x);
  }
  noise[0] = 'X';
  const std::string text = "PSID  this is just a text file, " + std::string(118, 'x');
  p.addFiles({tuneFile(QStringLiteral("Noise.sid"), noise),
              tuneFile(QStringLiteral("Commando_Text.sid"), std::vector<std::uint8_t>(text.begin(), text.end()))});
  ASSERT_EQ(p.sortMode(), 0);
  ASSERT_EQ(p.trackRowCount(), kTunes + 2);
  const ui::TrackRow noiseRow = p.trackRow(kTunes), textRow = p.trackRow(kTunes + 1);
  EXPECT_EQ(noiseRow.title, "Noise");
  EXPECT_EQ(noiseRow.author, "");
  EXPECT_EQ(noiseRow.unplayable, "not a PSID or RSID tune");
  EXPECT_EQ(textRow.title, "Commando Text");
  EXPECT_EQ(textRow.author, "");
  EXPECT_EQ(textRow.unplayable, "not a PSID or RSID tune: version 8224");
  EXPECT_EQ(p.trackRow(0).title, "#1  Commando");  // tunes keep their places
}

TEST_F(SubtuneTest, UnplayableTunesAreDimmedAndPassedByUnattendedPlayback) {
  RIDUrozirWindow& p = player();
  const QString basic = tuneFile(QStringLiteral("Basic.sid"), basicProgram());
  const QString quiet = tuneFile(QStringLiteral("Quiet.sid"), silentTune());
  showList({sid(QStringLiteral("Commando.sid")), basic, quiet, sid(QStringLiteral("Wizball.sid"))});
  const ui::TrackListModel* model = p.widgets().trackModel;
  EXPECT_EQ(p.trackRow(1).unplayable, "a BASIC program, which needs the C64's BASIC ROM");
  EXPECT_EQ(model->index(1).data(Qt::ToolTipRole).toString(),
            "Can't be played: a BASIC program, which needs the C64's BASIC ROM");
  EXPECT_TRUE(p.trackRow(2).unplayable.isEmpty());  // known only once its init has run
  EXPECT_FALSE(model->index(0).data(Qt::ToolTipRole).isValid());

  // Next passes over the BASIC program; the silent tune fails at its start and is passed by after the pause.
  play(0);
  p.nextTrack();
  EXPECT_EQ(p.currentIndex(), 2);
  EXPECT_EQ(p.failedReason(), "silent: no play address, and its init routine sets no interrupt handler");
  EXPECT_EQ(p.trackRow(2).unplayable, p.failedReason());  // dimmed from now on
  p.moveOnAfterFailedStart();
  EXPECT_EQ(p.currentIndex(), 3);
  EXPECT_TRUE(p.isPlaying());
  // Round again: both are passed over at once.
  p.nextTrack();
  EXPECT_EQ(p.currentIndex(), 0);
  p.nextTrack();
  EXPECT_EQ(p.currentIndex(), 3);
  // The listener's own choice still tries, and says why.
  play(1);
  EXPECT_EQ(p.authorLabel()->text(), "can't be played: a BASIC program, which needs the C64's BASIC ROM");
}

// ---- Playlist entries with a subtune ------------------------------------------------

TEST_F(SubtuneTest, PlaylistEntriesPlayTheirSubtuneAndStayParallel) {
  RIDUrozirWindow& p = player();
  const QString suite = tuneFile(QStringLiteral("Suite.sid"), withSubtunes(3, 1));
  const QString wizball = sid(QStringLiteral("Wizball.sid"));
  showList({suite, wizball, suite}, {2, 0, 9});
  play(0);
  EXPECT_EQ(p.currentSubtune(), 2);
  play(2);
  EXPECT_EQ(p.currentSubtune(), 1);  // subtune 9 of three: the first
  play(1);
  EXPECT_EQ(p.currentSubtune(), 1);
  // Previous after three seconds restarts the subtune that plays.
  play(0);
  p.nextSubtune();
  p.setPlaybackTime(5.0);
  p.prevTrack();
  EXPECT_EQ(p.currentIndex(), 0);
  EXPECT_EQ(p.currentSubtune(), 3);

  // Adding from the bar while subtune 3 plays, and a plain entry after it.
  auto other = std::make_shared<Playlist>(Playlist{QStringLiteral("Other"), {wizball}, {}});
  p.setPlaylists({p.playlists().first(), other});
  play(0);
  p.nextSubtune();
  p.addEntryToPlaylist(1, p.playingPath(), p.currentSubtune());
  p.addEntryToPlaylist(1, suite, 3);  // already there: nothing
  p.addTrackToPlaylist(1, sid(QStringLiteral("Commando.sid")));
  EXPECT_EQ(other->paths, (QStringList{wizball, suite, sid(QStringLiteral("Commando.sid"))}));
  EXPECT_EQ(other->subtunes, (QList<int>{0, 3, 0}));
  p.finishSaves();  // saves run on a thread of their own
  const QList<PlaylistPtr> stored = PlaylistStore().load();
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored.at(1)->subtunes, (QList<int>{0, 3, 0}));
  EXPECT_EQ(stored.at(0)->subtunes, (QList<int>{2, 0, 9}));

  // The command with no playlist at all makes one for the entry.
  p.setPlaylists({});
  p.commands().addPlaying->trigger();
  ASSERT_EQ(p.playlists().size(), 1);
  EXPECT_EQ(p.playlists().at(0)->name, "My Playlist");
  EXPECT_EQ(p.playlists().at(0)->subtunes, (QList<int>{3}));  // subtune 3 plays
  p.setPlaylists(stored);

  // Removing keeps one subtune per path.
  p.selectPlaylist(0);
  p.setClickedRow(1);
  p.removeFromPlaylistContext();
  EXPECT_EQ(p.playlists().at(0)->paths, (QStringList{suite, suite}));
  EXPECT_EQ(p.playlists().at(0)->subtunes, (QList<int>{2, 9}));
}

TEST_F(SubtuneTest, ASettingsFileOfTheEarlierReleaseChangesOnlyByTheAddedPath) {
  // As the release before subtunes wrote it.
  const QString a = sid(QStringLiteral("Commando.sid")), b = sid(QStringLiteral("Wizball.sid"));
  const QString old = QStringLiteral(
                          "[WavemoorPlaylists]\n"
                          "1\\name=Favourites\n"
                          "1\\paths=%1, %2\n"
                          "2\\name=Empty\n"
                          "2\\paths=@Invalid()\n"
                          "3\\name=One\n"
                          "3\\paths=%2\n"
                          "size=3\n")
                          .arg(a, b);
  player_.reset();
  const QString file = PlaylistStore().fileName();
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(old.toUtf8());
  }
  start();
  RIDUrozirWindow& p = player();
  ASSERT_EQ(p.playlists().size(), 3);
  EXPECT_EQ(p.playlists().at(0)->paths, (QStringList{a, b}));
  EXPECT_TRUE(p.playlists().at(1)->paths.isEmpty());
  EXPECT_EQ(p.playlists().at(2)->paths, (QStringList{b}));
  for (const PlaylistPtr& list : p.playlists()) EXPECT_TRUE(list->subtunes.isEmpty());

  p.addTrackToPlaylist(2, a);
  p.finishSaves();
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QString expected = old;
  expected.replace(QStringLiteral("3\\paths=%1\n").arg(b), QStringLiteral("3\\paths=%1, %2\n").arg(b, a));
  EXPECT_EQ(QString::fromUtf8(in.readAll()), expected);
}

// ---- The list's manners ------------------------------------------------------------

TEST_F(SubtuneTest, TheSelectionSurvivesEveryReload) {
  RIDUrozirWindow& p = player();
  selectRow(2);  // Wizball
  play(0);
  EXPECT_EQ(selectedRows(), (QList<int>{2}));
  p.sortChanged(1);  // A-Z: Commando, Last Ninja 2, My Own Tune, Wizball
  EXPECT_EQ(selectedRows(), (QList<int>{3}));
  showList({sid(QStringLiteral("Commando.sid")), sid(QStringLiteral("Wizball.sid"))});
  EXPECT_EQ(selectedRows(), (QList<int>{1}));
  p.selectAllTracks();
  EXPECT_EQ(selectedRows(), (QList<int>{3}));

  // The playing row comes into view.
  QStringList many;
  for (int i = 0; i < 40; ++i) many << sid(QStringLiteral("Wizball.sid"));
  showList(many);
  play(39);
  const QRect shown = p.tableView()->visualRect(p.tableView()->model()->index(39, 0));
  EXPECT_TRUE(p.tableView()->viewport()->rect().intersects(shown));
  p.selectAllTracks();
  selectRow(3);

  // "New Playlist..." after a tune started takes the selected rows.
  play(0);
  p.createNewPlaylist();
  auto* dialog = p.window()->findChildren<ui::NewPlaylistDialog*>().last();
  dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Picked"));
  dialog->accept();
  flushDeletes();
  EXPECT_EQ(p.playlists().last()->paths, (QStringList{sid(QStringLiteral("Wizball.sid"))}));
}

TEST_F(SubtuneTest, KeysPlayPauseAndRemoveTheSelection) {
  RIDUrozirWindow& p = player();
  p.window()->activateWindow();
  QApplication::setActiveWindow(p.window());
  p.tableView()->setFocus();
  selectRow(1);
  QTest::keyClick(p.tableView(), Qt::Key_Return);
  EXPECT_EQ(p.currentIndex(), 1);
  EXPECT_TRUE(p.isPlaying());
  QTest::keyClick(p.tableView(), Qt::Key_Space);
  EXPECT_TRUE(p.isPaused());
  QTest::keyClick(p.tableView(), Qt::Key_Space);
  EXPECT_FALSE(p.isPaused());

  showList({sid(QStringLiteral("Commando.sid")), sid(QStringLiteral("Wizball.sid"))});
  p.tableView()->setFocus();
  selectRow(0);
  QTest::keyClick(p.tableView(), Qt::Key_Delete);
  EXPECT_EQ(p.playlists().at(0)->paths, (QStringList{sid(QStringLiteral("Wizball.sid"))}));
  // Ctrl+F finds the search field, where the window has one.
  auto* field = new QLineEdit(p.widgets().content);
  field->setObjectName(QStringLiteral("searchField"));
  field->show();
  p.commands().focusSearch->trigger();
  EXPECT_TRUE(field->hasFocus());
}

TEST_F(SubtuneTest, VolumeSortAndPreferencesAreRememberedButNotTheMode) {
  RIDUrozirWindow& p = player();
  p.widgets().volumeSlider->setValue(420);
  p.widgets().sortControl->setSelectedSegment(1);
  p.cyclePlaybackMode();
  p.commands().playEverySubtune->setChecked(true);
  start();
  RIDUrozirWindow& again = player();
  EXPECT_EQ(again.widgets().volumeSlider->value(), 420);
  EXPECT_NEAR(audio::gVolume.load(), 0.42f, 1e-6);
  EXPECT_EQ(again.sortMode(), 1);
  EXPECT_EQ(again.widgets().sortControl->selectedSegment(), 1);
  EXPECT_EQ(again.playbackMode(), playback::kSequential);
  EXPECT_TRUE(again.commands().playEverySubtune->isChecked());
  EXPECT_FALSE(again.commands().startAtStartSong->isChecked());
  EXPECT_TRUE(
      QSettings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor")).contains(QStringLiteral("window/geometry")));
  // A damaged value falls back.
  QSettings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor"))
      .setValue(QStringLiteral("player/volume"), QStringLiteral("loud"));
  start();
  EXPECT_EQ(player().widgets().volumeSlider->value(), 800);
}

}  // namespace
}  // namespace wavemoor::testing
