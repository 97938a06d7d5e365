// One 6526 CIA as far as an interrupt-driven tune needs it: timers A and B
// and the interrupt control register. CIA 1 drives the processor's IRQ line,
// CIA 2 its NMI line.
//
// Time is an absolute count of processor cycles; the chip is brought up to a
// given cycle (advance) before each register access and whenever the next of
// its events is due, so nothing is stepped cycle by cycle.
//
// Known deviations from the hardware:
// - A timer starts, stops and loads on the cycle of the write, without the
//   chip's one- and two-cycle pipeline delays.
// - Timers counting CNT pulses never count (nothing drives CNT); timer B
//   counting timer A underflows counts all of them, gated by CNT or not.
// - The time-of-day clock, the serial register and the ports are plain
//   memory; their interrupt sources never fire.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tansy::io {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// Interrupt control register bits.
constexpr std::uint8_t kIcrTimerA = 0x01;
constexpr std::uint8_t kIcrTimerB = 0x02;
constexpr std::uint8_t kIcrSources = 0x1F;
constexpr std::uint8_t kIcrInterrupt =
    0x80;  // read: a source set while enabled; write: set (1) or clear (0) the mask bits

// Control register bits ($xE for timer A, $xF for timer B).
constexpr std::uint8_t kCrStart = 0x01;
constexpr std::uint8_t kCrOneShot = 0x08;
constexpr std::uint8_t kCrForceLoad = 0x10;  // a strobe: acts on the write, reads back as 0
constexpr std::uint8_t kCrCountCnt = 0x20;   // timer A: count CNT pulses instead of cycles
constexpr std::uint8_t kCrbInput = 0x60;     // timer B: 00 cycles, 01 CNT, 1x timer A underflows

class Cia {
 public:
  // The state after a reset at cycle `now`: timers stopped at $FFFF, every source masked.
  void reset(std::int64_t now) { *this = Cia{}, time_ = now; }

  // Brings both timers to cycle `now`, latching the underflows that happen on the way.
  void advance(std::int64_t now) {
    const std::int64_t n = now - time_;
    if (n <= 0) return;
    time_ = now;
    const std::int64_t underflowsA = countsCycles(a_) ? a_.run(n) : 0;
    if (underflowsA != 0) setFlags(kIcrTimerA);
    std::int64_t countB = 0;
    if (b_.control & kCrStart) {
      const std::uint8_t input = b_.control & kCrbInput;
      countB = input == 0 ? n : (input & 0x40) ? underflowsA : 0;
    }
    if (countB != 0 && b_.run(countB) != 0) setFlags(kIcrTimerB);
  }

  // The cycle of the next event that can change the interrupt line: an
  // underflow of an enabled timer while no interrupt is pending.
  std::int64_t nextEvent() const {
    if (icr_ & kIcrInterrupt) return kNever;
    std::int64_t next = kNever;
    const std::int64_t nextA = countsCycles(a_) ? time_ + a_.counter + 1 : kNever;
    if (mask_ & kIcrTimerA) next = nextA;
    if ((mask_ & kIcrTimerB) && (b_.control & kCrStart)) {
      const std::uint8_t input = b_.control & kCrbInput;
      if (input == 0) {
        next = std::min(next, time_ + b_.counter + 1);
      } else if ((input & 0x40) && nextA != kNever) {
        // Timer B underflows on timer A's (counter B + 1)-th underflow.
        if (b_.counter == 0)
          next = std::min(next, nextA);
        else if (!(a_.control & kCrOneShot))
          next = std::min(next, nextA + b_.counter * (a_.latch + 1));
      }
    }
    return next;
  }

  // Whether the chip pulls its interrupt line.
  bool interrupt() const { return (icr_ & kIcrInterrupt) != 0; }

