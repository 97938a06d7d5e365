// The SID's oscillators: the 24-bit phase accumulator with test, hard sync and
// ring modulation, the four waveforms, noise and the combined waveforms.
//
// This is the oscillator cycle by cycle, as SID() steps it. sid_run.cpp is
// its fast second form for runs of cycles between register writes (one loop
// per waveform, the accumulator computed from the cycle number); the
// differential tests against the tick-by-tick frame driver keep the two
// bit-identical.
#pragma once

#include <cstdint>

#include "engine/tansy.h"

namespace tansy::sid {

// One voice's oscillator, held in locals by whoever steps it.
struct Oscillator {
  std::uint64_t accu;    // phaseaccu, 24 bits
  std::uint64_t prev;    // prevaccu: the accumulator at the end of the previous call
  std::uint64_t lfsr;    // noise_LFSR, 23 bits
  std::uint32_t prevwf;  // prevwfout: the last output while a waveform was selected
};

// What a voice hands to the next one in the chip: its bit 23 and whether it
// just rose. Sync and ring modulation read it.
struct Modulation {
  std::uint64_t msb;  // sourceMSB: 0 or 0x800000
  std::uint8_t rise;  // sourceMSBrise
};

// Accumulator step. Test holds it at 0; sync resets it when the voice
// processed before has just crossed into its upper half. A reset voice does
// not advance in the call in which it is reset.
inline void accumulatorStep(Oscillator& o, Modulation& m, std::uint8_t ctrl, std::uint32_t accuadd) {
  if ((ctrl & 0x08) || ((ctrl & 0x02) && m.rise))
    o.accu = 0;
  else
    o.accu = (o.accu + accuadd) & 0xFFFFFF;
  m.rise = ((o.accu & 0x800000) && !(o.prev & 0x800000)) ? 1 : 0;
}

// Noise register step: it shifts when accumulator bit 20 changes in either
// direction. Test forces a 1 into the register.
inline std::uint64_t noiseShift(std::uint64_t r, const Oscillator& o, std::uint8_t ctrl) {
  if ((o.accu ^ o.prev) & 0x100000) {
    const std::uint64_t feedback = ((r >> 22) ^ (r >> 17)) & 1;
    const std::uint64_t in = (feedback || (ctrl & 0x08)) ? 1 : 0;
    r = ((r << 1) + in) & 0x7FFFFF;
  }
  return r;
}

// Eight taps of the noise register form the output's high byte.
inline std::uint32_t noiseOutput(std::uint64_t r) {
  return static_cast<std::uint32_t>(((r & 0x100000) >> 5) | ((r & 0x40000) >> 4) | ((r & 0x4000) >> 1) |
                                    ((r & 0x800) << 1) | ((r & 0x200) << 2) | ((r & 0x20) << 5) | ((r & 0x04) << 7) |
                                    ((r & 0x01) << 8));
}

// The triangle's fold: the accumulator's top bit, possibly flipped by the ring
// source, turns the rising ramp into a falling one.
inline std::uint64_t triangleFold(std::uint64_t accu, std::uint8_t ctrl, std::uint64_t ringmsb) {
  std::uint64_t a = accu ^ ((ctrl & 0x04) ? ringmsb : 0);
  if (a & 0x800000) a ^= 0xFFFFFF;
  return a;
}

// A voice's registers as the oscillator and envelope read them.
struct VoiceRegisters {
  std::uint8_t ctrl;   // control: gate, sync, ring, test, waveform bits
  std::uint8_t ad;     // attack / decay
  std::uint8_t sr;     // sustain / release
  std::uint32_t freq;  // 16-bit frequency
  std::uint32_t pw;    // 12-bit pulse width × 16, compared with the accumulator's top 16 bits
};

inline VoiceRegisters voiceRegisters(const std::uint8_t* vReg) {
  return {vReg[4], vReg[5], vReg[6], vReg[0] + vReg[1] * 256u, (vReg[2] + (vReg[3] & 0x0F) * 256u) * 16u};
}

// The 6581 reads the combined-waveform tables with the low 11 bits of the index.
inline std::uint32_t foldMask(std::int32_t model) { return model == 6581 ? 0x7FF : 0xFFF; }

// The waveform output of one voice for one call, before the hold rule. The
// first waveform bit set, in the order noise, pulse, sawtooth, triangle,
// decides. `ringmsb` is the bit 23 of the voice processed before; `fold` is
// foldMask() of the chip's model.
inline std::uint32_t waveformOutput(Oscillator& o, const VoiceRegisters& r, std::uint64_t ringmsb, std::uint32_t fold) {
  const std::uint8_t ctrl = r.ctrl;
  const std::uint8_t wf = ctrl & 0xF0;
  if (wf & 0x80) {
    o.lfsr = noiseShift(o.lfsr, o, ctrl);
    // Noise combined with anything else drains to 0.
    if (wf & 0x70) return 0;
    return noiseOutput(o.lfsr);
  }
  if (wf & 0x40) {
    const std::uint32_t t = static_cast<std::uint32_t>(o.accu >> 8);
    const bool high = (ctrl & 0x08) || t >= r.pw;
    if (wf == 0x40) return high ? 0xFFFF : 0;
    if (!high) return 0;
    if ((wf & 0x30) == 0x30) return PulseTriSaw_8580[(t >> 4) & fold];
    if (wf & 0x20) return PulseSaw_8580[(t >> 4) & fold];
    // Pulse + triangle reads the pulse-sawtooth table with the triangle as
    // index, never folded.
    return PulseSaw_8580[triangleFold(o.accu, ctrl, ringmsb) >> 11];
  }
  if (wf & 0x20) {
    const std::uint32_t saw = static_cast<std::uint32_t>(o.accu >> 8);
    if (wf & 0x10) return TriSaw_8580[(saw >> 4) & fold];
    return saw;
  }
  if (wf & 0x10) return static_cast<std::uint32_t>(triangleFold(o.accu, ctrl, ringmsb) >> 7);
  return 0;
}

// A full oscillator step of one voice: accumulator, waveform, the hold of the
// last output when no waveform is selected, and the hand-over to the next voice.
inline std::uint32_t oscillatorStep(Oscillator& o, Modulation& m, const VoiceRegisters& r, std::uint32_t fold) {
  accumulatorStep(o, m, r.ctrl, r.freq);
  std::uint32_t wfout = waveformOutput(o, r, m.msb, fold);
  if (r.ctrl & 0xF0)
    o.prevwf = wfout;
  else
    wfout = o.prevwf;
  o.prev = o.accu;
  m.msb = o.accu & 0x800000;
  return wfout;
}

}  // namespace tansy::sid
