// A SID chip clocked for a run of cycles during which the processor writes
// nothing, with the same results as one SID() call per cycle.
//
// The registers are decoded once per run. Within a run a voice only looks at
// the voice before it (for sync and ring modulation), so the voices are run
// one after the other, in an order where each voice's source has already run
// and recorded its bit 23 cycle by cycle. When all three follow their
// neighbour, the bits are first worked out from the accumulators alone,
// starting at a voice that is only ring-modulated; only three voices each
// synced to the one before take the interleaved loop of SID(), as do short
// runs. Each voice runs through a loop made for its waveform, from one
// envelope clock to the next, with the accumulator computed from the cycle
// number so that the loop has no carried state. The filter and the output
// stage then take the voice sums cycle by cycle, and the filter is left out
// while it is at rest and nothing is routed into it.
#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "engine/sid_chip.h"

namespace tansy::sid {

namespace {

// Cycles per pass of the voice loops.
constexpr std::int32_t kChunk = 512;
// Shorter runs (the processor is busy) take the interleaved loop. Measured:
// runs of 8 to 24 cycles (a sample player writing the volume register every
// 20 or so) are half again as fast voice by voice; below 8 the set-up of the
// voice loops outweighs them.
constexpr std::int32_t kShortRun = 8;

// Registers a run reads: $00 … $18.
constexpr std::int32_t kRegisterCount = 0x19;

constexpr std::uint32_t kMsb = 0x800000;
constexpr std::uint32_t kAccuMask = 0xFFFFFF;

// What a run of the chip needs from its registers.
struct Decoded {
  VoiceRegisters voice[3];
  Route route[3];
  std::uint8_t mode;       // register $18
  std::uint32_t fold;      // combined-waveform index mask of the model
  std::int32_t newCutoff;  // what a coefficient update computes now
  std::int32_t newResonance;
  std::uint8_t reload;  // prescaler period
};

Decoded decode(int chip, const std::uint8_t* sReg) {
  Decoded d{};
  for (int v = 0; v < 3; ++v) {
    d.voice[v] = voiceRegisters(sReg + 7 * v);
    d.route[v] = voiceRoute(chip * 3 + v, sReg);
  }
  d.mode = sReg[0x18];
  const std::int32_t model = SID_model[chip];
  d.fold = foldMask(model);
  const CoefficientTables& t = coefficientTables;
  const int c = sReg[0x16] * 8 + 2 + (sReg[0x15] & 7);
  d.newCutoff = model == 8580 ? t.cutoff8580[c] : t.cutoff6581[c];
  d.newResonance = model == 8580 ? t.resonance8580[sReg[0x17] >> 4] : t.resonance6581[sReg[0x17] >> 4];
  d.reload = static_cast<std::uint8_t>(clock_ratio);
  return d;
}

// Adds each cycle's output into the sample sums.
struct SampleSums {
  std::int32_t* sums;
  std::int32_t left;  // cycles still going into *sums
  std::int32_t ratio;
  std::int32_t acc = 0;

