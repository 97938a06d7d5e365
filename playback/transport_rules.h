// The player's rules as plain functions: which row plays next, what Previous
// does, what happens at the end of a tune, how a time reads, how many frames a
// seek skips, where the playing tune stands after the list on show changed,
// and the texts of rows, menus and the window title.
#pragma once

#include <QString>
#include <QStringList>

namespace wavemoor::playback {

enum PlaybackMode : int { kSequential = 0, kShuffle = 1, kRepeatOne = 2 };
inline constexpr int kPlaybackModeCount = 3;

inline constexpr double kTickSeconds = 0.5;          // the progress timer's interval and step
inline constexpr double kRestartAfterSeconds = 3.0;  // Previous restarts a tune played longer

// `index` when it is a row of a list of `count` rows, else -1 (no current tune).
inline int rowOnShow(int index, int count) { return index >= 0 && index < count ? index : -1; }

// The row Next plays, or -1 when the list is empty. `randomRow` (uniform in
// 0..count-1) is used in Shuffle only. An index outside the list counts as no
// current tune.
int nextRow(int playbackMode, int currentIndex, int count, int randomRow);

// What Previous does: restart the current row once it has played longer than
// three seconds, otherwise step back (wrapping to the last row).
struct PreviousStep {
  int row = -1;  // -1: nothing happens (empty list)
  bool restart = false;
};
PreviousStep previousStep(double playbackTime, int currentIndex, int count);

// At the end of a tune: Sequential stops after the last row, everything else
// moves on by Next; with no row on show every mode stops.
enum class TuneEnd { Stop, Next };
TuneEnd tuneEnd(int playbackMode, int currentIndex, int count);

inline int cyclePlaybackMode(int mode) { return (mode + 1) % kPlaybackModeCount; }

// "%d:%02d" of the time truncated to whole seconds; no hours field.
QString formatTime(double seconds);
// The remaining time, "-" before the time text of duration - elapsed.
QString remainingText(double duration, double elapsed);

// Whole frames a seek to `seconds` runs silently: the engine's rule
// (tansy::seek_frame_count), which the renderer's --seek follows too.
int seekFrameCount(double seconds);

// The row of `path` in `list`, -1 when it is not there or no path is given.
int relocate(const QString& path, const QStringList& list);

// A menu tag names a playlist by its position; negative tags are never valid.
inline bool isValidTag(int tag, qsizetype count) {
  return static_cast<unsigned long long>(static_cast<long long>(tag)) < static_cast<unsigned long long>(count);
}

QString numberedTitle(int row, const QString& name);              // "#3  Last Ninja 2" for row 2
QString playlistItemTitle(const QString& name, qsizetype count);  // "Favourites (3)"
QString windowTitleFor(const QString& title);                     // "Wavemoor - Commando"
inline const QString kWindowTitle = QStringLiteral("Wavemoor");
inline const QString kDefaultPlaylistName = QStringLiteral("My Playlist");
inline const QString kUnknownAuthor = QStringLiteral("Unknown");

}  // namespace wavemoor::playback
