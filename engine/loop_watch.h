// Loops the processor cannot leave. When it comes back to an instruction
// with the registers and flags it had there before, and the memory is as it
// was then, and nothing it read since changes with time, every later turn
// repeats that one, tick for tick, until something outside the processor
// steps in. The frame driver then moves time on by whole turns in one step
// instead of running them; registers, memory and the count of ticks end as
// they would have.
//
// A turn of any loop contains a step whose next address is not above the
// instruction's own (a branch or jump back, a return, a wrap past $FFFF), so
// the watch only looks at those steps. It keeps the registers of one of them
// and compares the later ones against it, keeping afresh after 1, 2, 4, 8 …
// such steps, so that a loop of n steps is found within a few n. A turn that
// stored nothing has left the memory as it was. A turn that stored into a
// few pages (a stack that fills with the same bytes again, a counter that
// wraps) is checked against a copy of those pages, taken at a later visit of
// the same registers and compared at the visits after it, again keeping
// afresh after 1, 2, 4 … visits, for loops whose memory comes back only
// every few turns.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/processor.h"
#include "engine/tansy.h"

namespace tansy::loops {

// Where an opcode may store: nowhere, into the page of its effective
// address (stores and read-modify-writes on memory; the immediate and
// implied forms write their operand byte or the previous address), or into
// the stack (pushes, JSR, BRK). A "may" where no byte changes only costs a
// skip, never exactness.
enum class Store : std::uint8_t { None, AtAddress, Stack };

constexpr Store storeOf(std::uint8_t ir) {
  const unsigned row = ir & 0xE0u;
  if (ir & 0x01) {                                                                 // ALU group
    if ((ir & 0x03) == 0x01) return row == 0x80 ? Store::AtAddress : Store::None;  // STA
    if ((ir & 0x1F) == 0x0B) return Store::None;                                   // immediate combined: registers only
    return row == 0xA0 ? Store::None : Store::AtAddress;  // RMW combined, SAX, TAS; LAX and LAS read
  }
  if (ir & 0x02) {  // shift group
    const bool onA = (ir & 0x0F) == 0x0A;
    if (row <= 0x60) return onA ? Store::None : Store::AtAddress;  // ASL ROL LSR ROR on memory
    if (row == 0xA0) return Store::None;                           // LDX, TAX, TSX
    return (ir & 0x04) ? Store::AtAddress : Store::None;           // STX, DEC, INC
  }
  if ((ir & 0x0F) == 0x08) return ir == 0x08 || ir == 0x48 ? Store::Stack : Store::None;  // PHP, PHA
  if ((ir & 0x1F) == 0x10) return Store::None;                                            // branches
  if (row == 0x00) return Store::Stack;                                                   // BRK pushes
  if (row == 0x20) return (ir & 0x1F) == 0x00 ? Store::Stack : Store::None;               // JSR pushes, BIT reads
  return row == 0x80 ? Store::AtAddress : Store::None;                                    // STY
}

constexpr std::array<Store, 256> kStores = [] {
  std::array<Store, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = storeOf(static_cast<std::uint8_t>(i));
  return t;
}();
static_assert(kStores[0x8D] == Store::AtAddress && kStores[0xEE] == Store::AtAddress &&
              kStores[0x9B] == Store::AtAddress);
static_assert(kStores[0x48] == Store::Stack && kStores[0x20] == Store::Stack && kStores[0x00] == Store::Stack);
static_assert(kStores[0xAD] == Store::None && kStores[0x4C] == Store::None && kStores[0xD0] == Store::None &&
              kStores[0xCA] == Store::None && kStores[0x2C] == Store::None && kStores[0xAB] == Store::None);

// Everything that decides the processor's next steps besides memory: the
// registers, and the two values an instruction may take from the one before
// it (T for ARR's carry, addr for the shift group's $x2 slot), packed.
struct Registers {
  std::uint64_t where;   // PC, and addr above it
  std::uint64_t values;  // A, SP, T, X and Y
  std::uint8_t st;
  bool operator==(const Registers&) const = default;
};

// A set of the 256 pages of memory.
struct Pages {
  std::uint64_t bits[4] = {};

  WAVEMOOR_FORCE_INLINE void add(std::uint32_t page) { bits[(page >> 6) & 3] |= std::uint64_t{1} << (page & 63); }
  WAVEMOOR_FORCE_INLINE bool empty() const { return (bits[0] | bits[1] | bits[2] | bits[3]) == 0; }
  bool within(const Pages& o) const {
    return ((bits[0] & ~o.bits[0]) | (bits[1] & ~o.bits[1]) | (bits[2] & ~o.bits[2]) | (bits[3] & ~o.bits[3])) == 0;
  }
  void join(const Pages& o) {
    for (int i = 0; i < 4; ++i) bits[i] |= o.bits[i];
  }
};

// Copies of the pages a loop stores into, taken at visits of the kept
// registers: the last kRing of them, to find memory that comes back after
// one to kRing turns of the registers. One engine per process, so one store.
struct PageCopies {
  static constexpr int kPages = 8;  // loops storing into more pages run as they are
  static constexpr int kRing = 8;
  Pages which{};
  std::uint8_t page[kPages] = {};
  int pages = 0;
  std::uint8_t bytes[kRing][kPages][256] = {};
  std::int64_t at[kRing] = {};
  int held = 0;  // copies in the ring
  int newest = -1;

