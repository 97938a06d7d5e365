/*
 * Holds the waiting tunes in a vector whose first entry plays next, and decides what follows the
 * current tune. Edits by row check their rows first and change nothing when one is out of range.
 * The decision works from plain numbers and leaves the queue as it is, so taking the front entry
 * off is the caller's step.
 */
#include "playback/queue_rules.h"

#include <algorithm>
#include <utility>

#include "playback/transport_rules.h"

namespace wavemoor::playback {

// Copies moved in, then rotated into place: no copy of a tune inside the
// vector's growth, where the compiler sees null pointers it cannot rule out.
void TuneQueue::playNext(const collection::TuneRef& tune) {
  add(tune);
  std::rotate(entries_.begin(), entries_.end() - 1, entries_.end());
}

void TuneQueue::add(const collection::TuneRef& tune) {
  collection::TuneRef copy = tune;
  entries_.emplace_back(std::move(copy));
}

bool TuneQueue::move(int from, int to) {
  const int n = size();
  if (from < 0 || from >= n || to < 0 || to >= n) return false;
  // The stretch between the two rows turns by one place: in A B C D, moving 0 to 2 gives B C A D,
  // and moving 2 to 0 gives C A B D.
  if (from < to)
    std::rotate(entries_.begin() + from, entries_.begin() + from + 1, entries_.begin() + to + 1);
  else
    std::rotate(entries_.begin() + to, entries_.begin() + from, entries_.begin() + from + 1);
  return true;
}

bool TuneQueue::remove(int row) {
  if (row < 0 || row >= size()) return false;
  entries_.erase(entries_.begin() + row);
  return true;
}

std::optional<collection::TuneRef> TuneQueue::takeFront() {
  if (entries_.empty()) return std::nullopt;
  collection::TuneRef front = entries_.front();
  entries_.erase(entries_.begin());
  return front;
}

QueueStep queueStep(int queueLength, bool tuneEnded, int playbackMode, int listIndex, int count, int randomRow) {
  if (queueLength > 0) return {QueueStep::From::Queue, -1};
  if (tuneEnded && tuneEnd(playbackMode, listIndex, count) == TuneEnd::Stop) return {QueueStep::From::Stop, -1};
  const int row = nextRow(playbackMode, listIndex, count, randomRow);
  if (row < 0) return {QueueStep::From::Stop, -1};
  return {QueueStep::From::List, row};
}

}  // namespace wavemoor::playback
