// A long session: tunes play while the controller takes random transport
// commands (next, previous, pause, seek, stop, mode, volume, sort, playlist
// choice, a row's double click), and the player's state rules hold after
// every command and every progress tick.
//
// Time: between commands the test pulls samples through the render callback
// as the audio thread does (with the device held still meanwhile, so only one
// thread runs the engine), and gives the controller a progress tick for every
// half second pulled. SDL's dummy driver pulls in real time besides.
//
// WAVEMOOR_SOAK_COMMANDS (default 300) sets the number of commands; each
// brings 0.12 s of emulated time, so 5000 give ten minutes. WAVEMOOR_SOAK_SEED
// replays a run.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "engine/tansy.h"
#include "playback/controller_fixture.h"
#include "playback/player_state.h"

namespace wavemoor::testing {
namespace {

constexpr int kDefaultCommands = 300;
constexpr std::uint32_t kDefaultSeed = 20240917;
constexpr std::int32_t kStepSamples = 5292;      // 0.12 s of emulated time per command
constexpr std::int32_t kTickSamples = 22050;     // one progress tick per half second
constexpr std::int32_t kCallbackSamples = 1024;  // one buffer of the render callback

long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return (*end == '\0' && value > 0) ? value : fallback;
}

enum class Command { Next, Previous, PlayPause, Seek, Stop, Mode, Volume, Sort, SelectList, DoubleClick };
constexpr const char* kCommandNames[] = {"next", "previous", "play/pause", "seek",        "stop",
                                         "mode", "volume",   "sort",       "select list", "double click"};
constexpr int kCommandKinds = 10;

class SoakTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // The shipped tunes too, when they have been built.
    const QDir shipped(QStringLiteral(WAVEMOOR_SIDS_DIR));
    for (const QString& name : shipped.entryList({QStringLiteral("*.sid")}, QDir::Files))
      ASSERT_TRUE(QFile::copy(shipped.filePath(name), sid(name)));
    start();
    tunes_ = player().sidFiles();
    // One list with a file that has gone: starts from it fail.
    player().setPlaylists({
        std::make_shared<Playlist>(
            Playlist{QStringLiteral("Mixed"), {tunes_.last(), sid(QStringLiteral("Gone.sid")), tunes_.first()}, {}}),
        std::make_shared<Playlist>(Playlist{QStringLiteral("One"), {tunes_.at(1)}, {}}),
    });
    baseTimers_ = timersOwned();
  }

  int timersOwned() { return static_cast<int>(player().findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size()); }

  // The player's state rules: a device exactly while playing (and not
  // seeking: the seek's thread owns the engine then), pausing only
  // while playing, the timer exactly while playing and no other left over,
  // the time within the tune, the current row on show or none, and the
  // playing marker on it.
  void checkState() {
    RIDUrozirWindow& p = player();
    const playback::PlayerState& s = p.state();
    ASSERT_EQ(s.playing() && !s.seeking(), p.audioUnit() != audio::kNoDevice);
    ASSERT_TRUE(!s.paused() || s.playing());
    ASSERT_EQ(s.playing(), p.progressTimer() != nullptr);
    if (p.progressTimer() != nullptr) {
      ASSERT_TRUE(p.progressTimer()->isActive());
    }
    ASSERT_EQ(timersOwned(), baseTimers_ + (s.playing() ? 1 : 0)) << "a progress timer was left behind";
    ASSERT_TRUE(!s.seeking() || s.playing());
    if (s.playing()) {
      ASSERT_GE(s.elapsed(), 0.0);
      ASSERT_LE(s.elapsed(), s.length());
    } else {
      ASSERT_EQ(s.elapsed(), 0.0);
    }
    const int rows = static_cast<int>(p.displayFiles().size());
    ASSERT_EQ(s.list(), p.displayFiles()) << "the state's list on show is not the list";
    ASSERT_EQ(p.trackRowCount(), rows);
    ASSERT_TRUE(s.row() == -1 || (s.row() >= 0 && s.row() < rows))
        << "current index " << s.row() << " of " << rows << " rows";
    for (int r = 0; r < rows; ++r) ASSERT_EQ(p.trackRow(r).playing, s.playing() && r == s.row()) << "row " << r;
    // A failed start: nothing runs, the bar says why and shows no running
    // parts; only a failed start waits to move on.
    if (!s.failedReason().isEmpty()) {
      ASSERT_FALSE(s.playing());
      ASSERT_TRUE(p.playerBar()->isVisible());
      ASSERT_EQ(p.authorLabel()->text(), QStringLiteral("can't be played: ") + s.failedReason());
      ASSERT_FALSE(p.playPauseBtn()->isVisibleTo(p.playerBar()));
      ASSERT_FALSE(p.elapsedLabel()->isVisibleTo(p.playerBar()));
      ASSERT_FALSE(p.progressSlider()->isVisibleTo(p.playerBar()));
      ++failedStarts_;
    } else {
      ASSERT_FALSE(p.moveOnPending());
      if (s.playing()) {
        ASSERT_TRUE(p.playPauseBtn()->isVisibleTo(p.playerBar()));
      }
    }
    if (s.playing()) {
      ASSERT_GE(s.subtune(), 1);
    }
    // The status as the state says it, and the player bar showing the state.
    using Status = playback::PlayerState::Status;
    ASSERT_EQ(s.status() == Status::Failed, !s.failedReason().isEmpty());
    ASSERT_EQ(s.status() == Status::Playing || s.status() == Status::Paused, s.playing());
    if (p.playerBar()->isVisible()) {
      ASSERT_EQ(p.titleLabel()->text(), s.title());
    }
  }

  void issue(Command c) {
    RIDUrozirWindow& p = player();
    switch (c) {
      case Command::Next: p.nextTrack(); break;
      case Command::Previous: p.prevTrack(); break;
      case Command::PlayPause: p.togglePlayPause(); break;
      case Command::Seek: {
        // Mostly near the start; now and then close to the end, so that the
        // next ticks end the tune.
        const double duration = p.trackDuration();
        const double t = pick(5) == 0 ? std::max(0.0, duration - uniform(0.0, 1.5)) : uniform(0.0, 20.0);
        p.seekToTime(std::min(t, duration));
        // Half the seeks end at once; the others still run when the next
        // command comes, which takes them over or cancels them.
        if (pick(2) == 0) p.finishSeek();
        break;
      }
      // clang-format off
      case Command::Stop: p.stopPlayback(); break;
      case Command::Mode: p.cyclePlaybackMode(); break;
      case Command::Volume: p.widgets().volumeSlider->setValue(pick(1001)); break;
      case Command::Sort: p.sortChanged(pick(2)); break;
      // clang-format on
      case Command::SelectList: {
        const int choice = pick(static_cast<int>(p.playlists().size()) + 1);
        if (choice == 0)
          p.selectAllTracks();
        else
          p.selectPlaylist(choice - 1);
        break;
      }
      case Command::DoubleClick: p.tableDoubleClick(pick(std::max(1, p.trackRowCount() + 1)) - 1); break;
    }
    // What the event loop would do: free the timers of tunes that ended.
    flushDeletes();
  }

  // The audio thread's work for `samples` samples, done here while the
  // device is held still; nothing runs while paused or stopped.
  std::int64_t pull(std::int32_t samples) {
    RIDUrozirWindow& p = player();
    if (!p.isPlaying() || p.isPaused() || p.audioUnit() == audio::kNoDevice) return 0;
    audio::stopOutput(p.audioUnit());
    std::int16_t buffer[kCallbackSamples];
    for (std::int32_t done = 0; done < samples; done += kCallbackSamples) {
      const std::int32_t n = std::min(kCallbackSamples, samples - done);
      audio::renderCallback(reinterpret_cast<void*>(&tansy::sid_generate), reinterpret_cast<std::uint8_t*>(buffer),
                            n * static_cast<int>(sizeof(std::int16_t)));
    }
    audio::startOutput(p.audioUnit());
    return samples;
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }

  QStringList tunes_;
  int baseTimers_ = 0;
  int failedStarts_ = 0;
  std::mt19937 random_;
};

