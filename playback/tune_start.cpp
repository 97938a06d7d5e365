// Starting a tune at one of its subtunes, stepping through them, and a start
// that fails: the player bar says why, and unattended playback moves on.
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringDecoder>
#include <QTimer>
#include <cstdio>
#include <utility>
#include <vector>

#include "audio/audio_output.h"
#include "engine/tansy.h"
#include "library/catalogue.h"
#include "library/header_text.h"
#include "library/playability.h"
#include "library/songlengths.h"
#include "library/tune_file.h"
#include "library/tune_length.h"
#include "playback/controller.h"
#include "playback/preferences.h"
#include "playback/start_rules.h"
#include "playback/transport_rules.h"
#include "playback/tune_bytes.h"

namespace playback = wavemoor::playback;
namespace library = wavemoor::library;

namespace {

// The engine's header texts: UTF-8 where valid, else Latin-1.
QString decodeHeaderText(const char* raw) { return library::headerText(QByteArrayView(raw)); }

// Why a tune file could not be read, in the player bar's words.
QString whyUnreadable(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists()) return QStringLiteral("the file is missing");
  if (!file.isFile()) return QStringLiteral("not a regular file");
  if (file.size() > static_cast<qint64>(wavemoor::kTuneFileLimit))
    return QStringLiteral("the file is too large to be a tune");
  return QStringLiteral("the file cannot be read");
}

QByteArrayView viewOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

const QString kNoDeviceNotice = QStringLiteral(
    "No sound device: the tune runs silently. Check that the sound server (PipeWire or PulseAudio) runs "
    "and an output is connected, then start the tune again.");

}  // namespace

namespace {

// The header alone, read without blocking on a FIFO or a device.
bool readHeader(const QString& path, std::vector<std::uint8_t>& bytes) {
  return wavemoor::readFileBounded(QFile::encodeName(path).toStdString(),
                                   static_cast<std::size_t>(library::kTuneHeaderBytes), bytes);
}

}  // namespace

QString RIDUrozirWindow::unplayableReasonOf(const QString& path) {
  std::vector<std::uint8_t> bytes;
  if (!readHeader(path, bytes)) return whyUnreadable(path);
  return library::unplayableReason(viewOf(bytes), nullptr, QFileInfo(path).size());
}

QString RIDUrozirWindow::rowUnplayableReason(const QString& path) const {
  const auto known = knownUnplayable_.constFind(path);
  return known != knownUnplayable_.cend() ? *known : unplayableReasonOf(path);
}

bool RIDUrozirWindow::skippedUnattended(const QString& path) const {
  if (knownUnplayable_.contains(path)) return true;
  std::vector<std::uint8_t> bytes;
  // Unreadable, too short or no tune at all: the start is tried, and says so.
  if (!readHeader(path, bytes) || !library::hasTuneHeader(viewOf(bytes))) return false;
  return !library::unplayableReason(viewOf(bytes)).isEmpty();
}

int RIDUrozirWindow::entrySubtune(int row) const {
  if (currentPlaylist_ == nullptr || displayIsLibrary_) return 0;
  const QList<int>& subtunes = currentPlaylist_->subtunes;
  if (playback::rowOnShow(row, static_cast<int>(displayFiles_.size())) < 0 || row >= subtunes.size()) return 0;
  // Only while the list on show is still the playlist's own.
  if (currentPlaylist_->paths.size() != subtunes.size() || currentPlaylist_->paths.value(row) != displayFiles_.at(row))
    return 0;
  return subtunes.at(row);
}

bool RIDUrozirWindow::moveOnPending() const { return moveOnTimer_ != nullptr && moveOnTimer_->isActive(); }

