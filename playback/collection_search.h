// Searches of the collection's index on a thread of their own, so that no
// search, however many words were typed or pasted, holds up the window.
//
// The newest search wins: a request replaces one that still waits, and a
// search overtaken by a newer request while it ran delivers nothing (the
// query already running at that moment runs to its end first). The thread
// opens its own connection to the index (a Qt SQL connection belongs to the
// thread that made it), and opens it again for a request of a newer
// generation: another index, or one a scan may have built anew.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "collection/index.h"

namespace wavemoor::playback {

class CollectionSearch {
 public:
  struct Request {
    QString location;  // the index's location (Index::location())
    int generation = 0;
    QString words;
    collection::SortBy sort = collection::SortBy::Title;
    int limit = 0;
  };
  struct Results {
    int serial = 0;
    std::vector<collection::IndexedTune> tunes;  // path and title only
    int matches = 0;                             // counted only when `tunes` holds `limit` rows; else 0
  };
  // `deliver` runs on the search's thread with the results of the newest
  // request; it hands them over to their reader (a queued call).
  explicit CollectionSearch(std::function<void(Results)> deliver);
  // Waits for the search in progress; nothing is delivered afterwards.
  ~CollectionSearch();
  CollectionSearch(const CollectionSearch&) = delete;
  CollectionSearch& operator=(const CollectionSearch&) = delete;

  // Queues a search, replacing any that waits; returns its serial.
  int request(Request request);
  // Makes every search asked for so far old news, as a search of nothing would.
  int drop();
  // The serial of the newest request: results with another one are old news.
  int latest() const { return latest_.load(std::memory_order_acquire); }

 private:
  void run();

  std::function<void(Results)> deliver_;
  std::atomic<int> latest_{0};
  std::mutex lock_;  // guards the three below
  std::condition_variable wake_;
  std::optional<std::pair<int, Request>> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace wavemoor::playback
