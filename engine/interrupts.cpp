// The interrupt model's driver: the 6502 running without pause, the I/O
// registers of the CIAs and the VIC-II behind its memory accesses, interrupt
// entry between instructions, and the sound chips clocked alongside as the
// frame driver clocks them.
#include "engine/interrupts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/loop_watch.h"
#include "engine/processor.h"
#include "engine/sid_chip.h"
#include "engine/tansy.h"
#include "engine/voices.h"

namespace tansy {

namespace {
bool classicRules = false;
}  // namespace

void sid_set_classic(bool classic) {
  classicRules = classic;
  stack_order_6502 = !classic;
}
bool sid_classic() { return classicRules; }
bool sid_uses_interrupts() { return interrupts::active; }
bool sid_played_by_classic_rules() { return interrupts::fellBack.load(std::memory_order_relaxed); }
bool sid_needs_basic() { return interrupts::needsBasic(filedata, 124); }
bool tune_needs_basic(const std::uint8_t* data, std::int32_t length) { return interrupts::needsBasic(data, length); }
bool tune_uses_interrupts(const std::uint8_t* data, std::int32_t length) { return interrupts::takes(data, length); }

namespace interrupts {

Model model;
bool active = false;
std::atomic<bool> fellBack{false};
Heard heard;
bool skipLoops = true;
bool bursts = true;

namespace {

constexpr std::uint8_t kFlagI = 0x04;
constexpr std::uint8_t kFlagB = 0x10;
constexpr std::int8_t kEntryCycles = 7;
// What the routine at $FF48 costs up to its jump through $0314, when the model does its work.
constexpr std::int8_t kEntryRoutineCycles = 19;

constexpr std::int32_t kPiece = PieceMix::kSamples;
constexpr std::size_t kChipRegisters = 0x19;

// The processor port at $0001: with HIRAM set the KERNAL ROM is in view at
// $E000-$FFFF, and with it the ROM's vectors and interrupt routines; with
// HIRAM or LORAM set the I/O area is in view at $D000-$DFFF.
inline bool romInView() { return (memory[1] & 0x02) != 0; }
inline bool ioInView() { return (memory[1] & 0x03) != 0; }

inline std::uint32_t vectorAt(std::uint32_t at) { return memory[at] + 256u * memory[at + 1]; }

// ---- How an opcode meets memory[addr] ---------------------------------------

constexpr std::uint8_t kRead = 1;
constexpr std::uint8_t kWrite = 2;

constexpr std::uint8_t accessOf(unsigned ir) {
  const unsigned row = ir & 0xE0;
  const unsigned slot = ir & 0x1F;
  switch (ir & 3) {
    case 1: return row == 0x80 ? kWrite : kRead;  // STA, else a read
    case 3:
      if (slot == 0x0B) return 0;                    // immediate operands
      if (ir == 0x9B || row == 0x80) return kWrite;  // TAS, SAX
      if (ir == 0xBB || row == 0xA0) return kRead;   // LAS, LAX
      return kRead | kWrite;                         // SLO RLA SRE RRA DCP ISC
    case 2:
      if ((ir & 0x0F) == 0x0A || slot == 0x02 || slot == 0x12) return 0;  // on A, implied, immediate
      if (row <= 0x60) return kRead | kWrite;                             // ASL ROL LSR ROR
      if (row == 0x80) return (ir & 0x04) ? kWrite : 0;                   // STX
      if (row == 0xA0) return kRead;                                      // LDX
      return (ir & 0x04) ? kRead | kWrite : 0;                            // DEC INC
    default:
      if ((ir & 0x0F) == 0x08 || slot == 0x10 || slot == 0x00) return 0;  // single-byte, branches, slot 0
      if (row == 0x20) return kRead;                                      // BIT
      if (row == 0x00 || row == 0x40 || row == 0x60) return 0;            // jumps, NOPs
      return row == 0x80 ? kWrite : kRead;                                // STY, else LDY CPY CPX
  }
}

constexpr std::array<std::uint8_t, 256> buildAccess() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = accessOf(i);
  return t;
}
constexpr std::array<std::uint8_t, 256> kAccess = buildAccess();
static_assert(kAccess[0xAD] == kRead && kAccess[0x8D] == kWrite && kAccess[0xEE] == (kRead | kWrite));
static_assert(kAccess[0x0E] == (kRead | kWrite) && kAccess[0x4E] == (kRead | kWrite) && kAccess[0x2C] == kRead);
static_assert(kAccess[0x8E] == kWrite && kAccess[0x8C] == kWrite && kAccess[0xA9] == kRead && kAccess[0x4C] == 0);

// ---- The 6502's cycles where the processor charges a fixed count -------------------

// The processor charges every indexed read ($nnnn,X, $nnnn,Y, ($nn),Y) the
// cycle of a page crossing and no taken branch one; the 6502 charges that
// cycle only where the index carries into the high byte, or the branch
// lands in another page. A tune timed by its own code (samples played
// between interrupts, a timer restarted by its handler) runs at the
// machine's pace only with them, so the model counts them as the 6502 does.
constexpr std::uint8_t kByX = 1;
constexpr std::uint8_t kByY = 2;
constexpr std::uint8_t kBranch = 3;

constexpr std::uint8_t pageRuleOf(unsigned ir) {
  const unsigned row = ir & 0xE0;
  const unsigned slot = ir & 0x1F;
  if (slot == 0x10) return kBranch;
  switch (ir & 3) {
    case 1:  // the ALU group: all but STA read
      if (row == 0x80) return 0;
      return slot == 0x11 ? kByY : slot == 0x19 ? kByY : slot == 0x1D ? kByX : 0;
    case 3:  // LAX ($nn),Y and $nnnn,Y, LAS $nnnn,Y: the combined reads
      return ir == 0xB3 || ir == 0xBF || ir == 0xBB ? kByY : 0;
    case 2: return ir == 0xBE ? kByY : 0;  // LDX $nnnn,Y
    default:                               // LDY $nnnn,X and the NOPs, CPX, CPY and BIT of that slot
      return slot == 0x1C && row != 0x40 && row != 0x60 && row != 0x80 ? kByX : 0;
  }
}
constexpr std::array<std::uint8_t, 256> buildPageRules() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = pageRuleOf(i);
  return t;
}
constexpr std::array<std::uint8_t, 256> kPageRule = buildPageRules();
static_assert(kPageRule[0xBD] == kByX && kPageRule[0xB1] == kByY && kPageRule[0x9D] == 0 && kPageRule[0xD0] == kBranch);
static_assert(kPageRule[0xBC] == kByX && kPageRule[0xBE] == kByY && kPageRule[0x1E] == 0 && kPageRule[0x5C] == 0);

// The cycles of the instruction that started at `at`, as the 6502 counts them.
WAVEMOOR_FORCE_INLINE inline std::int8_t cyclesOf(std::uint8_t ir, std::int8_t charged, std::uint32_t at,
                                                  std::uint32_t pc, std::uint32_t a, std::uint8_t x, std::uint8_t y) {
  const std::uint8_t rule = kPageRule[ir];
  if (rule == 0) [[likely]]
    return charged;
  if (rule == kBranch) return charged == 3 && (((at + 2) ^ pc) & 0xFF00) != 0 ? 4 : charged;
  const std::uint32_t base = (a - (rule == kByX ? x : y)) & 0xFFFF;
  return ((base ^ a) & 0xFF00) != 0 ? charged : static_cast<std::int8_t>(charged - 1);
}

// ---- The routines standing in for the ROM ---------------------------------------

// $FF48: push A, X and Y; a BRK (B set in the pushed status) goes through
// $0316, an interrupt through $0314.
constexpr std::uint8_t kIrqEntryCode[] = {
    0x48, 0x8A, 0x48, 0x98, 0x48,  // PHA TXA PHA TYA PHA
    0xBA, 0xBD, 0x04, 0x01,        // TSX; LDA $0104,X
    0x29, 0x10, 0xF0, 0x03,        // AND #$10; BEQ +3
    0x6C, 0x16, 0x03,              // JMP ($0316)
    0x6C, 0x14, 0x03,              // JMP ($0314)
};
// $FE43: SEI; JMP ($0318), and at $FE47, where the NMI vector points at
// first, the ROM's own NMI routine as far as a tune meets it: it
// acknowledges CIA 2 (PHA; LDA $DD0D; PLA; RTI), so later NMIs still come.
constexpr std::uint8_t kNmiEntryCode[] = {0x78, 0x6C, 0x18, 0x03, 0x48, 0xAD, 0x0D, 0xDD, 0x68, 0x40};
// $EA31: JMP $EA7B, the end of the ROM's interrupt routine: at $EA7B a
// keyboard scan (three NOPs here), at $EA7E the acknowledgement of CIA 1
// (LDA $DC0D), at $EA81 the short exit PLA TAY PLA TAX PLA RTI. Tunes jump
// to each of these.
constexpr std::uint8_t kExitFullCode[] = {0x4C, 0x7B, 0xEA};
// $EA34-$EA7A, the rest of that routine (the cursor, the cassette motor),
// which tunes also jump into: NOPs on to $EA7B.
constexpr std::uint32_t kExitMiddle = 0xEA34;
constexpr std::uint8_t kExitMiddleCode[0xEA7B - kExitMiddle] = {
#define WAVEMOOR_NOP8 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA
    WAVEMOOR_NOP8, WAVEMOOR_NOP8, WAVEMOOR_NOP8, WAVEMOOR_NOP8, WAVEMOOR_NOP8,
    WAVEMOOR_NOP8, WAVEMOOR_NOP8, WAVEMOOR_NOP8, 0xEA,          0xEA,
    0xEA,          0xEA,          0xEA,          0xEA,          0xEA,
#undef WAVEMOOR_NOP8
};
constexpr std::uint8_t kExitTailCode[] = {0xEA, 0xEA, 0xEA, 0xAD, 0x0D, 0xDC, 0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40};
// $FEBC, where the ROM's NMI routine ends: PLA TAY PLA TAX PLA RTI.
constexpr std::uint8_t kExitShortCode[] = {0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40};

// Copies `code` to `at` unless the tune's bytes cover any of it.
template <std::size_t N>
bool place(std::uint32_t at, const std::uint8_t (&code)[N], std::uint32_t loadStart, std::uint32_t loadEnd) {
  if (at < loadEnd && at + N > loadStart) return false;
  std::memcpy(memory + at, code, N);
  return true;
}
void placeVector(std::uint32_t at, std::uint32_t target, std::uint32_t loadStart, std::uint32_t loadEnd) {
  if (at < loadEnd && at + 2 > loadStart) return;
  memory[at] = static_cast<std::uint8_t>(target);
  memory[at + 1] = static_cast<std::uint8_t>(target >> 8);
}

// ---- Processor side ----------------------------------------------------------------

inline void push(unsigned v) {
  memory[0x0100 | (SP & 0xFF)] = static_cast<std::uint8_t>(v);
  SP = static_cast<std::int16_t>((SP - 1) & 0xFF);
}
inline std::uint8_t pull() {
  SP = static_cast<std::int16_t>((SP + 1) & 0xFF);
  return memory[0x0100 | SP];
}

// The processor sees an interrupt line two cycles after the event that
// moves it: the chip pulls the line a cycle after its timer's underflow (or
// the raster's match), and the 6502 looks at the line in the last cycle of
// an instruction, before it starts the next. An event at cycle t is taken
// before an instruction that starts at t + 2 or later.
constexpr std::int64_t kLatency = 2;
inline std::int64_t due() { return model.next == io::kNever ? io::kNever : model.next + kLatency; }

// The 6502's interrupt sequence: the return address and the status (B clear)
// on the stack, in the order the processor's RTI pulls them, I set.
void enter(std::uint32_t target, std::int8_t cost) {
  if (stack_order_6502) {
    push((PC >> 8) & 0xFF);
    push(PC & 0xFF);
  } else {
    push(PC & 0xFF);
    push((PC >> 8) & 0xFF);
  }
  push(static_cast<unsigned>(ST & ~kFlagB & 0xFF));
  ST |= kFlagI;
  PC = target & 0xFFFF;
  cycles = cost;
  model.idle = false;
}

// Whether a return that met the empty stack, at PC, is the idle loop's:
// one of the RTSs at $0303/$0304 the init routine returns to, or where
// the tune's own bytes cover them, the first such return.
bool returnsHome() {
  if (model.home > 0xFFFF) model.home = PC;
  return PC == model.home || (model.home == 0x0303 && PC == 0x0304);
}

// An RTS or RTI (`r`, as the processor reports it) that met the empty stack
// anywhere else: a main program whose stack crept up. The 6502's stack
// pointer wraps within page one, the return pulls from $0100 on, and the
// program goes on.
void wrapReturn(std::uint8_t r) {
  if (r == cpu::kReturnedFromInterrupt) ST = pull();
  const std::uint32_t first = pull();
  const std::uint32_t second = pull();
  if (stack_order_6502)
    PC = (first + 256u * second + (r == cpu::kReturnedFromSubroutine ? 1u : 0u)) & 0xFFFF;
  else
    PC = (second + 256u * first) & 0xFFFF;
  cycles = 6;
}

// The ROM's interrupt exits reached while their place holds the tune's own
// bytes: their work, done here. Returns true when PC was one of them.
bool romExit(std::int64_t now) {
  const bool acknowledges = PC == kExitFull || PC == kExitTail || PC == kExitTail + 3;
  if (!acknowledges && PC != kExitShort && PC != kExitNmi) return false;
  if (acknowledges) {
    model.sync(now);
    model.cia1.read(0xD);
    model.sync(now);
  }
  Y = pull();
  X = pull();
  A = pull();
  ST = pull();
  if (stack_order_6502) {
    const std::uint32_t low = pull();
    PC = (low + 256u * pull()) & 0xFFFF;
  } else {
    const std::uint32_t high = pull();
    PC = (pull() + 256u * high) & 0xFFFF;
  }
  cycles = 6 + 4 * 3;
  return true;
}

// The processor state an instruction changes, to run it again once the
// register it read holds the value of its cycle.
struct Undo {
  std::uint32_t pc, addr, storadd;
  std::int16_t a, sp, t;
  std::uint8_t x, y, st, ir;
  std::int8_t cycles;

