// Writing the library off the window's thread. A change (a star, a rating, a
// counted play, the queue) is taken at once into memory and handed to a
// worker thread of the writer's own, which writes what has gathered in one
// transaction. When a write fails (a read-only or full disk, another player
// holding the file too long), the changes stay in memory, status() carries
// the reason for a banner, and the worker tries again a little later, or at
// once when asked; nothing is dropped.
#pragma once

#include <QHash>
#include <QString>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "collection/library_store.h"

namespace wavemoor::collection {

class LibraryWriter {
 public:
  struct Status {
    int pending = 0;  // changes not yet written
    QString error;    // why the last write failed; empty when it did not
    QString notice;   // what opening the library said (a damaged file kept aside)
  };

  // `changed` is called on the worker thread whenever status() changes (a
  // write done or failed); the window posts it to its own thread.
  explicit LibraryWriter(QString file, std::function<void()> changed = {});
  // Writes what is pending (one last try), then stops the worker.
  ~LibraryWriter();
  LibraryWriter(const LibraryWriter&) = delete;
  LibraryWriter& operator=(const LibraryWriter&) = delete;

  // Each returns at once: a lock held for a copy, no disk.
  void setFavourite(const TuneRef& tune, bool favourite);
  void setRating(const TuneRef& tune, int rating);
  void recordPlay(const TuneRef& tune, qint64 when = 0);
  void saveQueue(const std::vector<TuneRef>& queue);
  void submit(LibraryChange change);

  // The favourite and rating a tune has once the pending changes are
  // written: what the window shows over what it read from the store.
  struct PendingMark {
    std::optional<bool> favourite;
    std::optional<int> rating;
  };
  std::optional<PendingMark> pending(const QString& path, int subtune) const;

  Status status() const;
  // Wakes the worker for a write now and waits until it has tried every
  // change submitted before the call; true when all were written.
  bool flush();

  // How long the worker waits before trying a failed write again.
  static constexpr int kRetryMs = 2000;

 private:
  void run();
  static QString key(const QString& path, int subtune);

  const QString file_;
  const std::function<void()> changed_;
  mutable std::mutex lock_;
  std::condition_variable wake_;   // the worker: work to do, or stop
  std::condition_variable tried_;  // flush(): a write was tried
  // Deques: taking a change never moves all the others (no pause on the
  // caller's thread while a long backlog grows), and the worker takes the
  // whole backlog by a swap.
  std::deque<LibraryChange> queue_;
  std::deque<std::uint64_t> serials_;  // one per change in queue_
  std::size_t inFlight_ = 0;           // changes the worker is writing now
  struct Marked {
    PendingMark mark;
    std::uint64_t serial = 0;  // of the key's latest change
  };
  // Made room for up front: growing a table of many thousand keys would
  // hold the caller's thread for milliseconds while it is rebuilt.
  static constexpr qsizetype kMarksRoom = qsizetype{1} << 16;
  QHash<QString, Marked> marks_;
  std::uint64_t submitted_ = 0;  // serial of the latest change
  std::uint64_t attempted_ = 0;  // serial up to which a write was tried
  std::uint64_t written_ = 0;    // serial up to which everything is written
  bool retryNow_ = false;
  bool stop_ = false;
  QString error_;
  QString notice_;
  std::thread worker_;  // last: starts once the rest is in place
};

}  // namespace wavemoor::collection
