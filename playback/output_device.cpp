// The controller's side of the output device: a fresh device per tune, and
// the volume slider.
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "audio/audio_output.h"
#include "playback/controller.h"

namespace audio = wavemoor::audio;

void RIDUrozirWindow::setupAudioUnit() {
  // Opened paused; the caller starts it once the engine holds the tune.
  audioUnit_ = audio::openOutput(nullptr, voicesTuneStarted());
}

void RIDUrozirWindow::cleanupAudio() {
  // A seek in progress lets go of the engine first (a new tune, Stop, quitting).
  cancelSeek();
  state_->setSeeking(false);
  if (progressTimer_ != nullptr) {
    // This may run inside the timer's own tick (the end of a tune starts the
    // next one), so the timer is stopped now and freed once the tick is over.
    progressTimer_->stop();
    progressTimer_->deleteLater();
    progressTimer_ = nullptr;
  }
  if (endWatch_ != nullptr) endWatch_->stop();
  if (audioUnit_ != audio::kNoDevice) {
    audio::stopOutput(audioUnit_);
    audio::closeOutput(audioUnit_);
    audioUnit_ = audio::kNoDevice;
  }
  state_->setPlaying(false);
  state_->setPaused(false);
  state_->setElapsed(0.0);
  emit playbackChanged();
}

void RIDUrozirWindow::volumeChanged(int sliderValue) {
  const double volume = sliderValue / 1000.0;
  audio::gVolume.store(static_cast<float>(volume), std::memory_order_relaxed);
  state_->setVolume(volume);
}

void RIDUrozirWindow::setVolume(double volume) {
  if (!std::isfinite(volume)) return;
  const int sliderValue = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 1000.0));
  // Through the slider where there is a window, as if the listener had moved
  // it: the slider shows it and the preference is written.
  if (QSlider* slider = widgets_.volumeSlider) {
    slider->setValue(sliderValue);
    return;
  }
  volumeChanged(sliderValue);
}