  void save() {
    pc = PC;
    addr = tansy::addr;
    storadd = tansy::storadd;
    a = A;
    sp = SP;
    t = T;
    x = X;
    y = Y;
    st = ST;
    ir = IR;
    cycles = tansy::cycles;
  }
  // The same from the registers of a burst.
  static Undo of(const cpu::Processor& p) {
    return {p.PC, p.addr, p.storadd, p.A, p.SP, p.T, p.X, p.Y, p.ST, p.IR, p.cycles};
  }
  void restore() const {
    PC = pc;
    tansy::addr = addr;
    tansy::storadd = storadd;
    A = a;
    SP = sp;
    T = t;
    X = x;
    Y = y;
    ST = st;
    IR = ir;
    tansy::cycles = cycles;
  }
};

// ---- Sound chips -------------------------------------------------------------------

// The chips of one piece of samples, clocked up to `clockedTo` with the
// registers they saw last; the same bookkeeping as the frame driver's.
class Chips {
 public:
  static constexpr bool kSilent = false;
  // `sums` per chip (all the same array for the mono mix); `taps` per voice, or null.
  Chips(std::int32_t* const* sums, std::int32_t* const* taps, std::int32_t ratio)
      : sums_{sums[0], sums[1], sums[2]},
        taps_(taps),
        ratio_(ratio),
        count_(std::clamp<std::int32_t>(SIDamount, 1, 3)) {
    refresh();
  }
  void catchUp(std::int32_t tick) {
    const std::int32_t n = tick - clockedTo_;
    if (n <= 0) return;
    const std::int32_t at = clockedTo_ / ratio_;
    const std::int32_t left = ratio_ - clockedTo_ % ratio_;
    std::int32_t* taps[3][3] = {};
    sid::PairedRun runs[3];
    for (int chip = 0; chip < count_; ++chip) {
      if (taps_)
        for (int v = 0; v < 3; ++v) taps[chip][v] = taps_[chip * 3 + v] + at;
      runs[chip] = {chip, regs_[chip], sums_[chip] + at, taps_ ? taps[chip] : nullptr, nullptr, 0};
    }
    // The chips side by side (their filters in one loop).
    if (count_ == 3)
      sid::runChipTriple(runs[0], runs[1], runs[2], n, left, ratio_);
    else if (count_ == 2)
      sid::runChipPair(runs[0], runs[1], n, left, ratio_);
    else
      sid::runChip(0, regs_[0], n, runs[0].sums, left, ratio_, runs[0].taps);
    for (int chip = 0; chip < count_; ++chip)
      if (dc_[chip] != 0) addLevel(dc_[chip], sums_[chip] + at, std::min(left, n), n);
    clockedTo_ = tick;
  }
  void refresh() {
    std::memcpy(regs_[0], memory + 0xD400, kChipRegisters);
    if (count_ >= 2) std::memcpy(regs_[1], memory + SID_address[1], kChipRegisters);
    if (count_ >= 3) std::memcpy(regs_[2], memory + SID_address[2], kChipRegisters);
    for (int chip = 0; chip < count_; ++chip) dc_[chip] = volumeLevel(SID_model[chip], regs_[chip][0x18]);
  }

