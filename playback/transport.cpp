// Starting, pausing, stopping and stepping through the list on show.
#include <QByteArrayView>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "audio/audio_output.h"
#include "engine/tansy.h"
#include "library/catalogue.h"
#include "library/tune_file.h"
#include "playback/controller.h"
#include "playback/transport_rules.h"
#include "playback/tune_bytes.h"

namespace playback = wavemoor::playback;

namespace {

// The smallest file the loader takes: a whole PSID/RSID header.
constexpr std::size_t kHeaderBytes = 124;

// The engine's header texts as UTF-8; text that is not valid UTF-8 counts as none.
QString decodeHeaderText(const char* raw) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder(QByteArrayView(raw));
  return decoder.hasError() ? QString() : text;
}

}  // namespace

bool playback::readTuneFile(const QString& path, std::vector<std::uint8_t>& bytes) {
  if (!wavemoor::readFileBounded(QFile::encodeName(path).toStdString(), wavemoor::kTuneFileLimit, bytes))
    return false;
  return bytes.size() >= kHeaderBytes;
}

void RIDUrozirWindow::playSIDFile(const QString& path) {
  // From here on no device pulls samples, so the engine may be replaced.
  cleanupAudio();

  std::vector<std::uint8_t> bytes;
  if (!playback::readTuneFile(path, bytes)) return;
  tansy::tansy_init(wavemoor::audio::kSampleRate);
  if (tansy::sid_load(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0) != 0) return;

  QString title = decodeHeaderText(tansy::sid_title());
  const QString author = decodeHeaderText(tansy::sid_author());
  if (title.isEmpty()) title = wavemoor::library::displayName(path);

  setupAudioUnit();
  wavemoor::audio::startOutput(audioUnit_);
  isPlaying_ = true;
  isPaused_ = false;

  titleLabel_->setText(title);
  authorLabel_->setText(author.isEmpty() ? playback::kUnknownAuthor : author);
  updatePlayPauseButton();

  playerBar_->show();
  wavemoor::ui::placeListArea(widgets_, /*abovePlayerBar=*/true);

  playbackTime_ = 0.0;
  trackDuration_ = durationForFile(path);
  {
    const QSignalBlocker quiet(progressSlider_);  // not the user's move
    progressSlider_->setMaximum(static_cast<int>(trackDuration_ * 1000.0));
    progressSlider_->setValue(0);
  }
  elapsedLabel_->setText(QStringLiteral("0:00"));
  remainingLabel_->setText(playback::remainingText(trackDuration_, 0.0));

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(static_cast<int>(playback::kTickSeconds * 1000.0));
  connect(progressTimer_, &QTimer::timeout, this, &RIDUrozirWindow::updateProgress);
  progressTimer_->start();

  reloadTable();
  setWindowTitle(playback::windowTitleFor(title));
  emit tuneStarted(path);
  emit playbackChanged();
}

void RIDUrozirWindow::stopPlayback() {
  cleanupAudio();
  playerBar_->hide();
  currentIndex_ = -1;
  wavemoor::ui::placeListArea(widgets_, /*abovePlayerBar=*/false);
  reloadTable();
  setWindowTitle(playback::kWindowTitle);
}

void RIDUrozirWindow::togglePlayPause() {
  if (!isPlaying_) return;
  if (isPaused_) {
    wavemoor::audio::startOutput(audioUnit_);
    isPaused_ = false;
  } else {
    // The engine keeps its state while the device stands still.
    wavemoor::audio::stopOutput(audioUnit_);
    isPaused_ = true;
  }
  updatePlayPauseButton();
  emit playbackChanged();
}

void RIDUrozirWindow::prevTrack() {
  const QStringList& files = displayFiles();
  const playback::PreviousStep step =
      playback::previousStep(playbackTime_, currentIndex_, static_cast<int>(files.size()));
  if (step.row < 0) return;
  const QString path = files.at(step.row);
  currentIndex_ = step.row;
  playSIDFile(path);
}

void RIDUrozirWindow::nextTrack() {
  const QStringList& files = displayFiles();
  const int count = static_cast<int>(files.size());
  if (count == 0) return;
  const int random = playbackMode_ == playback::kShuffle ? QRandomGenerator::global()->bounded(count) : 0;
  const int row = playback::nextRow(playbackMode_, currentIndex_, count, random);
  const QString path = files.at(row);
  currentIndex_ = row;
  playSIDFile(path);
}

void RIDUrozirWindow::cyclePlaybackMode() {
  playbackMode_ = playback::cyclePlaybackMode(playbackMode_);
  updateModeButton();
}

void RIDUrozirWindow::updatePlayPauseButton() { wavemoor::ui::drawPlayPauseButton(playPauseBtn_, isPaused_); }

void RIDUrozirWindow::updateModeButton() { wavemoor::ui::drawModeButton(modeBtn_, playbackMode_); }
