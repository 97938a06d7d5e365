// The frame driver: restarts the tune's play routine once per frame, steps the
// 6502 and clocks every SID chip once per emulated cycle, and averages the
// chips' summed output over the cycles of each sample.
//
// Time runs in ticks, sampleratio of them per sample; on each tick the
// processor goes first and then every chip is clocked. The chips only meet
// the processor where it touches them: an instruction that writes into the
// sound chips' address ranges changes what they play from its tick on, and
// one that reads the chip-0 read-back registers sees what they held at the
// tick before. So sid_generate runs the processor on its own and lets the
// chips catch up (sid::runChip) only at such instructions and at the end of
// each piece of samples; a processor that has finished its play call costs
// nothing until the next frame.
#include <algorithm>
#include <cstring>

#include "engine/counted_loop.h"
#include "engine/driver.h"
#include "engine/interrupts.h"
#include "engine/loop_watch.h"
#include "engine/processor.h"
#include "engine/sid_chip.h"
#include "engine/tansy.h"
#include "engine/voices.h"

namespace tansy {

namespace {

constexpr std::uint32_t kRomExitA = 0xEA31;  // the system ROM's interrupt exits
constexpr std::uint32_t kRomExitB = 0xEA81;

// Samples summed per pass of sid_generate.
constexpr std::int32_t kPiece = PieceMix::kSamples;

// Registers the chips' runs read: up to the last one a chip looks at ($18).
constexpr std::size_t kChipRegisters = 0x19;

// End of the play call: a return with an empty stack, or a jump from RAM to
// one of the ROM's interrupt exits while the ROM is in view.
inline bool playEnded(std::uint8_t r, std::uint32_t from, std::uint32_t to) {
  return r >= 254 || ((memory[1] & 3) >= 2 && from < 0xE000 && (to == kRomExitA || to == kRomExitB));
}

// A CIA-timed subtune that touches timer A sets the length of the next
// frames (reads count too).
inline void timerRule(std::uint32_t a) {
  if ((a == 0xDC04 || a == 0xDC05) && (memory[1] & 3) != 0 && timermode[timermode_index(subtune)] == 1)
    frame_sampleperiod = static_cast<std::int32_t>((memory[0xDC04] + 256u * memory[0xDC05]) / clock_ratio);
}

// Stores into the chip-0 mirror area also reach chip 0's register, unless
// they fall into the 31-address window of a further chip.
inline void mirrorRule(std::uint32_t a) {
  if (a >= 0xD420 && a < 0xD800 && (memory[1] & 3) != 0 && !(a >= SID_address[1] && a <= SID_address[1] + 30) &&
      !(a >= SID_address[2] && a <= SID_address[2] + 30))
    memory[a & 0xD41F] = memory[a];
}

// What an instruction did: the end of the play call and the two rules that
// watch its effective address, in this order.
void afterInstruction(std::uint8_t r) {
  if (playEnded(r, pPC, PC)) finished = 1;
  timerRule(addr);
  mirrorRule(storadd);
}

// The same for a processor held in a cpu::Processor; `at` is where the
// instruction started.
void afterInstruction(const cpu::Processor& p, std::uint8_t r, std::uint32_t at) {
  if (playEnded(r, at, p.PC)) finished = 1;
  timerRule(p.addr);
  mirrorRule(p.storadd);
}

void executeInstruction() {
  pPC = PC;
  afterInstruction(CPU());
}

// One processor tick: count down the running instruction, or execute the next.
inline void processorTick() {
  cycles = static_cast<std::int8_t>(cycles - 1);
  if (cycles >= 1) return;
  executeInstruction();
}

void startFrame() {
  framecnt = frame_sampleperiod;
  finished = 0;
  PC = playaddr;
  SP = 255;
}

void startFrame(cpu::Processor& p) {
  framecnt = frame_sampleperiod;
  finished = 0;
  p.PC = playaddr;
  p.SP = 255;
}

// Whether the opcode reaches memory through `addr`: every instruction of the
// ALU and control groups, and the shift group's except those on A or implied
// ($x A). The single-byte and branch groups touch only the stack and the
// instruction stream.
inline bool reachesAddr(std::uint8_t ir) {
  if (ir & 0x01) return true;
  if (ir & 0x02) return (ir & 0x0F) != 0x0A;
  return (ir & 0x0F) != 0x08 && (ir & 0x1F) != 0x10;
}

// Reading $D41B/$D41C, directly or as the second byte of a word at $D41A.
inline bool readsBack(std::uint32_t a) { return a >= 0xD41A && a <= 0xD41C; }

// A play routine caught in a loop that cannot leave is moved on by whole
// turns of it (loop_watch.h): nothing outside the processor breaks into a
// play call under these frame rules, so the rest of its budget is that loop.
// A model that can interrupt the processor must turn this off or bound each
// skip by its next event.
constexpr bool kLoopsMaySkip = true;

// The ticks of a frame run before the watch for loops begins, unless the
// frame before found one: most play routines return well before, and run at
// full speed without it.
constexpr std::int32_t kUnwatchedTicks = 4096;

// A tick no span reaches.
constexpr std::int32_t kNever = INT32_MAX;

// Code running in or right below the I/O area fetches from the chips' registers.
inline bool inIoArea(std::uint32_t pc) { return pc - 0xCFFD < 0xE000 - 0xCFFD; }

// Chip 0 with its mirrors, and the registers of chips 1 and 2.
inline bool touchesChips(std::uint32_t a) {
  return a - 0xD400 < 0x400 || (SIDamount >= 2 && a - SID_address[1] < kChipRegisters) ||
         (SIDamount == 3 && a - SID_address[2] < kChipRegisters);
}

// The registers an instruction starts from (the rest it sets afresh), one
// machine word each: copied field by field after every instruction of a
// burst, they stay out of the processor's own fields, which the compiler
// would otherwise store and load in pairs.
struct StartRegisters {
  std::uint32_t pc, addr, x, y, st;
  std::int32_t a, sp, t;

