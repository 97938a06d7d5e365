// How long the player plays a tune: every duration the player and the
// renderer use (a tune's, a subtune's) comes from here.
//
// 1. A song-length database by the MD5 of the whole file: the databases given
//    with addSongLengthDatabase (the listener's collection, --songlengths),
//    then "Songlengths.md5" beside the tune (the shipped tunes'), then
//    "DOCUMENTS/Songlengths.md5" of the collection the tune sits in (found by
//    walking up its folders);
// 2. else, for a tune's first subtune, the catalogue's table of playing times;
// 3. else kDefaultLength (180 s).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace wavemoor::library {

// Loads the database at `path` once and consults it for every later tune.
// False when it cannot be read (`error` says why); lines it cannot parse are skipped.
bool addSongLengthDatabase(const QString& path, QString* error = nullptr);

// The database's lengths of every subtune in milliseconds; empty when no
// database knows the tune.
std::vector<std::int32_t> databaseLengths(const QString& tunePath);

// Seconds to play subtune `subtune` (counted from 1; 0 = the file's first)
// of the tune at `tunePath`.
double tuneLength(const QString& tunePath, int subtune);
// The same, for a tune whose bytes the caller has read already through the
// bounded reader (the file is not read again; a file longer than `bytes` has
// no MD5 to look up).
double tuneLength(const QString& tunePath, const std::vector<std::uint8_t>& bytes, int subtune);

// The collection database a tune inside a collection tree would use:
// "<ancestor>/DOCUMENTS/Songlengths.md5"; empty when there is none.
QString collectionDatabaseFor(const QString& tunePath);

}  // namespace wavemoor::library