void RIDUrozirWindow::playTune(const QString& path, int subtune) {
  const playback::StartOrigin origin =
      std::exchange(startUnattended_, false) ? playback::StartOrigin::Unattended : playback::StartOrigin::Listener;
  if (moveOnTimer_ != nullptr) moveOnTimer_->stop();
  // From here on no device pulls samples, so the engine may be replaced.
  cleanupAudio();

  std::vector<std::uint8_t> bytes;
  if (!wavemoor::readFileBounded(QFile::encodeName(path).toStdString(), wavemoor::kTuneFileLimit, bytes)) {
    failStart(path, whyUnreadable(path), origin);
    return;
  }
  if (const QString reason = library::unplayableReason(viewOf(bytes), nullptr, QFileInfo(path).size());
      !reason.isEmpty()) {
    failStart(path, reason, origin);
    return;
  }
  const int count = library::headerSubtunes(viewOf(bytes));  // as the engine counts them
  const int chosen = playback::startSubtune(subtune, library::headerStartSong(viewOf(bytes)), count, startAtStartSong_);
  // The rules hold for the whole tune, its seeks included: they are handed to
  // the engine here, where no seek runs (cleanupAudio has ended it), and a
  // seek's reload on its own thread reads them as the tune started with them.
  tansy::sid_set_classic(wavemoor::settings::classicRules());
  // The chips' model: the tune's own choice (by the MD5 of these bytes), else the player's.
  const QByteArray md5 = library::md5Hex(library::md5OfBytes(bytes.data(), bytes.size()));
  tansy::sid_set_model(
      wavemoor::settings::modelFor(wavemoor::settings::tuneModel(md5), wavemoor::settings::sidModel()));
  tansy::tansy_init(wavemoor::audio::kSampleRate);
  if (tansy::sid_load(bytes.data(), static_cast<std::int32_t>(bytes.size()), chosen - 1) != 0) {
    failStart(path, QStringLiteral("the file is too short to be a tune"), origin);
    return;
  }
  const library::AfterInit afterInit{tansy::playaddr, tansy::memory[tansy::playaddr & 0xFFFFu],
                                     tansy::sid_uses_interrupts()};
  if (const QString reason = library::unplayableReason(viewOf(bytes), &afterInit); !reason.isEmpty()) {
    knownUnplayable_.insert(path, reason);
    failStart(path, reason, origin);
    return;
  }

  QString title = decodeHeaderText(tansy::sid_title());
  const QString author = decodeHeaderText(tansy::sid_author());
  if (title.isEmpty()) title = library::displayName(path);

  state_->setFailedReason({});
  failuresInARow_ = 0;
  knownUnplayable_.remove(path);
  state_->setTunePath(path);
  playingMd5_ = md5;
  machineInUse_ = wavemoor::settings::machineText(tansy::SID_model, tansy::SIDamount, tansy::sid_ntsc());
  wavemoor::ui::showMachine(barExtras_, machineInUse_);
  showModelChoices();
  state_->setSubtune(chosen);
  state_->setSubtuneCount(count);

  state_->setElapsed(0.0);
  state_->setLength(library::tuneLength(path, bytes, chosen));  // the bytes already read: no second read
  armTuneEnd(0.0);
  setupAudioUnit();
  wavemoor::audio::startOutput(audioUnit_);
  state_->setPlaying(true);
  state_->setPaused(false);

  state_->setTitle(title);
  state_->setAuthor(author);
  wavemoor::ui::showFailedLook(widgets_, barExtras_, false);
  wavemoor::ui::showSubtune(barExtras_, state_->subtune(), state_->subtuneCount());
  wavemoor::ui::showNotice(barExtras_, audioUnit_ == wavemoor::audio::kNoDevice ? kNoDeviceNotice : QString());
  updatePlayPauseButton();

  playerBar_->show();
  wavemoor::ui::placeListArea(widgets_, /*abovePlayerBar=*/true);

  {
    const QSignalBlocker quiet(progressSlider_);  // not the user's move
    progressSlider_->setMaximum(static_cast<int>(state_->length() * 1000.0));
    progressSlider_->setValue(0);
  }
  showTimes(0.0);

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(static_cast<int>(playback::kTickSeconds * 1000.0));
  connect(progressTimer_, &QTimer::timeout, this, &RIDUrozirWindow::updateProgress);
  progressTimer_->start();

  reloadTable();
  scrollToPlaying();
  setWindowTitle(playback::windowTitleFor(title));
  state_->noteStart();
  emit tuneStarted(path);
  emit playbackChanged();
}

void RIDUrozirWindow::failStart(const QString& path, const QString& reason, playback::StartOrigin origin) {
  // The device and the timer are gone already (cleanupAudio); nothing runs.
  state_->setFailedReason(reason);
  state_->setTunePath(path);
  state_->setSubtune(0);
  state_->setSubtuneCount(0);
  failuresInARow_ = origin == playback::StartOrigin::Unattended ? failuresInARow_ + 1 : 1;
  std::fputs(qPrintable(QStringLiteral("wavemoor: %1: can't be played: %2\n").arg(path, reason)), stderr);

  state_->setTitle(library::displayName(path));
  state_->setAuthor({});
  wavemoor::ui::showFailedLook(widgets_, barExtras_, true);
  wavemoor::ui::showNotice(barExtras_, QString());
  playerBar_->show();
  wavemoor::ui::placeListArea(widgets_, /*abovePlayerBar=*/true);
  reloadTable();
  scrollToPlaying();
  setWindowTitle(playback::kWindowTitle);

  const int rows = static_cast<int>(displayFiles().size());
  if (playback::movesOnAfterFailedStart(state_->mode(), origin, failuresInARow_, rows)) moveOnTimer_->start();
}

void RIDUrozirWindow::moveOnAfterFailedStart() {
  if (state_->failedReason().isEmpty()) return;
  nextTrack();
}

void RIDUrozirWindow::nextSubtune() {
  const int target = playback::stepSubtune(state_->subtune(), state_->subtuneCount(), +1);
  if (!state_->playing() || target == 0) return;
  playTune(state_->tunePath(), target);
}

void RIDUrozirWindow::prevSubtune() {
  const int target = playback::stepSubtune(state_->subtune(), state_->subtuneCount(), -1);
  if (!state_->playing() || target == 0) return;
  playTune(state_->tunePath(), target);
}
