// Reading tune files from anywhere without trusting them: regular files only,
// never blocking on a FIFO or a device, and never more than the caller's bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wavemoor {

// The engine looks at no more than the first 64 KiB of a tune file.
inline constexpr std::size_t kTuneFileLimit = 65536;

// Reads at most `limit` bytes of the regular file at `path` (a native,
// possibly non-UTF-8 path) into `out`. On failure returns false, leaves `out`
// empty and, when `error` is given, puts the reason there ("no such file",
// "is a folder", "not a regular file", "permission denied", ...).
bool readFileBounded(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out,
                     std::string* error = nullptr);

}  // namespace wavemoor
