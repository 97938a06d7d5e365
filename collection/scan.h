// The scan: walks the collection's folder, reads each new or changed .sid
// file through the bounded reader, and brings the index up to date. Runs on
// whichever thread calls it (the window's never does: it hands the scan to a
// worker thread), reporting progress through a callback and stopping at once
// when asked to.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "collection/index.h"
#include "collection/tune_moves.h"

namespace wavemoor::collection {

struct ScanProgress {
  int done = 0;   // files looked at
  int found = 0;  // .sid files found so far
};

struct ScanSummary {
  int found = 0;
  int added = 0;
  int updated = 0;
  int unchanged = 0;
  int removed = 0;
  int failed = 0;  // named .sid but not readable as a tune
  bool cancelled = false;
  bool rootMissing = false;  // the folder is gone (an unmounted disk): the index is kept as it was
  QString error;             // the index could not be written
  bool cacheFull = false;    // because the cache's disk is full (or turned read-only): see Index::moveToMemory
  QString rebuilt;           // why the cache was found damaged and built anew; empty when it was not
  QStringList problems;      // "path: reason", at most kMaxProblems
  double seconds = 0;
  // For the listener's library (favourites, plays, playlists follow moved
  // tunes): paths relative to the collection, with their MD5s.
  std::vector<PathMd5> appeared;  // new paths (a moved tune's new path among them)
  std::vector<PathMd5> vanished;  // paths gone from the folder
  std::vector<PathMd5> changed;   // same path, new content
  std::vector<TuneMove> moves;    // vanished and appeared paired by MD5
  bool indexWasEmpty = false;     // the first scan: everything appeared
};

inline constexpr int kMaxProblems = 200;

// The one summary line of `wavemoor --scan`.
QString summaryLine(const ScanSummary& s, int indexed);

ScanSummary scanCollection(Index& index, const QString& root,
                           const std::function<void(const ScanProgress&)>& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

}  // namespace wavemoor::collection