  void add(std::int32_t out) {
    acc += out;
    if (--left == 0) {
      *sums++ += acc;
      acc = 0;
      left = ratio;
    }
  }
  void addAll(const std::int32_t* out, std::int32_t m) {
    for (std::int32_t k = 0; k < m;) {
      const std::int32_t take = std::min(left, m - k);
      std::int32_t s = 0;
      for (std::int32_t j = 0; j < take; ++j) s += out[k + j];
      acc += s;
      k += take;
      left -= take;
      if (left == 0) {
        *sums++ += acc;
        acc = 0;
        left = ratio;
      }
    }
  }
  void flush() {
    if (left != ratio) *sums += acc;
  }
};

// ---- SID()'s own order, cycle by cycle ----------------------------------------

// With Tap, each voice's contribution also goes into its own sums.
template <bool Tap>
std::uint32_t runInterleaved(Chip& c, const Decoded& d, std::int32_t n, SampleSums& out, SampleSums* taps) {
  std::uint32_t wfout = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t filtin = 0;
    std::int32_t nonfilt = 0;
    for (int v = 0; v < 3; ++v) {
      Envelope& e = c.env[v];
      const VoiceRegisters& r = d.voice[v];
      e.rate = (e.rate + 1) & 0x7FFF;
      if (e.rate == static_cast<std::uint32_t>(envelopePeriod(e.state, r.ad, r.sr))) envelopeClock(e, r.sr);
      wfout = oscillatorStep(c.osc[v], c.mod, r, d.fold);
      const auto level = static_cast<std::int32_t>(voiceLevel(wfout, e.level));
      if constexpr (Tap) taps[v].add(level);
      if (d.route[v] == Route::Filter)
        filtin += level;
      else if (d.route[v] == Route::Direct)
        nonfilt += level;
    }
    c.prescaler = static_cast<std::uint8_t>(c.prescaler - 1);
    if (c.prescaler == 0) {
      c.prescaler = d.reload;
      c.filter.cutoff = d.newCutoff;
      c.filter.resonance = d.newResonance;
    }
    const std::int64_t filtout = filterStep(c.filter, filtin, d.mode);
    out.add(static_cast<std::int32_t>(outputStage(nonfilt, filtout, d.mode)));
  }
  return wfout;
}

// ---- One voice on its own -----------------------------------------------------

// The waveform branches of waveformOutput, one type each.
enum class Wave { Hold, Noise, NoiseMix, Pulse, PulseSaw, PulseTriSaw, PulseTri, Saw, TriSaw, Tri };

Wave waveOf(std::uint8_t ctrl) {
  const std::uint8_t wf = ctrl & 0xF0;
  if (wf & 0x80) return (wf & 0x70) ? Wave::NoiseMix : Wave::Noise;
  if (wf & 0x40) {
    if (wf == 0x40) return Wave::Pulse;
    if ((wf & 0x30) == 0x30) return Wave::PulseTriSaw;
    return (wf & 0x20) ? Wave::PulseSaw : Wave::PulseTri;
  }
  if (wf & 0x20) return (wf & 0x10) ? Wave::TriSaw : Wave::Saw;
  return (wf & 0x10) ? Wave::Tri : Wave::Hold;
}

// What a voice takes from the voice before it, cycle by cycle, and what it
// records for the voice after it. Null pointers: nothing to take or record.
struct Neighbours {
  const std::uint32_t* ringMsb;  // the source's bit 23 (ring modulation)
  const std::uint8_t* syncRise;  // the source's rise of bit 23 (sync)
  std::uint32_t* msbOut;
  std::uint8_t* riseOut;
};

// The output of every waveform but noise, from the accumulator of the cycle.
template <Wave W, bool Ring>
inline std::uint32_t waveAt(std::uint32_t a, const VoiceRegisters& r, std::uint32_t fold, std::uint32_t ringmsb,
                            std::uint32_t held) {
  if constexpr (W == Wave::Hold) {
    return held;
  } else if constexpr (W == Wave::Saw) {
    return a >> 8;
  } else if constexpr (W == Wave::TriSaw) {
    return TriSaw_8580[(a >> 12) & fold];
  } else if constexpr (W == Wave::Tri) {
    const std::uint32_t x = Ring ? a ^ ringmsb : a;
    return ((x & kMsb) ? x ^ kAccuMask : x) >> 7;
  } else {
    const std::uint32_t t = a >> 8;
    const bool high = (r.ctrl & 0x08) || t >= r.pw;
    if constexpr (W == Wave::Pulse) {
      return high ? 0xFFFF : 0;
    } else {
      if (!high) return 0;
      if constexpr (W == Wave::PulseTriSaw)
        return PulseTriSaw_8580[(t >> 4) & fold];
      else if constexpr (W == Wave::PulseSaw)
        return PulseSaw_8580[(t >> 4) & fold];
      else {
        const std::uint32_t x = Ring ? a ^ ringmsb : a;
        return PulseSaw_8580[((x & kMsb) ? x ^ kAccuMask : x) >> 11];
      }
    }
  }
}

// voiceLevel() in 32 bits: (0 … $FFFF − $8000) × 255 fits.
inline std::int32_t contribution(std::uint32_t wfout, std::uint8_t level) {
  return (static_cast<std::int32_t>(wfout) - 0x8000) * level / 256;
}

// Noise without test or a neighbour to feed: the register only shifts when
// accumulator bit 20 flips, which happens once every 2^20 / freq cycles or
// so, and the output holds in between.
template <Wave W>
bool noiseRun(Oscillator& o, std::uint32_t freq, std::uint8_t level, std::int32_t at, std::int32_t count,
              std::int32_t* out) {
  auto accu = static_cast<std::uint32_t>(o.accu);
  std::uint64_t lfsr = o.lfsr;
  std::uint32_t before = accu;
  const auto output = [&] { return W == Wave::NoiseMix ? 0u : noiseOutput(lfsr); };
  std::int32_t k = at;
  const std::int32_t end = at + count;
  while (k < end) {
    // The cycle on which the accumulator passes the next multiple of 2^20.
    const std::uint32_t distance = 0x100000 - (accu & 0xFFFFF);
    const std::int32_t steady =
        freq == 0 ? end - k
                  : static_cast<std::int32_t>(std::min<std::uint32_t>((distance + freq - 1) / freq - 1, end - k));
    if (steady > 0) {
      if (out) {
        const std::int32_t c = contribution(output(), level);
        for (std::int32_t j = k; j < k + steady; ++j) out[j] += c;
      }
      before = (accu + static_cast<std::uint32_t>(steady - 1) * freq) & kAccuMask;
      accu = (accu + static_cast<std::uint32_t>(steady) * freq) & kAccuMask;
      k += steady;
      if (k == end) break;
    }
    // The flip: one shift, fed back from bits 22 and 17.
    before = accu;
    accu = (accu + freq) & kAccuMask;
    const std::uint64_t feedback = ((lfsr >> 22) ^ (lfsr >> 17)) & 1;
    lfsr = ((lfsr << 1) + feedback) & 0x7FFFFF;
    if (out) out[k] += contribution(output(), level);
    ++k;
  }
  o.accu = accu;
  o.prev = accu;
  o.lfsr = lfsr;
  o.prevwf = output();
  return (accu & kMsb) && !(before & kMsb);
}

// Calls f(from, to, high) for the stretches of cycles [0, count) over which a
// pulse voice stays high or stays low. The accumulator of cycle k is
// start + (k + 1) × step, and the voice is high where its top 16 bits reach
// the pulse width (always under test). A stretch ends where the accumulator
// reaches the width from below or wraps from above, found by one division:
// at most two stretches per turn of the accumulator, which takes 256 cycles
// or more.
template <class F>
inline void pulseStretches(std::uint32_t start, std::uint32_t step, std::uint32_t pw, bool test, std::int32_t count,
                           F f) {
  if (test || step == 0) {
    f(0, count, test || (start & kAccuMask) >> 8 >= pw);
    return;
  }
  const std::uint32_t edge = pw << 8;  // the accumulator from which the voice is high
  for (std::int32_t k = 0; k < count;) {
    const std::uint32_t a = (start + static_cast<std::uint32_t>(k + 1) * step) & kAccuMask;
    const bool high = a >= edge;
    const std::uint32_t distance = high ? 0x1000000 - a : edge - a;
    const auto length = static_cast<std::int32_t>(
        std::min<std::uint32_t>((distance + step - 1) / step, static_cast<std::uint32_t>(count - k)));
    f(k, k + length, high);
    k += length;
  }
}

// Bit 23 and its rise, cycle by cycle, for the voice after this one: the
// accumulator of cycle k is start + (k + 1) × step, `before` the one before
// the run. Bit 23 stands still between the accumulator's passing $800000 and
// its wrap, the same edges as a pulse of width $800, so the arrays are filled
// stretch by stretch.
void recordMsb(std::uint32_t start, std::uint32_t before, std::uint32_t step, std::int32_t at, std::int32_t count,
               const Neighbours& nb) {
  std::uint32_t* msb = nb.msbOut + at;
  std::uint8_t* rise = nb.riseOut + at;
  bool previous = (before & kMsb) != 0;
  pulseStretches(start, step, kMsb >> 8, false, count, [&](std::int32_t from, std::int32_t to, bool high) {
    std::fill(msb + from, msb + to, high ? kMsb : 0u);
    std::fill(rise + from, rise + to, std::uint8_t{0});
    if (high && !previous) rise[from] = 1;
    previous = high;
  });
}

// `count` cycles of one voice at a constant envelope level, from cycle `at`
// of the chunk; each contribution is added into out[] when the voice is heard.
// Returns whether bit 23 rose in the last cycle.
template <Wave W, bool Ring, bool Sync>
bool oscillatorRun(Oscillator& o, const VoiceRegisters& r, std::uint32_t fold, std::uint8_t level, std::int32_t at,
                   std::int32_t count, std::int32_t* out, const Neighbours& nb) {
  const bool test = r.ctrl & 0x08;
  const bool heard = out && level;
  const std::uint32_t freq = r.freq;
  if constexpr ((W == Wave::Noise || W == Wave::NoiseMix) && !Sync) {
    if (!test) {
      if (nb.msbOut) {
        const auto a0 = static_cast<std::uint32_t>(o.accu);
        recordMsb(a0, a0, freq, at, count, nb);
      }
      return noiseRun<W>(o, freq, level, at, count, heard ? out : nullptr);
    }
  }
  if constexpr (W == Wave::Noise || W == Wave::NoiseMix || Sync) {
    // The noise register and a sync reset carry from cycle to cycle.
    auto accu = static_cast<std::uint32_t>(o.accu);
    std::uint32_t before = accu;
    std::uint64_t lfsr = o.lfsr;
    std::uint32_t wfout = o.prevwf;
    for (std::int32_t k = at; k < at + count; ++k) {
      before = accu;
      if (test || (Sync && nb.syncRise[k]))
        accu = 0;
      else
        accu = (accu + freq) & kAccuMask;
      if constexpr (W == Wave::Noise || W == Wave::NoiseMix) {
        if ((accu ^ before) & 0x100000) {
          const std::uint64_t feedback = ((lfsr >> 22) ^ (lfsr >> 17)) & 1;
          lfsr = ((lfsr << 1) + ((feedback || test) ? 1 : 0)) & 0x7FFFFF;
        }
        wfout = W == Wave::NoiseMix ? 0 : noiseOutput(lfsr);
      } else {
        wfout = waveAt<W, Ring>(accu, r, fold, Ring ? nb.ringMsb[k] : 0, o.prevwf);
      }
      if (nb.msbOut) {
        nb.msbOut[k] = accu & kMsb;
        nb.riseOut[k] = (accu & kMsb) && !(before & kMsb);
      }
      if (heard) out[k] += contribution(wfout, level);
    }
    o.accu = accu;
    o.prev = accu;
    o.lfsr = lfsr;
    o.prevwf = wfout;  // also right for Hold, whose output is prevwf
    return (accu & kMsb) && !(before & kMsb);
  } else {
    // The accumulator of cycle k is a0 + (k + 1) × freq (or 0 under
    // test): the unmasked sum grows by freq each cycle and stays far
    // below 2^32 within a chunk, so it is a plain induction variable.
    const auto a0 = static_cast<std::uint32_t>(o.accu);
    const std::uint32_t step = test ? 0 : freq;
    const std::uint32_t start = test ? 0 : a0;
    const std::uint32_t held = o.prevwf;
    const auto accuAt = [&](std::int32_t k) {  // k = −1: before the run
      return test ? (k < 0 ? a0 : 0u) : (a0 + static_cast<std::uint32_t>(k + 1) * freq) & kAccuMask;
    };
    if (heard) {
      std::uint32_t u = start;
      std::int32_t* o0 = out + at;
      if constexpr (W == Wave::Pulse || W == Wave::PulseSaw || W == Wave::PulseTriSaw || W == Wave::PulseTri) {
        // Low, a pulse voice adds the level of a zero output; high, the plain
        // pulse the level of $FFFF and the combined waves their table's value.
        const std::int32_t high = contribution(0xFFFF, level);
        const std::int32_t low = contribution(0, level);
        const VoiceRegisters regs = r;  // a copy, which the stores into out[] cannot alias
        pulseStretches(start, step, r.pw, test, count, [&](std::int32_t from, std::int32_t to, bool isHigh) {
          if (!isHigh || W == Wave::Pulse) {
            const std::int32_t c = isHigh ? high : low;
            for (std::int32_t k = from; k < to; ++k) o0[k] += c;
          } else {
            for (std::int32_t k = from; k < to; ++k) {
              const std::uint32_t a = (start + static_cast<std::uint32_t>(k + 1) * step) & kAccuMask;
              o0[k] += contribution(waveAt<W, Ring>(a, regs, fold, Ring ? nb.ringMsb[at + k] : 0, held), level);
            }
          }
        });
      } else {
        const VoiceRegisters regs = r;  // a copy, which the stores into out[] cannot alias
        for (std::int32_t k = 0; k < count; ++k) {
          u += step;
          o0[k] += contribution(waveAt<W, Ring>(u & kAccuMask, regs, fold, Ring ? nb.ringMsb[at + k] : 0, held), level);
        }
      }
    }
    if (nb.msbOut) recordMsb(start, a0, step, at, count, nb);
    const std::uint32_t last = accuAt(count - 1);
    const std::uint32_t beforeLast = accuAt(count - 2);
    o.accu = last;
    o.prev = last;
    if constexpr (W != Wave::Hold)
      o.prevwf = waveAt<W, Ring>(last, r, fold, Ring ? nb.ringMsb[at + count - 1] : 0, held);
    return (last & kMsb) && !(beforeLast & kMsb);
  }
}

// The counters of an envelope outside attack over n cycles in which its level
// does not change. Every clock (the rate counter meeting the period) steps
// the exponential counter, which falls back to 0 when it meets the level's
// divider: from below the divider it counts modulo the divider, from above it
// first runs up and wraps past 255.
void steadyEnvelopeRun(Envelope& e, std::int32_t period, std::int32_t n) {
  const auto toClock = static_cast<std::int32_t>(((static_cast<std::uint32_t>(period) - e.rate - 1) & 0x7FFF) + 1);
  if (n < toClock) {
    e.rate = (e.rate + static_cast<std::uint32_t>(n)) & 0x7FFF;
    return;
  }
  const std::int32_t clocks = 1 + (n - toClock) / period;
  e.rate = static_cast<std::uint32_t>((n - toClock) % period);
  const std::int32_t divider = ADSR_exptable[e.level];
  std::int32_t c = clocks;
  std::int32_t x = e.exp;
  if (x >= divider) {
    // Up to the wrap: 255 → 0 does not meet a divider of 1 or more.
    const std::int32_t toWrap = 256 - x;
    if (c < toWrap) {
      e.exp = static_cast<std::uint8_t>(x + c);
      return;
    }
    c -= toWrap;
    x = 0;
  }
  e.exp = static_cast<std::uint8_t>((x + c) % divider);
}

// One voice for cycles [0, n) of the chunk: runs of the oscillator at a
// constant level, from one level change to the next. Between changes the
// envelope's counters are worked out rather than stepped: outside attack a
// clock only moves the exponential counter until it meets the divider of the
// level, and a held level (frozen, or sustained) never changes in the run.
// `mod` receives the voice's hand-over (bit 23 and its rise in the last
// cycle); `heard` is set when it may have added anything.
template <Wave W, bool Ring, bool Sync>
void voiceRun(Envelope& e, Oscillator& o, Modulation& mod, const VoiceRegisters& r, std::uint32_t fold, std::int32_t n,
              std::int32_t* out, const Neighbours& nb, bool& heard) {
  constexpr std::int32_t kNever = 0x7FFFFFFF;
  const std::uint8_t sustain = static_cast<std::uint8_t>((r.sr & 0xF0) + (r.sr >> 4));
  std::int32_t done = 0;
  bool rise = false;
  std::int32_t period = envelopePeriod(e.state, r.ad, r.sr);
  while (done < n) {
    heard = heard || e.level != 0;
    // Cycles up to and including the one whose rate count meets the period.
    const auto toClock = static_cast<std::int32_t>(((static_cast<std::uint32_t>(period) - e.rate - 1) & 0x7FFF) + 1);
    const bool attack = e.state & ADSR_ATTACK;
    const bool held = (e.state & ADSR_HOLDZERO) || (!attack && (e.state & ADSR_DECAYSUSTAIN) && e.level == sustain);
    std::int32_t toChange = kNever;  // cycles up to and including the one that changes the level
    if (attack) {
      toChange = toClock;
    } else if (!held) {
      const std::int32_t divider = ADSR_exptable[e.level];
      const std::int32_t clocks = e.exp < divider ? divider - e.exp : 256 - e.exp + divider;
      toChange = toClock + (clocks - 1) * period;
    }
    if (toChange > n - done) {
      rise = oscillatorRun<W, Ring, Sync>(o, r, fold, e.level, done, n - done, out, nb);
      if (attack)
        e.rate = (e.rate + static_cast<std::uint32_t>(n - done)) & 0x7FFF;
      else
        steadyEnvelopeRun(e, period, n - done);
      break;
    }
    if (toChange > 1) {
      rise = oscillatorRun<W, Ring, Sync>(o, r, fold, e.level, done, toChange - 1, out, nb);
      if (!attack) steadyEnvelopeRun(e, period, toChange - 1);
    }
    done += toChange - 1;
    // The clock cycle: the envelope steps before the oscillator.
    envelopeClock(e, r.sr);
    period = envelopePeriod(e.state, r.ad, r.sr);
    heard = heard || e.level != 0;
    rise = oscillatorRun<W, Ring, Sync>(o, r, fold, e.level, done, 1, out, nb);
    done += 1;
  }
  mod.msb = o.accu & kMsb;
  mod.rise = rise ? 1 : 0;
}

using VoiceRunFn = void (*)(Envelope&, Oscillator&, Modulation&, const VoiceRegisters&, std::uint32_t, std::int32_t,
                            std::int32_t*, const Neighbours&, bool&);

template <bool Ring, bool Sync>
VoiceRunFn voiceRunFor(Wave w) {
  switch (w) {
    case Wave::Hold: return voiceRun<Wave::Hold, false, Sync>;
    case Wave::Noise: return voiceRun<Wave::Noise, false, Sync>;
    case Wave::NoiseMix: return voiceRun<Wave::NoiseMix, false, Sync>;
    case Wave::Pulse: return voiceRun<Wave::Pulse, false, Sync>;
    case Wave::PulseSaw: return voiceRun<Wave::PulseSaw, false, Sync>;
    case Wave::PulseTriSaw: return voiceRun<Wave::PulseTriSaw, false, Sync>;
    case Wave::PulseTri: return voiceRun<Wave::PulseTri, Ring, Sync>;
    case Wave::Saw: return voiceRun<Wave::Saw, false, Sync>;
    case Wave::TriSaw: return voiceRun<Wave::TriSaw, false, Sync>;
    case Wave::Tri: return voiceRun<Wave::Tri, Ring, Sync>;
  }
  return voiceRun<Wave::Hold, false, Sync>;
}

// Ring modulation flips the triangle, alone or with the pulse, by the
// source's bit 23; sync resets the accumulator on its rise (test resets it
// anyway).
bool ringUsed(const VoiceRegisters& r) {
  const std::uint8_t wf = r.ctrl & 0xF0;
  return (r.ctrl & 0x04) && (wf == 0x10 || wf == 0x50);
}
bool syncUsed(const VoiceRegisters& r) { return (r.ctrl & 0x02) && !(r.ctrl & 0x08); }

VoiceRunFn voiceRunFor(const VoiceRegisters& r) {
  const Wave w = waveOf(r.ctrl);
  const bool ring = ringUsed(r), sync = syncUsed(r);
  if (ring) return sync ? voiceRunFor<true, true>(w) : voiceRunFor<true, false>(w);
  return sync ? voiceRunFor<false, true>(w) : voiceRunFor<false, false>(w);
}

// ---- Filter and output stage ------------------------------------------------------

// Outputs of cycles [from, to) with the filter running, for the mode bits
// of register $18 (high-, band-, low-pass) given as Modes.
//
// The integrators form a chain from one cycle to the next, so the loop runs
// at the speed of that chain. With coefficients of 0 or more (all that the
// curves give) a product has the sign of its variable factor, so the
// rounding toward zero can take its correction from that factor while the
// multiplication is still under way: (x + (x < 0 ? 255 : 0)) >> 8 is x / 256
// truncated, and likewise for 65536.
template <int Modes>
void filteredRun(Filter& f, std::uint8_t mode, const std::int32_t* filtin, const std::int32_t* nonfilt,
                 std::int32_t* outv, std::int32_t from, std::int32_t to) {
  constexpr bool high = Modes & 4, band = Modes & 2, low = Modes & 1;
  std::int64_t bp = f.bandpass;
  std::int64_t lp = f.lowpass;
  const std::int64_t res = f.resonance;
  const std::int64_t cut = f.cutoff;
  for (std::int32_t k = from; k < to; ++k) {
    const std::int64_t before = bp, lowBefore = lp;
    const std::int64_t fed = (bp * res + ((bp >> 63) & 0xFF)) >> 8;
    const std::int64_t hp = filtin[k] + lp + fed;
    bp -= (hp * cut + ((hp >> 63) & 0xFFFF)) >> 16;
    lp += (bp * cut + ((bp >> 63) & 0xFFFF)) >> 16;
    std::int64_t filtout = 0;
    if constexpr (high) filtout -= hp;
    if constexpr (band) filtout -= bp;
    if constexpr (low) filtout += lp;
    outv[k] = static_cast<std::int32_t>(outputStage(nonfilt[k], filtout, mode));
    if (bp == before && lp == lowBefore) {
      // The integrators have settled (the rounding holds them): for as
      // long as the input stays the same, every step repeats this one.
      const std::int32_t in = filtin[k];
      std::int32_t j = k + 1;
      for (; j < to && filtin[j] == in; ++j)
        outv[j] = static_cast<std::int32_t>(outputStage(nonfilt[j], filtout, mode));
      k = j - 1;
    }
  }
  f.bandpass = bp;
  f.lowpass = lp;
}

void filteredOutputs(Filter& f, std::uint8_t mode, const std::int32_t* filtin, const std::int32_t* nonfilt,
                     std::int32_t* outv, std::int32_t from, std::int32_t to) {
  if (f.cutoff < 0 || f.resonance < 0) {
    // Not from the curves: the plain step, dividing after the product.
    Filter s = f;
    for (std::int32_t k = from; k < to; ++k) {
      const std::int64_t filtout = filterStep(s, filtin[k], mode);
      outv[k] = static_cast<std::int32_t>(outputStage(nonfilt[k], filtout, mode));
    }
    f = s;
    return;
  }
  switch ((mode >> 4) & 7) {
    case 0: filteredRun<0>(f, mode, filtin, nonfilt, outv, from, to); break;
    case 1: filteredRun<1>(f, mode, filtin, nonfilt, outv, from, to); break;
    case 2: filteredRun<2>(f, mode, filtin, nonfilt, outv, from, to); break;
    case 3: filteredRun<3>(f, mode, filtin, nonfilt, outv, from, to); break;
    case 4: filteredRun<4>(f, mode, filtin, nonfilt, outv, from, to); break;
    case 5: filteredRun<5>(f, mode, filtin, nonfilt, outv, from, to); break;
    case 6: filteredRun<6>(f, mode, filtin, nonfilt, outv, from, to); break;
    default: filteredRun<7>(f, mode, filtin, nonfilt, outv, from, to); break;
  }
}

// With the filter at rest and nothing routed into it, its output is 0 and it
// stays at rest; three voices at most reach 3 × 32768 × 15 / 74, far inside
// the clipping limits.
void unfilteredOutputs(std::uint8_t mode, const std::int32_t* nonfilt, std::int32_t* outv, std::int32_t m) {
  const std::int32_t volume = mode & 0x0F;
  for (std::int32_t k = 0; k < m; ++k) outv[k] = nonfilt[k] * volume / OUTPUT_SCALEDOWN;
}

// The prescaler after `n` calls, and the call (counted from 1) of its first
// reload: every reload sets the same coefficients while the registers stay.
struct Prescaler {
  std::int32_t firstReload;
  std::uint8_t after;
};

Prescaler prescalerAfter(std::uint8_t p, std::uint8_t reload, std::int32_t n) {
  const std::int32_t first = ((p - 1) & 0xFF) + 1;
  if (n < first) return {first, static_cast<std::uint8_t>(p - n)};
  const std::int32_t period = reload ? reload : 256;
  return {first, static_cast<std::uint8_t>(period - (n - first) % period)};
}

// The mode register over a run: its value now, and the changes still to come
// (cycles counted from the run's start).
struct ModeCursor {
  std::uint8_t mode;
  const ModeChange* next;
  const ModeChange* end;