  WAVEMOOR_FORCE_INLINE void take(const cpu::Processor& p) {
    pc = p.PC;
    addr = p.addr;
    x = p.X;
    y = p.Y;
    st = p.ST;
    a = p.A;
    sp = p.SP;
    t = p.T;
  }
  void restore(cpu::Processor& p) const {
    p.PC = pc;
    p.addr = addr;
    p.X = static_cast<std::uint8_t>(x);
    p.Y = static_cast<std::uint8_t>(y);
    p.ST = static_cast<std::uint8_t>(st);
    p.A = static_cast<std::int16_t>(a);
    p.SP = static_cast<std::int16_t>(sp);
    p.T = static_cast<std::int16_t>(t);
  }
};

// The chips of one piece of samples, clocked up to `clockedTo` with the
// registers they have seen last.
class Chips {
 public:
  // `sums` per chip (all the same array for the mono mix); `taps` per voice, or null.
  Chips(std::int32_t* const* sums, std::int32_t* const* taps, std::int32_t ratio)
      : sums_{sums[0], sums[1], sums[2]},
        taps_(taps),
        ratio_(ratio),
        count_(std::clamp<std::int32_t>(SIDamount, 1, 3)) {
    refresh();
  }

  // Clocks every chip through the ticks before `tick`, in step from where
  // they stand together (runChipPair, runChipTriple): of three, the one
  // furthest behind is brought up to the next alone, those two up to the
  // third side by side, and all three on together.
  void catchUp(std::int32_t tick) {
    if (count_ == 3) {
      int order[3] = {0, 1, 2};
      std::sort(order, order + 3, [this](int a, int b) { return clockedTo_[a] < clockedTo_[b]; });
      catchUp(order[0], std::min(clockedTo_[order[1]], tick));
      const int behind[2] = {order[0], order[1]};
      catchUpTogether(behind, 2, std::min(clockedTo_[order[2]], tick));
      const int all[3] = {0, 1, 2};
      catchUpTogether(all, 3, tick);
    } else if (count_ == 2) {
      const std::int32_t together = std::min(std::max(clockedTo_[0], clockedTo_[1]), tick);
      catchUp(0, together);
      catchUp(1, together);
      const int both[2] = {0, 1};
      catchUpTogether(both, 2, tick);
    }
    for (int chip = 0; chip < count_; ++chip) catchUp(chip, tick);
  }

