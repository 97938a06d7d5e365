// Reading a tune file for the engine: bounded to what the engine looks at,
// regular files only, never blocking on a FIFO or a device.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace wavemoor::playback {

// The first 64 KiB of the tune file at `path`; false when it cannot be read or
// its header is none the player takes (library/sid_header.h).
bool readTuneFile(const QString& path, std::vector<std::uint8_t>& bytes);

}  // namespace wavemoor::playback
