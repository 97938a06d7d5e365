// The rules of starting a tune: which subtune plays, stepping through a
// tune's subtunes, what the end of a subtune leads to, and what unattended
// playback does with a tune that cannot start. Plain functions, tested
// without a window.
#pragma once

#include <QString>
#include <functional>

namespace wavemoor::playback {

// The subtune (counted from 1) a start plays. `requested` is the subtune a
// playlist entry or a command names (0 = none); one the file lacks plays the
// first. Without a request the first plays, or the header's start song when
// the listener prefers it and the header's value is one of the tune's.
int startSubtune(int requested, int headerStartSong, int count, bool preferStartSong);

// The subtune `delta` steps from `current` among 1..count, or 0 when that
// leaves the range (the buttons stand still at either end).
int stepSubtune(int current, int count, int delta);

// At the end of a subtune: with "Play every subtune" the tune's next subtune
// follows, until its last; otherwise the tune has ended.
inline bool nextSubtuneFollows(bool playEverySubtune, int current, int count) {
  return playEverySubtune && current >= 1 && current < count;
}

// How a start came about: the listener chose this tune (a double click,
// Previous, an opened file), or playback went on by itself (the end of a
// tune, Next in Sequential or Shuffle).
enum class StartOrigin { Listener, Unattended };

// After a start failed: unattended playback moves on to the next tune after
// a short pause, unless the mode is Repeat One (it would retry the same
// tune for ever) or every row of the list has failed in a row.
bool movesOnAfterFailedStart(int playbackMode, StartOrigin origin, int failuresInARow, int rowCount);
inline constexpr int kMoveOnPauseMs = 1500;

// The row unattended playback starts next, passing over rows the engine
// cannot play (`unplayable`): Sequential and Repeat One as nextRow, Shuffle
// from `randomRow`; rows are tried onwards from there, wrapping. -1 for an
// empty list; when every row is unplayable, the row nextRow gives (its start
// then fails and says why).
int nextPlayableRow(int playbackMode, int currentIndex, int count, int randomRow,
                    const std::function<bool(int)>& unplayable);

}  // namespace wavemoor::playback