  // Takes every change made by run cycle k.
  void reach(std::int32_t k) {
    for (; next != end && next->at <= k; ++next) mode = next->mode;
  }
  // The first run cycle after k, and at most `limit`, with another value.
  std::int32_t until(std::int32_t limit) const { return next != end && next->at < limit ? next->at : limit; }
};

// The filter and the output stage over cycles [0, m) of a chunk that starts
// at run cycle `base`, the coefficients changing before cycle `switchAt` and
// the mode register as `modes` says. `filtered`: a voice routed into the
// filter may have sounded.
void chunkOutputs(Filter& f, const Decoded& d, bool filtered, const std::int32_t* filtin, const std::int32_t* nonfilt,
                  std::int32_t* outv, std::int32_t switchAt, std::int32_t m, ModeCursor& modes, std::int32_t base) {
  const auto reload = [&] {
    if (switchAt < m) {
      f.cutoff = d.newCutoff;
      f.resonance = d.newResonance;
    }
  };
  // Cycles [from, to) of the chunk, a stretch per value of the mode register.
  const auto outputs = [&](bool running, std::int32_t from, std::int32_t to) {
    for (std::int32_t k = from; k < to;) {
      modes.reach(base + k);
      const std::int32_t stop = modes.until(base + to) - base;
      if (running)
        filteredOutputs(f, modes.mode, filtin, nonfilt, outv, k, stop);
      else
        unfilteredOutputs(modes.mode, nonfilt + k, outv + k, stop - k);
      k = stop;
    }
  };
  if (filtered || f.bandpass != 0 || f.lowpass != 0) {
    outputs(true, 0, switchAt);
    reload();
    outputs(true, switchAt, m);
  } else {
    reload();
    outputs(false, 0, m);
  }
}

// One chip's run voice by voice: the voices one after the other, chunk by
// chunk, then the filter and the output stage over each chunk's sums; with
// taps, each voice also into its own sums.
class VoiceWise {
 public:
  VoiceWise(Chip& c, const Decoded& d, std::int32_t n, SampleSums& out, SampleSums* taps, ModeCursor modes)
      : c_(c),
        d_(d),
        out_(out),
        taps_(taps),
        modes_(modes),
        runs_{voiceRunFor(d.voice[0]), voiceRunFor(d.voice[1]), voiceRunFor(d.voice[2])},
        prescaler_(prescalerAfter(c.prescaler, d.reload, n)),
        carried_(c.mod),
        hand_{c.mod, c.mod, c.mod} {
    for (int v = 0; v < 3; ++v) dependent_[v] = ringUsed(d.voice[v]) || syncUsed(d.voice[v]);
    // Each voice follows the one before it (the first voice the third
    // voice's previous cycle); start at a voice that follows nobody. When
    // every voice follows, at least one only through ring modulation (a
    // ring of three synced voices runs interleaved): its accumulator is its
    // own, so the hand-overs are worked out from the accumulators first.
    ringed_ = dependent_[0] && dependent_[1] && dependent_[2];
    if (ringed_)
      first_ = !syncUsed(d.voice[0]) ? 0 : !syncUsed(d.voice[1]) ? 1 : 2;
    else
      first_ = !dependent_[0] ? 0 : !dependent_[1] ? 1 : 2;
  }

