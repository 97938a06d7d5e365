/*
 * Checks the bytes of a PSID/RSID header and turns them into a SidHeader, answering with an empty
 * string or the reason for refusal. Length, magic, version, data offset and song numbers are
 * tested before the result is filled. The load address is settled last, because it may have to
 * come from the data itself, and the check that the data fits in memory depends on it.
 */
#include "library/sid_header.h"

namespace wavemoor::library {
namespace {

constexpr std::size_t kVersion = 4;
constexpr std::size_t kDataOffset = 6;
constexpr std::size_t kLoadAddress = 8;
constexpr std::size_t kInitAddress = 10;
constexpr std::size_t kPlayAddress = 12;
constexpr std::size_t kSongs = 14;
constexpr std::size_t kStartSong = 16;
constexpr std::size_t kSpeed = 18;
constexpr std::size_t kTitle = 22;
constexpr std::size_t kAuthor = 54;
constexpr std::size_t kReleased = 86;
constexpr std::size_t kFlags = 118;
constexpr std::size_t kSecondChip = 122;
constexpr std::size_t kThirdChip = 123;
// Where the data starts: after the version-1 header, or after the flags and
// chip bytes of versions 2 to 4.
constexpr int kVersion1Data = 0x76;
constexpr int kVersion2Data = 0x7C;
constexpr std::uint64_t kMemory = 65536;

// High byte first: $12 $34 gives $1234. The caller must know that at + 1 lies inside the buffer.
std::uint32_t word(const std::uint8_t* b, std::size_t at) { return static_cast<std::uint32_t>(b[at] << 8 | b[at + 1]); }

// A further chip's address byte as the engine takes it: $D420-$D7F0 or $DE00-$DFF0.
bool namesChip(std::uint8_t b) { return (b >= 0x42 && b <= 0x7F) || b >= 0xE0; }

std::string hex(std::uint32_t v, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "$";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 0xF];
  return out;
}

std::string notATune(const std::string& detail) { return "not a PSID or RSID tune: " + detail; }

}  // namespace

std::string readSidHeader(const std::uint8_t* b, std::size_t size, SidHeader& out, std::uint64_t fileSize) {
  out = {};
  // Must come before the reads below: the furthest fixed offset is kThirdChip, 123, so 124 bytes
  // cover them all.
  if (size < kSidHeaderBytes) return "the file is too short to be a tune";
  const bool psid = b[0] == 'P' && b[1] == 'S' && b[2] == 'I' && b[3] == 'D';
  const bool rsid = b[0] == 'R' && b[1] == 'S' && b[2] == 'I' && b[3] == 'D';
  if (!psid && !rsid) return "not a PSID or RSID tune";

  const std::uint32_t version = word(b, kVersion);
  if (version < 1 || version > 4) return notATune("version " + std::to_string(version));
  const std::uint32_t dataOffset = word(b, kDataOffset);
  const std::uint32_t wanted = version == 1 ? kVersion1Data : kVersion2Data;
  if (dataOffset != wanted)
    return notATune("data offset " + hex(dataOffset, 4) + " in a version-" + std::to_string(version) + " header (" +
                    hex(wanted, 2) + " there)");
  const std::uint32_t songs = word(b, kSongs);
  if (songs == 0) return "not a PSID or RSID tune: no songs";
  if (songs > kMostSongs) return notATune(std::to_string(songs) + " songs (at most 256)");
  const std::uint32_t startSong = word(b, kStartSong);
  if (startSong > songs) return notATune("start song " + std::to_string(startSong) + " of " + std::to_string(songs));

  // From here on `out` is filled, so a refusal by the 64 KiB check leaves it filled, while the
  // refusals above leave it at its defaults.
  out.rsid = rsid;
  out.version = static_cast<int>(version);
  out.dataOffset = static_cast<int>(dataOffset);
  out.loadAddress = word(b, kLoadAddress);
  out.loadInData = out.loadAddress == 0;
  out.initAddress = word(b, kInitAddress);
  out.playAddress = word(b, kPlayAddress);
  out.songs = static_cast<int>(songs);
  out.startSong = static_cast<int>(startSong);
  out.subtunes = (songs & 0xFF) == 0 ? 1 : static_cast<int>(songs & 0xFF);
  out.speed = word(b, kSpeed) << 16 | word(b, kSpeed + 2);
  out.flags = version >= 2 ? static_cast<int>(word(b, kFlags)) : 0;
  const bool second = namesChip(b[kSecondChip]);
  const bool third = namesChip(b[kThirdChip]);
  out.chips = 1 + (second ? 1 : 0) + (third ? 1 : 0);
  // Borrowed pointers, good only while the caller keeps the bytes alive. A text may fill all its
  // 32 bytes with no terminator, so it has to be read with that bound.
  out.title = reinterpret_cast<const char*>(b + kTitle);
  out.author = reinterpret_cast<const char*>(b + kAuthor);
  out.released = reinterpret_cast<const char*>(b + kReleased);

  // The data must fit in the machine's memory from where it is loaded.
  const std::uint64_t length = fileSize > size ? fileSize : size;
  const std::size_t dataStart = dataOffset + (out.loadInData ? 2u : 0u);
  if (out.loadInData) {
    // A bare 124-byte version-2 header with load address 0 ends here, as its data starts at 126:
    // it is accepted with loadAddress still 0.
    if (size < dataStart) return {};  // the bytes holding the load address are not at hand
    out.loadAddress = static_cast<std::uint32_t>(b[dataOffset] | b[dataOffset + 1] << 8);
  }
  // Held at 0 because the unsigned subtraction would wrap for a file that ends before its data.
  const std::uint64_t dataBytes = length > dataStart ? length - dataStart : 0;
  // An end at exactly 65536 passes: 61440 bytes from $1000 fit, 61441 do not.
  if (out.loadAddress + dataBytes > kMemory)
    return notATune("its " + std::to_string(dataBytes) + " bytes of data run past 64 KiB from " +
                    hex(out.loadAddress, 4));
  return {};
}

}  // namespace wavemoor::library
