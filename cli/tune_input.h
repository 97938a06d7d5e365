// Reading a tune file and choosing the default render length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavemoor::render {

// Reads at most the engine's 64 KiB of a regular file. On failure returns
// false and puts the reason ("no such file", "is a folder", ...) in `error`.
bool readTune(const std::string& path, std::vector<std::uint8_t>& out, std::string& error);

// Why the tune file's header is not one the player takes, in the player's
// words ("not a PSID or RSID tune: version 8224"); "" when it is. `path`
// gives the file's whole length, of which `tune` may hold the start only.
std::string headerProblem(const std::string& path, const std::vector<std::uint8_t>& tune);

// Why the player would refuse the tune just loaded into the engine (a BASIC
// program, a tune left silent by its init routine); "" when it plays it.
std::string unplayableLoaded(const std::vector<std::uint8_t>& tune);

// The length to render when none is asked for: the playing time of subtune
// `subtune` (from 1) as the player knows it.
double defaultSeconds(const std::string& path, int subtune = 1);

// Consults the song-length database at `path` for every tune; false (with
// the reason in `error`) when it cannot be read.
bool useSongLengths(const std::string& path, std::string& error);

// One "m:ss" per subtune, space-separated, from the song-length databases;
// "unknown" when none knows the tune.
std::string lengthsText(const std::string& path);

// A header text (title, author, released) as UTF-8: Latin-1 where the bytes
// are not UTF-8; control characters shown as '?' so that it stays one line.
std::string headerLine(const char* raw);

}  // namespace wavemoor::render