  // The voices over the m cycles of the chunk from run cycle `done`.
  void voices(std::int32_t m) {
    std::fill_n(filtin_, m, 0);
    std::fill_n(nonfilt_, m, 0);
    filtered_ = false;
    lateFilled_ = false;
    if (ringed_) handOvers(m);
    for (int i = 0; i < 3; ++i) {
      const int v = (first_ + i) % 3;
      Neighbours nb{nullptr, nullptr, nullptr, nullptr};
      if (dependent_[v]) {
        nb.ringMsb = sourceMsb(v, m);
        nb.syncRise = sourceRise(v, m);
      }
      if (!ringed_ && dependent_[(v + 1) % 3]) {
        nb.msbOut = msb_[v];
        nb.riseOut = rise_[v];
      }
      std::int32_t* into = nullptr;
      bool heard = false;
      if (d_.route[v] == Route::Filter)
        into = filtin_;
      else if (d_.route[v] == Route::Direct)
        into = nonfilt_;
      if (taps_) std::fill_n(voiceOut_, m, 0);
      runs_[v](c_.env[v], c_.osc[v], hand_[v], d_.voice[v], d_.fold, m, taps_ ? voiceOut_ : into, nb, heard);
      if (taps_) {
        if (into)
          for (std::int32_t k = 0; k < m; ++k) into[k] += voiceOut_[k];
        taps_[v].addAll(voiceOut_, m);
      }
      if (d_.route[v] == Route::Filter && heard) filtered_ = true;
    }
    carried_ = hand_[2];
  }

