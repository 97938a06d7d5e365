/*
 * Formats a tune's times, picks what follows its end and runs the sleep timer's deadline. Only the
 * timer keeps state; the rest depends on arguments alone. Once timeUp has latched expiry, the
 * caller passes it to afterTune as sleepTimeUp.
 */
#include "playback/ending_rules.h"

#include "playback/transport_rules.h"

#include <algorithm>
#include <cstdint>

namespace wavemoor::playback {

namespace {
constexpr double kTenthsBelow = 10.0;
}  // namespace

QString timeText(double seconds, double length) {
  seconds = std::max(0.0, seconds);
  // Chosen by length, not position, so the format holds for the whole tune.
  if (length < kTenthsBelow) {
    // Tenths counted in whole numbers, so 0.3 reads 0.3 and not 0.2.
    const auto tenths = static_cast<std::int32_t>(seconds * 10.0 + 1e-9);
    return QString::asprintf("%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  }
  const auto whole = static_cast<std::int32_t>(seconds);
  return QString::asprintf("%d:%02d", whole / 60, whole % 60);
}

QString remainingTimeText(double length, double elapsed) {
  // Length 200, elapsed 75.5: 124.5 left reads "-2:04".
  return QLatin1Char('-') + timeText(length - elapsed, length);
}

AfterTune afterTune(const StopChoices& stop, int playbackMode, int row, int rows, bool nextSubtuneFollows) {
  if (stop.stopAfterThisTune || stop.sleepTimeUp) return AfterTune::Stop;
  if (nextSubtuneFollows) return AfterTune::NextSubtune;
  // No row on show: nothing to move on to, in any mode.
  if (rows <= 0) return AfterTune::Stop;
  const bool lastRow = row + 1 >= rows;
  // Tested before Repeat List, which would otherwise restart the list.
  if (stop.sleepAtListEnd && (lastRow || playbackMode == kRepeatOne)) return AfterTune::Stop;
  if (playbackMode == kSequential && lastRow && !stop.repeatList) return AfterTune::Stop;
  return AfterTune::NextRow;
}

void SleepTimer::set(int minutes, long long now) {
  minutes_ = minutes;
  expired_ = false;
  // Widened before multiplying; 15 minutes puts the deadline 900,000 ms after now.
  deadline_ = minutes > 0 ? now + static_cast<long long>(minutes) * 60'000 : 0;
}

bool SleepTimer::timeUp(long long now) {
  // Only set() clears expired_, so repeated polling starts one fade.
  if (minutes_ <= 0 || expired_ || now < deadline_) return false;
  expired_ = true;
  return true;
}

long long SleepTimer::left(long long now) const {
  if (minutes_ <= 0 || expired_) return 0;
  return std::max(0LL, deadline_ - now);
}

}  // namespace wavemoor::playback
