// Seeking off the window's thread: the skip in pieces leaves the engine as one
// skip of the same frames; the sound starts from the target; a newer seek, a
// new tune, Stop, pause and quitting during a seek.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "audio/audio_output.h"
#include "controller_fixture.h"
#include "tests/support/device_stream.h"
#include "playback/preferences.h"
#include "playback/seek.h"
#include "playback/tune_bytes.h"
#include "support/shared_inputs.h"

namespace wavemoor::testing {
namespace {

using playback::EngineSeek;

// The test tune with a play routine that works: two counted loops of some
// ten thousand cycles per frame, then the frame counter. Ten minutes of it
// take a noticeable fraction of a second to skip, so a seek a day in runs
// far longer than any test.
std::vector<std::uint8_t> slowTune() {
  std::vector<std::uint8_t> f = psidImage("Slow", "Someone");
  const std::uint8_t play[] = {
      0xA0, 0x08,        // LDY #8
      0xA2, 0x00,        // outer: LDX #0
      0xCA,              // inner: DEX
      0xD0, 0xFD,        // BNE inner
      0x88,              // DEY
      0xD0, 0xF8,        // BNE outer
      0xEE, 0x00, 0xC0,  // INC $C000
      0xD0, 0x03,        // BNE done
      0xEE, 0x01, 0xC0,  // INC $C001
      0x60,              // done: RTS
  };
  // The play routine sits 0x20 bytes into the code, after the two skipped bytes of the data section.
  const std::size_t at = 124 + 2 + (kPlayAddress - kInitAddress);
  f.resize(at);
  f.insert(f.end(), std::begin(play), std::end(play));
  return f;
}

constexpr double kADay = 86400.0;  // a seek target no skip reaches within a test

// The filter's coefficients carry over from the tune loaded before until the
// chip's first prescaler countdown, some hundreds of samples in: renders are
// compared from here on.
constexpr std::size_t kSettled = 2048;

// The engine's next samples, as the device would pull them, from kSettled on.
std::vector<std::int16_t> nextSamples(std::int32_t count = 1024) {
  std::vector<std::int16_t> out(kSettled + static_cast<std::size_t>(count));
  tansy::sid_generate(out.data(), static_cast<std::int32_t>(out.size()));
  out.erase(out.begin(), out.begin() + static_cast<long>(kSettled));
  return out;
}

std::vector<std::int16_t> directSeek(const std::vector<std::uint8_t>& tune, std::int32_t frames) {
  tansy::tansy_init(audio::kSampleRate);
  tansy::sid_load(tune.data(), static_cast<std::int32_t>(tune.size()), 0);
  tansy::sid_skip_frames(frames);
  return nextSamples();
}

class SeekTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    slow_ = dir_.filePath(QStringLiteral("Slow.sid"));
    ASSERT_TRUE(writeFile(slow_.toStdString(), slowTune()));
  }

  // Plays the slow tune, then seeks a day into it: a seek that runs until cancelled.
  void startEndlessSeek() {
    RIDUrozirWindow& p = player();
    const int row = static_cast<int>(p.sidFiles().indexOf(slow_));
    if (row < 0)
      p.addFiles({slow_});
    else
      p.tableDoubleClick(row);
    ASSERT_TRUE(p.isPlaying());
    p.seekToTime(kADay);
    ASSERT_TRUE(p.isSeeking());
  }

  QString slow_;
};

// The slow test tune, and one of the tunes whose skip is slowest (an
// interrupt-driven sample player) where the corpus is laid out.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seekFixtures() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tunes{{"slow test tune", slowTune()}};
  std::vector<std::uint8_t> bytes;
  if (playback::readTuneFile(QStringLiteral(WAVEMOOR_CORPUS_DIR "/tunes/Wonderland_XII-Digi_part_3.sid"), bytes))
    tunes.emplace_back("Wonderland_XII-Digi_part_3.sid", bytes);
  return tunes;
}