  // What voice v takes from its source over the chunk: the voice before it,
  // or for the first voice the third one a cycle late.
  const std::uint32_t* sourceMsb(int v, std::int32_t m) {
    if (v != 0) return msb_[v - 1];
    fillLate(m);
    return lateMsb_;
  }
  const std::uint8_t* sourceRise(int v, std::int32_t m) {
    if (v != 0) return rise_[v - 1];
    fillLate(m);
    return lateRise_;
  }
  void fillLate(std::int32_t m) {
    if (lateFilled_) return;
    lateMsb_[0] = static_cast<std::uint32_t>(carried_.msb);
    lateRise_[0] = carried_.rise;
    std::copy_n(msb_[2], m - 1, lateMsb_ + 1);
    std::copy_n(rise_[2], m - 1, lateRise_ + 1);
    lateFilled_ = true;
  }

  // Every voice's bit 23 and its rise over the chunk, from the accumulators
  // alone, before any voice runs: from first_, whose accumulator is its
  // own, each voice after it either its own too (worked out stretch by
  // stretch) or reset by the rise of the one before, already recorded.
  void handOvers(std::int32_t m) {
    for (int i = 0; i < 3; ++i) {
      const int v = (first_ + i) % 3;
      const VoiceRegisters& r = d_.voice[v];
      const auto a0 = static_cast<std::uint32_t>(c_.osc[v].accu);
      if (!syncUsed(r)) {
        const bool test = r.ctrl & 0x08;
        recordMsb(test ? 0 : a0, a0, test ? 0 : r.freq, 0, m, Neighbours{nullptr, nullptr, msb_[v], rise_[v]});
        continue;
      }
      const std::uint8_t* reset = sourceRise(v, m);
      std::uint32_t* msb = msb_[v];
      std::uint8_t* rise = rise_[v];
      std::uint32_t accu = a0;
      for (std::int32_t k = 0; k < m; ++k) {
        const std::uint32_t before = accu;
        accu = reset[k] ? 0 : (accu + r.freq) & kAccuMask;
        msb[k] = accu & kMsb;
        rise[k] = (accu & kMsb) && !(before & kMsb);
      }
    }
  }

