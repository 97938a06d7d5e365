// Playlist entries that follow their tunes: after a rescan found tunes at new
// paths, each entry naming an old path names the new one. The stored form
// stays a list of paths; an entry whose file vanished without a new place
// keeps its path.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "playlists/playlist_store.h"

namespace wavemoor {

// Rewrites the entries of `playlists` whose path is a key of `rewrites`;
// returns how many entries changed.
int followMovedTunes(const QList<PlaylistPtr>& playlists, const QHash<QString, QString>& rewrites);

// "37 playlist entries followed their tunes to new places"; empty for none.
QString followedNotice(int entries);

}  // namespace wavemoor
