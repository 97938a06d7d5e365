// The rules of a tune's end as plain functions: how its times read in the
// player bar, and what follows when it is over.
#pragma once

#include <QString>

namespace wavemoor::playback {

// A time of a tune `length` seconds long as the bar shows it: "m:ss", and
// "m:ss.t" (tenths, truncated) for a tune under ten seconds, whose whole
// seconds alone would stand still.
QString timeText(double seconds, double length);
// The time left, "-" before it; never below zero.
QString remainingTimeText(double length, double elapsed);

// What the listener said about stopping, besides the mode.
struct StopChoices {
  bool stopAfterThisTune = false;  // "Stop After This Tune" (clears itself when it stops)
  bool repeatList = false;         // "Repeat List": Sequential starts over after the last row
  bool sleepAtListEnd = false;     // the sleep timer's "At the End of the List"
  bool sleepTimeUp = false;        // the sleep timer's minutes are over (the tune faded out)
};

// What follows the end of a tune (or of a subtune).
enum class AfterTune { NextSubtune, NextRow, Stop };
// Stop After This Tune and an expired sleep timer stop at once; the next
// subtune follows with Play Every Subtune; with no row on show every mode
// stops; the sleep timer's end of the list
// stops after the last row (and after the one tune Repeat One repeats);
// else Sequential stops after its last row unless Repeat List is on, and
// Shuffle (a random row each time, with no last one) and Repeat One go on.
AfterTune afterTune(const StopChoices& stop, int playbackMode, int row, int rows, bool nextSubtuneFollows);

// The sleep timer's choices in minutes; kSleepAtListEnd: at the end of the list.
inline constexpr int kSleepOff = 0;
inline constexpr int kSleepAtListEnd = -1;
inline constexpr int kSleepChoices[] = {kSleepOff, 15, 30, 45, 60, 90, kSleepAtListEnd};
// How long the last tune fades when the sleep timer's minutes are up.
inline constexpr double kSleepFadeSeconds = 5.0;

// The sleep timer on a clock of milliseconds the caller gives (steady time).
class SleepTimer {
 public:
  // Starts `minutes` from `now` (kSleepOff: off; kSleepAtListEnd: no clock).
  void set(int minutes, long long now);
  int minutes() const { return minutes_; }
  bool atListEnd() const { return minutes_ == kSleepAtListEnd; }
  // True once, at the first look at or after the deadline: the fade begins.
  bool timeUp(long long now);
  // The fade has been asked for; at the tune's end playback stops.
  bool expired() const { return expired_; }
  // Milliseconds left (0 when off, at the list's end, or over).
  long long left(long long now) const;

 private:
  int minutes_ = kSleepOff;
  long long deadline_ = 0;
  bool expired_ = false;
};

}  // namespace wavemoor::playback