  // Clocks one chip through the ticks before `tick`. Each chip keeps its
  // own time: a store into one chip lets only that one catch up (unless
  // it is kAlongside behind), so that a tune writing to two chips in turn
  // gives each the longer runs between its own writes.
  void catchUp(int chip, std::int32_t tick) {
    const std::int32_t from = clockedTo_[chip];
    const std::int32_t n = tick - from;
    if (n <= 0) return;
    const std::int32_t at = from / ratio_;
    const std::int32_t left = ratio_ - from % ratio_;
    std::int32_t* taps[3] = {};
    if (taps_)
      for (int v = 0; v < 3; ++v) taps[v] = taps_[chip * 3 + v] + at;
    Pending& p = pending_[chip];
    // The changes made before `tick`; later ones stay pending, counted from it.
    std::int32_t taken = 0;
    while (taken < p.count && p.changes[taken].at < n) ++taken;
    sid::runChip(chip, regs_[chip], n, sums_[chip] + at, left, ratio_, taps_ ? taps : nullptr, p.changes, taken);
    if (taken > 0) regs_[chip][0x18] = p.changes[taken - 1].mode;
    for (std::int32_t i = taken; i < p.count; ++i) p.changes[i - taken] = {p.changes[i].at - n, p.changes[i].mode};
    p.count -= taken;
    clockedTo_[chip] = tick;
  }

  // Two or three chips, all clocked to the same tick, through the ticks before `tick`.
  void catchUpTogether(const int* chips, int count, std::int32_t tick) {
    const std::int32_t from = clockedTo_[chips[0]];
    const std::int32_t n = tick - from;
    if (n <= 0) return;
    for (int i = 1; i < count; ++i)
      if (clockedTo_[chips[i]] != from) return;
    const std::int32_t at = from / ratio_;
    const std::int32_t left = ratio_ - from % ratio_;
    std::int32_t* taps[3][3] = {};
    sid::PairedRun runs[3];
    std::int32_t taken[3] = {};
    for (int i = 0; i < count; ++i) {
      const int chip = chips[i];
      if (taps_)
        for (int v = 0; v < 3; ++v) taps[i][v] = taps_[chip * 3 + v] + at;
      const Pending& p = pending_[chip];
      while (taken[i] < p.count && p.changes[taken[i]].at < n) ++taken[i];
      runs[i] = {chip, regs_[chip], sums_[chip] + at, taps_ ? taps[i] : nullptr, p.changes, taken[i]};
    }
    if (count == 3)
      sid::runChipTriple(runs[0], runs[1], runs[2], n, left, ratio_);
    else
      sid::runChipPair(runs[0], runs[1], n, left, ratio_);
    for (int i = 0; i < count; ++i) {
      const int chip = chips[i];
      Pending& p = pending_[chip];
      if (taken[i] > 0) regs_[chip][0x18] = p.changes[taken[i] - 1].mode;
      for (std::int32_t j = taken[i]; j < p.count; ++j)
        p.changes[j - taken[i]] = {p.changes[j].at - n, p.changes[j].mode};
      p.count -= taken[i];
      clockedTo_[chip] = tick;
    }
  }

