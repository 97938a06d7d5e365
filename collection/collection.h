// A listener's collection folder: where its tunes and its two text databases
// are, where its index is cached, and the headless commands over it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "collection/index.h"
#include "library/songlengths.h"
#include "library/stil.h"

class QTextStream;

namespace wavemoor::collection {

// The settings key of the chosen collection folder (beside the playlists' keys).
inline constexpr const char* kFolderKey = "WavemoorCollectionFolder";

// The folder that holds the tunes: `chosen` itself, or its "C64Music"
// when the listener chose the folder above it.
QString collectionRoot(const QString& chosen);

// The index's cache file for a collection: in the user's cache folder, one
// per collection folder.
QString cacheFileFor(const QString& root);

// The collection's song-length database and tune-information list, read from
// its DOCUMENTS folder (either may be missing or partly unreadable).
struct CollectionTexts {
  library::SongLengths lengths;
  library::Stil stil;
  bool haveLengths = false;
  bool haveStil = false;
  void load(const QString& root);
  // Milliseconds per subtune from the database; empty when unknown.
  std::vector<std::int32_t> lengthsOf(const IndexedTune& tune) const;
  // Seconds of subtune `subtune` (from 1): the database, else the catalogue's table, else 180.
  double lengthOf(const IndexedTune& tune, int subtune = 1) const;
  const library::StilEntry* stilOf(const IndexedTune& tune) const;
};

// One line of `wavemoor --search`: path, title, author, released, length of
// subtune 1 (m:ss), tab-separated; tabs and line breaks in the texts become spaces.
QString searchLine(const IndexedTune& tune, const CollectionTexts& texts);

struct ScanSummary;

// `wavemoor --collection DIR --scan` and `--search WORDS`: returns the exit
// status (0 done, 1 the collection or its index cannot be used). `afterScan`
// gets each finished scan with the collection's root (the listener's library
// follows moved tunes there).
int runHeadless(const QString& chosen, bool scan, const QStringList& searchWords, QTextStream& out, QTextStream& err,
                const std::function<void(const ScanSummary&, const QString& root)>& afterScan = {});

}  // namespace wavemoor::collection