 private:
  // The master volume's own step in the output: the chip's mixer carries a
  // DC level that the volume scales, so that writing $D418 alone is heard —
  // the way tunes play samples. Loud on the 6581, faint on the 8580. The
  // play-routine rules leave it out; only interrupt-driven tunes hear it.
  static std::int32_t volumeLevel(std::int32_t model, std::uint8_t mode) {
    return (mode & 0x0F) * (model == 6581 ? 400 : 48);
  }
  // Adds `level` to the sums of the n ticks from clockedTo_: `firstTicks` in the first sample.
  void addLevel(std::int32_t level, std::int32_t* first, std::int32_t firstTicks, std::int32_t n) const {
    *first += level * firstTicks;
    n -= firstTicks;
    for (std::int32_t* s = first + 1; n > 0; ++s, n -= ratio_) *s += level * std::min(n, ratio_);
  }

  std::int32_t* sums_[3];
  std::int32_t* const* taps_;
  std::int32_t ratio_;
  std::int32_t count_;
  std::int32_t clockedTo_ = 0;
  std::int32_t dc_[3] = {};
  std::uint8_t regs_[3][kChipRegisters] = {};
};

// Seeking: the processor and the interrupt sources run, the chips do not.
struct NoChips {
  static constexpr bool kSilent = true;  // stores into the chips' registers change nothing but memory
  void catchUp(std::int32_t) {}
  void refresh() {}
};

inline bool touchesChips(std::uint32_t a) {
  return a - 0xD400 < 0x400 || (SIDamount >= 2 && a - SID_address[1] < kChipRegisters) ||
         (SIDamount == 3 && a - SID_address[2] < kChipRegisters);
}

// Stores into the chip-0 mirror area also reach chip 0's register, unless
// they fall into the window of a further chip (the frame driver's rule).
inline void mirror(std::uint32_t a) {
  if (a >= 0xD420 && a < 0xD800 && ioInView() && !(a >= SID_address[1] && a <= SID_address[1] + 30) &&
      !(a >= SID_address[2] && a <= SID_address[2] + 30))
    memory[a & 0xD41F] = memory[a];
}

// ---- I/O registers behind the processor's accesses ------------------------------------

// The registers whose value the model keeps: they change with time or by
// being read, so memory holds only a copy.
inline bool ciaKeeps(unsigned reg) {
  reg &= 0x0F;
  return (reg >= 0x4 && reg <= 0x7) || reg >= 0xD;
}

// An instruction that reached the I/O area at cycle `now`: reads of the
// model's registers are run again on their value at that cycle (with the
// side effect of the read), and writes reach the model. A read-modify-write
// writes the unchanged byte back before the changed one, as the 6502 does.
template <class C>
std::uint8_t ioAccess(std::uint8_t r, const Undo& undo, C& chips, std::int32_t tick, std::int64_t now) {
  std::uint32_t a = addr;
  if (a - 0xD41A < 3 && (kAccess[IR] & kRead)) {  // the chips' read-back registers: clock the chips up to here first
    undo.restore();
    chips.catchUp(tick);
    r = CPU();
    a = addr;
  }
  if (touchesChips(a)) {
    chips.catchUp(tick);
    mirror(storadd);
    chips.refresh();
    return r;
  }
  if (!ioInView()) return r;
  const unsigned page = a >> 8;
  io::Cia* cia = page == 0xDC ? &model.cia1 : page == 0xDD ? &model.cia2 : nullptr;
  const bool vic = a < 0xD400;
  if (cia ? !ciaKeeps(a) : !(vic && io::Vic::keeps(a))) return r;

  const std::uint8_t access = kAccess[IR];
  if (access == 0) return r;
  // The sources at this cycle, and CIA 2's edge; the line and the next
  // event are worked out once the access is done.
  model.advance(now);
  std::uint8_t before = 0;
  if (access & kRead) {
    undo.restore();
    before = cia ? cia->read(a) : model.vic.peek(a);
    memory[a] = before;
    r = CPU();
  }
  if (access & kWrite) {
    const std::uint8_t value = memory[a];
    if (access & kRead) cia ? cia->write(a, before) : model.vic.write(a, before);
    cia ? cia->write(a, value) : model.vic.write(a, value);
  }
  memory[a] = cia ? cia->peek(a) : model.vic.peek(a);
  model.sync(now);
  return r;
}

// One instruction at tick `tick` (cycle `now`). Returns whether it reached
// the I/O area (or returned to the idle loop): what it met there may change
// with time, or it changed the model.
template <class C>
bool instruction(C& chips, std::int32_t tick, std::int64_t now) {
  pPC = PC;
  std::uint8_t r;
  bool io = true;
  if (PC >= 0xCFFD && PC < 0xE000) {
    // Code in or right below the I/O area fetches from the chips' registers.
    chips.catchUp(tick);
    // Code run from a CIA's registers fetches what they hold at the cycle of
    // each fetch (a JMP in the timer registers whose target is a running
    // counter), and the fetch of the opcode or of the byte after it (every
    // instruction reads that) from the interrupt control register
    // acknowledges it as any read does: an NMI handler that jumps to an RTI
    // stored at $DD0C is acknowledged by the RTI's second read, of $DD0D.
    const unsigned page = PC >> 8;
    io::Cia* const cia = !ioInView() ? nullptr : page == 0xDC ? &model.cia1 : page == 0xDD ? &model.cia2 : nullptr;
    if (cia) {
      for (std::uint32_t k = 0; k < 3 && (PC + k) >> 8 == page; ++k) {
        const std::uint32_t at = PC + k;
        if (!ciaKeeps(at)) continue;
        model.advance(now + k);
        memory[at] = (at & 0x0F) == 0x0D && k < 2 ? cia->read(at) : cia->peek(at);
      }
    }
    r = CPU();
    if (cia) {
      for (unsigned reg = 0; reg < 16; ++reg)
        if (ciaKeeps(reg)) memory[(pPC & 0xFFF0) | reg] = cia->peek(reg);
      model.sync(now);
    }
    mirror(storadd);
    chips.refresh();
  } else {
    // Only an instruction that reads may have to run again (ioAccess).
    Undo undo{};
    if (kAccess[memory[PC & 0xFFFF]] & kRead) undo.save();
    r = CPU();
    io = addr - 0xD000 < 0x1000 && kAccess[IR] != 0;
    if (io) r = ioAccess(r, undo, chips, tick, now);
  }
  cycles = cyclesOf(IR, cycles, pPC, PC, addr, X, Y);
  // RTS or RTI with an empty stack: the init routine has returned, or a
  // return from an interrupt that began while idle has come back to it.
  // The machine's idle loop then runs with interrupts enabled, as a
  // program returning with I set still expects its interrupts to come.
  if (r != 0) {
    if (returnsHome()) {
      model.idle = true;
      ST &= static_cast<std::uint8_t>(~kFlagI);
    } else {
      wrapReturn(r);
    }
    io = true;
  }
  return io;
}

// ---- Loops between events -------------------------------------------------------------

// Between two events (a timer underflow, a raster match) nothing outside
// the processor changes what it does: the interrupt lines stand still, and
// the model's registers change only when an instruction reaches them. A
// main loop waiting for its interrupt (JMP *, or a few instructions that
// store nothing new) therefore repeats turn for turn up to the next event.
// The loop watch (loop_watch.h) finds such a loop; whole turns of it are
// then skipped up to the last turn that ends by the next event (and by the
// end of the piece), and the timers and the raster, counted on the absolute
// clock, stand where they would after those cycles. A turn that reached the
// I/O area (a timer or raster read, a write to the model or the chips)
// stops the watch; an interrupt taken or the idle loop entered forgets it,
// since the handler's stores are not a turn of the loop.

// The processor's registers as the watch reads them, from the engine's state.
struct ProcessorView {
  std::uint32_t PC, addr;
  std::int16_t A, SP, T;
  std::uint8_t X, Y, ST, IR;

