// Helpers for the sound-chip, frame-driver and golden tests: a fresh engine,
// small tune files assembled in place, and hashes of rendered samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/tansy.h"
#include "tests/support/psid_image.h"

namespace wavemoor_test {

// A PSID file around a piece of 6502 code placed at `load`.
using TuneSpec = wavemoor::testing::PsidSpec;
inline std::vector<std::uint8_t> buildTune(const TuneSpec& s) { return wavemoor::testing::buildPsid(s); }

// A few 6502 instructions, enough to write small play routines in tests.
class Asm {
 public:
  explicit Asm(std::uint16_t origin) : origin_(origin) {}
  std::uint16_t here() const { return static_cast<std::uint16_t>(origin_ + bytes_.size()); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  Asm& op(std::uint8_t o) {
    bytes_.push_back(o);
    return *this;
  }
  Asm& op(std::uint8_t o, std::uint8_t b) { return op(o).op(b); }
  Asm& abs(std::uint8_t o, std::uint16_t a) {
    return op(o).op(static_cast<std::uint8_t>(a)).op(static_cast<std::uint8_t>(a >> 8));
  }
  Asm& ldaImm(std::uint8_t v) { return op(0xA9, v); }
  Asm& ldxImm(std::uint8_t v) { return op(0xA2, v); }
  Asm& ldyImm(std::uint8_t v) { return op(0xA0, v); }
  Asm& lda(std::uint16_t a) { return abs(0xAD, a); }
  Asm& ldaX(std::uint16_t a) { return abs(0xBD, a); }
  Asm& ldaY(std::uint16_t a) { return abs(0xB9, a); }
  Asm& sta(std::uint16_t a) { return abs(0x8D, a); }
  Asm& staX(std::uint16_t a) { return abs(0x9D, a); }
  Asm& staY(std::uint16_t a) { return abs(0x99, a); }
  Asm& stx(std::uint16_t a) { return abs(0x8E, a); }
  Asm& sty(std::uint16_t a) { return abs(0x8C, a); }
  Asm& inc(std::uint16_t a) { return abs(0xEE, a); }
  Asm& dec(std::uint16_t a) { return abs(0xCE, a); }
  Asm& andImm(std::uint8_t v) { return op(0x29, v); }
  Asm& oraImm(std::uint8_t v) { return op(0x09, v); }
  Asm& eorImm(std::uint8_t v) { return op(0x49, v); }
  Asm& adcImm(std::uint8_t v) { return op(0x69, v); }
  Asm& cmpImm(std::uint8_t v) { return op(0xC9, v); }
  Asm& adc(std::uint16_t a) { return abs(0x6D, a); }
  Asm& clc() { return op(0x18); }
  Asm& sec() { return op(0x38); }
  Asm& lsrA() { return op(0x4A); }
  Asm& aslA() { return op(0x0A); }
  Asm& tax() { return op(0xAA); }
  Asm& tay() { return op(0xA8); }
  Asm& txa() { return op(0x8A); }
  Asm& inx() { return op(0xE8); }
  Asm& dex() { return op(0xCA); }
  Asm& dey() { return op(0x88); }
  Asm& jmp(std::uint16_t a) { return abs(0x4C, a); }
  Asm& jsr(std::uint16_t a) { return abs(0x20, a); }
  Asm& rts() { return op(0x60); }
  Asm& rti() { return op(0x40); }
  // A branch to an address already assembled.
  Asm& branchBack(std::uint8_t o, std::uint16_t target) {
    return op(o, static_cast<std::uint8_t>(target - (here() + 2)));
  }
  // A forward branch: returns the offset byte's place, for land().
  std::size_t branchForward(std::uint8_t o) {
    op(o, 0);
    return bytes_.size() - 1;
  }
  Asm& land(std::size_t at) {
    bytes_[at] = static_cast<std::uint8_t>(bytes_.size() - (at + 1));
    return *this;
  }
  // Fills with NOPs up to `a`.
  Asm& org(std::uint16_t a) {
    while (here() < a) op(0xEA);
    return *this;
  }

  static constexpr std::uint8_t BNE = 0xD0, BEQ = 0xF0, BCC = 0x90, BCS = 0xB0, BPL = 0x10, BMI = 0x30;

 private:
  std::uint16_t origin_;
  std::vector<std::uint8_t> bytes_;
};

// Initialises the engine for 44100 Hz and loads the tune; the test fails if
// the load does.
inline void loadTune(const TuneSpec& s, std::int32_t subtune = 0) {
  tansy::reset_engine_state();
  tansy::tansy_init(44100);
  const auto file = buildTune(s);
  ASSERT_EQ(tansy::sid_load(file.data(), static_cast<std::int32_t>(file.size()), subtune), 0);
}

inline std::vector<std::int16_t> render(std::int32_t count) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(count));
  tansy::sid_generate(out.data(), count);
  return out;
}

// 64-bit FNV-1a over the samples' little-endian bytes.
inline std::uint64_t fnv1a(const std::vector<std::int16_t>& samples) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::int16_t s : samples) {
    const auto u = static_cast<std::uint16_t>(s);
    for (std::uint8_t b : {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)}) {
      h ^= b;
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

// A fresh engine with no tune: the chip state as tansy_init leaves it, for
// tests that drive SID directly.
class ChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tansy::reset_engine_state();
    tansy::tansy_init(44100);
  }
  static std::uint8_t& reg(int chip, int offset) { return tansy::memory[base(chip) + offset]; }
  static std::uint32_t base(int chip) { return chip == 0 ? 0xD400 : 0xD420 + 0x20 * (chip - 1); }
  static std::int64_t clock(int chip = 0) { return tansy::SID(static_cast<std::int8_t>(chip), base(chip)); }
  static void clockTimes(int n, int chip = 0) {
    for (int i = 0; i < n; ++i) clock(chip);
  }
};

}  // namespace wavemoor_test
