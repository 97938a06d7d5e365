// Seeking by the position slider (and the desktop's media keys): the bar
// shows the target at once, the reload and the skip run on a thread of their
// own, and the sound starts from the target when the skip ends.
#include "playback/seek.h"

#include <QCursor>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <utility>

#include "audio/audio_output.h"
#include "engine/tansy.h"
#include "playback/controller.h"
#include "playback/transport_rules.h"
#include "playback/tune_bytes.h"
#include "ui/voices_panel.h"

namespace playback = wavemoor::playback;

namespace wavemoor::playback {

EngineSeek::EngineSeek(std::vector<std::uint8_t> tune, std::int32_t subtuneIndex, std::int32_t frames,
                       std::function<void()> finished, audio::AudioUnit device)
    : device_(device), tune_(std::move(tune)), subtune_(subtuneIndex), finished_(std::move(finished)), target_(frames) {
  thread_ = std::thread([this] { run(); });
}

EngineSeek::~EngineSeek() { cancel(); }

bool EngineSeek::retarget(std::int32_t frames) {
  std::int32_t seen = target_.load(std::memory_order_acquire);
  while (seen != kFinished)
    if (target_.compare_exchange_weak(seen, frames, std::memory_order_acq_rel)) return true;
  return false;
}

void EngineSeek::cancel() {
  cancelled_.store(true, std::memory_order_release);
  join();
}

void EngineSeek::join() {
  if (thread_.joinable()) thread_.join();
}

void EngineSeek::run() {
  // The stopped device runs no callback, so it is closed beside the skip; a
  // new device opens only after this thread (and the closing) has ended.
  struct Closing {
    std::thread thread;
    ~Closing() {
      if (thread.joinable()) thread.join();
    }
  } closing;
  if (device_ != audio::kNoDevice) closing.thread = std::thread([device = device_] { audio::closeOutput(device); });
  std::int32_t at = -1;  // frames skipped since the load; -1 before it
  for (;;) {
    if (cancelled_.load(std::memory_order_acquire)) return;
    std::int32_t wanted = target_.load(std::memory_order_acquire);
    if (at < 0 || wanted < at) {
      // A target behind the skip can only be reached from the tune's start.
      tansy::tansy_init(audio::kSampleRate);
      tansy::sid_load(tune_.data(), static_cast<std::int32_t>(tune_.size()), subtune_);
      at = 0;
      continue;
    }
    if (at == wanted) {
      // Done, unless a newer target came in since it was read.
      if (target_.compare_exchange_strong(wanted, kFinished, std::memory_order_acq_rel)) break;
      continue;
    }
    const std::int32_t piece = std::min(kPieceFrames, wanted - at);
    tansy::sid_skip_frames(piece);
    at += piece;
  }
  if (closing.thread.joinable()) closing.thread.join();
  finished_();
}

}  // namespace wavemoor::playback

namespace {
// How long a seek runs before the pointer says it is busy.
constexpr int kBusyDelayMs = 150;
// The farthest target whose frame count fits the engine's (over a year).
constexpr double kLongestSeek =
    static_cast<double>(std::numeric_limits<std::int32_t>::max() / tansy::kSeekFramesPerSecond);
}  // namespace