  // Register `reg` (0-15) as the processor reads it, without its side effect.
  std::uint8_t peek(unsigned reg) const {
    switch (reg & 0x0F) {
      case 0x4: return static_cast<std::uint8_t>(a_.counter);
      case 0x5: return static_cast<std::uint8_t>(a_.counter >> 8);
      case 0x6: return static_cast<std::uint8_t>(b_.counter);
      case 0x7: return static_cast<std::uint8_t>(b_.counter >> 8);
      case 0xD: return icr_;
      case 0xE: return a_.control;
      case 0xF: return b_.control;
      default: return 0;
    }
  }

  // A read: the interrupt control register clears itself and releases the line.
  std::uint8_t read(unsigned reg) {
    const std::uint8_t v = peek(reg);
    if ((reg & 0x0F) == 0xD) icr_ = 0;
    return v;
  }

  void write(unsigned reg, std::uint8_t v) {
    switch (reg & 0x0F) {
      case 0x4: a_.setLatch(static_cast<std::uint16_t>((a_.latch & 0xFF00) | v)); break;
      case 0x5: a_.setLatchHigh(v); break;
      case 0x6: b_.setLatch(static_cast<std::uint16_t>((b_.latch & 0xFF00) | v)); break;
      case 0x7: b_.setLatchHigh(v); break;
      case 0xD:
        if (v & kIcrInterrupt)
          mask_ = static_cast<std::uint8_t>(mask_ | (v & kIcrSources));
        else
          mask_ = static_cast<std::uint8_t>(mask_ & ~(v & kIcrSources));
        setFlags(0);  // a source already latched interrupts as soon as it is enabled
        break;
      case 0xE: a_.setControl(v); break;
      case 0xF: b_.setControl(v); break;
      default: break;
    }
  }

  std::uint8_t mask() const { return mask_; }

  bool operator==(const Cia&) const = default;

 private:
  struct Timer {
    std::uint16_t latch = 0xFFFF;
    std::uint16_t counter = 0xFFFF;
    std::uint8_t control = 0;

    bool operator==(const Timer&) const = default;

    // Counts n pulses: latch … 0, then the underflow reloads the latch
    // (a period of latch + 1); a one-shot timer stops at its underflow.
    // Returns the number of underflows.
    std::int64_t run(std::int64_t n) {
      if (n <= counter) {
        counter = static_cast<std::uint16_t>(counter - n);
        return 0;
      }
      const std::int64_t after = n - counter - 1;  // pulses left after the first underflow
      if (control & kCrOneShot) {
        counter = latch;
        control = static_cast<std::uint8_t>(control & ~kCrStart);
        return 1;
      }
      const std::int64_t period = std::int64_t{latch} + 1;
      if (after < period) {  // one underflow, the usual case between two accesses: no division
        counter = static_cast<std::uint16_t>(latch - after);
        return 1;
      }
      counter = static_cast<std::uint16_t>(latch - after % period);
      return 1 + after / period;
    }
    void setLatch(std::uint16_t v) { latch = v; }
    // Writing the high byte of a stopped timer also loads it.
    void setLatchHigh(std::uint8_t v) {
      latch = static_cast<std::uint16_t>((latch & 0x00FF) | (v << 8));
      if (!(control & kCrStart)) counter = latch;
    }
    void setControl(std::uint8_t v) {
      if (v & kCrForceLoad) counter = latch;
      control = static_cast<std::uint8_t>(v & ~kCrForceLoad);
    }
  };

  static bool countsCycles(const Timer& t) { return (t.control & (kCrStart | kCrCountCnt)) == kCrStart; }

  void setFlags(std::uint8_t sources) {
    icr_ = static_cast<std::uint8_t>(icr_ | sources);
    if (icr_ & mask_ & kIcrSources) icr_ |= kIcrInterrupt;
  }

  Timer a_;
  Timer b_;
  std::uint8_t icr_ = 0;   // latched sources, bit 7 = interrupt pending
  std::uint8_t mask_ = 0;  // enabled sources
  std::int64_t time_ = 0;  // the cycle the timers stand at
};

}  // namespace tansy::io
