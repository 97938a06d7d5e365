// How long the player plays a tune: every duration the player uses (a
// tune's, a subtune's) comes from here.
#pragma once

#include <QString>

namespace wavemoor::library {

// Seconds to play subtune `subtune` (counted from 1; 0 = the file's first)
// of the tune at `path`: the catalogue's playing time for a tune's first
// subtune, else 180 s.
double tuneLength(const QString& path, int subtune);

}  // namespace wavemoor::library
