// Counted loops: a straight run of instructions that ends in a branch back
// to its start, in which one index register steps by one and decides the
// branch. A sample player's inner loop is one: load a byte at table + X,
// store it into the volume register, INX, BNE. Its turns differ only in the
// index as long as
// - every other register and flag a turn reads is either set earlier in the
//   same turn or never written by the loop (so it holds the same value on
//   every turn),
// - memory is stored only at fixed addresses, which nothing in the turn reads
//   before storing them, and none of which is the loop's own code,
// - the bytes the turn loads through the index are none of those stored
//   (nor the CIA timer, whose rule looks at every access).
// The state after a turn then depends only on the index it started with.
// While chips stand still (a seek), k turns can be passed over by moving the
// index on by k and the time by k turns: the next turn, run as ever, sets
// every register, flag and byte the loop writes to what the k-th would have
// left. The turn itself is timed by the caller, between two passes of the
// branch.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "engine/loop_watch.h"
#include "engine/tansy.h"

namespace tansy::loops {

// What an instruction of a counted loop reads and writes: registers and
// flags as bits, memory by its addressing mode.
enum Part : std::uint8_t { kA = 1, kX = 2, kY = 4, kC = 8, kNf = 16, kZf = 32, kV = 64 };
enum class Mode : std::uint8_t {
  Invalid,
  Implied,
  Immediate,
  ZeroPage,
  ZeroPageX,
  ZeroPageY,
  Absolute,
  AbsoluteX,
  AbsoluteY
};

struct LoopOp {
  Mode mode = Mode::Invalid;
  std::uint8_t reads = 0;  // besides the index of its mode
  std::uint8_t writes = 0;
  bool stores = false;  // stores the register in `reads` at its address
  bool step = false;    // INX, DEX, INY or DEY
};

// The instructions a counted loop may contain: loads, stores at fixed
// addresses, logic, arithmetic and compares, shifts of A, transfers, flag
// settings of C, the index steps and NOP. No stack, no jumps, no
// read-modify-write of memory, nothing undocumented.
constexpr std::array<LoopOp, 256> kLoopOps = [] {
  std::array<LoopOp, 256> t{};
  const auto set = [&t](std::uint8_t op, Mode m, std::uint8_t r, std::uint8_t w, bool stores = false) {
    t[op] = LoopOp{m, r, w, stores, false};
  };
  constexpr std::uint8_t nz = kNf | kZf;
  using M = Mode;
  // Loads.
  for (auto [op, m] : {std::pair{0xA9, M::Immediate},
                       {0xA5, M::ZeroPage},
                       {0xB5, M::ZeroPageX},
                       {0xAD, M::Absolute},
                       {0xBD, M::AbsoluteX},
                       {0xB9, M::AbsoluteY}})
    set(static_cast<std::uint8_t>(op), m, 0, kA | nz);
  for (auto [op, m] : {std::pair{0xA2, M::Immediate},
                       {0xA6, M::ZeroPage},
                       {0xB6, M::ZeroPageY},
                       {0xAE, M::Absolute},
                       {0xBE, M::AbsoluteY}})
    set(static_cast<std::uint8_t>(op), m, 0, kX | nz);
  for (auto [op, m] : {std::pair{0xA0, M::Immediate},
                       {0xA4, M::ZeroPage},
                       {0xB4, M::ZeroPageX},
                       {0xAC, M::Absolute},
                       {0xBC, M::AbsoluteX}})
    set(static_cast<std::uint8_t>(op), m, 0, kY | nz);
  // Stores at fixed addresses.
  set(0x85, M::ZeroPage, kA, 0, true);
  set(0x8D, M::Absolute, kA, 0, true);
  set(0x86, M::ZeroPage, kX, 0, true);
  set(0x8E, M::Absolute, kX, 0, true);
  set(0x84, M::ZeroPage, kY, 0, true);
  set(0x8C, M::Absolute, kY, 0, true);
  // BIT.
  set(0x24, M::ZeroPage, kA, nz | kV);
  set(0x2C, M::Absolute, kA, nz | kV);
  // ORA, AND, EOR, ADC, CMP, SBC by their rows: immediate, zp, abs, abs,X, abs,Y.
  struct Row {
    std::uint8_t base, reads, writes;
  };
  for (Row row : {Row{0x00, kA, static_cast<std::uint8_t>(kA | nz)}, Row{0x20, kA, static_cast<std::uint8_t>(kA | nz)},
                  Row{0x40, kA, static_cast<std::uint8_t>(kA | nz)},
                  Row{0x60, static_cast<std::uint8_t>(kA | kC), static_cast<std::uint8_t>(kA | nz | kC | kV)},
                  Row{0xC0, kA, static_cast<std::uint8_t>(nz | kC)},
                  Row{0xE0, static_cast<std::uint8_t>(kA | kC), static_cast<std::uint8_t>(kA | nz | kC | kV)}}) {
    set(static_cast<std::uint8_t>(row.base | 0x09), M::Immediate, row.reads, row.writes);
    set(static_cast<std::uint8_t>(row.base | 0x05), M::ZeroPage, row.reads, row.writes);
    set(static_cast<std::uint8_t>(row.base | 0x0D), M::Absolute, row.reads, row.writes);
    set(static_cast<std::uint8_t>(row.base | 0x1D), M::AbsoluteX, row.reads, row.writes);
    set(static_cast<std::uint8_t>(row.base | 0x19), M::AbsoluteY, row.reads, row.writes);
  }
  // CPX, CPY.
  for (auto [op, m] : {std::pair{0xE0, M::Immediate}, {0xE4, M::ZeroPage}, {0xEC, M::Absolute}})
    set(static_cast<std::uint8_t>(op), m, kX, nz | kC);
  for (auto [op, m] : {std::pair{0xC0, M::Immediate}, {0xC4, M::ZeroPage}, {0xCC, M::Absolute}})
    set(static_cast<std::uint8_t>(op), m, kY, nz | kC);
  // Shifts of A, C, transfers, NOP.
  set(0x0A, M::Implied, kA, kA | nz | kC);
  set(0x4A, M::Implied, kA, kA | nz | kC);
  set(0x2A, M::Implied, kA | kC, kA | nz | kC);
  set(0x6A, M::Implied, kA | kC, kA | nz | kC);
  set(0x18, M::Implied, 0, kC);
  set(0x38, M::Implied, 0, kC);
  set(0xAA, M::Implied, kA, kX | nz);
  set(0xA8, M::Implied, kA, kY | nz);
  set(0x8A, M::Implied, kX, kA | nz);
  set(0x98, M::Implied, kY, kA | nz);
  set(0xEA, M::Implied, 0, 0);
  // The index steps.
  for (auto [op, r] : {std::pair{0xE8, kX}, {0xCA, kX}, {0xC8, kY}, {0x88, kY}}) {
    t[op] = LoopOp{M::Implied, r, static_cast<std::uint8_t>(r | nz), false, true};
  }
  return t;
}();
static_assert(kLoopOps[0xBD].mode == Mode::AbsoluteX && kLoopOps[0x8D].stores && kLoopOps[0xE8].step);
static_assert(kLoopOps[0x9D].mode == Mode::Invalid && kLoopOps[0xEE].mode == Mode::Invalid &&
              kLoopOps[0x48].mode == Mode::Invalid && kLoopOps[0x4C].mode == Mode::Invalid);

// How many more turns a counted loop runs, and on which index.
struct CountedLoop {
  std::int32_t turnsLeft = 0;  // including the one about to start; 0: not a counted loop
  bool onY = false;            // the index is Y (else X)
  std::int32_t stepBy = 0;     // +1 or -1
};

// The loop whose branch back at `branch` has just been taken to `start`,
// with the index registers `x` and `y` as the next turn starts.
inline CountedLoop countedLoop(std::uint32_t start, std::uint32_t branch, std::uint8_t x, std::uint8_t y) {
  constexpr int kMaxOps = 16;
  constexpr int kMaxStores = 8;
  const std::uint8_t b = memory[branch];
  if (b != 0x10 && b != 0x30 && b != 0xD0 && b != 0xF0) return {};  // BPL, BMI, BNE, BEQ
  const std::uint8_t flag = b < 0x80 ? kNf : kZf;
  struct Decoded {
    std::uint8_t op;
    std::uint32_t address;  // the operand's address (base address where indexed)
  };
  Decoded ops[kMaxOps];
  int count = 0;
  struct StoreAt {
    std::uint32_t address;
    int at;  // which instruction
  };
  StoreAt stores[2 * kMaxStores];
  int storeCount = 0;
  std::uint8_t everWritten = 0;
  std::uint8_t index = 0;
  int step = -1;
  for (std::uint32_t pc = start; pc != branch;) {
    if (pc > branch || count == kMaxOps) return {};
    const std::uint8_t op = memory[pc];
    const LoopOp& o = kLoopOps[op];
    if (o.mode == Mode::Invalid) return {};
    const bool word = o.mode == Mode::Absolute || o.mode == Mode::AbsoluteX || o.mode == Mode::AbsoluteY;
    const std::uint32_t address = word ? memory[pc + 1] + 256u * memory[(pc + 2) & 0xFFFF] : memory[(pc + 1) & 0xFFFF];
    if (o.step) {
      if (step >= 0) return {};  // one step only
      step = count;
      index = o.reads;
    }
    if (o.stores) {
      // Not into the processor port (it decides the mirror and the end of
      // the play call), nor into the loop's own code.
      if (storeCount >= kMaxStores || address < 2 || (address >= start && address <= branch + 1)) return {};
      stores[storeCount++] = {address, count};
      // A store into chip 0's mirror area stores into $D400-$D41F as well.
      if (address >= 0xD420 && address < 0xD800 && (memory[1] & 3) != 0 &&
          !(address >= SID_address[1] && address <= SID_address[1] + 30) &&
          !(address >= SID_address[2] && address <= SID_address[2] + 30))
        stores[storeCount++] = {address & 0xD41F, count};
    }
    everWritten |= o.writes;
    ops[count++] = {op, address};
    pc += o.mode == Mode::Implied ? 1 : word ? 3 : 2;
  }
  if (step < 0) return {};
  // In the order of the turn: nothing the loop writes is read before it is
  // written in the same turn, but the index.
  std::uint8_t written = 0;
  int flagWriter = -1;
  for (int i = 0; i < count; ++i) {
    const LoopOp& o = kLoopOps[ops[i].op];
    std::uint8_t reads = o.reads;
    if (o.mode == Mode::ZeroPageX || o.mode == Mode::AbsoluteX) reads |= kX;
    if (o.mode == Mode::ZeroPageY || o.mode == Mode::AbsoluteY) reads |= kY;
    if (reads & everWritten & ~written & ~index) return {};
    if ((o.writes & index) && i != step) return {};  // the index changes only by its step
    if (!o.stores && o.mode != Mode::Implied && o.mode != Mode::Immediate) {
      // The bytes loaded: one, or the 256 an index can reach.
      const bool indexed = o.mode != Mode::ZeroPage && o.mode != Mode::Absolute;
      const std::uint32_t first = ops[i].address;
      const std::uint32_t last = indexed ? first + 255 : first;
      if (last > 0xFFFF) return {};
      if (first <= 0xDC05 && last >= 0xDC04) return {};  // the timer rule looks at every access
      for (int k = 0; k < storeCount; ++k)
        if (stores[k].address >= first && stores[k].address <= last && (indexed || stores[k].at > i)) return {};
    }
    written |= o.writes;
    if (o.writes & flag) flagWriter = i;
  }
  if (flagWriter != step) return {};
  // The turns until the branch falls through, on the index after each step.
  const bool onY = index == kY;
  const std::int32_t by = (ops[step].op == 0xE8 || ops[step].op == 0xC8) ? 1 : -1;
  const std::uint32_t from = onY ? y : x;
  for (std::int32_t turn = 1; turn <= 256; ++turn) {
    const std::uint32_t v = (from + static_cast<std::uint32_t>(by * turn)) & 0xFF;
    const bool taken = b == 0x10 ? v < 0x80 : b == 0x30 ? v >= 0x80 : b == 0xD0 ? v != 0 : v == 0;
    if (!taken) return {turn, onY, by};
  }
  return {};
}

// Branches back found not to close a counted loop, by their address's low
// byte: looked at once, not on every turn.
inline std::array<std::uint32_t, 256> notCounted = [] {
  std::array<std::uint32_t, 256> t{};
  t.fill(0x10000);
  return t;
}();

// A skip over the turns of a counted loop: the index after it, and the ticks passed over.
struct CountedSkip {
  std::int32_t turns = 0;
  std::int32_t ticks = 0;
  std::uint8_t index = 0;
  bool onY = false;
};

// The loop closed by the branch at `branch`, just taken back to `start`, of
// `turn` ticks with `budget` ticks left: its turns up to its last, leaving
// the budget for one more turn. Branches that close no counted loop are
// noted in notCounted.
[[gnu::noinline]] inline CountedSkip countedSkip(std::uint32_t start, std::uint32_t branch, std::uint8_t x,
                                                 std::uint8_t y, std::int32_t turn, std::int32_t budget) {
  const CountedLoop loop = countedLoop(start, branch, x, y);
  if (loop.turnsLeft == 0) {
    notCounted[branch & 0xFF] = branch;
    return {};
  }
  const std::int32_t turns = std::min(loop.turnsLeft - 1, (budget - 1) / turn - 1);
  if (turns <= 0) return {};
  skippedTicks += static_cast<std::uint64_t>(turns * turn);
  const std::uint8_t from = loop.onY ? y : x;
  return {turns, turns * turn, static_cast<std::uint8_t>(from + turns * loop.stepBy), loop.onY};
}

}  // namespace tansy::loops
