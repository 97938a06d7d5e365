// What the index keeps of a tune file's header, read from the bytes alone
// (the engine is not involved: the scan runs beside the playing engine).
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace wavemoor::collection {

struct TuneHeader {
  bool rsid = false;  // "RSID" (needs the real machine's interrupts) rather than "PSID"
  int version = 0;
  int subtunes = 0;       // the subtunes the player plays (the engine counts by the song count's low byte)
  int startSong = 0;      // from 1
  int chips = 1;          // 1 to 3, the chips the engine clocks
  QString models;         // per chip: "6581", "8580", "6581/8580" or "unknown", joined by ", "
  QString clock;          // "PAL", "NTSC", "PAL/NTSC" or "unknown"
  bool playZero = false;  // play address 0: the tune installs its own interrupt handler
  QString title, author, released;
};

// False when the bytes are no PSID/RSID header the player would load, with
// the reason in `why` (library/sid_header.h reads it). `fileSize` is the
// file's length where the bytes are only its start.
bool parseTuneHeader(const std::vector<std::uint8_t>& bytes, TuneHeader& out, std::string* why = nullptr,
                     std::uint64_t fileSize = 0);

// The year of a "released" text ("1987 Ocean", "198? Firebird", "2004-2005 ..."):
// the first four-digit number from 1970 to 2099; 0 when there is none.
int releaseYear(const QString& released);

}  // namespace wavemoor::collection
