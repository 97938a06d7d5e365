/*
 * Rewrites moved paths in place in the shared playlist records and words the count for a notice;
 * saving is left to the caller.
 */
#include "playlists/playlist_moves.h"

namespace wavemoor {

int followMovedTunes(const QList<PlaylistPtr>& playlists, const QHash<QString, QString>& rewrites) {
  if (rewrites.isEmpty()) return 0;
  int followed = 0;
  for (const PlaylistPtr& playlist : playlists) {
    if (!playlist) continue;
    for (QString& path : playlist->paths) {
      // Looked up once per entry: given A to B and B to C, an entry A becomes B.
      const auto it = rewrites.constFind(path);
      if (it == rewrites.cend()) continue;
      // Replaced at the same index, so the parallel subtunes still match their paths.
      path = *it;
      ++followed;
    }
  }
  return followed;
}

QString followedNotice(int entries) {
  if (entries <= 0) return {};
  if (entries == 1) return QStringLiteral("1 playlist entry followed its tune to a new place");
  return QStringLiteral("%1 playlist entries followed their tunes to new places").arg(entries);
}

}  // namespace wavemoor
