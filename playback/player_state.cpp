/*
 * Stores what the player reports about itself and announces it through signals. Each setter
 * returns early on an equal value and stores a new one before emitting, so a directly connected
 * slot that reads the object back sees the new state. Playing, paused and the failure reason have
 * no signals of their own: they are folded into one derived status, and listeners hear of them
 * through that.
 */
#include "playback/player_state.h"

namespace wavemoor::playback {

void PlayerState::setList(const QStringList& files, ListSource source, const QString& name) {
  if (files == list_ && source == listSource_ && name == listName_) return;
  list_ = files;
  listSource_ = source;
  listName_ = name;
  emit listChanged();
}

void PlayerState::setRow(int row) {
  if (row == row_) return;
  row_ = row;
  emit rowChanged(row);
}

void PlayerState::setTunePath(const QString& path) {
  if (path == tunePath_) return;
  tunePath_ = path;
  emit tunePathChanged(path);
}

void PlayerState::setSubtune(int subtune) {
  if (subtune == subtune_) return;
  subtune_ = subtune;
  // Shares its signal with setSubtuneCount, so changing both emits twice: going from 1 of 3 to 2
  // of 5, subtune first, sends (2, 3) and then (2, 5).
  emit subtuneChanged(subtune_, subtuneCount_);
}

void PlayerState::setSubtuneCount(int count) {
  if (count == subtuneCount_) return;
  subtuneCount_ = count;
  emit subtuneChanged(subtune_, subtuneCount_);
}

void PlayerState::noteStart() {
  ++starts_;
  // Sends the stored path, so setTunePath has to come before this call.
  emit tuneStarted(tunePath_);
}

void PlayerState::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  emit titleChanged(title);
}

void PlayerState::setAuthor(const QString& author) {
  if (author == author_) return;
  author_ = author;
  emit authorChanged(author);
}

void PlayerState::setElapsed(double seconds) {
  if (seconds == elapsed_) return;
  elapsed_ = seconds;
  emit elapsedChanged(seconds);
}

void PlayerState::setLength(double seconds) {
  if (seconds == length_) return;
  length_ = seconds;
  emit lengthChanged(seconds);
}

void PlayerState::setSeeking(bool seeking) {
  if (seeking == seeking_) return;
  seeking_ = seeking;
  emit seekingChanged(seeking);
}

void PlayerState::noteSeek(double seconds) { emit seeked(seconds); }

PlayerState::Status PlayerState::status() const {
  // A failure reason outranks both flags, and paused_ counts only while playing_ is set.
  if (!failedReason_.isEmpty()) return Status::Failed;
  if (!playing_) return Status::Stopped;
  return paused_ ? Status::Paused : Status::Playing;
}

void PlayerState::statusMayHaveChanged(Status before) {
  if (const Status now = status(); now != before) emit statusChanged(now);
}

void PlayerState::setPlaying(bool playing) {
  if (playing == playing_) return;
  // Taken before the write, since status() is computed from the fields. cleanupAudio clears
  // playing before paused, so a paused tune goes straight to Stopped; the other order would
  // announce Playing in between.
  const Status before = status();
  playing_ = playing;
  statusMayHaveChanged(before);
}

void PlayerState::setPaused(bool paused) {
  if (paused == paused_) return;
  const Status before = status();
  paused_ = paused;
  statusMayHaveChanged(before);
}

void PlayerState::setFailedReason(const QString& reason) {
  if (reason == failedReason_) return;
  const Status before = status();
  failedReason_ = reason;
  // A new reason for a failed start is news even though it failed before.
  if (before == Status::Failed && status() == Status::Failed)
    emit statusChanged(Status::Failed);
  else
    statusMayHaveChanged(before);
}

void PlayerState::setVolume(double volume) {
  if (volume == volume_) return;
  volume_ = volume;
  emit volumeChanged(volume);
}

void PlayerState::setMode(int mode) {
  if (mode == mode_) return;
  mode_ = mode;
  emit modeChanged(mode);
}

void PlayerState::setSortOrder(int order) {
  if (order == sortOrder_) return;
  sortOrder_ = order;
  emit sortOrderChanged(order);
}

void PlayerState::setChipView(const ChipView& view) {
  if (view == chipView_) return;
  chipView_ = view;
  emit chipViewChanged();
}

}  // namespace wavemoor::playback
