// The elapsed time, the end of a tune, and the position slider (the seek
// itself: seek.cpp).
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "audio/audio_output.h"
#include "engine/tansy.h"
#include "playback/controller.h"
#include "playback/ending_rules.h"
#include "playback/preferences.h"
#include "playback/start_rules.h"
#include "playback/transport_rules.h"

namespace playback = wavemoor::playback;

QString RIDUrozirWindow::formatTime(double seconds) { return playback::formatTime(seconds); }

void RIDUrozirWindow::showTimes(double elapsed) {
  elapsedLabel_->setText(playback::timeText(elapsed, state_->length()));
  remainingLabel_->setText(playback::remainingTimeText(state_->length(), elapsed));
}

void RIDUrozirWindow::updateProgress() {
  // A paused tune's time stands still, and its end never comes; during a
  // seek it stands at the target until the sound starts there.
  if (!state_->playing() || state_->paused() || state_->seeking()) return;
  state_->setElapsed(state_->elapsed() + playback::kTickSeconds);
  // The interrupt model gives up on a tune whose chips stand still for
  // seconds and replays it under the play-routine rules: the bar says so.
  const QString machine =
      wavemoor::settings::machineTextAfterFallback(machineInUse_, tansy::sid_played_by_classic_rules());
  if (machine != machineInUse_) {
    machineInUse_ = machine;
    wavemoor::ui::showMachine(barExtras_, machineInUse_);
  }
  if (state_->elapsed() >= state_->length()) {
    // With a device the audio path tells the end, at the tune's last sample;
    // the time stands at the length until then.
    if (audioUnit_ == wavemoor::audio::kNoDevice) {
      tuneReachedEnd();
      return;
    }
    state_->setElapsed(state_->length());
  }
  // While the user holds the slider its handle and the labels are theirs;
  // the time goes on counting underneath.
  if (progressSlider_->isSliderDown()) return;
  {
    const QSignalBlocker quiet(progressSlider_);
    progressSlider_->setValue(static_cast<int>(state_->elapsed() * 1000.0));
  }
  showTimes(state_->elapsed());
}

void RIDUrozirWindow::sliderChanged(bool leftMouseUp) {
  if (!state_->playing() || state_->tunePath().isEmpty()) return;
  const double target = progressSlider_->value() / 1000.0;
  showTimes(target);
  // Dragging and keys only move the labels; the sound jumps on the release.
  if (leftMouseUp) seekToTime(target);
}
