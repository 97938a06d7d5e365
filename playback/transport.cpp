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
#include "library/header_text.h"
#include "library/tune_file.h"
#include "playback/controller.h"
#include "playback/transport_rules.h"
#include "playback/tune_bytes.h"
#include "ui/transport_buttons.h"

namespace playback = wavemoor::playback;

void RIDUrozirWindow::playSIDFile(const QString& path) {
  // A playlist entry may name the subtune it plays.
  const QStringList& files = displayFiles();
  // The row has to be set before this call, as prevTrack() and nextTrack() do. The path is
  // compared too, so a file that is not the one in the current row does not take over that row's
  // subtune.
  const int row = playback::rowOnShow(state_->row(), static_cast<int>(files.size()));
  playTune(path, row >= 0 && files.at(row) == path ? entrySubtune(row) : 0);
}

void RIDUrozirWindow::stopPlayback() {
  cleanupAudio();
  // Ends the pause after a failed start; otherwise the timer could start the next tune after Stop.
  if (moveOnTimer_ != nullptr) moveOnTimer_->stop();
  state_->setFailedReason({});
  failuresInARow_ = 0;
  state_->setTunePath({});
  state_->setSubtune(0);
  state_->setSubtuneCount(0);
  wavemoor::ui::showFailedLook(widgets_, barExtras_, false);
  playerBar_->hide();
  state_->setRow(-1);
  wavemoor::ui::placeListArea(widgets_, /*abovePlayerBar=*/false);
  reloadTable();
  setWindowTitle(playback::kWindowTitle);
}

void RIDUrozirWindow::togglePlayPause() {
  // A paused tune still counts as playing, so this returns only when no tune is loaded to pause or
  // resume.
  if (!state_->playing()) return;
  if (state_->paused()) {
    wavemoor::audio::startOutput(audioUnit_);
    state_->setPaused(false);
  } else {
    // The engine keeps its state while the device stands still.
    wavemoor::audio::stopOutput(audioUnit_);
    state_->setPaused(true);
  }
  updatePlayPauseButton();
  emit playbackChanged();
}

void RIDUrozirWindow::prevTrack() {
  const QStringList& files = displayFiles();
  const playback::PreviousStep step =
      playback::previousStep(state_->elapsed(), state_->row(), static_cast<int>(files.size()));
  if (step.row < 0) return;
  const QString path = files.at(step.row);
  state_->setRow(step.row);
  // Restarting the tune that plays keeps its subtune.
  if (step.restart && state_->playing() && path == state_->tunePath()) {
    // Goes past playSIDFile(), which would choose the playlist entry's subtune or the tune's usual
    // first one.
    playTune(path, state_->subtune());
    return;
  }
  playSIDFile(path);
}

void RIDUrozirWindow::nextTrack() {
  const QStringList& files = displayFiles();
  const int count = static_cast<int>(files.size());
  if (count == 0) return;
  // bounded(count) gives 0 to count - 1, and needs the check for an empty list above. The other
  // modes ignore the value.
  const int random = state_->mode() == playback::kShuffle ? QRandomGenerator::global()->bounded(count) : 0;
  // Next goes on by itself: past tunes the engine cannot play, and past a
  // start that fails after a short pause.
  const int row = playback::nextPlayableRow(state_->mode(), state_->row(), count, random,
                                            [this, &files](int r) { return skippedUnattended(files.at(r)); });
  const QString path = files.at(row);
  // Set before playSIDFile(), which looks up the entry's subtune by this row.
  state_->setRow(row);
  // playTune() reads this flag and clears it at once, so it holds for one start only. A press of
  // Next therefore counts as unattended too, and a failure may move on to another tune.
  startUnattended_ = true;
  playSIDFile(path);
}

void RIDUrozirWindow::cyclePlaybackMode() {
  // Goes from Sequential to Shuffle to Repeat One and back. The tune that plays is left alone; the
  // mode counts when the next row is chosen.
  state_->setMode(playback::cyclePlaybackMode(state_->mode()));
  updateModeButton();
}

void RIDUrozirWindow::updatePlayPauseButton() { wavemoor::ui::drawPlayPauseButton(playPauseBtn_, state_->paused()); }

void RIDUrozirWindow::updateModeButton() { wavemoor::ui::drawModeButton(modeBtn_, state_->mode()); }