TEST_F(SoakTest, StateRulesHoldThroughRandomCommandsWhileTunesPlay) {
  const long commands = envNumber("WAVEMOOR_SOAK_COMMANDS", kDefaultCommands);
  const auto seed = static_cast<std::uint32_t>(envNumber("WAVEMOOR_SOAK_SEED", kDefaultSeed));
  random_.seed(seed);
  const std::int64_t target = commands * kStepSamples;  // emulated samples to reach at least

  std::int64_t emulated = 0, sinceTick = 0;
  int counts[kCommandKinds] = {};
  for (long step = 0; step < commands || emulated < target; ++step) {
    // After the commands asked for, only starts, so that time keeps passing.
    const auto command = step < commands ? static_cast<Command>(pick(kCommandKinds)) : Command::Next;
    ++counts[static_cast<int>(command)];
    SCOPED_TRACE("seed " + std::to_string(seed) + ", command " + std::to_string(step) + " (" +
                 kCommandNames[static_cast<int>(command)] + ")");
    issue(command);
    ASSERT_NO_FATAL_FAILURE(checkState());

    const std::int64_t pulled = pull(kStepSamples);
    emulated += pulled;
    sinceTick += pulled;
    for (; sinceTick >= kTickSamples; sinceTick -= kTickSamples) {
      player().updateProgress();
      // The pulls above stand in for the audio path, which tells the end.
      if (player().isPlaying() && !player().isSeeking() && player().playbackTime() >= player().trackDuration())
        player().tuneReachedEnd();
      // The short pause after a failed unattended start is over.
      if (player().moveOnPending()) player().moveOnAfterFailedStart();
      flushDeletes();
      ASSERT_NO_FATAL_FAILURE(checkState()) << "after a progress tick";
    }
  }
  for (int kind = 0; kind < kCommandKinds; ++kind) EXPECT_GT(counts[kind], 0) << kCommandNames[kind] << " never ran";
  RecordProperty("emulated_seconds", std::to_string(emulated / audio::kSampleRate));
  EXPECT_GT(failedStarts_, 0) << "no start failed";

  player().stopPlayback();
  flushDeletes();
  ASSERT_NO_FATAL_FAILURE(checkState());
  EXPECT_EQ(timersOwned(), baseTimers_);
}

}  // namespace
}  // namespace wavemoor::testing