  static ProcessorView now() {
    return {tansy::PC, tansy::addr, tansy::A, tansy::SP, tansy::T, tansy::X, tansy::Y, tansy::ST, tansy::IR};
  }
};

// After the instruction at tick - 1 (`io`: it reached the I/O area): the
// tick to go on from, moved on by whole turns of a loop found.
inline std::int32_t skipTurns(std::int32_t tick, std::int32_t end, bool io) {
  const ProcessorView p = ProcessorView::now();
  loops::watch.note(p, io);
  const std::int64_t next = model.clock + tick + cycles - 1;  // the cycle the next instruction starts
  const std::int32_t turn = loops::watch.after(p, pPC, next);
  if (turn <= 0) return tick;
  // Every instruction skipped starts before the landing, at or before the
  // next event and the piece's end: none would have met an event.
  const std::int64_t room = std::min(model.next, model.clock + end) - next;
  const std::int64_t skip = room > 0 ? room / turn * turn : 0;
  loops::skippedTicks += static_cast<std::uint64_t>(skip);
  // Watched afresh: a turn after the landing the loop is met again, and
  // if no interrupt came in between (masked, or the piece ended), skipped again.
  loops::watch.restart();
  return tick + static_cast<std::int32_t>(skip);
}

// ---- Bursts between events ----------------------------------------------------------

// Between two events nothing outside the processor changes what it does, so
// the instructions there run through the processor's own loop (registers in
// locals, one jump per opcode) instead of one call each with the checks of
// run() between them. The burst is looked at after every instruction:
// - one that reached the I/O area is finished there as instruction()
//   finishes it (ioAccess runs a read again from the registers kept before
//   it), and the burst goes on from the model as that leaves it;
// - one that returned with the stack empty ends the burst, and run()
//   enters the idle loop as after instruction();
// - the burst ends before an instruction that starts at or after the next
//   event or the piece's end, that would meet an interrupt (I cleared while
//   the IRQ line is up, an NMI due), that lies in $CFFD-$DFFF, or that is a
//   ROM exit the model does itself: run() takes it from there.
// Ticks are counted as run() counts them, and the loop watch is told of
// every instruction as skipTurns tells it, so that both skip the same turns.
inline bool romExitAt(std::uint32_t pc) {
  return pc == kExitFull || pc == kExitTail || pc == kExitTail + 3 || pc == kExitShort || pc == kExitNmi;
}

// Processor::store and load, always inlined: a call would take the
// processor's address, and its registers would then live in memory for the
// whole burst.
WAVEMOOR_FORCE_INLINE inline void toState(const cpu::Processor& p) {
  PC = p.PC;
  A = p.A;
  X = p.X;
  Y = p.Y;
  SP = p.SP;
  ST = p.ST;
  IR = p.IR;
  T = p.T;
  addr = p.addr;
  storadd = p.storadd;
  cycles = p.cycles;
}
WAVEMOOR_FORCE_INLINE inline void fromState(cpu::Processor& p) {
  p.PC = PC;
  p.A = A;
  p.X = X;
  p.Y = Y;
  p.SP = SP;
  p.ST = ST;
  p.IR = IR;
  p.T = T;
  p.addr = addr;
  p.storadd = storadd;
  p.cycles = cycles;
}

// The instructions that may clear I: CLI, PLP and RTI. An interrupt not
// taken before an instruction is taken after one of these (or after an I/O
// access moved the line) at the earliest.
constexpr bool clearsI(std::uint8_t ir) { return ir == 0x58 || ir == 0x28 || ir == 0x40; }

// What ioAccess does for an access by opcode `ir` to `a` in the I/O area:
// nothing (RAM in view, a register the model keeps no value of), only the
// chip-0 mirror (a store into silent chips), or its whole work.
enum class Meeting { None, Mirror, Model };

template <class C>
WAVEMOOR_FORCE_INLINE inline Meeting meeting(std::uint32_t a, std::uint8_t ir) {
  if (a - 0xD41A < 3 && (kAccess[ir] & kRead)) return Meeting::Model;
  if (touchesChips(a)) return C::kSilent ? Meeting::Mirror : Meeting::Model;
  if (!ioInView()) return Meeting::None;
  const unsigned page = a >> 8;
  if (page == 0xDC || page == 0xDD) return ciaKeeps(a) ? Meeting::Model : Meeting::None;
  return a < 0xD400 && io::Vic::keeps(a) ? Meeting::Model : Meeting::None;
}

template <bool Watched, class C>
struct Burst {
  C* chips;
  // The tick the instruction just run started at, moved on by the turns the
  // watch skipped after it: run() stands at start + 1 after it.
  std::int32_t start;
  std::int32_t limit;       // no instruction of the burst starts at or after it
  std::int32_t end;         // the piece's end
  bool nativeExits;         // the ROM exits are the model's to do
  bool irqUp;               // the IRQ line
  std::uint32_t at = 0;     // where the last instruction started, once the burst has ended
  bool returned = false;    // it returned with the stack empty
  std::uint8_t result = 0;  // the processor's report of that return
  bool skipped = false;     // the watch skipped turns in the burst
  // The registers an instruction may change and its second run reads, as
  // they were before it, in one word: A, T, X, Y, ST and SP (which holds
  // 0-255). Kept after every instruction, so it has to cost less than one.
  std::uint64_t kept = 0;