  // After a store that may have reached chip `chip` on tick `tick`: the
  // chip catches up and takes its registers afresh, unless they are as it
  // has them (nothing to do) or only the mode and volume register moved,
  // which the chip's run takes on from that tick without ending.
  void stored(int chip, std::int32_t tick) {
    const std::uint8_t* now = memory + (chip == 0 ? 0xD400 : SID_address[chip]);
    Pending& p = pending_[chip];
    const std::uint8_t mode = p.count > 0 ? p.changes[p.count - 1].mode : regs_[chip][0x18];
    if (std::memcmp(now, regs_[chip], 0x18) == 0) {
      if (now[0x18] == mode) return;
      const std::int32_t at = tick - clockedTo_[chip];
      if (at <= 0 && p.count == 0) {
        regs_[chip][0x18] = now[0x18];
        return;
      }
      if (at > 0 && p.count < kPendingChanges) {
        p.changes[p.count++] = {at, now[0x18]};
        return;
      }
    }
    // A long way behind, the chip is brought up with the others, side by
    // side: the stretch is long enough for their filters' one loop to pay.
    if (count_ >= 2 && tick - clockedTo_[chip] >= kAlongside)
      catchUp(tick);
    else
      catchUp(chip, tick);
    refresh(chip);
  }

  // The registers as the processor has left them.
  void refresh() {
    for (int chip = 0; chip < count_; ++chip) refresh(chip);
  }
  void refresh(int chip) {
    if (chip < 0 || chip >= 3) return;
    std::memcpy(regs_[chip], memory + (chip == 0 ? 0xD400 : SID_address[chip]), kChipRegisters);
  }

  // Executes the instruction on tick `tick` from the I/O area: the chips
  // catch up before it, and see what it left.
  void executeInIoArea(cpu::Processor& p, std::int32_t tick) {
    catchUp(tick);
    const std::uint32_t at = p.PC;
    afterInstruction(p, p.step(), at);
    refresh();
  }

  // Finishes an instruction that ran on tick `tick` and reached the chips
  // (`r`: its result). One that read the read-back registers runs again
  // from `before`, the registers it started from, and `readBack`, what
  // $D41A-$D41C held then (a read-modify-write may have changed them),
  // once chip 0 has caught up to it. A store goes to every chip whose
  // registers it may change (stored()).
  void finishMeeting(cpu::Processor& p, std::uint8_t r, std::uint32_t at, std::int32_t tick,
                     const StartRegisters& before, const std::uint8_t (&readBack)[3]) {
    if (readsBack(p.addr)) {
      before.restore(p);
      std::memcpy(memory + 0xD41A, readBack, 3);
      catchUp(0, tick);
      r = p.step();
    }
    afterInstruction(p, r, at);
    if (touchesChips(p.addr))
      for (int chip = 0; chip < count_; ++chip)
        if (reaches_(chip, p.addr)) stored(chip, tick);
  }

 private:
  std::int32_t* sums_[3];
  std::int32_t* const* taps_;
  std::int32_t ratio_;
  std::int32_t count_;  // chips clocked
  // Whether an access at `a` may change the registers chip `chip` reads:
  // chip 0 through its whole area with the mirrors, a further chip through
  // its own window, or through the mirror's store into $D400-$D41F.
  static bool reaches_(int chip, std::uint32_t a) {
    if (chip == 0) return a - 0xD400 < 0x400;
    const std::uint32_t base = SID_address[chip];
    return a - base < kChipRegisters || (a - 0xD400 < 0x400 && (a & 0xD41F) - base < kChipRegisters);
  }

  // Ticks a chip must be behind for a store into it to bring every chip up.
  static constexpr std::int32_t kAlongside = 1024;

  // Values the mode register took since clockedTo_, in the order written.
  static constexpr std::int32_t kPendingChanges = 64;
  struct Pending {
    sid::ModeChange changes[kPendingChanges];
    std::int32_t count = 0;
  };