  // Cycles of the chunk from `done` before the first coefficient reload keep the old coefficients.
  std::int32_t switchAt(std::int32_t done, std::int32_t m) const {
    return std::clamp(prescaler_.firstReload - 1 - done, 0, m);
  }

  // The filter and the output stage over the chunk's sums, into the sample sums.
  void outputs(std::int32_t done, std::int32_t m) {
    chunkOutputs(c_.filter, d_, filtered_, filtin_, nonfilt_, outv_, switchAt(done, m), m, modes_, done);
    out_.addAll(outv_, m);
  }

  // Whether the chunk from `done` may take the filter's outputs in step with
  // another chip's: the filter runs, on coefficients from the curves, and
  // the mode register holds still.
  bool pairs(std::int32_t done, std::int32_t m) {
    modes_.reach(done);
    return (filtered_ || c_.filter.bandpass != 0 || c_.filter.lowpass != 0) && c_.filter.cutoff >= 0 &&
           c_.filter.resonance >= 0 && d_.newCutoff >= 0 && d_.newResonance >= 0 && modes_.until(done + m) == done + m;
  }

  // Leaves the voices' hand-over and the prescaler as the run ends.
  std::uint32_t finish() {
    c_.mod = hand_[2];
    c_.prescaler = prescaler_.after;
    return c_.osc[2].prevwf;
  }

