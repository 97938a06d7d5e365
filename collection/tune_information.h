// What the tune-information view shows of one tune: its header, its subtunes
// with their lengths, the tune-information list's text and its path. Plain
// data and text, built without a window.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "collection/tune_header.h"

namespace wavemoor::collection {

class Index;
struct CollectionTexts;

struct TuneInformation {
  QString path;            // as the listener knows it: absolute
  QString collectionPath;  // "/MUSICIANS/..." inside the collection, else empty
  bool readable = false;
  TuneHeader header;
  std::vector<std::int32_t> lengths;  // ms per subtune from a song-length database; empty when unknown
  QString stil;                       // the tune-information list's text, or empty
  // Filled in by the caller, who knows the player and the list:
  int subtune = 0;              // the subtune on show (counted from 1); 0 = none in particular
  bool subtunePlaying = false;  // that subtune is the one the player plays
  QString unplayable;           // why the engine cannot play the tune; "" when it can
};

// Gathers the information: from the index and the collection's texts when the
// tune is inside `root`, else from the file's header (bounded read) and the
// song-length databases the player consults.
TuneInformation describeTune(const QString& path, const QString& root, const Index* index,
                             const CollectionTexts* texts);

// The view's text, one "Label: value" line each, then the STIL text.
QString informationText(const TuneInformation& info);

}  // namespace wavemoor::collection
