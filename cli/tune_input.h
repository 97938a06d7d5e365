// Reading a tune file and choosing the default render length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavemoor::render {

// Reads at most the engine's 64 KiB of a regular file. On failure returns
// false and puts the reason ("no such file", "is a folder", ...) in `error`.
bool readTune(const std::string& path, std::vector<std::uint8_t>& out, std::string& error);

// The length to render when none is asked for: the tune's playing time.
double defaultSeconds(const std::string& path);

}  // namespace wavemoor::render