TEST_F(SeekTest, TheSkipInPiecesAndANewerTargetLeaveTheEngineAsOneSkip) {
  if (runningUnderCi()) {
    ASSERT_EQ(seekFixtures().size(), 2u) << "missing test input in " WAVEMOOR_CORPUS_DIR;
  }
  constexpr std::int32_t kFrames = EngineSeek::kPieceFrames + 61;  // two pieces
  for (const auto& [name, tune] : seekFixtures()) {
    SCOPED_TRACE(name);
    const std::vector<std::int16_t> expected = directSeek(tune, kFrames);
    std::atomic<int> ends{0};
    const auto ended = [&ends] { ends.fetch_add(1); };

    // Straight to the target, in pieces.
    EngineSeek(tune, 0, kFrames, ended).join();
    EXPECT_EQ(ends.exchange(0), 1);
    EXPECT_EQ(nextSamples(), expected);

    // A target behind the skip: loaded afresh.
    {
      EngineSeek seek(tune, 0, 1 << 30, ended);
      ASSERT_TRUE(seek.retarget(kFrames));
      seek.join();
    }
    EXPECT_EQ(ends.exchange(0), 1);
    EXPECT_EQ(nextSamples(), expected);

    // A target ahead of it: the skip goes on from where it stands (unless it
    // had already ended at the first one).
    constexpr std::int32_t kFirst = EngineSeek::kPieceFrames / 2;
    bool taken = false;
    {
      EngineSeek seek(tune, 0, kFirst, ended);
      taken = seek.retarget(kFrames);
      seek.join();
    }
    EXPECT_EQ(ends.exchange(0), 1);
    EXPECT_EQ(nextSamples(), taken ? expected : directSeek(tune, kFirst));

    // A cancelled skip never says it ended.
    EngineSeek(tune, 0, 1 << 30, ended).cancel();
    EXPECT_EQ(ends.load(), 0);
  }
}