  // Starts over with the pages of `w`; false when they are too many.
  bool select(const Pages& w) {
    which = w;
    pages = 0;
    held = 0;
    newest = -1;
    for (std::uint32_t p = 0; p < 256; ++p) {
      if (!(w.bits[p >> 6] & (std::uint64_t{1} << (p & 63)))) continue;
      if (pages == kPages) return false;
      page[pages++] = static_cast<std::uint8_t>(p);
    }
    return true;
  }
  // Whether the memory equals copy `slot` in its pages.
  bool same(int slot) const {
    for (int i = 0; i < pages; ++i)
      if (std::memcmp(bytes[slot][i], memory + 256 * page[i], 256) != 0) return false;
    return true;
  }
  // The newest copy the memory equals now, or -1.
  int match() const {
    for (int k = 0; k < held; ++k) {
      const int slot = (newest - k + kRing) % kRing;
      if (same(slot)) return slot;
    }
    return -1;
  }
  // Whether the memory equals one of the copies from `oldest` to the newest.
  bool matchesSince(int oldest) const {
    for (int k = 0; k < held; ++k) {
      const int slot = (newest - k + kRing) % kRing;
      if (same(slot)) return true;
      if (slot == oldest) break;
    }
    return false;
  }
  void take(std::int64_t tick) {
    newest = (newest + 1) % kRing;
    for (int i = 0; i < pages; ++i) std::memcpy(bytes[newest][i], memory + 256 * page[i], 256);
    at[newest] = tick;
    held = held < kRing ? held + 1 : kRing;
  }
};
inline PageCopies pageCopies;

class LoopWatch {
 public:
  // Forgets everything: the memory may have changed in ways not noted.
  void reset() { *this = LoopWatch{}; }
  // The same, but keeps the count of runs without a loop and the rest it set.
  void forget() {
    const std::uint32_t misses = misses_, rest = rest_;
    reset();
    misses_ = misses;
    rest_ = rest;
  }

  // A new run of instructions (a frame): ticks count afresh. A loop found
  // in the last run is carried over: a play routine caught in a loop every
  // frame tends to meet it again in the same state. If the processor comes
  // to the loop's registers with the memory as it was at a moment of that
  // loop (only its own pages stored into since, and those equal to a copy
  // from then), it is on that loop again, whose turn is known.
  // Returns whether to watch this run: after runs that went to their end
  // without a loop found, the watch rests for 1, 2, 4 … 64 runs, so that
  // a play routine that keeps busy without looping costs little more.
  bool restart() {
    if (rest_ > 0) {
      const std::uint32_t rest = rest_ - 1;
      forget();  // nothing is noted while resting
      rest_ = rest;
      return false;
    }
    anchored_ = false;
    steps_ = 0;
    nextKeep_ = onLoop_ ? kCarriedSteps : 1;
    changing_ = false;
    if (!onLoop_) stored_ = {};
    copying_ = false;
    foundHere_ = false;
    carriedMisses_ = 0;
    return true;
  }

  // Whether the last run found a loop.
  bool onLoop() const { return onLoop_; }

  // The end of a watched run; `toTheEnd`: it used all of its ticks.
  void ended(bool toTheEnd) {
    if (foundHere_ || !toTheEnd) {
      misses_ = 0;
    } else {
      misses_ = misses_ < 6 ? misses_ + 1 : 6;
      rest_ = 1u << misses_ >> 1;
    }
  }

  // Notes what the instruction just run (opcode p.IR) may have stored.
  // `changing`: it read something that changes with time.
  template <class P>
  WAVEMOOR_FORCE_INLINE void note(const P& p, bool changing) {
    constexpr std::uint32_t kChip0Page = 0xD4;
    if (const Store s = kStores[p.IR]; s == Store::Stack) {
      stored_.add(1);
    } else if (s == Store::AtAddress) {
      const std::uint32_t page = (p.addr >> 8) & 0xFF;
      stored_.add(page);
      if (page - kChip0Page < 4) stored_.add(kChip0Page);  // the mirror of chip 0's registers
    }
    changing_ = changing_ || changing;
  }

