// A seek's work on the engine, off the window's thread: the tune loaded
// afresh and its frames skipped on a thread of its own, in pieces, so that a
// newer target or a cancel is seen within a few milliseconds.
//
// The engine is one state per process. While a seek runs, its thread owns it:
// no device is open and nothing else loads or reads it. The hand-over is the
// order of operations: the caller starts the seek once no device pulls
// samples, and touches the engine again only after join() or cancel().
#pragma once

#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audio_output.h"

namespace wavemoor::playback {

class EngineSeek {
 public:
  // Frames skipped between two looks at the target and the cancel flag: five
  // seconds of music, a few milliseconds of work on the slowest tunes. A skip
  // of N frames and then M frames leaves the engine as one of N + M, so the
  // pieces change nothing of the result.
  static constexpr std::int32_t kPieceFrames = 250;

  // Starts the thread: closes `device` (stopped already, so no callback runs;
  // closing waits for its audio thread, up to a buffer's time, which neither
  // the window nor the skip need wait for), loads `tune` at `subtuneIndex`
  // (counted from 0) and skips `frames` frames. `finished` runs on that thread once the
  // engine stands at the latest target; never after a cancel.
  EngineSeek(std::vector<std::uint8_t> tune, std::int32_t subtuneIndex, std::int32_t frames,
             std::function<void()> finished, audio::AudioUnit device = audio::kNoDevice);
  // Cancels and waits, so the engine is free when the seek object is gone.
  ~EngineSeek();
  EngineSeek(const EngineSeek&) = delete;
  EngineSeek& operator=(const EngineSeek&) = delete;

  // A newer target while the skip runs. True when the thread takes it on: it
  // goes on skipping when the target lies ahead of it, and loads the tune
  // afresh when it lies behind. False when the thread had already finished at
  // the earlier target (its `finished` has run or is running).
  bool retarget(std::int32_t frames);
  // Stops the skip at its next piece and waits for the thread to let go of
  // the engine. Short: at most one piece, or the load in progress.
  void cancel();
  // Waits for the thread to end; afterwards the engine is the caller's.
  void join();

 private:
  void run();

  // A target at or above 0, or kFinished once the thread stands at the last
  // target it read and will take no other.
  static constexpr std::int32_t kFinished = -1;

  audio::AudioUnit device_;
  std::vector<std::uint8_t> tune_;
  std::int32_t subtune_;
  std::function<void()> finished_;
  std::atomic<std::int32_t> target_;
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};

// The controller's side of the seek in progress (main thread only).
struct SeekInProgress {
  std::unique_ptr<EngineSeek> job;  // null while no seek runs
  QString path;                     // the tune it loads, and its subtune
  int subtune = 0;
  int serial = 0;  // tells the current seek's end from that of one cancelled since
  // Only a seek that takes a noticeable moment shows the busy pointer, so a
  // short one never flickers.
  QTimer busyDelay;
};

}  // namespace wavemoor::playback
