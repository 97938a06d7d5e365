// The VIC-II's raster interrupt: the raster line counter of a PAL frame
// (312 lines of 63 cycles), the compare line set through $D012 and bit 7 of
// $D011, and the interrupt latch $D019 with its enable mask $D01A. An NTSC
// machine's frame has 263 lines of 65 cycles.
//
// Time is an absolute count of processor cycles, as for the CIAs. Line 0
// starts at the cycle of the reset.
//
// Known deviations from the hardware: the VIC never takes the bus (no bad
// lines, no sprite cycles), the compare matches at cycle 0 of every line
// (line 0 included), and the sprite-collision and light-pen sources never
// fire. Every other register is plain memory.
#pragma once

#include <cstdint>

#include "engine/cia.h"

namespace tansy::io {

constexpr std::int64_t kCyclesPerLine = 63;
constexpr std::int64_t kLinesPerFrame = 312;
constexpr std::int64_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;  // 19656
constexpr std::uint8_t kVicRaster = 0x01;                                  // $D019 / $D01A bit of the raster source

// An NTSC VIC-II (6567R8): 263 lines of 65 cycles.
constexpr std::int64_t kNtscCyclesPerLine = 65;
constexpr std::int64_t kNtscLinesPerFrame = 263;

class Vic {
 public:
  void reset(std::int64_t now) { *this = Vic{}, start_ = time_ = now; }
  // The raster of an NTSC machine from here on (a reset makes it PAL again).
  void setNtsc() { perLine_ = kNtscCyclesPerLine, lines_ = kNtscLinesPerFrame; }
  std::int64_t cyclesPerFrame() const { return perLine_ * lines_; }

  // The raster line at cycle `now`, 0 to 311 (262 on NTSC).
  unsigned line(std::int64_t now) const {
    return static_cast<unsigned>(((now - start_) % cyclesPerFrame()) / perLine_);
  }

  // Brings the raster to cycle `now`, latching a compare match met on the way.
  void advance(std::int64_t now) {
    if (now <= time_) return;
    if (nextMatch() <= now) flags_ |= kVicRaster;
    time_ = now;
  }

  // The cycle of the next event that can change the interrupt line.
  std::int64_t nextEvent() const { return (enable_ & kVicRaster) && !(flags_ & kVicRaster) ? nextMatch() : kNever; }

  bool interrupt() const { return (flags_ & enable_ & 0x0F) != 0; }

  // Register `reg` (0-63) as read, for the four registers this model keeps.
  std::uint8_t peek(unsigned reg) const {
    switch (reg & 0x3F) {
      case 0x11: return static_cast<std::uint8_t>((control_ & 0x7F) | ((line(time_) >> 1) & 0x80));
      case 0x12: return static_cast<std::uint8_t>(line(time_));
      case 0x19: return static_cast<std::uint8_t>(flags_ | 0x70 | (interrupt() ? 0x80 : 0));
      case 0x1A: return static_cast<std::uint8_t>(enable_ | 0xF0);
      default: return 0;
    }
  }
  static bool keeps(unsigned reg) {
    reg &= 0x3F;
    return reg == 0x11 || reg == 0x12 || reg == 0x19 || reg == 0x1A;
  }

  void write(unsigned reg, std::uint8_t v) {
    switch (reg & 0x3F) {
      case 0x11:
        control_ = v;
        setCompare(static_cast<unsigned>((compare_ & 0xFF) | ((v & 0x80) << 1)));
        break;
      case 0x12: setCompare((compare_ & 0x100) | v); break;
      case 0x19: flags_ = static_cast<std::uint8_t>(flags_ & ~(v & 0x0F)); break;  // a 1 acknowledges
      case 0x1A: enable_ = static_cast<std::uint8_t>(v & 0x0F); break;
      default: break;
    }
  }

  unsigned compare() const { return compare_; }

  bool operator==(const Vic&) const = default;

 private:
  // The first start of the compare line after time_; none for a line past the frame.
  std::int64_t nextMatch() const {
    if (compare_ >= lines_) return kNever;
    const std::int64_t inFrame = (time_ - start_) % cyclesPerFrame();
    const std::int64_t at = static_cast<std::int64_t>(compare_) * perLine_;
    return time_ - inFrame + at + (at > inFrame ? 0 : cyclesPerFrame());
  }
  // Setting the compare to the line the raster is on matches at once.
  void setCompare(unsigned c) {
    if (c != compare_ && c == line(time_)) flags_ |= kVicRaster;
    compare_ = c;
  }

  std::int64_t perLine_ = kCyclesPerLine;
  std::int64_t lines_ = kLinesPerFrame;
  std::int64_t start_ = 0;  // the cycle line 0 of the first frame began
  std::int64_t time_ = 0;
  unsigned compare_ = 0;
  std::uint8_t control_ = 0x1B;  // $D011 as written: screen on, 25 rows
  std::uint8_t flags_ = 0;
  std::uint8_t enable_ = 0;
};

}  // namespace tansy::io