TEST_F(SeekTest, TheSoundStartsFromTheTargetAsTheRendererSeeks) {
  // A shipped tune, and an interrupt-driven one of the corpus where it is laid out.
  QStringList tunes{QStringLiteral(WAVEMOOR_SIDS_DIR "/Moorland_Dawn.sid")};
  const QString corpusTune = QStringLiteral(WAVEMOOR_CORPUS_DIR "/tunes/Wonderland_XII-Digi_part_3.sid");
  if (QFile::exists(corpusTune))
    tunes << corpusTune;
  else if (runningUnderCi())
    FAIL() << "missing test input " << corpusTune.toStdString();
  // SDL's disk driver writes what the device pulls; each new device starts the file anew.
  const QString capture = dir_.filePath(QStringLiteral("device.raw"));
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture).constData(), 1);
  RIDUrozirWindow& p = player();
  constexpr double kTarget = 13.37;  // 668 frames: three pieces
  for (const QString& tune : tunes) {
    SCOPED_TRACE(tune.toStdString());
    p.addFiles({tune});
    ASSERT_TRUE(p.isPlaying());
    // The test keeps the clock: a tick of the progress timer between the
    // seek's end and the checks would move the time on.
    p.progressTimer()->stop();
    QSignalSpy seeked(&p, &RIDUrozirWindow::seeked);
    p.seekToTime(kTarget);
    EXPECT_EQ(p.elapsedLabel()->text(), "0:13");  // at once
    EXPECT_EQ(p.progressSlider()->value(), 13370);
    ASSERT_TRUE(seeked.wait(30000));
    EXPECT_EQ(seeked.count(), 1);
    EXPECT_EQ(seeked.at(0).at(0).toDouble(), kTarget);
    EXPECT_EQ(p.playbackTime(), kTarget);
    ASSERT_TRUE(QTest::qWaitFor([&capture] { return QFileInfo(capture).size() >= 2 * 16384; }, 20000));
    audio::stopOutput(p.audioUnit());  // returns once no callback runs
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    std::vector<std::int16_t> device(static_cast<std::size_t>(raw.size()) / 2);
    std::memcpy(device.data(), raw.constData(), device.size() * 2);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(playback::readTuneFile(tune, bytes));
    tansy::tansy_init(audio::kSampleRate);
    tansy::sid_load(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
    tansy::sid_skip_frames(tansy::seek_frame_count(kTarget));
    const std::vector<std::int16_t> rendered = wavemoor::testing::deviceSamples(device.size(), audio::gVolume.load());
    // Silence while the new device stood paused, then the tune from the
    // target: compared once the filter has settled.
    ASSERT_GT(device.size(), 4096 + 2 * kSettled);
    std::size_t offset = 0;
    auto matchesFrom = [&](std::size_t at) {
      return std::equal(device.begin() + static_cast<long>(at + kSettled), device.end(),
                        rendered.begin() + static_cast<long>(kSettled));
    };
    while (offset < 4096 && device[offset] == 0 && !matchesFrom(offset)) ++offset;
    EXPECT_TRUE(matchesFrom(offset)) << device.size() - offset << " samples compared from " << offset;
    p.stopPlayback();
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(SeekTest, ANewerSeekDuringALongOneWins) {
  RIDUrozirWindow& p = player();
  ASSERT_NO_FATAL_FAILURE(startEndlessSeek());
  QSignalSpy seeked(&p, &RIDUrozirWindow::seeked);
  // The window goes on: the pointer says the seek is busy once it takes a
  // moment, the time stands at the target, and the Voices window opens.
  EXPECT_EQ(p.audioUnit(), audio::kNoDevice);
  ASSERT_TRUE(QTest::qWaitFor([&p] { return p.playerBar()->cursor().shape() == Qt::BusyCursor; }, 5000));
  p.updateProgress();
  EXPECT_EQ(p.playbackTime(), kADay);
  p.showVoices();
  p.voiceClicked(1, false);  // muted during the seek, and after it
  EXPECT_EQ(seeked.count(), 0);

  p.seekToTime(12.0);
  ASSERT_TRUE(seeked.wait(30000));
  // Paused at once: the device leaves the engine alone, and neither the
  // frames nor the time move on however long the checks below take.
  p.togglePlayPause();
  EXPECT_GE(framesPlayed(), 600);
  EXPECT_LE(framesPlayed(), 600 + 25);
  QTest::qWait(20);  // no other end follows
  ASSERT_EQ(seeked.count(), 1);
  EXPECT_EQ(seeked.at(0).at(0).toDouble(), 12.0);
  EXPECT_FALSE(p.isSeeking());
  EXPECT_FALSE(p.playerBar()->testAttribute(Qt::WA_SetCursor));
  EXPECT_NE(p.audioUnit(), audio::kNoDevice);
  EXPECT_EQ(p.elapsedLabel()->text(), "0:12");
  EXPECT_EQ(audio::gVoiceMute.load(), 0b10u);

  // A short seek is over before the pointer could change.
  p.togglePlayPause();
  p.seekToTime(1.0);
  p.finishSeek();
  EXPECT_FALSE(p.playerBar()->testAttribute(Qt::WA_SetCursor));
  QTest::qWait(200);
  EXPECT_FALSE(p.playerBar()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(SeekTest, PauseDuringASeekHoldsTheSoundWhenItStarts) {
  RIDUrozirWindow& p = player();
  p.addFiles({slow_});
  QSignalSpy seeked(&p, &RIDUrozirWindow::seeked);
  p.seekToTime(30.0);
  p.togglePlayPause();
  EXPECT_TRUE(p.isPaused());
  ASSERT_TRUE(seeked.wait(30000));
  EXPECT_TRUE(p.isPaused());
  EXPECT_NE(p.audioUnit(), audio::kNoDevice);
  QTest::qWait(50);
  EXPECT_EQ(framesPlayed(), 1500);  // the device opened and stood still
  p.togglePlayPause();
  EXPECT_FALSE(p.isPaused());
}

// Whatever the listener does during a seek cancels it: the thread lets go of
// the engine, the command acts, and the seek's end never arrives.
TEST_F(SeekTest, ACommandDuringASeekCancelsItAndActs) {
  struct Case {
    const char* what;
    std::function<void(RIDUrozirWindow&)> act;
    bool playing;
  };
  const Case cases[] = {
      {"another row", [](RIDUrozirWindow& p) { p.tableDoubleClick(1); }, true},
      {"next", [](RIDUrozirWindow& p) { p.nextTrack(); }, true},
      {"previous", [](RIDUrozirWindow& p) { p.prevTrack(); }, true},
      {"stop", [](RIDUrozirWindow& p) { p.stopPlayback(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RIDUrozirWindow& p = player();
    ASSERT_NO_FATAL_FAILURE(startEndlessSeek());
    QSignalSpy seeked(&p, &RIDUrozirWindow::seeked);
    c.act(p);
    EXPECT_FALSE(p.isSeeking());
    EXPECT_EQ(p.isPlaying(), c.playing);
    EXPECT_EQ(p.audioUnit() != audio::kNoDevice, c.playing);
    EXPECT_EQ(p.playbackTime(), 0.0);
    if (c.playing) {
      p.togglePlayPause();
      EXPECT_LE(framesPlayed(), 25);  // a tune from its start (Previous restarts this one)
    }
    QTest::qWait(20);
    EXPECT_EQ(seeked.count(), 0);
    p.stopPlayback();
  }
}

TEST_F(SeekTest, QuittingDuringASeekEndsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(startEndlessSeek());
  player_.reset();  // the controller goes; the seek's thread with it
  QTest::qWait(20);
  start();
  play(0);
  EXPECT_TRUE(player().isPlaying());
  player().togglePlayPause();
  EXPECT_LE(framesPlayed(), 25);
}

// A tune keeps the rules it started with through its seeks, which reload it
// on the seek's thread; a changed "Classic Rules" preference holds from the
// next tune started.
TEST_F(SeekTest, TheRulesChangeAtTheNextTuneNotAtASeek) {
  PsidSpec fields;
  fields.magic = "RSID";
  fields.load = fields.init = kInitAddress;
  fields.play = 0;  // the tune sets its interrupt vector
  fields.flags = 0;
  fields.title = "Interrupts";
  fields.code = {0xA9, 0x20, 0x8D, 0x14, 0x03,  // LDA #$20  STA $0314
                 0xA9, 0x10, 0x8D, 0x15, 0x03,  // LDA #$10  STA $0315
                 0x60};                         // RTS
  fields.code.resize(0x20, 0);
  fields.code.insert(fields.code.end(), {0xEE, 0x00, 0xC0, 0x4C, 0x31, 0xEA});  // INC $C000  JMP $EA31
  const QString path = dir_.filePath(QStringLiteral("Interrupts.sid"));
  ASSERT_TRUE(writeFile(path.toStdString(), buildPsid(fields)));
  RIDUrozirWindow& p = player();
  p.addFiles({path});
  ASSERT_TRUE(p.isPlaying());
  EXPECT_TRUE(tansy::sid_uses_interrupts());

  QSettings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor")).setValue(settings::kClassicRules, true);
  p.seekToTime(5.0);
  p.finishSeek();
  EXPECT_TRUE(p.isPlaying());
  EXPECT_TRUE(tansy::sid_uses_interrupts()) << "the seek reloaded the tune under other rules";

  p.tableDoubleClick(static_cast<int>(p.sidFiles().indexOf(path)));
  EXPECT_TRUE(p.isPlaying());
  EXPECT_FALSE(tansy::sid_uses_interrupts());
  p.stopPlayback();
  tansy::sid_set_classic(false);
}

}  // namespace
}  // namespace wavemoor::testing