  WAVEMOOR_FORCE_INLINE void keep(const cpu::Processor& p) {
    kept = std::uint64_t{static_cast<std::uint16_t>(p.A)} | std::uint64_t{static_cast<std::uint16_t>(p.T)} << 16 |
           std::uint64_t{p.X} << 32 | std::uint64_t{p.Y} << 40 | std::uint64_t{p.ST} << 48 |
           std::uint64_t{static_cast<std::uint8_t>(p.SP)} << 56;
  }

  // The slow path's end of an instruction that reached the I/O area, with
  // the registers in the engine's state; the limit and the line from the
  // model it leaves. The second run sets IR, cycles, storadd and addr
  // afresh, so the undo takes them as they are.
  [[gnu::noinline]] void meet() {
    const Undo undo{at,
                    addr,
                    storadd,
                    static_cast<std::int16_t>(static_cast<std::uint16_t>(kept)),
                    static_cast<std::int16_t>(kept >> 56),
                    static_cast<std::int16_t>(static_cast<std::uint16_t>(kept >> 16)),
                    static_cast<std::uint8_t>(kept >> 32),
                    static_cast<std::uint8_t>(kept >> 40),
                    static_cast<std::uint8_t>(kept >> 48),
                    IR,
                    cycles};
    ioAccess(0, undo, *chips, start, model.clock + start);
    limit = model.nmiPending ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(due() - model.clock, end));
    irqUp = model.irq;
  }