  // After an instruction that started at `at`, with `p` on the next one,
  // which starts at tick `next` (any steadily counting measure of ticks).
  // Returns the length in ticks of a whole number of turns after which the
  // processor is back in the state it is in now, else 0.
  template <class P>
  WAVEMOOR_FORCE_INLINE std::int32_t after(const P& p, std::uint32_t at, std::int64_t next) {
    if ((p.PC & 0xFFFF) > at) [[likely]]
      return 0;
    // Two words and a byte travel in machine registers to the calls.
    const std::uint64_t where = (p.PC & 0xFFFF) | std::uint64_t{p.addr} << 16;
    const std::uint64_t values =
        static_cast<std::uint16_t>(p.A) | std::uint64_t{static_cast<std::uint16_t>(p.SP)} << 16 |
        std::uint64_t{static_cast<std::uint16_t>(p.T)} << 32 | std::uint64_t{p.X} << 48 | std::uint64_t{p.Y} << 56;
    if (held_ && where == kept_.where && values == kept_.values && p.ST == kept_.st) [[unlikely]]
      return visit(next);
    if (++steps_ == nextKeep_) [[unlikely]]
      keep(Registers{where, values, p.ST}, next);
    return 0;
  }

 private:
  // Steps back a carried loop has to come round before other registers are kept.
  static constexpr std::uint32_t kCarriedSteps = 1024;
  // Visits of a carried loop's registers at which its memory is looked for.
  static constexpr std::uint32_t kCarriedVisits = 4;

  // Keeps the registers of a step back, at 1, 2, 4, 8 … steps.
  [[gnu::noinline]] void keep(Registers now, std::int64_t next) {
    kept_ = now;
    held_ = true;
    onLoop_ = false;
    anchor(next);
    nextKeep_ *= 2;
  }

  // Takes the present moment as the one the next visits compare with.
  void anchor(std::int64_t next) {
    anchored_ = true;
    keptAt_ = next;
    changing_ = false;
    stored_ = {};
    copying_ = false;
  }

  // The state at the last copy is on a loop of `turn` ticks.
  std::int32_t found(std::int32_t turn, int slot) {
    onLoop_ = true;
    foundHere_ = true;
    loopTurn_ = turn;
    loopSlot_ = slot;
    return turn;
  }

  // Back at the kept registers.
  [[gnu::noinline]] std::int32_t visit(std::int64_t next) {
    if (foundHere_) return 0;  // what is left of the run is less than a turn
    // Every copy from the loop's on was taken on the loop, at a moment of
    // its turn: the memory equal to any of them is on the loop too. The
    // memory may not be back at the first visits of a run (a stack page
    // still holding bytes of the run's first steps): a few more are waited for.
    if (!anchored_ && onLoop_ && !changing_ && stored_.within(pageCopies.which)) {
      if (pageCopies.matchesSince(loopSlot_)) {
        foundHere_ = true;
        return loopTurn_;
      }
      if (++carriedMisses_ < kCarriedVisits) return 0;
    }
    if (!anchored_ || changing_) {
      onLoop_ = false;
      anchor(next);
      return 0;
    }
    // No keeping afresh of the registers while they keep coming back.
    nextKeep_ = steps_ * 2 + 1;
    if (!copying_ && stored_.empty()) {
      // Nothing stored in a turn: a copy of no pages marks the moment.
      copying_ = pageCopies.select({});
      pageCopies.take(next);
      return found(static_cast<std::int32_t>(next - keptAt_), pageCopies.newest);
    }
    if (copying_ && stored_.within(pageCopies.which)) {
      if (const int slot = pageCopies.match(); slot >= 0)
        return found(static_cast<std::int32_t>(next - pageCopies.at[slot]), slot);
    } else {
      Pages all = copying_ ? pageCopies.which : Pages{};
      all.join(stored_);
      copying_ = pageCopies.select(all);
      if (!copying_) {
        held_ = false;  // too many pages: keep other registers
        return 0;
      }
    }
    pageCopies.take(next);
    stored_ = {};
    return 0;
  }

  Registers kept_{};
  bool held_ = false;
  bool anchored_ = false;  // kept_ met in this run, at keptAt_
  std::int64_t keptAt_ = 0;
  std::uint32_t steps_ = 0;  // steps back in this run
  std::uint32_t nextKeep_ = 1;
  bool changing_ = false;  // since keptAt_
  Pages stored_{};         // since keptAt_, the last copy, or the loop's copy
  bool copying_ = false;   // pageCopies holds copies for kept_
  // A loop found: kept_ with the memory of copy loopSlot_ comes back every loopTurn_ ticks.
  bool onLoop_ = false;
  bool foundHere_ = false;  // in this run
  std::int32_t loopTurn_ = 0;
  int loopSlot_ = 0;
  // Visits in this run that did not find the carried loop's memory.
  std::uint32_t carriedMisses_ = 0;
  std::uint32_t misses_ = 0;  // runs in a row to their end with no loop found
  std::uint32_t rest_ = 0;    // runs still to go unwatched
};

// The watch over the processor's present run of instructions (a skipped
// frame, or a frame's ticks within a piece of samples). It stays out of the
// processor's loop, whose registers the compiler then keeps in machine
// registers; it is only looked at on steps back and after stores.
inline LoopWatch watch;

// Ticks moved on in skips so far, for tests and benchmarks.
inline std::uint64_t skippedTicks = 0;

}  // namespace tansy::loops
