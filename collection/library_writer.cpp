/*
 * Takes library changes from the calling thread and writes them on one worker thread, so that
 * callers never wait for the database unless they call flush(). submit() numbers and queues each
 * change. run() takes the whole queue as a batch, applies it through a LibraryStore and puts it
 * back if that fails. Three serials under one lock tie this together: the last submitted, the last
 * attempted and the last written.
 */
#include "collection/library_writer.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace wavemoor::collection {

LibraryWriter::LibraryWriter(QString file, std::function<void()> changed)
    : file_(std::move(file)), changed_(std::move(changed)) {
  marks_.reserve(kMarksRoom);
  worker_ = std::thread([this] { run(); });
}

// The worker makes one last attempt at what is queued and ends whether or not it succeeds.
LibraryWriter::~LibraryWriter() {
  {
    const std::lock_guard guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

// The number comes first, so a path that itself holds a '|' cannot make two keys equal.
QString LibraryWriter::key(const QString& path, int subtune) { return QString::number(subtune) + u'|' + path; }

void LibraryWriter::submit(LibraryChange change) {
  // Stamped here rather than at the write, so a retry does not shift the time.
  if (change.when <= 0) change.when = QDateTime::currentMSecsSinceEpoch();
  {
    const std::lock_guard guard(lock_);
    // Numbered under the lock that guards the push, which keeps serials_ ascending and in step
    // with queue_.
    const std::uint64_t serial = ++submitted_;
    if (change.kind == LibraryChange::Kind::Favourite || change.kind == LibraryChange::Kind::Rating) {
      const QString k = key(change.tune.path, change.tune.subtune);
      Marked& marked = marks_[k];
      PendingMark& m = marked.mark;
      if (change.kind == LibraryChange::Kind::Favourite)
        m.favourite = change.value != 0;
      else
        m.rating = change.value;
      marked.serial = serial;
    }
    queue_.push_back(std::move(change));
    serials_.push_back(serial);
  }
  wake_.notify_one();
}

void LibraryWriter::setFavourite(const TuneRef& tune, bool favourite) {
  submit({LibraryChange::Kind::Favourite, tune, favourite ? 1 : 0, 0, {}});
}

void LibraryWriter::setRating(const TuneRef& tune, int rating) {
  submit({LibraryChange::Kind::Rating, tune, std::clamp(rating, 0, kMaxRating), 0, {}});
}

void LibraryWriter::recordPlay(const TuneRef& tune, qint64 when) {
  submit({LibraryChange::Kind::Play, tune, 0, when, {}});
}

void LibraryWriter::saveQueue(const std::vector<TuneRef>& queue) {
  submit({LibraryChange::Kind::Queue, {}, 0, 0, queue});
}

std::optional<LibraryWriter::PendingMark> LibraryWriter::pending(const QString& path, int subtune) const {
  const std::lock_guard guard(lock_);
  const auto it = marks_.constFind(key(path, subtune));
  // With written_ at 6, a mark of serial 7 is pending; once written_ reaches 7 it is not.
  if (it == marks_.cend() || it->serial <= written_) return std::nullopt;
  return it->mark;
}

LibraryWriter::Status LibraryWriter::status() const {
  const std::lock_guard guard(lock_);
  return {static_cast<int>(queue_.size() + inFlight_), error_, notice_};
}

// Waits for one attempt covering everything submitted before the call, and returns false if that
// failed. Must not be called from changed_: the worker runs that before it raises attempted_, so
// after a failed write the wait would never end.
bool LibraryWriter::flush() {
  std::unique_lock lk(lock_);
  const std::uint64_t target = submitted_;
  if (written_ >= target) return true;
  retryNow_ = true;
  wake_.notify_all();
  tried_.wait(lk, [&] { return attempted_ >= target; });
  return written_ >= target;
}

void LibraryWriter::run() {
  auto store = std::make_unique<LibraryStore>();
  bool opened = false;
  bool checked = false;  // the file passed its integrity check in this run
  std::unique_lock lk(lock_);
  for (;;) {
    // After an error a new change does not wake the worker; only the timeout, a flush or the stop
    // does.
    const auto ready = [&] { return stop_ || retryNow_ || (!queue_.empty() && error_.isEmpty()); };
    if (error_.isEmpty())
      wake_.wait(lk, ready);
    else
      wake_.wait_for(lk, std::chrono::milliseconds(kRetryMs), ready);
    // A stop arriving during a write is seen in the next round, which still takes what was queued
    // meanwhile.
    const bool last = stop_;
    retryNow_ = false;
    if (queue_.empty()) {
      attempted_ = submitted_;
      tried_.notify_all();
      if (last) return;
      continue;
    }
    std::deque<LibraryChange> taken;
    taken.swap(queue_);
    std::deque<std::uint64_t> serials;
    serials.swap(serials_);
    const std::uint64_t upTo = serials.back();
    inFlight_ = taken.size();
    lk.unlock();

    std::vector<LibraryChange> batch(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    taken.clear();
    QString reason;
    QString notice;
    if (!opened) {
      // Opened on this thread because a store belongs to the thread that opened it.
      opened = store->open(file_, &reason,
                           checked ? LibraryStore::IntegrityCheck::Skip : LibraryStore::IntegrityCheck::Full);
      checked = checked || opened;
      notice = store->notice();
    }
    const bool ok = opened && store->apply(batch);
    if (opened && !ok) {
      reason = store->lastError();
      // A connection that met a full disk or an I/O error may stay in that
      // state; the next try opens the file afresh.
      store = std::make_unique<LibraryStore>();
      opened = false;
    }
    QHash<QString, Marked> settled;
    lk.lock();
    inFlight_ = 0;
    if (!notice.isEmpty()) notice_ = notice;
    if (ok) {
      written_ = upTo;
      error_.clear();
      // Marks of changes written are no longer pending (pending() compares
      // serials); once nothing is pending the two tables go, by a swap, so
      // that the caller's thread never waits for a long clean-up.
      if (written_ == submitted_) {
        settled.swap(marks_);
        marks_.reserve(kMarksRoom);
      }
    } else {
      // Kept, ahead of what came in meanwhile, for the next try.
      error_ = reason.isEmpty() ? QStringLiteral("the library cannot be written") : reason;
      // Failed changes 1 to 3 go back before a newer 4, so the later change still wins.
      queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
      serials_.insert(serials_.begin(), serials.begin(), serials.end());
    }
    lk.unlock();
    settled.clear();
    if (changed_) changed_();
    lk.lock();
    // Only now, so that a flush() returns once the window was told.
    attempted_ = std::max(attempted_, upTo);
    tried_.notify_all();
    if (last) return;
  }
}

}  // namespace wavemoor::collection
