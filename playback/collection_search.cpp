/*
 * Runs index queries on one worker thread fed through a single-slot mailbox. request() fills the
 * slot and wakes the thread; run() empties it, queries with the lock released and calls deliver_
 * there. request() and drop() both advance latest_, which run() compares with its job's serial.
 */
#include "playback/collection_search.h"

#include <memory>
#include <utility>

namespace wavemoor::playback {

CollectionSearch::CollectionSearch(std::function<void(Results)> deliver) : deliver_(std::move(deliver)) {
  thread_ = std::thread([this] { run(); });
}

CollectionSearch::~CollectionSearch() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

int CollectionSearch::request(Request request) {
  int serial = 0;
  {
    const std::lock_guard guard(lock_);
    serial = latest_.fetch_add(1, std::memory_order_acq_rel) + 1;
    waiting_.emplace(serial, std::move(request));
  }
  wake_.notify_one();
  return serial;
}

int CollectionSearch::drop() {
  const std::lock_guard guard(lock_);
  waiting_.reset();
  // With latest_ at 5, a search running as 5 now sees 6 and delivers nothing.
  return latest_.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void CollectionSearch::run() {
  // The connection of this thread, to the index last asked for.
  std::unique_ptr<collection::Index> index;
  int generation = 0;
  for (;;) {
    std::optional<std::pair<int, Request>> job;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || waiting_.has_value(); });
      // Checked before the slot, so a request still waiting at shutdown is abandoned.
      if (stopping_) return;
      job.swap(waiting_);
    }
    const auto& [serial, request] = *job;
    const auto overtaken = [this, serial = serial] { return latest_.load(std::memory_order_acquire) != serial; };
    // A failed open leaves index null, so the next request tries again even within the same
    // generation; the failed one still delivers empty results.
    if (index == nullptr || generation != request.generation) {
      index = std::make_unique<collection::Index>();
      generation = request.generation;
      if (!index->open(request.location)) index.reset();
    }
    Results results;
    results.serial = serial;
    if (index != nullptr) {
      results.tunes = index->searchTitles(request.words, request.sort, request.limit);
      // Counted only when the list is full: a narrower search costs no second query.
      if (!overtaken() && static_cast<int>(results.tunes.size()) >= request.limit)
        results.matches = index->countMatches(request.words);
    }
    // A request can land just after this check, so the receiver must compare serials again.
    if (!overtaken()) deliver_(std::move(results));
  }
}

}  // namespace wavemoor::playback
