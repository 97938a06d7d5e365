#include "collection/library_writer.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <utility>

namespace wavemoor::collection {

LibraryWriter::LibraryWriter(QString file, std::function<void()> changed)
    : file_(std::move(file)), changed_(std::move(changed)), worker_([this] { run(); }) {}

LibraryWriter::~LibraryWriter() {
  {
    const std::lock_guard guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

QString LibraryWriter::key(const QString& path, int subtune) { return QString::number(subtune) + u'|' + path; }

void LibraryWriter::submit(LibraryChange change) {
  if (change.when <= 0) change.when = QDateTime::currentMSecsSinceEpoch();
  {
    const std::lock_guard guard(lock_);
    const std::uint64_t serial = ++submitted_;
    if (change.kind == LibraryChange::Kind::Favourite || change.kind == LibraryChange::Kind::Rating) {
      const QString k = key(change.tune.path, change.tune.subtune);
      PendingMark& m = marks_[k];
      if (change.kind == LibraryChange::Kind::Favourite)
        m.favourite = change.value != 0;
      else
        m.rating = change.value;
      markSerial_[k] = serial;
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
  if (it == marks_.cend()) return std::nullopt;
  return *it;
}

LibraryWriter::Status LibraryWriter::status() const {
  const std::lock_guard guard(lock_);
  return {static_cast<int>(queue_.size() + inFlight_), error_, notice_};
}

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
  LibraryStore store;
  bool opened = false;
  std::unique_lock lk(lock_);
  for (;;) {
    const auto ready = [&] { return stop_ || retryNow_ || (!queue_.empty() && error_.isEmpty()); };
    if (error_.isEmpty())
      wake_.wait(lk, ready);
    else
      wake_.wait_for(lk, std::chrono::milliseconds(kRetryMs), ready);
    const bool last = stop_;
    retryNow_ = false;
    if (queue_.empty()) {
      attempted_ = submitted_;
      tried_.notify_all();
      if (last) return;
      continue;
    }
    std::vector<LibraryChange> batch;
    batch.swap(queue_);
    std::vector<std::uint64_t> serials;
    serials.swap(serials_);
    const std::uint64_t upTo = serials.back();
    inFlight_ = batch.size();
    lk.unlock();

    QString reason;
    QString notice;
    if (!opened) {
      opened = store.open(file_, &reason);
      notice = store.notice();
    }
    const bool ok = opened && store.apply(batch);
    if (opened && !ok) reason = store.lastError();

    lk.lock();
    inFlight_ = 0;
    if (!notice.isEmpty()) notice_ = notice;
    if (ok) {
      written_ = upTo;
      error_.clear();
      for (auto it = markSerial_.begin(); it != markSerial_.end();) {
        if (*it <= upTo) {
          marks_.remove(it.key());
          it = markSerial_.erase(it);
        } else {
          ++it;
        }
      }
    } else {
      // Kept, ahead of what came in meanwhile, for the next try.
      error_ = reason.isEmpty() ? QStringLiteral("the library cannot be written") : reason;
      batch.insert(batch.end(), std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
      serials.insert(serials.end(), serials_.begin(), serials_.end());
      queue_ = std::move(batch);
      serials_ = std::move(serials);
    }
    attempted_ = std::max(attempted_, upTo);
    tried_.notify_all();
    if (changed_) {
      lk.unlock();
      changed_();
      lk.lock();
    }
    if (last) return;
  }
}

}  // namespace wavemoor::collection
