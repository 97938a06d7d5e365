// The one reader of a PSID/RSID file's header: every place that looks at a
// tune file's header (the list, the player's start, the collection's scan,
// the renderer) reads it here, so that all of them agree with one another
// and with what the engine will play.
//
// The header (big-endian words): magic "PSID"/"RSID" at 0, version at 4, data
// offset at 6, load address at 8 (0: the first two bytes of the data give it,
// low byte first), init at 10, play at 12, song count at 14, start song at 16,
// speed bits at 18, three 32-byte texts at 22, 54 and 86, and from version 2
// on the flags at 118, and the second and third chips' address bytes at 122
// and 123.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wavemoor::library {

// The smallest file the engine loads: a whole header, up to the third chip's byte.
inline constexpr std::size_t kSidHeaderBytes = 124;
inline constexpr int kMostSongs = 256;

struct SidHeader {
  bool rsid = false;  // "RSID": needs the real machine's interrupts
  int version = 0;    // 1 to 4
  int dataOffset = 0;
  std::uint32_t loadAddress = 0;  // where the data lands: the header's, or the data's first two bytes
  bool loadInData = false;        // the header's load address is 0
  std::uint32_t initAddress = 0;  // as the header gives it (0: the load address)
  std::uint32_t playAddress = 0;  // 0: the tune installs its own interrupt handler
  int songs = 0;                  // the header's count, 1 to 256
  int startSong = 0;              // from 1, at most `songs`
  // The subtunes the engine plays: it counts them by the low byte of the
  // song count (at least one: a count of 256 plays its first subtune only).
  int subtunes = 0;
  std::uint32_t speed = 0;  // bit n: subtune n+1 is CIA-timed
  int flags = 0;            // 0 in a version-1 header
  // The chips the engine clocks: a second or third address byte of $42-$7F
  // or $E0-$FF names a chip, whatever the version (a version-1 header's are
  // data bytes, read all the same).
  int chips = 1;
  const char* title = nullptr;  // the three texts: 32 raw bytes each, inside the parsed bytes
  const char* author = nullptr;
  const char* released = nullptr;
};

// Reads the header at the start of `bytes` (`size` of them; the whole file
// or its first 64 KiB, or just the header where that is all there is).
// `fileSize` is the file's whole length, where larger than `size`.
// Returns "" when the header is one the player takes, else why not, in a
// listener's words:
//   "the file is too short to be a tune" (under 124 bytes),
//   "not a PSID or RSID tune" (no magic),
//   "not a PSID or RSID tune: version 8224" and the like for a header whose
//   version is not 1 to 4, whose data offset does not fit its version
//   ($76 for version 1, $7C for 2 to 4), whose song count is 0 or above 256,
//   whose start song is above the count, or whose data would run past
//   64 KiB from its load address.
// Where the bytes end before the data's load address, that check waits for
// the bytes that hold it.
std::string readSidHeader(const std::uint8_t* bytes, std::size_t size, SidHeader& out, std::uint64_t fileSize = 0);

}  // namespace wavemoor::library