  // What run() does at the start of the instruction at tick `following`
  // once an event is due by then or an interrupt may be, with the registers
  // in the engine's state: the model brought there, and the interrupts due
  // entered (each moving `following` on by its cycles, `start` standing at
  // its tick). False when the burst ends at the piece's end after an entry.
  [[gnu::noinline]] bool event(std::int32_t& following) {
    for (;;) {
      if (following >= due() - model.clock) model.sync(model.clock + following - kLatency);
      if (!(model.nmiPending || (model.irq && !(ST & kFlagI))) || !takeInterrupt()) break;
      if constexpr (Watched) loops::watch.forget();
      start = following;
      following += cycles;
      if (following >= end) return false;
    }
    limit = static_cast<std::int32_t>(std::min<std::int64_t>(due() - model.clock, end));
    irqUp = model.irq;
    return true;
  }

  WAVEMOOR_FORCE_INLINE bool operator()(cpu::Processor& p, std::uint8_t r, std::uint32_t from) {
    if (r != 0) [[unlikely]] {
      at = from;
      returned = true;
      result = r;
      return false;
    }
    // RTS and RTI never reach the I/O area: what ioAccess returns is 0 here.
    const bool io = kAccess[p.IR] != 0 && p.addr - 0xD000 < 0x1000;
    bool lineMayMatter = clearsI(p.IR);
    if (io) [[unlikely]] {
      if (const Meeting m = meeting<C>(p.addr, p.IR); m == Meeting::Mirror) {
        mirror(p.storadd);
      } else if (m == Meeting::Model) {
        at = from;
        toState(p);
        meet();
        fromState(p);
        lineMayMatter = true;
      }
    }
    p.cycles = cyclesOf(p.IR, p.cycles, from, p.PC, p.addr, p.X, p.Y);
    std::int32_t following = start + p.cycles;  // where the next instruction starts
    if constexpr (Watched) {
      // skipTurns, on the burst's registers.
      loops::watch.note(p, io);
      const std::int64_t now = model.clock + following;
      if (const std::int32_t turn = loops::watch.after(p, from, now); turn > 0) [[unlikely]] {
        const std::int64_t room = std::min(model.next, model.clock + end) - now;
        const auto skip = static_cast<std::int32_t>(room > 0 ? room / turn * turn : 0);
        loops::skippedTicks += static_cast<std::uint64_t>(skip);
        loops::watch.restart();
        skipped = skipped || skip != 0;
        start += skip;
        following += skip;
      }
    }
    if (following >= limit || (lineMayMatter && irqUp && !(p.ST & kFlagI))) [[unlikely]] {
      if (following >= end) {
        at = from;
        return false;
      }
      toState(p);
      const bool on = event(following);
      fromState(p);
      if (!on) {
        at = from;
        return false;
      }
    }
    if (p.PC - 0xCFFD < 0x1003 || (nativeExits && romExitAt(p.PC))) [[unlikely]] {
      at = from;
      return false;
    }
    start = following;
    keep(p);
    return true;
  }
};

