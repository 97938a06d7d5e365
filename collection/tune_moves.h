// Tunes that move: a rescan sees a file vanish at one path and the same bytes
// (the same MD5) appear at another. This pairs the two, so that what the
// listener keeps about the tune (marks, plays, playlist entries) can follow it.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace wavemoor::collection {

struct PathMd5 {
  QString path;
  QByteArray md5;  // hex; empty when the file has none (longer than the player reads)
};

struct TuneMove {
  QString from;
  QString to;
  QByteArray md5;
};

// The moves among the paths that vanished and those that appeared in one
// rescan. For each MD5: paths with the same file name pair first (a file
// moved to another folder), then a single path left on each side pairs (a
// file renamed). Where several copies of one tune vanished and appeared under
// other names, which went where cannot be known: those stay unpaired, so
// nothing follows the wrong copy. Paths without an MD5 never pair.
std::vector<TuneMove> pairMoves(const std::vector<PathMd5>& vanished, const std::vector<PathMd5>& appeared);

}  // namespace wavemoor::collection
