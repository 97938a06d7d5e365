// The end of the playing tune. The audio path counts it in samples (its
// known length at the samples' true rate) and raises a flag once the last
// sample has reached the device; a short watch on the window's thread reads
// the flag and applies the rules of the end (the next subtune, the mode, the
// last row). Without a device the progress timer's count ends the tune.
#include <QAction>
#include <QActionGroup>
#include <QTimer>

#include "audio/audio_output.h"
#include "audio/endings.h"
#include "audio/tune_end.h"
#include "engine/tansy.h"
#include <chrono>

#include "playback/controller.h"
#include "playback/ending_rules.h"
#include "playback/preferences.h"
#include "playback/transport_rules.h"

namespace playback = wavemoor::playback;
namespace audio = wavemoor::audio;

namespace {
// How often the window's thread looks for the end: well under a device
// buffer, so the next tune follows the last sound at once.
constexpr int kEndWatchMs = 10;
}  // namespace

void RIDUrozirWindow::armTuneEnd(double fromSeconds) {
  // No device pulls samples here (before its start, or during a seek).
  const double rate = tansy::sid_sample_rate();
  const std::int64_t length = audio::samplesIn(state_->length(), rate);
  const std::int64_t played =
      fromSeconds > 0.0 ? audio::samplesIn(playback::seekFrameCount(fromSeconds) / 50.0, rate) : 0;
  audio::setTuneEnd(length, played, audio::samplesIn(wavemoor::settings::fadeOutSeconds(), rate));
  if (endWatch_ != nullptr) endWatch_->start();
}

void RIDUrozirWindow::checkTuneEnd() {
  if (!state_->playing() || state_->seeking()) return;
  if (sleepClock_ && sleep_.timeUp(sleepClock_())) {
    // Time is up: the tune fades out over its next seconds and playback
    // stops at its end; a paused or silent player stops now.
    if (state_->paused() || audioUnit_ == audio::kNoDevice) {
      tuneReachedEnd();
      return;
    }
    audio::endWithin(audio::samplesIn(playback::kSleepFadeSeconds, tansy::sid_sample_rate()));
  }
  if (audioUnit_ == audio::kNoDevice || !audio::tuneEnded()) return;
  tuneReachedEnd();
}

void RIDUrozirWindow::tuneReachedEnd() {
  if (endWatch_ != nullptr) endWatch_->stop();
  const playback::StopChoices stop{commands_.stopAfterThisTune != nullptr && commands_.stopAfterThisTune->isChecked(),
                                   commands_.repeatList != nullptr && commands_.repeatList->isChecked(),
                                   sleep_.atListEnd(), sleep_.expired()};
  const int count = static_cast<int>(displayFiles().size());
  const bool subtuneFollows =
      playback::nextSubtuneFollows(playEverySubtune_, state_->subtune(), state_->subtuneCount());
  switch (playback::afterTune(stop, state_->mode(), state_->row(), count, subtuneFollows)) {
    case playback::AfterTune::NextSubtune:
      // The next subtune or tune sets the labels and the slider itself.
      startUnattended_ = true;
      playTune(state_->tunePath(), state_->subtune() + 1);
      return;
    case playback::AfterTune::NextRow: nextTrack(); return;
    case playback::AfterTune::Stop:
      // The toggles that asked for this stop have done their work.
      if (stop.stopAfterThisTune) commands_.stopAfterThisTune->setChecked(false);
      if (stop.sleepAtListEnd || stop.sleepTimeUp) chooseSleepTimer(playback::kSleepOff);
      stopPlayback();
      return;
  }
}

void RIDUrozirWindow::createEndingCommands() {
  // The watch is made once and runs while a tune plays.
  endWatch_ = new QTimer(this);
  endWatch_->setInterval(kEndWatchMs);
  connect(endWatch_, &QTimer::timeout, this, &RIDUrozirWindow::checkTuneEnd);
  createStopCommands();
  auto* exclusive = new QActionGroup(this);
  const int chosen = wavemoor::settings::fadeOutSeconds();
  for (int seconds : wavemoor::settings::kFadeChoices) {
    auto* action = new QAction(seconds == 0 ? QStringLiteral("Off") : QStringLiteral("%1 s").arg(seconds), exclusive);
    action->setCheckable(true);
    action->setChecked(seconds == chosen);
    action->setData(seconds);
    connect(action, &QAction::triggered, this, [this, seconds] { chooseFadeOut(seconds); });
    commands_.fadeOuts << action;
  }
}

void RIDUrozirWindow::chooseFadeOut(int seconds) {
  wavemoor::settings::setFadeOutSeconds(seconds);
  const int stored = wavemoor::settings::fadeOutSeconds();
  for (QAction* a : commands_.fadeOuts) a->setChecked(a->data().toInt() == stored);
  // The tune that plays fades by the new length from its next buffer.
  if (state_->playing() && !state_->seeking()) audio::setTuneFade(audio::samplesIn(stored, tansy::sid_sample_rate()));
}

void RIDUrozirWindow::chooseSleepTimer(int minutes) {
  if (!sleepClock_) setSleepClock({});
  sleep_.set(minutes, sleepClock_());
  for (QAction* a : commands_.sleepTimers) a->setChecked(a->data().toInt() == minutes);
}

void RIDUrozirWindow::setSleepClock(std::function<long long()> clock) {
  sleepClock_ = clock ? std::move(clock) : [] {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };
}

int RIDUrozirWindow::sleepTimerMinutes() const { return sleep_.minutes(); }

void RIDUrozirWindow::createStopCommands() {
  commands_.stopAfterThisTune = new QAction(QStringLiteral("Stop After This Tune"), this);
  commands_.stopAfterThisTune->setCheckable(true);
  commands_.repeatList = new QAction(QStringLiteral("Repeat List"), this);
  commands_.repeatList->setCheckable(true);
  auto* exclusive = new QActionGroup(this);
  for (int minutes : playback::kSleepChoices) {
    const QString text = minutes == playback::kSleepOff         ? QStringLiteral("Off")
                         : minutes == playback::kSleepAtListEnd ? QStringLiteral("At the End of the List")
                                                                : QStringLiteral("%1 Minutes").arg(minutes);
    auto* action = new QAction(text, exclusive);
    action->setCheckable(true);
    action->setChecked(minutes == playback::kSleepOff);
    action->setData(minutes);
    connect(action, &QAction::triggered, this, [this, minutes] { chooseSleepTimer(minutes); });
    commands_.sleepTimers << action;
  }
}