  std::int32_t clockedTo_[3] = {};
  std::uint8_t regs_[3][kChipRegisters] = {};  // as of clockedTo_
  Pending pending_[3];
};

// A burst of the render path's processor: instructions run in the threaded
// interpreter (Processor::run) for as long as they keep away from the chips,
// which then need not catch up. The burst ends after an instruction that
// reached the chips (left for Chips::finishMeeting to finish, with the
// registers it started from), before one that starts in the I/O area, after
// the end of the play call, and where the next instruction would start at
// or past `limit`. Everything else an instruction does is looked at here as
// the tick-by-tick form does: the timer rule and, Watched, the watch for
// loops that cannot leave. Each check is one compare on the common path,
// and the copy of the registers a handful of stores: the functor is inlined
// into every opcode's code, whose jump to the next opcode stays its own only
// while the code after the functor's last branch is short.
struct BurstState {
  std::int32_t tick;      // of the instruction just run
  std::int32_t limit;     // the span's end; unwatched, the tick the watch begins at, if that is earlier
  std::int32_t end;       // of the span
  StartRegisters before;  // the registers before the instruction just run
  std::uint32_t at = 0;   // where it started
  std::uint8_t result = 0;
  bool met = false;  // it reached the chips, and is not finished yet
};

template <bool Watched>
struct Burst : BurstState {
  Burst(const cpu::Processor& p, std::int32_t from, std::int32_t until, std::int32_t spanEnd)
      : BurstState{from, until, spanEnd, {}} {
    before.take(p);
  }

  // An effective address in $D400-$DFFF: the chips, or the CIA's timer.
  [[gnu::noinline]] bool meetsIo(const cpu::Processor& p, std::uint8_t r) {
    if (reachesAddr(p.IR) && touchesChips(p.addr)) {
      met = true;
      result = r;
      return true;
    }
    timerRule(p.addr);
    return false;
  }