  Chip& c_;
  const Decoded& d_;
  SampleSums& out_;
  SampleSums* taps_;
  ModeCursor modes_;
  const VoiceRunFn runs_[3];
  const Prescaler prescaler_;
  bool dependent_[3];
  bool ringed_;  // every voice follows its neighbour
  bool lateFilled_ = false;
  int first_;
  bool filtered_ = false;
  std::int32_t filtin_[kChunk];
  std::int32_t nonfilt_[kChunk];
  std::int32_t outv_[kChunk];
  std::int32_t voiceOut_[kChunk];  // one voice, for its tap
  std::uint32_t msb_[3][kChunk];
  std::uint8_t rise_[3][kChunk];
  // The third voice one cycle late, as the first voice sees it.
  std::uint32_t lateMsb_[kChunk];
  std::uint8_t lateRise_[kChunk];
  Modulation carried_;  // the third voice's last cycle before the chunk
  Modulation hand_[3];
};

std::uint32_t runVoiceWise(Chip& c, const Decoded& d, std::int32_t n, SampleSums& out, SampleSums* taps,
                           ModeCursor modes) {
  VoiceWise w(c, d, n, out, taps, modes);
  for (std::int32_t done = 0; done < n;) {
    const std::int32_t m = std::min(kChunk, n - done);
    w.voices(m);
    w.outputs(done, m);
    done += m;
  }
  return w.finish();
}

// Two chips' filters over cycles [from, to), in one loop: each filter is a
// chain from cycle to cycle that leaves the processor mostly waiting, and
// the two chains fill each other's gaps. The same steps as filteredRun.
template <int ModesA, int ModesB>
void filteredPair(Filter& fa, Filter& fb, std::uint8_t modeA, std::uint8_t modeB, const VoiceWise& a,
                  const VoiceWise& b, std::int32_t* outA, std::int32_t* outB, std::int32_t from, std::int32_t to) {
  std::int64_t bpA = fa.bandpass, lpA = fa.lowpass, bpB = fb.bandpass, lpB = fb.lowpass;
  const std::int64_t resA = fa.resonance, cutA = fa.cutoff, resB = fb.resonance, cutB = fb.cutoff;
  const std::int32_t* inA = a.filtin_;
  const std::int32_t* inB = b.filtin_;
  const std::int32_t* directA = a.nonfilt_;
  const std::int32_t* directB = b.nonfilt_;
  const auto step = [](std::int64_t& bp, std::int64_t& lp, std::int64_t res, std::int64_t cut, std::int32_t in,
                       std::int32_t direct, std::uint8_t mode, auto modes) {
    constexpr int Modes = decltype(modes)::value;
    const std::int64_t fed = (bp * res + ((bp >> 63) & 0xFF)) >> 8;
    const std::int64_t hp = in + lp + fed;
    bp -= (hp * cut + ((hp >> 63) & 0xFFFF)) >> 16;
    lp += (bp * cut + ((bp >> 63) & 0xFFFF)) >> 16;
    std::int64_t filtout = 0;
    if constexpr (Modes & 4) filtout -= hp;
    if constexpr (Modes & 2) filtout -= bp;
    if constexpr (Modes & 1) filtout += lp;
    return static_cast<std::int32_t>(outputStage(direct, filtout, mode));
  };
  for (std::int32_t k = from; k < to; ++k) {
    outA[k] = step(bpA, lpA, resA, cutA, inA[k], directA[k], modeA, std::integral_constant<int, ModesA>{});
    outB[k] = step(bpB, lpB, resB, cutB, inB[k], directB[k], modeB, std::integral_constant<int, ModesB>{});
  }
  fa.bandpass = bpA;
  fa.lowpass = lpA;
  fb.bandpass = bpB;
  fb.lowpass = lpB;
}

using PairFn = void (*)(Filter&, Filter&, std::uint8_t, std::uint8_t, const VoiceWise&, const VoiceWise&, std::int32_t*,
                        std::int32_t*, std::int32_t, std::int32_t);

template <int ModesA, std::size_t... B>
constexpr std::array<PairFn, 8> pairRow(std::index_sequence<B...>) {
  return {filteredPair<ModesA, static_cast<int>(B)>...};
}
template <std::size_t... A>
constexpr std::array<std::array<PairFn, 8>, 8> pairTable(std::index_sequence<A...>) {
  return {pairRow<static_cast<int>(A)>(std::make_index_sequence<8>{})...};
}
constexpr auto kPairs = pairTable(std::make_index_sequence<8>{});

// Two chips' chunks through the filter and the output stage together, in
// stretches between the coefficient reloads of either, when both filters
// run; otherwise each on its own.
void pairOutputs(VoiceWise& a, VoiceWise& b, std::int32_t done, std::int32_t m) {
  if (!a.pairs(done, m) || !b.pairs(done, m)) {
    a.outputs(done, m);
    b.outputs(done, m);
    return;
  }
  const std::int32_t switchA = a.switchAt(done, m), switchB = b.switchAt(done, m);
  const std::uint8_t modeA = a.modes_.mode, modeB = b.modes_.mode;
  const PairFn run = kPairs[(modeA >> 4) & 7][(modeB >> 4) & 7];
  const std::int32_t cuts[4] = {0, std::min(switchA, switchB), std::max(switchA, switchB), m};
  for (int i = 0; i < 3; ++i) {
    if (cuts[i] == switchA && switchA < m) {
      a.c_.filter.cutoff = a.d_.newCutoff;
      a.c_.filter.resonance = a.d_.newResonance;
    }
    if (cuts[i] == switchB && switchB < m) {
      b.c_.filter.cutoff = b.d_.newCutoff;
      b.c_.filter.resonance = b.d_.newResonance;
    }
    if (cuts[i + 1] > cuts[i])
      run(a.c_.filter, b.c_.filter, modeA, modeB, a, b, a.outv_, b.outv_, cuts[i], cuts[i + 1]);
  }
  a.out_.addAll(a.outv_, m);
  b.out_.addAll(b.outv_, m);
}

// Three chips' filters over cycles [from, to), in one loop, as filteredPair
// runs two: three chains fill each other's waiting. One loop per value of
// the mode bits that all three share.
template <int Modes>
void filteredTriple(VoiceWise& a, VoiceWise& b, VoiceWise& c, std::int32_t from, std::int32_t to) {
  std::int64_t bpA = a.c_.filter.bandpass, lpA = a.c_.filter.lowpass;
  std::int64_t bpB = b.c_.filter.bandpass, lpB = b.c_.filter.lowpass;
  std::int64_t bpC = c.c_.filter.bandpass, lpC = c.c_.filter.lowpass;
  const std::int64_t resA = a.c_.filter.resonance, cutA = a.c_.filter.cutoff;
  const std::int64_t resB = b.c_.filter.resonance, cutB = b.c_.filter.cutoff;
  const std::int64_t resC = c.c_.filter.resonance, cutC = c.c_.filter.cutoff;
  const std::uint8_t modeA = a.modes_.mode, modeB = b.modes_.mode, modeC = c.modes_.mode;
  const auto step = [](std::int64_t& bp, std::int64_t& lp, std::int64_t res, std::int64_t cut, std::int32_t in,
                       std::int32_t direct, std::uint8_t mode) {
    const std::int64_t fed = (bp * res + ((bp >> 63) & 0xFF)) >> 8;
    const std::int64_t hp = in + lp + fed;
    bp -= (hp * cut + ((hp >> 63) & 0xFFFF)) >> 16;
    lp += (bp * cut + ((bp >> 63) & 0xFFFF)) >> 16;
    std::int64_t filtout = 0;
    if constexpr (Modes & 4) filtout -= hp;
    if constexpr (Modes & 2) filtout -= bp;
    if constexpr (Modes & 1) filtout += lp;
    return static_cast<std::int32_t>(outputStage(direct, filtout, mode));
  };
  for (std::int32_t k = from; k < to; ++k) {
    a.outv_[k] = step(bpA, lpA, resA, cutA, a.filtin_[k], a.nonfilt_[k], modeA);
    b.outv_[k] = step(bpB, lpB, resB, cutB, b.filtin_[k], b.nonfilt_[k], modeB);
    c.outv_[k] = step(bpC, lpC, resC, cutC, c.filtin_[k], c.nonfilt_[k], modeC);
  }
  a.c_.filter.bandpass = bpA;
  a.c_.filter.lowpass = lpA;
  b.c_.filter.bandpass = bpB;
  b.c_.filter.lowpass = lpB;
  c.c_.filter.bandpass = bpC;
  c.c_.filter.lowpass = lpC;
}

using TripleFn = void (*)(VoiceWise&, VoiceWise&, VoiceWise&, std::int32_t, std::int32_t);
constexpr TripleFn kTriples[8] = {filteredTriple<0>, filteredTriple<1>, filteredTriple<2>, filteredTriple<3>,
                                  filteredTriple<4>, filteredTriple<5>, filteredTriple<6>, filteredTriple<7>};

// Three chips' chunks through the filter and the output stage together, in
// stretches between the coefficient reloads of any of them, when all three
// filters run with the same outputs picked; otherwise two of them together
// where they can.
void tripleOutputs(VoiceWise& a, VoiceWise& b, VoiceWise& c, std::int32_t done, std::int32_t m) {
  const bool pa = a.pairs(done, m), pb = b.pairs(done, m), pc = c.pairs(done, m);
  const int modes = (a.modes_.mode >> 4) & 7;
  if (!pa || !pb || !pc || ((b.modes_.mode >> 4) & 7) != modes || ((c.modes_.mode >> 4) & 7) != modes) {
    if (pa && pc) {
      pairOutputs(a, c, done, m);
      b.outputs(done, m);
    } else if (pb && pc) {
      pairOutputs(b, c, done, m);
      a.outputs(done, m);
    } else {
      pairOutputs(a, b, done, m);
      c.outputs(done, m);
    }
    return;
  }
  const TripleFn run = kTriples[modes];
  VoiceWise* const w[3] = {&a, &b, &c};
  std::int32_t cuts[5] = {0, a.switchAt(done, m), b.switchAt(done, m), c.switchAt(done, m), m};
  std::sort(cuts + 1, cuts + 4);
  for (int i = 0; i < 4; ++i) {
    for (VoiceWise* v : w) {
      const std::int32_t at = v->switchAt(done, m);
      if (cuts[i] == at && at < m) {
        v->c_.filter.cutoff = v->d_.newCutoff;
        v->c_.filter.resonance = v->d_.newResonance;
      }
    }
    if (cuts[i + 1] > cuts[i]) run(a, b, c, cuts[i], cuts[i + 1]);
  }
  for (VoiceWise* v : w) v->out_.addAll(v->outv_, m);
}

// Every voice is reset by its neighbour (sync): the accumulators depend on
// each other in a ring, which only the interleaved loop runs.
bool everyVoiceSyncs(const std::uint8_t* regs) {
  bool all = true;
  for (int v = 0; v < 3; ++v) all = all && syncUsed(voiceRegisters(regs + 7 * v));
  return all;
}

// One chip's run set up: the registers decoded, the chip's state in locals,
// the sums to add into; finish() puts the state back.
struct ChipRun {
  ChipRun(int which, const std::uint8_t* regs, std::int32_t left, std::int32_t ratio, std::int32_t* const* taps,
          std::int32_t* sums)
      : chip(which),
        d(decode(which, regs)),
        c(loadChip(which)),
        out{sums, left, ratio},
        tapOut{{taps ? taps[0] : nullptr, left, ratio},
               {taps ? taps[1] : nullptr, left, ratio},
               {taps ? taps[2] : nullptr, left, ratio}},
        tapped(taps != nullptr) {
    // The control registers stay as they are, so a gate edge can only
    // happen in the first cycle.
    for (int v = 0; v < 3; ++v) envelopeGate(c.env[v], d.voice[v].ctrl);
  }

  // The state back, and chip 0's read-back registers in memory; `wfout` is
  // the third voice's last output.
  void finish(std::uint32_t wfout) {
    out.flush();
    if (tapped)
      for (SampleSums& t : tapOut) t.flush();
    storeChip(chip, c);
    if (chip == 0) {
      memory[0xD41B] = static_cast<std::uint8_t>(wfout >> 8);
      memory[0xD41C] = c.env[2].level;
    }
  }

