// The interrupt model: how an RSID tune runs. The file format gives such a
// tune no play routine; it starts from its init routine, as a program the
// machine jumps to, and lives on its own interrupts — the CIA timers, the
// VIC-II raster interrupt, NMIs from CIA 2. Here the 6502 runs without
// pause, the interrupt sources are counted in processor cycles on the same
// clock as the sound chips, and the processor takes IRQ and NMI between
// instructions.
//
// Only RSID tunes that are not BASIC programs take this path, and none at
// all under the classic rules (sid_set_classic); every other tune runs on
// the frame driver (driver.cpp) as before, which never looks at this model.
//
// A few routines of our own stand where the C64's system ROM has its
// interrupt entry ($FF48), its interrupt exits ($EA31, $EA7B, $EA7E, $EA81, $FEBC) and its NMI
// entry ($FE43, through the vector at $0318); they are placed only where the
// tune has put none of its own bytes, and where it has, the model does their
// work itself when the ROM is in view.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/cia.h"
#include "engine/tansy.h"
#include "engine/vic.h"

namespace tansy::interrupts {

// Where the routines standing in for the ROM live.
constexpr std::uint32_t kIrqEntry = 0xFF48;   // push A, X, Y; JMP ($0316) after BRK, else JMP ($0314)
constexpr std::uint32_t kNmiEntry = 0xFE43;   // SEI; JMP ($0318)
constexpr std::uint32_t kNmiReturn = 0xFE47;  // acknowledge CIA 2; RTI: where $0318 points at first
constexpr std::uint32_t kExitFull = 0xEA31;   // on to $EA7B
constexpr std::uint32_t kExitTail = 0xEA7B;   // keyboard scan; $EA7E acknowledge CIA 1; the short exit
constexpr std::uint32_t kExitShort = 0xEA81;  // pull Y, X, A; RTI
constexpr std::uint32_t kExitNmi = 0xFEBC;    // the same, where the ROM's NMI routine ends

// The machine outside the processor and the sound chips.
struct Model {
  io::Cia cia1;                    // $DC00: timers and IRQ
  io::Cia cia2;                    // $DD00: timers and NMI
  io::Vic vic;                     // $D000: raster IRQ
  std::int64_t clock = 0;          // cycles since the tune was loaded, at the start of the current piece
  std::int64_t next = io::kNever;  // the cycle of the next event that can change a line
  bool irq = false;                // the IRQ line, from CIA 1 and the VIC
  bool nmiLine = false;            // CIA 2's line, whose falling edge is an NMI
  bool nmiPending = false;
  bool idle = false;      // the init routine has returned: only interrupts run
  bool romEntry = false;  // the routine at $FF48 is in place
  bool romNmi = false;    // the routine at $FE43 is in place
  bool romExits = false;  // the routines at $EA31, $EA7B-$EA86 and $FEBC are in place
  // The RTS the init routine returns to, met with the stack empty: the
  // machine's idle loop ($0303, with $0304 beside it, or where the tune
  // covers those, the first return met so). Past $FFFF until known.
  std::uint32_t home = 0x10000;

  // Brings every source to cycle `now` and updates the lines.
  void sync(std::int64_t now);
  // The same, but leaves the IRQ line and `next` as they were (a sync at
  // the same cycle follows): only the NMI's edge is noted.
  void advance(std::int64_t now);

  bool operator==(const Model&) const = default;
};

extern Model model;
extern bool active;  // the loaded tune runs on this model
// The loaded tune was meant for this model, but made no change to the
// chips' registers for kSilentCycles, and was loaded again under the
// play-routine rules, which it plays from its start (sid_played_by_classic_rules).
// Atomic: the window's thread may ask while the audio thread plays.
extern std::atomic<bool> fellBack;
// About five seconds of the machine's cycles.
constexpr std::int64_t kSilentCycles = 5 * 985248;
// The cycle of the last piece whose end found the chips' registers changed,
// and those registers as it found them: a tune that leaves them as they are
// for kSilentCycles has lost its music on this model. Kept apart from the
// model, whose state does not depend on where pieces end.
struct Heard {
  std::int64_t lastChange = 0;
  std::uint8_t registers[3][0x19] = {};
};
extern Heard heard;
// Whether a loop the processor repeats between two events is moved on by
// whole turns up to the next one (on), or run turn by turn: the plain form
// the tests hold the fast one against.
extern bool skipLoops;
// Whether the instructions between two events run in bursts through the
// processor's own loop (on), or one by one with every check between them:
// the plain form the tests hold the fast one against.
extern bool bursts;

// Whether a tune file (its first 124 bytes at least) runs on this model
// under the present rules.
bool takes(const std::uint8_t* file, std::int32_t length);
// RSID with the BASIC flag: a program for the C64's BASIC interpreter.
bool needsBasic(const std::uint8_t* file, std::int32_t length);

// Called by the loader once the tune's data is in memory: when the tune
// runs on this model, sets up the machine as the C64 leaves it before
// jumping to a program, starts the init routine, and returns true.
// `loadStart`/`loadEnd` bound the bytes the tune placed (end exclusive).
bool start(std::uint32_t loadStart, std::uint32_t loadEnd);
void reset();

// The processor's interrupt entry between two instructions: true when an
// interrupt was taken (the registers are pushed and PC is at the handler).
bool takeInterrupt();

// sid_generate (how = null), sid_generate_voices and sid_skip_frames for a
// tune on this model.
void generate(std::int16_t* buffer, std::int32_t count, const VoiceOutput* how);
void skipFrames(std::int32_t frames);

}  // namespace tansy::interrupts