  WAVEMOOR_FORCE_INLINE bool operator()(cpu::Processor& p, std::uint8_t r, std::uint32_t from) {
    at = from;
    if (p.addr - 0xD400 < 0xE000 - 0xD400) [[unlikely]]
      if (meetsIo(p, r)) return false;
    // No mirror rule: a store into the mirrors reaches the chips, and ends the burst above.
    bool ended = false;
    // The next instruction in the I/O area, or at one of the ROM's interrupt exits.
    if (r != 0 || p.PC - 0xCFFD < kRomExitB + 1 - 0xCFFD) [[unlikely]] {
      ended = playEnded(r, from, p.PC);
      if (ended) finished = 1;
      ended = ended || inIoArea(p.PC);
    }
    if constexpr (Watched) {
      // Nothing in a burst met the chips, so nothing read changes with time.
      loops::watch.note(p, false);
      if (const std::int32_t turn = loops::watch.after(p, from, tick + p.cycles); turn > 0) [[unlikely]] {
        const std::int32_t skip = (end - tick - 1) / turn * turn;
        tick += skip;
        loops::skippedTicks += static_cast<std::uint64_t>(skip);
      }
    }
    before.take(p);
    const std::int32_t next = tick + p.cycles;
    if (ended || next >= limit) [[unlikely]]
      return false;
    tick = next;
    return true;
  }
};

// Up to kPiece samples. Every chip output is a whole number of at most
// 32768 in size and a sample sums at most 3 × ratio of them, so with
// ratio ≤ 128 the single-precision sum is exact and its single-precision
// quotient truncates to the same value as the integer quotient (a quotient
// that is not whole lies at least 1/ratio away from the next whole number,
// far more than half a unit in the last place): integers give the same samples.
void generatePiece(std::int16_t* buffer, std::int32_t count, const VoiceOutput* how) {
  const std::int32_t ratio = sampleratio;
  // ---- Stereo and voice taps: chips 2 and 3 summed apart, each voice on its own.
  bool tapped = false;
  if (how)
    for (const std::int16_t* t : how->taps) tapped = tapped || t;
  PieceMix mix(how && how->stereo, tapped);
  Chips chips(mix.chipOut, mix.voiceOut(), ratio);
  // The registers stay in a Processor through the piece (locals in, loop, locals out).
  cpu::Processor p;
  p.load();
  std::uint32_t lastAt = pPC;
  for (std::int32_t s = 0; s < count;) {
    framecnt = framecnt - 1;
    if (framecnt < 1) startFrame(p);
    // The frame's samples in this piece; those after the first count
    // framecnt down without reaching a frame start.
    const std::int32_t span = std::min(std::max(framecnt, 1), count - s);
    framecnt -= span - 1;
    std::int32_t tick = s * ratio;
    const std::int32_t end = (s + span) * ratio;
    // Loops that cannot leave: watched past the first ticks of the span
    // (from its start where the last span found one), and moved on by
    // whole turns up to the span's end. The chips catch up over the
    // skipped ticks at their next meeting with the processor, as ever.
    const bool watched = kLoopsMaySkip && !finished && loops::watch.restart();
    // The watch looks at an instruction run on tick t when t + 1 > this.
    const std::int32_t watchFrom = watched ? tick + (loops::watch.onLoop() ? 0 : kUnwatchedTicks) : kNever;
    // After an instruction that met the chips, with `tick` on the one
    // after it: what the chips hand back changes with time, so it breaks
    // a loop.
    const auto watchMeeting = [&] {
      if (tick <= watchFrom) return;
      loops::watch.note(p, true);
      if (const std::int32_t turn = loops::watch.after(p, lastAt, tick + p.cycles - 1); turn > 0) {
        const std::int32_t skip = (end - tick) / turn * turn;
        tick += skip;
        loops::skippedTicks += static_cast<std::uint64_t>(skip);
      }
    };
    // The processor's ticks: countdowns taken in one step, instructions
    // in bursts between meetings with the chips, until the play call
    // ends or the frame does.
    while (tick < end && !finished) {
      if (p.cycles >= 2) {
        const std::int32_t idle = std::min<std::int32_t>(p.cycles - 1, end - tick);
        p.cycles = static_cast<std::int8_t>(p.cycles - idle);
        tick += idle;
        continue;
      }
      p.cycles = static_cast<std::int8_t>(p.cycles - 1);
      if (inIoArea(p.PC)) {
        lastAt = p.PC;
        chips.executeInIoArea(p, tick);
        ++tick;
        watchMeeting();
        continue;
      }
      std::uint8_t readBack[3];
      std::memcpy(readBack, memory + 0xD41A, 3);
      const auto finishBurst = [&](const BurstState& burst) {
        lastAt = burst.at;
        tick = burst.tick + 1;
        if (!burst.met) return;
        chips.finishMeeting(p, burst.result, burst.at, burst.tick, burst.before, readBack);
        watchMeeting();
      };
      if (tick >= watchFrom)
        finishBurst(p.run(Burst<true>(p, tick, end, end)));
      else
        finishBurst(p.run(Burst<false>(p, tick, std::min(end, watchFrom), end)));
    }
    if (watched) loops::watch.ended(!finished);
    s += span;
  }
  p.store();
  pPC = lastAt;
  chips.catchUp(count * ratio);
  mix.writeOut(buffer, how ? how->taps : nullptr, count, ratio, how);
}

// A stretch of a skipped frame, looked at after each of its instructions:
// the end of the play call, the timer and mirror rules, and the tick budget
// (an instruction takes its tick and then its countdown, `cycles` ticks in
// all). Watched, it also moves a loop that cannot leave on by whole turns.
template <bool Watched>
struct SkippedFrame {
  std::int32_t ticks;
  std::uint32_t lastPC;
  bool done = false;
  std::uint32_t lastBranch = 0x10000;  // the last branch taken back, and the budget after it
  std::int32_t ticksAtBranch = 0;

