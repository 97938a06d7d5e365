// When playback stops, on the real controller: Stop After This Tune, Repeat
// List, and the sleep timer on a clock the test drives, its last tune faded
// out on the device (SDL's disk driver, taking buffers as fast as they come).
#include <QAction>
#include <QTest>
#include <SDL.h>
#include <cstdlib>

#include "audio/endings.h"
#include "audio/tune_end.h"
#include "controller_fixture.h"
#include "engine/tansy.h"
#include "playback/ending_rules.h"
#include "playback/transport_rules.h"

namespace wavemoor::testing {
namespace {

TEST_F(ControllerTest, StopAfterThisTuneStopsOnceAndClearsItself) {
  RIDUrozirWindow& p = player();
  QAction* stopAfter = p.commands().stopAfterThisTune;
  play(1);
  stopAfter->setChecked(true);
  p.tuneReachedEnd();
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(stopAfter->isChecked());
  play(1);
  p.tuneReachedEnd();
  EXPECT_EQ(p.currentIndex(), 2) << "cleared: the list goes on";
}

TEST_F(ControllerTest, RepeatListStartsSequentialOverAfterTheLastRow) {
  RIDUrozirWindow& p = player();
  p.commands().repeatList->setChecked(true);
  play(kTunes - 1);
  p.tuneReachedEnd();
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.currentIndex(), 0);
  p.commands().repeatList->setChecked(false);
  play(kTunes - 1);
  p.tuneReachedEnd();
  EXPECT_FALSE(p.isPlaying());
}

TEST_F(ControllerTest, SleepTimerFadesTheLastTuneOutThenStops) {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  RIDUrozirWindow& p = player();
  long long now = 0;
  p.setSleepClock([&now] { return now; });
  p.setPlaybackMode(playback::kRepeatOne);
  p.chooseSleepTimer(15);
  play(0);  // Commando, 235 s
  now = 15 * 60'000 - 1;
  QTest::qWait(30);
  EXPECT_TRUE(p.isPlaying()) << "a millisecond early";
  const std::int64_t full = audio::samplesIn(p.trackDuration(), tansy::sid_sample_rate());
  now = 15 * 60'000;
  EXPECT_TRUE(QTest::qWaitFor([&p] { return !p.isPlaying(); }, 30000));
  EXPECT_EQ(p.sleepTimerMinutes(), playback::kSleepOff) << "it has done its work";
  EXPECT_LT(audio::tuneSamplesPlayed(), full) << "stopped before the tune's own end";
  EXPECT_GE(audio::tuneSamplesPlayed(), audio::samplesIn(playback::kSleepFadeSeconds, 44784.0)) << "after the 5 s fade";
  p.setSleepClock({});
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  unsetenv("SDL_DISKAUDIODELAY");
  unsetenv("SDL_DISKAUDIOFILE");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace wavemoor::testing
