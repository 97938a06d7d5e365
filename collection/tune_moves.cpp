/*
 * Groups the vanished and appeared paths by MD5, then pairs within each group, first by file name
 * and then by what is left over. The moves come out in the hash table's order, which callers can't
 * rely on.
 */
#include "collection/tune_moves.h"

#include <QHash>

namespace wavemoor::collection {

namespace {
QString fileName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }
}  // namespace

std::vector<TuneMove> pairMoves(const std::vector<PathMd5>& vanished, const std::vector<PathMd5>& appeared) {
  struct Sides {
    std::vector<QString> gone, come;
  };
  QHash<QByteArray, Sides> byMd5;
  for (const PathMd5& v : vanished)
    if (!v.md5.isEmpty()) byMd5[v.md5].gone.push_back(v.path);
  for (const PathMd5& a : appeared) {
    if (a.md5.isEmpty()) continue;
    // Looked up with find, not [], so content that only appeared makes no group; on a first scan
    // the table stays empty.
    const auto it = byMd5.find(a.md5);
    if (it != byMd5.end()) it->come.push_back(a.path);
  }
  std::vector<TuneMove> moves;
  for (auto it = byMd5.begin(); it != byMd5.end(); ++it) {
    Sides& s = it.value();
    if (s.come.empty()) continue;
    // Same file name first: moved between folders.
    for (auto g = s.gone.begin(); g != s.gone.end();) {
      const QString name = fileName(*g);
      int matches = 0;
      auto hit = s.come.end();
      for (auto c = s.come.begin(); c != s.come.end(); ++c)
        if (fileName(*c) == name) {
          ++matches;
          hit = c;
        }
      // Two new paths with the same name leave the old one unpaired. The move is copied before the
      // erases, which invalidate hit and g; a paired new path can't be used again.
      if (matches == 1) {
        moves.push_back({*g, *hit, it.key()});
        s.come.erase(hit);
        g = s.gone.erase(g);
      } else {
        ++g;
      }
    }
    // One left on each side: renamed.
    if (s.gone.size() == 1 && s.come.size() == 1) moves.push_back({s.gone.front(), s.come.front(), it.key()});
  }
  return moves;
}

}  // namespace wavemoor::collection
