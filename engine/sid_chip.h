// A whole SID chip clocked for many cycles at once, for the frame driver.
#pragma once

#include <cstdint>

#include "engine/sid_envelope.h"
#include "engine/sid_filter.h"
#include "engine/sid_oscillator.h"
#include "engine/tansy.h"

namespace tansy::sid {

// One voice's place in the mix: the filter input, or the unfiltered path
// unless it is the third voice and bit 7 of $18 mutes it there.
enum class Route : std::uint8_t { Filter, Direct, Muted };

inline Route voiceRoute(int channel, const std::uint8_t* sReg) {
  if (voice_mute & (1u << channel)) return Route::Muted;  // the listener's mute, before the routing
  if (sReg[0x17] & FILTSW[channel]) return Route::Filter;
  if (FILTSW[channel] == 4 && (sReg[0x18] & 0x80)) return Route::Muted;
  return Route::Direct;
}

// The chip's state, held in locals while it runs.
struct Chip {
  Envelope env[3];
  Oscillator osc[3];
  Modulation mod;
  Filter filter;
  std::uint8_t prescaler;
};

inline Chip loadChip(int chip) {
  Chip c;
  for (int v = 0; v < 3; ++v) {
    const int ch = chip * 3 + v;
    c.env[v] = {ADSRstate[ch], envcnt[ch], ratecnt[ch], expcnt[ch]};
    c.osc[v] = {phaseaccu[ch], prevaccu[ch], noise_LFSR[ch], prevwfout[ch]};
  }
  c.mod = {sourceMSB[chip], sourceMSBrise[chip]};
  c.filter = {prevbandpass[chip], prevlowpass[chip], cutoff[chip], resonance[chip]};
  c.prescaler = filterctrl_prescaler[chip];
  return c;
}

inline void storeChip(int chip, const Chip& c) {
  for (int v = 0; v < 3; ++v) {
    const int ch = chip * 3 + v;
    ADSRstate[ch] = c.env[v].state;
    envcnt[ch] = c.env[v].level;
    ratecnt[ch] = c.env[v].rate;
    expcnt[ch] = c.env[v].exp;
    phaseaccu[ch] = c.osc[v].accu;
    prevaccu[ch] = c.osc[v].prev;
    noise_LFSR[ch] = c.osc[v].lfsr;
    prevwfout[ch] = c.osc[v].prevwf;
  }
  sourceMSB[chip] = c.mod.msb;
  sourceMSBrise[chip] = c.mod.rise;
  prevbandpass[chip] = c.filter.bandpass;
  prevlowpass[chip] = c.filter.lowpass;
  cutoff[chip] = c.filter.cutoff;
  resonance[chip] = c.filter.resonance;
  filterctrl_prescaler[chip] = c.prescaler;
}

// Clocks chip `chip` for `n` cycles during which its registers hold the
// values in regs[0 … $18], with exactly the results of n calls of SID().
// Each cycle's output is added into the sample sums: the first `left` cycles
// into sums[0], then `ratio` cycles into each next entry. Chip 0 leaves its
// read-back registers in memory at $D41B/$D41C. With `taps`, each voice's
// own contribution (muted or not, before the routing) is added the same way
// into taps[voice], sample by sample.
void runChip(int chip, const std::uint8_t* regs, std::int32_t n, std::int32_t* sums, std::int32_t left,
             std::int32_t ratio, std::int32_t* const* taps = nullptr);

// A new value of the mode and volume register $18 from cycle `at` of a run on.
// The register decides only what the chip lets out — the volume, which of the
// filter's outputs are heard, whether the third voice is cut off — and never
// what its oscillators, envelopes and filter integrators do, so a run can go
// on through such writes (a sample played through the volume register)
// instead of ending at each of them.
struct ModeChange {
  std::int32_t at;  // cycles from the run's start, increasing
  std::uint8_t mode;
};

// runChip with the register $18 changing during the run: regs[$18] up to
// changes[0].at, then each change's value from its cycle on. The same
// results as runChip over each stretch in turn.
void runChip(int chip, const std::uint8_t* regs, std::int32_t n, std::int32_t* sums, std::int32_t left,
             std::int32_t ratio, std::int32_t* const* taps, const ModeChange* changes, std::int32_t changeCount);

// What runChipPair needs of each chip: runChip's arguments but the shared ones.
struct PairedRun {
  int chip;
  const std::uint8_t* regs;
  std::int32_t* sums;
  std::int32_t* const* taps;  // or null
  const ModeChange* changes;
  std::int32_t changeCount;
};

// Two chips clocked for the same n cycles, with the results of runChip for
// each in turn: their filters, each a chain of dependent steps from cycle to
// cycle, run in one loop where both are running.
void runChipPair(const PairedRun& a, const PairedRun& b, std::int32_t n, std::int32_t left, std::int32_t ratio);

// Three chips clocked for the same n cycles, with the results of runChip for
// each in turn: their three filters in one loop where all three run.
void runChipTriple(const PairedRun& a, const PairedRun& b, const PairedRun& c, std::int32_t n, std::int32_t left,
                   std::int32_t ratio);

}  // namespace tansy::sid
