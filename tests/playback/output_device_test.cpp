// The controller's use of the output device: clean-up and the volume slider.
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <SDL.h>
#include <cstdlib>

#include "audio/audio_output.h"
#include "controller_fixture.h"

namespace wavemoor::testing {
namespace {

TEST_F(ControllerTest, CleanupWithoutADeviceStillResetsThePlaybackState) {
  RIDUrozirWindow& p = player();
  auto* timer = new QTimer(&p);
  timer->start(500);
  p.setProgressTimer(timer);
  p.setIsSeeking(true);
  p.setIsPlaying(true);
  p.setIsPaused(true);
  p.setPlaybackTime(42.0);
  ASSERT_EQ(p.audioUnit(), audio::kNoDevice);
  p.cleanupAudio();
  EXPECT_FALSE(p.isSeeking());
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(p.isPaused());
  EXPECT_EQ(p.playbackTime(), 0.0);
  EXPECT_EQ(p.progressTimer(), nullptr);
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(p.audioUnit(), audio::kNoDevice);
}

TEST_F(ControllerTest, CleanupClosesTheDeviceOfAPlayingTune) {
  RIDUrozirWindow& p = player();
  p.tableDoubleClick(0);
  ASSERT_NE(p.audioUnit(), audio::kNoDevice);
  p.cleanupAudio();
  EXPECT_EQ(p.audioUnit(), audio::kNoDevice);
  EXPECT_FALSE(p.isPlaying());
  // With no device left the engine is the main thread's again.
  const int frames = framesPlayed();
  tansy::sid_skip_frames(3);
  EXPECT_EQ(framesPlayed(), frames + 3);
}

TEST_F(ControllerTest, WithoutAnOutputDeviceATunePlaysSilently) {
  RIDUrozirWindow& p = player();
  // A driver that does not exist: SDL cannot open any device.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  p.tableDoubleClick(0);
  EXPECT_EQ(p.audioUnit(), audio::kNoDevice);
  EXPECT_TRUE(p.isPlaying());
  ASSERT_NE(p.progressTimer(), nullptr);
  EXPECT_TRUE(p.progressTimer()->isActive());
  EXPECT_EQ(p.titleLabel()->text(), "Commando");
  // The window says so, and what to do.
  EXPECT_TRUE(p.barExtras().noticeLabel->isVisibleTo(p.playerBar()));
  EXPECT_TRUE(p.barExtras().noticeLabel->text().startsWith(QStringLiteral("No sound device")));
  p.togglePlayPause();
  EXPECT_TRUE(p.isPaused());
  p.updateProgress();
  EXPECT_EQ(p.playbackTime(), 0.0);
  p.togglePlayPause();
  p.updateProgress();
  EXPECT_EQ(p.playbackTime(), 0.5);
  p.seekToTime(20.0);
  p.finishSeek();
  EXPECT_EQ(p.playbackTime(), 20.0);
  EXPECT_EQ(framesPlayed(), 1000);  // no device pulled: exactly the skipped frames
  p.stopPlayback();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  p.tableDoubleClick(1);  // a device again: the notice goes
  EXPECT_NE(p.audioUnit(), audio::kNoDevice);
  EXPECT_FALSE(p.barExtras().noticeLabel->isVisibleTo(p.playerBar()));
}

TEST_F(ControllerTest, VolumeSliderSetsTheOutputVolume) {
  QSlider* volume = player().widgets().volumeSlider;
  EXPECT_EQ(volume->value(), 800);  // the slider starts where the volume starts
  const std::pair<int, float> cases[] = {{500, 0.5f}, {0, 0.0f}, {1000, 1.0f}, {800, 0.8f}};
  for (const auto& [position, expected] : cases) {
    volume->setValue(position);
    EXPECT_EQ(audio::gVolume.load(), expected) << position;
  }
}

}  // namespace
}  // namespace wavemoor::testing
