// The elapsed time, the end of a tune, and seeking by the position slider.
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <vector>

#include "audio/audio_output.h"
#include "engine/tansy.h"
#include "playback/controller.h"
#include "playback/start_rules.h"
#include "playback/transport_rules.h"
#include "playback/tune_bytes.h"

namespace playback = wavemoor::playback;

QString RIDUrozirWindow::formatTime(double seconds) { return playback::formatTime(seconds); }

void RIDUrozirWindow::showTimes(double elapsed) {
  elapsedLabel_->setText(playback::formatTime(elapsed));
  remainingLabel_->setText(playback::remainingText(trackDuration_, elapsed));
}

void RIDUrozirWindow::updateProgress() {
  // A paused tune's time stands still, and its end never comes.
  if (!isPlaying_ || isPaused_) return;
  playbackTime_ += playback::kTickSeconds;
  if (playbackTime_ >= trackDuration_) {
    // The next subtune or tune sets the labels and the slider itself.
    if (playback::nextSubtuneFollows(playEverySubtune_, currentSubtune_, subtuneCount_)) {
      startUnattended_ = true;
      playTune(playingPath_, currentSubtune_ + 1);
      return;
    }
    const int count = static_cast<int>(displayFiles().size());
    if (playback::tuneEnd(playbackMode_, currentIndex_, count) == playback::TuneEnd::Stop)
      stopPlayback();
    else
      nextTrack();
    return;
  }
  // While the user holds the slider its handle and the labels are theirs;
  // the time goes on counting underneath.
  if (progressSlider_->isSliderDown()) return;
  {
    const QSignalBlocker quiet(progressSlider_);
    progressSlider_->setValue(static_cast<int>(playbackTime_ * 1000.0));
  }
  showTimes(playbackTime_);
}

void RIDUrozirWindow::sliderChanged(bool leftMouseUp) {
  if (!isPlaying_ || currentIndex_ < 0) return;
  const double target = progressSlider_->value() / 1000.0;
  showTimes(target);
  // Dragging and keys only move the labels; the sound jumps on the release.
  if (leftMouseUp) seekToTime(target);
}

void RIDUrozirWindow::seekToTime(double seconds) {
  if (isSeeking_) return;
  const QStringList& files = displayFiles();
  if (playback::rowOnShow(currentIndex_, static_cast<int>(files.size())) < 0) return;
  std::vector<std::uint8_t> bytes;
  if (!playback::readTuneFile(files.at(currentIndex_), bytes)) return;

  isSeeking_ = true;
  if (audioUnit_ != wavemoor::audio::kNoDevice) {
    wavemoor::audio::stopOutput(audioUnit_);
    wavemoor::audio::closeOutput(audioUnit_);
    audioUnit_ = wavemoor::audio::kNoDevice;
  }
  // No device exists now: the engine is the main thread's until the new one starts.
  tansy::tansy_init(wavemoor::audio::kSampleRate);
  tansy::sid_load(bytes.data(), static_cast<std::int32_t>(bytes.size()), currentSubtune_ > 0 ? currentSubtune_ - 1 : 0);
  // The fast-forward runs here on the main thread; far into a long tune it
  // takes a noticeable moment, so the pointer says so.
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  tansy::sid_skip_frames(playback::seekFrameCount(seconds));
  QGuiApplication::restoreOverrideCursor();
  setupAudioUnit();
  wavemoor::audio::startOutput(audioUnit_);

  playbackTime_ = seconds;
  isPaused_ = false;  // a seek made while paused resumes
  updatePlayPauseButton();
  showTimes(playbackTime_);
  isSeeking_ = false;
  emit seeked(seconds);
  emit playbackChanged();
}
