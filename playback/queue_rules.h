// The queue: tunes lined up ahead of the playback mode. "Play Next" puts a
// tune at its front, "Add to Queue" at its end; the listener reorders it by
// dragging and empties it. While it holds tunes, Next and the end of a tune
// take its front; once it is empty the mode goes on from the list's row that
// played before the queue did.
#pragma once

#include <optional>
#include <vector>

#include "collection/library_store.h"

namespace wavemoor::playback {

class TuneQueue {
 public:
  const std::vector<collection::TuneRef>& entries() const { return entries_; }
  int size() const { return static_cast<int>(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }

  void playNext(const collection::TuneRef& tune);
  void add(const collection::TuneRef& tune);
  // The entry at `from` moves to stand at `to` (both rows of the queue as it
  // is); false, changing nothing, for a row outside it.
  bool move(int from, int to);
  bool remove(int row);
  void clear() { entries_.clear(); }
  std::optional<collection::TuneRef> takeFront();
  void restore(std::vector<collection::TuneRef> entries) { entries_ = std::move(entries); }

 private:
  std::vector<collection::TuneRef> entries_;
};

struct QueueStep {
  enum class From { Queue, List, Stop };
  From from = From::Stop;
  int row = -1;  // for From::List: the list's row to play
};

// What plays after the current tune: at its end (`tuneEnded`) or on Next.
// The queue's front while it holds tunes, in every mode; then the mode from
// the list's row `listIndex` (the last one played from the list): Sequential
// moves on and, at a tune's end after the last row, stops; Repeat One plays
// that row again; Shuffle plays `randomRow`.
QueueStep queueStep(int queueLength, bool tuneEnded, int playbackMode, int listIndex, int count, int randomRow);

}  // namespace wavemoor::playback
