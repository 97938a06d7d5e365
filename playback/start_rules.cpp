/*
 * Decides which subtune a start plays, where a subtune step leads, and which row follows when
 * tunes cannot be played. The functions keep no state: callers pass in the mode, the counts, the
 * random row and the test for unplayable rows.
 */
#include "playback/start_rules.h"

#include "playback/transport_rules.h"

namespace wavemoor::playback {

int startSubtune(int requested, int headerStartSong, int count, bool preferStartSong) {
  if (count < 1) return 1;
  // A request beyond the tune's subtunes falls back to the first, not to the start song: 5 of 3
  // gives 1.
  if (requested >= 1) return requested <= count ? requested : 1;
  if (preferStartSong && headerStartSong >= 1 && headerStartSong <= count) return headerStartSong;
  return 1;
}

int stepSubtune(int current, int count, int delta) {
  const int target = current + delta;
  return target >= 1 && target <= count ? target : 0;
}

bool movesOnAfterFailedStart(int playbackMode, StartOrigin origin, int failuresInARow, int rowCount) {
  // A tune the listener chose stays on show with its failure.
  if (origin != StartOrigin::Unattended || playbackMode == kRepeatOne) return false;
  // With three rows, the first and second failure move on and the third stops.
  return failuresInARow < rowCount;
}

int nextPlayableRow(int playbackMode, int currentIndex, int count, int randomRow,
                    const std::function<bool(int)>& unplayable) {
  const int first = nextRow(playbackMode, currentIndex, count, randomRow);
  if (first < 0 || playbackMode == kRepeatOne) return first;
  // Each row is tried once at most: from row 3 of 4 the order is 3, 0, 1, 2.
  for (int step = 0; step < count; ++step) {
    const int row = (first + step) % count;
    if (!unplayable(row)) return row;
  }
  return first;
}

}  // namespace wavemoor::playback