  // After a branch back at `at`: the second pass in a row of the same
  // branch (taken both times, no other branch between) has timed one
  // turn of its loop; a counted loop is moved on by whole turns, up to the
  // last, and so that the turn after the skip ends within the budget (that
  // turn sets what the skipped ones left). Only values go to the call, so
  // that the registers stay in machine registers around it.
  WAVEMOOR_FORCE_INLINE void branchedBack(cpu::Processor& p, std::uint32_t at) {
    if (at == lastBranch && loops::notCounted[at & 0xFF] != at) [[unlikely]] {
      const loops::CountedSkip s = loops::countedSkip(p.PC, at, p.X, p.Y, ticksAtBranch - ticks, ticks);
      if (s.turns > 0) {
        if (s.onY)
          p.Y = s.index;
        else
          p.X = s.index;
        ticks -= s.ticks;
      }
    }
    lastBranch = at;
    ticksAtBranch = ticks;
  }

  WAVEMOOR_FORCE_INLINE bool operator()(cpu::Processor& p, std::uint8_t r, std::uint32_t at) {
    lastPC = at;
    if (r != 0 || p.PC == kRomExitA || p.PC == kRomExitB) done = playEnded(r, at, p.PC);
    if ((p.addr | 1) == 0xDC05) timerRule(p.addr);
    if (p.storadd >= 0xD420) mirrorRule(p.storadd);
    if (done) return false;  // the countdown stays as it is
    ticks -= p.cycles;
    if constexpr (Watched) {
      // The chips stand still while frames are skipped, so no read
      // changes with time: only stores can break a loop. Whole turns
      // are skipped while the budget stays above 0; every rule above
      // saw each of their accesses on the turn already run, and sees
      // the same on every turn after it (a timer read sets the same
      // length again).
      loops::watch.note(p, false);
      if (const std::int32_t turn = loops::watch.after(p, at, -ticks); turn > 0) {
        const std::int32_t skip = (ticks - 1) / turn * turn;
        ticks -= skip;
        loops::skippedTicks += static_cast<std::uint64_t>(skip);
      }
    }
    if ((p.IR & 0x1F) == 0x10) {  // a branch: passes of one in a row time a turn
      if ((p.PC & 0xFFFF) <= at) [[unlikely]]
        branchedBack(p, at);
      else
        lastBranch = 0x10000;
    }
    if (ticks > 0) return true;  // the countdown has run out: the next step sets it afresh
    // The budget ends inside the countdown (or right at its end).
    p.cycles = static_cast<std::int8_t>(1 - ticks);
    return false;
  }
};

// Runs `ticks` ticks of a skipped frame, a countdown carried into them
// first. Two stretches in a row run exactly as one of their summed length.
template <bool Watched>
void runStretch(cpu::Processor& p, std::int32_t ticks, std::uint32_t& lastPC, bool& done) {
  SkippedFrame<Watched> stretch{ticks, lastPC};
  if (p.cycles >= 2) {
    const std::int32_t idle = std::min<std::int32_t>(p.cycles - 1, stretch.ticks);
    p.cycles = static_cast<std::int8_t>(p.cycles - idle);
    stretch.ticks -= idle;
  }
  if (stretch.ticks > 0) stretch = p.run(stretch);
  lastPC = stretch.lastPC;
  done = stretch.done;
}

}  // namespace

namespace detail {

namespace {

std::int16_t averaged(float acc) {
  auto v = static_cast<std::int32_t>(acc / static_cast<float>(sampleratio));
  if (v >= 32768)
    v = 32767;
  else if (v < -32768)
    v = -32768;
  return static_cast<std::int16_t>(v);
}

}  // namespace

void generateTickByTick(std::int16_t* buffer, std::int32_t count, const VoiceOutput* how) {
  const bool stereo = how && how->stereo;
  const ChipGains g = stereoGains(SIDamount, how ? how->width : kFullWidth);
  for (std::int32_t i = 0; i < count; ++i) {
    framecnt = framecnt - 1;
    if (framecnt < 1) startFrame();
    float acc = 0.0f;
    // ---- Stereo and voice taps: the right side apart, each voice's level after its chip's call.
    float right = 0.0f;
    float voices[kVoices] = {};
    const auto chipDone = [&](int chip, std::int64_t out) {
      if (stereo) {
        acc += static_cast<float>(g.left[chip]) / kFullWidth * static_cast<float>(out);
        right += static_cast<float>(g.right[chip]) / kFullWidth * static_cast<float>(out);
      } else {
        acc += static_cast<float>(out);
      }
      if (how)
        for (int ch = chip * 3; ch < chip * 3 + 3; ++ch)
          voices[ch] += static_cast<float>(sid::voiceLevel(prevwfout[ch], envcnt[ch]));
    };
    for (std::int32_t tick = 0; tick < sampleratio; ++tick) {
      if (!finished) processorTick();
      chipDone(0, SID(0, 0xD400));
      if (SIDamount >= 2) chipDone(1, SID(1, SID_address[1]));
      if (SIDamount == 3) chipDone(2, SID(2, SID_address[2]));
    }
    if (how)
      for (int ch = 0; ch < kVoices; ++ch)
        if (how->taps[ch]) how->taps[ch][i] = averaged(voices[ch]);
    if (stereo) {
      buffer[2 * i] = averaged(acc);
      buffer[2 * i + 1] = averaged(right);
    } else {
      buffer[i] = averaged(acc);
    }
  }
}

void skipFramesTickByTick(std::int32_t frames) {
  for (std::int32_t f = 0; f < frames; ++f) {
    PC = playaddr;
    SP = 255;
    finished = 0;
    for (std::int32_t tick = 0; tick < 20001 && !finished; ++tick) processorTick();
  }
  framecnt = 1;
}

}  // namespace detail

namespace {

void generate(std::int16_t* buffer, std::int32_t count, const VoiceOutput* how) {
  if (interrupts::active) return interrupts::generate(buffer, count, how);
  if (sampleratio < 1 || sampleratio > 128) {
    detail::generateTickByTick(buffer, count, how);
    return;
  }
  sid::prepareCoefficientTables();
  VoiceOutput piece;
  if (how) piece = *how;
  const std::int32_t channels = how && how->stereo ? 2 : 1;
  loops::watch.reset();  // what happened to the memory since the last call is not known
  while (count > 0) {
    const std::int32_t n = std::min(count, kPiece);
    generatePiece(buffer, n, how ? &piece : nullptr);
    buffer += n * channels;
    for (std::int16_t*& t : piece.taps)
      if (t) t += n;
    count -= n;
  }
}

}  // namespace

void sid_generate(std::int16_t* buffer, std::int32_t count) { generate(buffer, count, nullptr); }

void sid_generate_voices(std::int16_t* buffer, std::int32_t count, const VoiceOutput& how) {
  generate(buffer, count, &how);
}

void sid_skip_frames(std::int32_t frames) {
  if (interrupts::active) return interrupts::skipFrames(frames);
  constexpr std::int32_t kBudget = 20001;  // ticks of a skipped frame at most
  cpu::Processor p;
  p.load();
  std::uint32_t lastPC = pPC;
  loops::watch.reset();
  loops::notCounted.fill(0x10000);  // the code may have changed
  for (std::int32_t f = 0; f < frames; ++f) {
    p.PC = playaddr;
    p.SP = 255;
    // Watched from the start where the last frame found a loop.
    const std::int32_t head = kLoopsMaySkip && loops::watch.onLoop() ? 0 : kUnwatchedTicks;
    bool done = false;
    if (head > 0) runStretch<false>(p, head, lastPC, done);
    if (!done) {
      if (kLoopsMaySkip && loops::watch.restart()) {
        runStretch<true>(p, kBudget - head, lastPC, done);
        loops::watch.ended(!done);
      } else {
        runStretch<false>(p, kBudget - head, lastPC, done);
      }
    }
    finished = done ? 1 : 0;
  }
  p.store();
  pPC = lastPC;
  framecnt = 1;
}

}  // namespace tansy