void RIDUrozirWindow::seekToTime(double seconds) {
  // The tune that plays, whether or not the list on show has a row of it.
  if (!state_->playing() || state_->tunePath().isEmpty()) return;
  const QString path = state_->tunePath();
  std::vector<std::uint8_t> bytes;
  if (!playback::readTuneFile(path, bytes)) return;
  // Before the start is the start; the frame count stays within its width.
  if (!(seconds > 0.0)) seconds = 0.0;
  seconds = std::min(seconds, kLongestSeek);
  const std::int32_t frames = playback::seekFrameCount(seconds);

  // The bar shows the target at once; the time stands there until the sound starts.
  state_->setElapsed(seconds);
  state_->setPaused(false);  // a seek made while paused resumes
  updatePlayPauseButton();
  if (!progressSlider_->isSliderDown()) {
    const QSignalBlocker quiet(progressSlider_);
    progressSlider_->setValue(static_cast<int>(seconds * 1000.0));
  }
  showTimes(state_->elapsed());

  if (seek_ == nullptr) {
    seek_ = std::make_unique<playback::SeekInProgress>();
    seek_->busyDelay.setSingleShot(true);
    seek_->busyDelay.setInterval(kBusyDelayMs);
    connect(&seek_->busyDelay, &QTimer::timeout, this, [this] { showSeekBusy(true); });
  }
  // The latest target wins: a skip of the same tune that still runs takes it on.
  if (seek_->job != nullptr && seek_->path == path && seek_->subtune == state_->subtune() &&
      seek_->job->retarget(frames))
    return;
  // Otherwise the skip in progress (of another row, or finished a moment
  // ago) lets go of the engine, and this one starts afresh.
  if (seek_->job != nullptr) seek_->job->cancel();
  seek_->job.reset();
  // The device stops here (once this returns no callback runs) and is
  // closed on the seek's thread.
  wavemoor::audio::stopOutput(audioUnit_);
  const wavemoor::audio::AudioUnit stopped = std::exchange(audioUnit_, wavemoor::audio::kNoDevice);
  // No device runs now: the engine is the seek's until its sound starts.
  // The Voices window keeps the chips' view from before.
  chipView();
  state_->setSeeking(true);
  const int serial = ++seek_->serial;
  seek_->path = path;
  seek_->subtune = state_->subtune();
  seek_->job = std::make_unique<playback::EngineSeek>(
      std::move(bytes), state_->subtune() > 0 ? state_->subtune() - 1 : 0, frames,
      [this, serial] {
        // On the seek's thread: the rest happens on the window's.
        QMetaObject::invokeMethod(
            this, [this, serial] { seekEnded(serial); }, Qt::QueuedConnection);
      },
      stopped);
  if (!seek_->busyDelay.isActive()) seek_->busyDelay.start();
}

void RIDUrozirWindow::seekEnded(int serial) {
  // The end of a seek cancelled since (by a newer one, a new tune, Stop) is old news.
  if (seek_ == nullptr || seek_->job == nullptr || serial != seek_->serial) return;
  finishSeek();
}

void RIDUrozirWindow::finishSeek() {
  if (seek_ == nullptr || seek_->job == nullptr) return;
  // Its thread has finished, or does so at the end of the skip.
  seek_->job->join();
  seek_->job.reset();
  showSeekBusy(false);
  state_->setSeeking(false);
  // The engine stands at the target: the sound starts from there, unless the
  // listener paused meanwhile. The tune is the same, so the voices muted stay
  // muted (the new device would hear them all).
  const std::uint32_t muted = wavemoor::audio::gVoiceMute.load(std::memory_order_relaxed);
  armTuneEnd(state_->elapsed());
  setupAudioUnit();
  wavemoor::audio::gVoiceMute.store(muted, std::memory_order_relaxed);
  if (auto* panel = qobject_cast<wavemoor::ui::VoicesPanel*>(voicesPanel_)) panel->refresh();
  if (!state_->paused()) wavemoor::audio::startOutput(audioUnit_);
  emit seeked(state_->elapsed());
  emit playbackChanged();
}

void RIDUrozirWindow::cancelSeek() {
  if (seek_ == nullptr || seek_->job == nullptr) return;
  seek_->job->cancel();
  seek_->job.reset();
  showSeekBusy(false);
  state_->setSeeking(false);
}

void RIDUrozirWindow::showSeekBusy(bool busy) {
  if (!busy) seek_->busyDelay.stop();
  if (playerBar_ == nullptr) return;
  if (busy)
    playerBar_->setCursor(Qt::BusyCursor);
  else
    playerBar_->unsetCursor();
}

const RIDUrozirWindow::ChipView& RIDUrozirWindow::chipView() const {
  // During a seek its thread loads the tune anew: the view stays as it was.
  if (!state_->seeking()) {
    ChipView view;
    view.chips = tansy::SIDamount;
    for (int chip = 0; chip < 3; ++chip) {
      view.model[chip] = tansy::SID_model[chip];
      view.address[chip] = tansy::SID_address[chip];
    }
    state_->setChipView(view);
  }
  return state_->chipView();
}