// Runs a burst from the instruction at `tick`, for which run() has made its
// checks, and returns the tick run() stands at after the burst's last one.
template <bool Watched, class C>
std::int32_t burst(C& chips, std::int32_t tick, std::int32_t end, bool nativeExits, bool& skipped) {
  cpu::Processor p;
  p.load();
  Burst<Watched, C> b{&chips, tick,        static_cast<std::int32_t>(std::min<std::int64_t>(due() - model.clock, end)),
                      end,    nativeExits, model.irq};
  b.keep(p);
  b = p.run(b);
  p.store();
  pPC = b.at;
  skipped = skipped || b.skipped;
  tick = b.start + 1;
  if (!b.returned) return tick;
  if (!returnsHome()) {
    if constexpr (Watched) loops::watch.forget();
    wrapReturn(b.result);
    return tick;
  }
  // The idle loop, as after instruction().
  model.idle = true;
  ST &= static_cast<std::uint8_t>(~kFlagI);
  if constexpr (Watched) {
    const std::int32_t from = tick;
    tick = skipTurns(tick, end, true);
    skipped = skipped || tick != from;
  }
  return tick;
}

// Runs the machine over ticks [0, end) of the current piece.
template <class C>
void run(C& chips, std::int32_t end) {
  const bool nativeExits = !model.romExits;
  std::int32_t tick = 0;
  // Turns are measured within one piece: a loop met again in the next one
  // is watched anew. After pieces that found nothing to skip, the watch
  // rests for 1, 2, 4 … 32 pieces, so that a tune busy in its own code
  // (samples played from the main loop or an NMI) costs little more.
  const bool watched = skipLoops && loops::watch.restart();
  bool skipped = false;
  while (tick < end) {
    if (cycles >= 2) {
      const std::int32_t idle = std::min<std::int32_t>(cycles - 1, end - tick);
      cycles = static_cast<std::int8_t>(cycles - idle);
      tick += idle;
      continue;
    }
    cycles = static_cast<std::int8_t>(cycles - 1);
    const std::int64_t now = model.clock + tick;
    if (now >= due()) model.sync(now - kLatency);
    if ((model.nmiPending || (model.irq && !(ST & kFlagI))) && takeInterrupt()) {
      if (watched) loops::watch.forget();
      ++tick;
      continue;
    }
    if (model.idle) {
      // Nothing to run until the next event.
      const std::int64_t wake = std::min<std::int64_t>(due() - model.clock, end);
      tick = static_cast<std::int32_t>(std::max<std::int64_t>(wake, tick + 1));
      cycles = 1;
      continue;
    }
    if (nativeExits && romInView() && romExit(now)) {
      if (watched) loops::watch.forget();
      ++tick;
      continue;
    }
    if (bursts && PC - 0xCFFD >= 0x1003) {
      tick = watched ? burst<true>(chips, tick, end, nativeExits, skipped)
                     : burst<false>(chips, tick, end, nativeExits, skipped);
      continue;
    }
    const bool io = instruction(chips, tick, now);
    ++tick;
    if (watched) {
      const std::int32_t from = tick;
      tick = skipTurns(tick, end, io);
      skipped = skipped || tick != from;
    }
  }
  if (watched) loops::watch.ended(!skipped);
  model.clock += end;
}

}  // namespace

void Model::advance(std::int64_t now) {
  cia1.advance(now);
  cia2.advance(now);
  vic.advance(now);
  const bool nmi = cia2.interrupt();
  if (nmi && !nmiLine) nmiPending = true;
  nmiLine = nmi;
}

void Model::sync(std::int64_t now) {
  advance(now);
  irq = cia1.interrupt() || vic.interrupt();
  next = std::min({cia1.nextEvent(), cia2.nextEvent(), vic.nextEvent()});
}

bool takeInterrupt() {
  if (model.nmiPending) {
    // NMI first: it cannot be masked and is taken even inside an IRQ handler.
    model.nmiPending = false;
    if (!romInView())
      enter(vectorAt(0xFFFA), kEntryCycles);
    else if (model.romNmi)
      enter(kNmiEntry, kEntryCycles);
    else
      enter(vectorAt(0x0318), kEntryCycles);
    return true;
  }
  if (!model.irq || (ST & kFlagI)) return false;
  if (!romInView()) {
    enter(vectorAt(0xFFFE), kEntryCycles);
  } else if (model.romEntry) {
    enter(kIrqEntry, kEntryCycles);
  } else {
    enter(vectorAt(0x0314), kEntryCycles + kEntryRoutineCycles);
    push(static_cast<unsigned>(A));
    push(X);
    push(Y);
  }
  return true;
}

bool takes(const std::uint8_t* file, std::int32_t length) {
  return !classicRules && length >= 124 && std::memcmp(file, "RSID", 4) == 0 && !needsBasic(file, length);
}

bool needsBasic(const std::uint8_t* file, std::int32_t length) {
  // Flags word at $76-$77, bit 1: the C64 BASIC flag of an RSID file.
  return length >= 124 && std::memcmp(file, "RSID", 4) == 0 && (file[0x77] & 0x02) != 0;
}

void reset() {
  model = Model{};
  heard = Heard{};
  active = false;
  fellBack.store(false, std::memory_order_relaxed);
}

namespace {

// After a piece: whether the chips' registers stood still for kSilentCycles.
bool silentTooLong() {
  const std::uint32_t bases[3] = {0xD400, SID_address[1], SID_address[2]};
  for (int chip = 0; chip < std::clamp<std::int32_t>(SIDamount, 1, 3); ++chip) {
    if (std::memcmp(heard.registers[chip], memory + bases[chip], kChipRegisters) != 0) {
      std::memcpy(heard.registers[chip], memory + bases[chip], kChipRegisters);
      heard.lastChange = model.clock;
    }
  }
  return model.clock - heard.lastChange >= kSilentCycles;
}

// Loads the tune again under the play-routine rules, as --classic would
// have: it plays from its start, and sid_played_by_classic_rules says so.
void fallBack() {
  static std::uint8_t file[65536];
  const std::int32_t length = filedata_length;
  std::memcpy(file, filedata, static_cast<std::size_t>(length));
  const bool rules = classicRules;
  classicRules = true;
  sid_load(file, length, subtune);
  classicRules = rules;
  fellBack.store(true, std::memory_order_relaxed);
}

}  // namespace

