// The SID's envelope generator: one step per chip cycle and voice.
//
// A 15-bit rate counter divides the cycle clock by the period of the current
// phase's rate nibble; outside attack an exponential divider, whose length
// depends on the level, slows decay and release down as the level falls.
//
// This is the envelope cycle by cycle, as SID() steps it. sid_run.cpp is its
// fast second form for runs of cycles between register writes (the counters
// worked out across the cycles in which the level holds); the differential
// tests against the tick-by-tick frame driver keep the two bit-identical.
#pragma once

#include <array>
#include <cstdint>

namespace tansy::sid {

// Flag bits of ADSRstate.
inline constexpr std::uint8_t ADSR_GATE = 0x01;          // gate bit as last seen
inline constexpr std::uint8_t ADSR_HOLDZERO = 0x10;      // level frozen (decay/release reached 0)
inline constexpr std::uint8_t ADSR_DECAYSUSTAIN = 0x40;  // decay/sustain (kept set through attack)
inline constexpr std::uint8_t ADSR_ATTACK = 0x80;        // attack

// Rate periods in chip cycles, by rate nibble.
// clang-format off
//                                              0   1   2   3    4    5    6    7
inline constexpr std::int32_t ADSRperiods[16] = {9,  32, 63, 95, 149, 220, 267, 313,
                                                 //   8    9     A     B     C      D      E      F
                                                 // clang-format on
                                                 392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

// Length of the exponential divider at each level: the lower the level, the
// slower decay and release run.
inline constexpr std::array<std::uint8_t, 256> makeExpTable() {
  std::array<std::uint8_t, 256> t{};
  for (int level = 0; level < 256; ++level) {
    std::uint8_t d = 1;
    if (level >= 1 && level <= 6)
      d = 30;
    else if (level <= 14 && level >= 7)
      d = 16;
    else if (level <= 26 && level >= 15)
      d = 8;
    else if (level <= 50 && level >= 27)
      d = 4;
    else if (level <= 89 && level >= 51)
      d = 2;
    t[static_cast<std::size_t>(level)] = d;
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 256> ADSR_exptable = makeExpTable();
static_assert(ADSR_exptable[0] == 1 && ADSR_exptable[1] == 30 && ADSR_exptable[6] == 30);
static_assert(ADSR_exptable[7] == 16 && ADSR_exptable[26] == 8 && ADSR_exptable[27] == 4);
static_assert(ADSR_exptable[89] == 2 && ADSR_exptable[90] == 1 && ADSR_exptable[255] == 1);

// One voice's envelope, held in locals by whoever steps it.
struct Envelope {
  std::uint8_t state;
  std::uint8_t level;  // envcnt
  std::uint32_t rate;  // ratecnt, 15 bits
  std::uint8_t exp;    // expcnt
};

// The rate period the envelope counts to in its present phase.
inline std::int32_t envelopePeriod(std::uint8_t state, std::uint8_t ad, std::uint8_t sr) {
  if (state & ADSR_ATTACK) return ADSRperiods[ad >> 4];
  if (state & ADSR_DECAYSUSTAIN) return ADSRperiods[ad & 0x0F];
  return ADSRperiods[sr & 0x0F];
}

// Gate edges: off starts the release and keeps a frozen level frozen; on
// starts the attack from the current level. The counters are not touched.
inline void envelopeGate(Envelope& e, std::uint8_t ctrl) {
  const std::uint8_t prevgate = e.state & ADSR_GATE;
  if (prevgate != (ctrl & ADSR_GATE)) {
    if (prevgate)
      e.state &= 0x3E;
    else
      e.state = ADSR_ATTACK | ADSR_DECAYSUSTAIN | ADSR_GATE;
  }
}

// The envelope clock, taken when the rate counter meets the period.
inline void envelopeClock(Envelope& e, std::uint8_t sr) {
  e.rate = 0;
  if (!(e.state & ADSR_ATTACK)) {
    // The exponential divider; attack bypasses it.
    e.exp = static_cast<std::uint8_t>(e.exp + 1);
    if (e.exp != ADSR_exptable[e.level]) return;
  }
  e.exp = 0;
  if (e.state & ADSR_HOLDZERO) return;
  if (e.state & ADSR_ATTACK) {
    e.level = static_cast<std::uint8_t>(e.level + 1);
    if (e.level == 0xFF) e.state &= static_cast<std::uint8_t>(~ADSR_ATTACK);
    return;
  }
  const std::uint8_t sustain = static_cast<std::uint8_t>((sr & 0xF0) + (sr >> 4));  // nibble × 17
  if ((e.state & ADSR_DECAYSUSTAIN) && e.level == sustain) return;
  // Release, or decay above or below the sustain level (it never climbs back).
  e.level = static_cast<std::uint8_t>(e.level - 1);
  if (e.level == 0) e.state |= ADSR_HOLDZERO;
}

// One full step. The rate counter compares for equality: a period below the
// count makes it run on to $7FFF and wrap before it can match.
inline void envelopeStep(Envelope& e, std::uint8_t ctrl, std::uint8_t ad, std::uint8_t sr) {
  envelopeGate(e, ctrl);
  const std::int32_t period = envelopePeriod(e.state, ad, sr);
  e.rate = (e.rate + 1) & 0x7FFF;
  if (e.rate != static_cast<std::uint32_t>(period)) return;
  envelopeClock(e, sr);
}

}  // namespace tansy::sid