  int chip;
  const Decoded d;
  Chip c;
  SampleSums out;
  // ---- Voice taps (scopes): every voice into a buffer of its own, then into the mix.
  SampleSums tapOut[3];
  bool tapped;
};

// A run voice by voice or in SID()'s own order; with mode changes (`modes`
// not at its end) always voice by voice.
void run(int chip, const std::uint8_t* regs, std::int32_t n, std::int32_t* sums, std::int32_t left, std::int32_t ratio,
         std::int32_t* const* taps, ModeCursor modes) {
  ChipRun r(chip, regs, left, ratio, taps, sums);
  std::uint32_t wfout = 0;
  if (modes.next == modes.end && (everyVoiceSyncs(regs) || n < kShortRun)) {
    wfout =
        taps ? runInterleaved<true>(r.c, r.d, n, r.out, r.tapOut) : runInterleaved<false>(r.c, r.d, n, r.out, r.tapOut);
  } else {
    wfout = runVoiceWise(r.c, r.d, n, r.out, taps ? r.tapOut : nullptr, modes);
  }
  r.finish(wfout);
}

// Whether a run with mode changes can be one run: none of them cuts the
// third voice off or lets it back into the mix (the voices' sums change
// then), and not every voice is synced to its neighbour (only the
// interleaved loop runs those).
bool oneRunThrough(int chip, const std::uint8_t* regs, const ModeChange* changes, std::int32_t changeCount) {
  std::uint8_t r[kRegisterCount];
  std::copy_n(regs, kRegisterCount, r);
  const Route third = voiceRoute(chip * 3 + 2, regs);
  for (std::int32_t i = 0; i < changeCount; ++i) {
    r[0x18] = changes[i].mode;
    if (voiceRoute(chip * 3 + 2, r) != third) return false;
  }
  return !everyVoiceSyncs(regs);
}

}  // namespace

void runChip(int chip, const std::uint8_t* regs, std::int32_t n, std::int32_t* sums, std::int32_t left,
             std::int32_t ratio, std::int32_t* const* taps) {
  if (n <= 0) return;
  run(chip, regs, n, sums, left, ratio, taps, ModeCursor{regs[0x18], nullptr, nullptr});
}

void runChipPair(const PairedRun& a, const PairedRun& b, std::int32_t n, std::int32_t left, std::int32_t ratio) {
  if (n <= 0) return;
  const auto alone = [&](const PairedRun& p) {
    runChip(p.chip, p.regs, n, p.sums, left, ratio, p.taps, p.changes, p.changeCount);
  };
  const auto voiceWise = [&](const PairedRun& p) {
    return n >= kShortRun &&
           (p.changeCount == 0 ? !everyVoiceSyncs(p.regs) : oneRunThrough(p.chip, p.regs, p.changes, p.changeCount));
  };
  if (!voiceWise(a) || !voiceWise(b)) {
    alone(a);
    alone(b);
    return;
  }
  ChipRun ra(a.chip, a.regs, left, ratio, a.taps, a.sums);
  ChipRun rb(b.chip, b.regs, left, ratio, b.taps, b.sums);
  VoiceWise wa(ra.c, ra.d, n, ra.out, a.taps ? ra.tapOut : nullptr,
               ModeCursor{a.regs[0x18], a.changes, a.changes + a.changeCount});
  VoiceWise wb(rb.c, rb.d, n, rb.out, b.taps ? rb.tapOut : nullptr,
               ModeCursor{b.regs[0x18], b.changes, b.changes + b.changeCount});
  for (std::int32_t done = 0; done < n;) {
    const std::int32_t m = std::min(kChunk, n - done);
    wa.voices(m);
    wb.voices(m);
    pairOutputs(wa, wb, done, m);
    done += m;
  }
  ra.finish(wa.finish());
  rb.finish(wb.finish());
}

void runChipTriple(const PairedRun& a, const PairedRun& b, const PairedRun& c, std::int32_t n, std::int32_t left,
                   std::int32_t ratio) {
  if (n <= 0) return;
  const auto voiceWise = [&](const PairedRun& p) {
    return n >= kShortRun &&
           (p.changeCount == 0 ? !everyVoiceSyncs(p.regs) : oneRunThrough(p.chip, p.regs, p.changes, p.changeCount));
  };
  if (!voiceWise(a) || !voiceWise(b) || !voiceWise(c)) {
    runChipPair(a, b, n, left, ratio);
    runChip(c.chip, c.regs, n, c.sums, left, ratio, c.taps, c.changes, c.changeCount);
    return;
  }
  ChipRun ra(a.chip, a.regs, left, ratio, a.taps, a.sums);
  ChipRun rb(b.chip, b.regs, left, ratio, b.taps, b.sums);
  ChipRun rc(c.chip, c.regs, left, ratio, c.taps, c.sums);
  VoiceWise wa(ra.c, ra.d, n, ra.out, a.taps ? ra.tapOut : nullptr,
               ModeCursor{a.regs[0x18], a.changes, a.changes + a.changeCount});
  VoiceWise wb(rb.c, rb.d, n, rb.out, b.taps ? rb.tapOut : nullptr,
               ModeCursor{b.regs[0x18], b.changes, b.changes + b.changeCount});
  VoiceWise wc(rc.c, rc.d, n, rc.out, c.taps ? rc.tapOut : nullptr,
               ModeCursor{c.regs[0x18], c.changes, c.changes + c.changeCount});
  for (std::int32_t done = 0; done < n;) {
    const std::int32_t m = std::min(kChunk, n - done);
    wa.voices(m);
    wb.voices(m);
    wc.voices(m);
    tripleOutputs(wa, wb, wc, done, m);
    done += m;
  }
  ra.finish(wa.finish());
  rb.finish(wb.finish());
  rc.finish(wc.finish());
}

void runChip(int chip, const std::uint8_t* regs, std::int32_t n, std::int32_t* sums, std::int32_t left,
             std::int32_t ratio, std::int32_t* const* taps, const ModeChange* changes, std::int32_t changeCount) {
  if (n <= 0) return;
  if (changeCount > 0 && oneRunThrough(chip, regs, changes, changeCount)) {
    run(chip, regs, n, sums, left, ratio, taps, ModeCursor{regs[0x18], changes, changes + changeCount});
    return;
  }
  // Stretch by stretch, each with its own value of the register.
  std::uint8_t r[kRegisterCount];
  std::copy_n(regs, kRegisterCount, r);
  std::int32_t from = 0;
  for (std::int32_t i = 0; i <= changeCount; ++i) {
    const std::int32_t to = i < changeCount ? changes[i].at : n;
    // Where cycle `from` of the run goes into the sums.
    std::int32_t index = 0;
    std::int32_t stillLeft = left - from;
    if (from >= left) {
      index = 1 + (from - left) / ratio;
      stillLeft = ratio - (from - left) % ratio;
    }
    std::int32_t* tapsAt[3] = {};
    if (taps)
      for (int v = 0; v < 3; ++v) tapsAt[v] = taps[v] + index;
    if (to > from)
      run(chip, r, to - from, sums + index, stillLeft, ratio, taps ? tapsAt : nullptr,
          ModeCursor{r[0x18], nullptr, nullptr});
    if (i < changeCount) r[0x18] = changes[i].mode;
    from = to;
  }
}

}  // namespace tansy::sid