bool start(std::uint32_t loadStart, std::uint32_t loadEnd) {
  reset();
  stack_order_6502 = !classicRules;  // as the rules say, also after a tune that fell back
  if (!takes(filedata, 124)) return false;
  active = true;

  model.romEntry = place(kIrqEntry, kIrqEntryCode, loadStart, loadEnd);
  model.romNmi = place(kNmiEntry, kNmiEntryCode, loadStart, loadEnd);
  model.romExits = place(kExitFull, kExitFullCode, loadStart, loadEnd) &&
                   place(kExitTail, kExitTailCode, loadStart, loadEnd) &&
                   place(kExitNmi, kExitShortCode, loadStart, loadEnd);
  place(kExitMiddle, kExitMiddleCode, loadStart, loadEnd);
  // The KERNAL's RAM vectors: IRQ and BRK to the interrupt exit, NMI to an RTI.
  placeVector(0x0314, kExitFull, loadStart, loadEnd);
  placeVector(0x0316, kExitShort, loadStart, loadEnd);
  placeVector(0x0318, kNmiReturn, loadStart, loadEnd);
  const bool ntsc = sid_ntsc();
  if (!(0x02A6 >= loadStart && 0x02A6 < loadEnd)) memory[0x02A6] = ntsc ? 0 : 1;  // the KERNAL's PAL flag

  // The machine as the KERNAL leaves it: CIA 1 timer A interrupting every
  // 16421 cycles (17045 on NTSC), everything else quiet, all ROMs and I/O in view.
  model.cia1.reset(0);
  model.cia2.reset(0);
  model.vic.reset(0);
  if (ntsc) model.vic.setNtsc();
  model.cia1.write(0x4, ntsc ? 0x95 : 0x25);
  model.cia1.write(0x5, ntsc ? 0x42 : 0x40);
  model.cia1.write(0xD, io::kIcrInterrupt | io::kIcrTimerA);
  model.cia1.write(0xE, io::kCrStart | io::kCrForceLoad);
  model.vic.write(0x11, 0x1B);
  model.vic.write(0x12, 0x00);
  for (unsigned r = 0; r < 16; ++r) {
    if (ciaKeeps(r)) {
      memory[0xDC00 + r] = model.cia1.peek(r);
      memory[0xDD00 + r] = model.cia2.peek(r);
    }
  }
  for (unsigned r : {0x11u, 0x12u, 0x19u, 0x1Au}) memory[0xD000 + r] = model.vic.peek(r);
  memory[0xDC00] = memory[0xDC01] = 0xFF;  // no key, no joystick
  model.sync(0);

  initCPU(initaddr);
  initSID();
  A = static_cast<std::int16_t>(subtune);
  // The init routine is called as a subroutine, with a return address on
  // the stack: $0303 for this processor's RTS, and $0304 for a tune that
  // pulls the address, adds one and jumps there, as the C64's 6502 needs.
  // An RTS waits at both, met with the stack empty: the machine's idle loop.
  if (!(loadStart <= 0x0304 && loadEnd > 0x0303)) {
    memory[0x0303] = memory[0x0304] = 0x60;
    memory[0x01FE] = memory[0x01FF] = 0x03;
    SP = 0xFD;
    model.home = 0x0303;
  }
  memory[0x0000] = 0x2F;
  memory[0x0001] = 0x37;
  cycles = 0;
  playaddr = 0;
  frame_sampleperiod = static_cast<std::int32_t>(model.vic.cyclesPerFrame() / clock_ratio);
  framecnt = 1;
  finished = 0;
  return true;
}

// As the frame driver's pieces: the mono mix, or the chips apart for
// stereo, and each voice apart for its tap.
void generate(std::int16_t* buffer, std::int32_t count, const VoiceOutput* how) {
  loops::watch.reset();  // what happened to the memory since the last call is not known
  const std::int32_t ratio = sampleratio;
  sid::prepareCoefficientTables();
  const bool stereo = how && how->stereo;
  std::int16_t* taps[kVoices] = {};
  bool tapped = false;
  if (how)
    for (int v = 0; v < kVoices; ++v) tapped = (taps[v] = how->taps[v]) != nullptr || tapped;
  while (count > 0) {
    const std::int32_t n = std::min(count, kPiece);
    PieceMix mix(stereo, tapped);
    Chips chips(mix.chipOut, mix.voiceOut(), ratio);
    run(chips, n * ratio);
    chips.catchUp(n * ratio);
    mix.writeOut(buffer, taps, n, ratio, how);
    for (std::int16_t*& t : taps)
      if (t) t += n;
    buffer += stereo ? 2 * n : n;
    count -= n;
    if (silentTooLong()) {
      fallBack();
      if (count == 0) return;
      if (!how) return sid_generate(buffer, count);
      VoiceOutput rest = *how;
      std::copy(std::begin(taps), std::end(taps), std::begin(rest.taps));
      return sid_generate_voices(buffer, count, rest);
    }
  }
}

void skipFrames(std::int32_t frames) {
  loops::watch.reset();
  NoChips chips;
  const std::int64_t total = std::int64_t{frames} * frame_sampleperiod * sampleratio;
  // A frame at a time: the loop watch's pieces.
  constexpr std::int64_t piece = io::kCyclesPerFrame;
  for (std::int64_t done = 0; done < total;) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(total - done, piece));
    run(chips, n);
    done += n;
    if (silentTooLong()) {
      const std::int64_t frameTicks = std::int64_t{frame_sampleperiod} * sampleratio;
      const auto left = static_cast<std::int32_t>(frames - (frameTicks > 0 ? done / frameTicks : frames));
      fallBack();
      if (left > 0) sid_skip_frames(left);
      return;
    }
  }
}

}  // namespace interrupts
}  // namespace tansy
