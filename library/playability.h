// Whether the engine can play a tune at all, decided from the file's header
// and, for a tune without a play address, from what its init routine left
// behind. One rule for the whole player: the list dims what it names, a start
// reports it, and unattended playback passes it by.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

#include "engine/tansy.h"

namespace wavemoor::library {

// The smallest file the loader takes: a whole PSID/RSID header (the engine's rule).
inline constexpr qsizetype kTuneHeaderBytes = tansy::kHeaderBytes;

// What the engine saw after running the init routine of a tune whose header
// names no play address: the routine the engine would call every frame (the
// interrupt vector the init routine set) and the first byte found there.
struct AfterInit {
  std::uint32_t playAddress = 0;
  std::uint8_t firstOpcode = 0;
  // The engine runs the tune on its interrupt model (an RSID tune that is not
  // BASIC, classic rules off): its init routine starts it and its own
  // interrupts keep it going, so no play routine is needed.
  bool interrupts = false;
};

// Why the tune cannot be played, in a few words for the player bar; "" when
// it can. `header` is the start of the file (at least the 124 header bytes
// for a full answer). `afterInit` is null where no init routine has run (the
// list): then only the header's rules apply.
//
// The rules:
// - the header is read by readSidHeader (sid_header.h): too short, no magic,
//   or a header no tune has (its version, data offset, song count, start
//   song, or data running past 64 KiB) each give that reader's reason;
// - an RSID tune with the C64 BASIC flag (its init address is 0) is a BASIC
//   program, which needs the BASIC interpreter's ROM this machine lacks;
// - a play address of 0 and no usable interrupt vector set by init (0, or
//   pointing at empty memory, a BRK) gives silence, unless the tune runs on
//   the engine's interrupt model.
// `fileSize` is the file's whole length where `header` holds less of it.
QString unplayableReason(QByteArrayView header, const AfterInit* afterInit = nullptr, qint64 fileSize = 0);

// A whole header with the "PSID" or "RSID" magic: the file is meant as a tune.
bool hasTuneHeader(QByteArrayView header);

// The header's play address (0 = the tune installs its own interrupt handler,
// or the header is none the player takes).
std::uint32_t headerPlayAddress(QByteArrayView header);
// The header's start song, counted from 1 (0 when the header is none the player takes).
int headerStartSong(QByteArrayView header);
// The subtunes the engine plays of a tune whose header is taken (the low
// byte of the song count, at least 1); 1 for any other.
int headerSubtunes(QByteArrayView header);

}  // namespace wavemoor::library
