/*
 * Works out rows and texts for the transport from plain values, without touching the window or the
 * player's state. Row functions first turn an index outside the list into -1, and the arithmetic
 * after that relies on it.
 */
#include "playback/transport_rules.h"

#include <cstdint>

#include "engine/tansy.h"

namespace wavemoor::playback {

int nextRow(int playbackMode, int currentIndex, int count, int randomRow) {
  if (count <= 0) return -1;
  const int current = rowOnShow(currentIndex, count);
  switch (playbackMode) {
    case kShuffle: return randomRow;
    case kRepeatOne: return current < 0 ? 0 : current;
    default: {
      // Without a current tune this is -1 + 1, the first row; after the last row it wraps to 0.
      const int next = current + 1;
      return next >= count ? 0 : next;
    }
  }
}

PreviousStep previousStep(double playbackTime, int currentIndex, int count) {
  if (count <= 0) return {};
  const int current = rowOnShow(currentIndex, count);
  if (playbackTime > kRestartAfterSeconds && current >= 0) return {current, true};
  // Row 0 gives -1 and no current tune gives -2; both lead to the last row.
  const int previous = current - 1;
  return {previous < 0 ? count - 1 : previous, false};
}

TuneEnd tuneEnd(int playbackMode, int currentIndex, int count) {
  // An empty list has nothing to move on to, in any mode.
  if (count <= 0) return TuneEnd::Stop;
  // With five rows, row 4 stops and row 3 moves on.
  if (playbackMode == kSequential && currentIndex + 1 >= count) return TuneEnd::Stop;
  return TuneEnd::Next;
}

QString formatTime(double seconds) {
  // The fraction is cut off, not rounded: 125.9 reads 2:05. Minutes run past 59, so 3725 reads
  // 62:05.
  const auto whole = static_cast<std::int32_t>(seconds);
  return QString::asprintf("%d:%02d", whole / 60, whole % 60);
}

QString remainingText(double duration, double elapsed) { return QLatin1Char('-') + formatTime(duration - elapsed); }

int seekFrameCount(double seconds) { return tansy::seek_frame_count(seconds); }

int relocate(const QString& path, const QStringList& list) {
  if (path.isEmpty()) return -1;
  // A path listed twice gives its first row.
  return static_cast<int>(list.indexOf(path));
}

QString numberedTitle(int row, const QString& name) {
  // Both texts go in with one arg() call, so a "%1" within a name is left as it is.
  return QStringLiteral("#%1  %2").arg(QString::number(row + 1), name);
}

QString playlistItemTitle(const QString& name, qsizetype count) {
  return QStringLiteral("%1 (%2)").arg(name, QString::number(count));
}

QString windowTitleFor(const QString& title) { return QStringLiteral("Wavemoor - %1").arg(title); }

}  // namespace wavemoor::playback
