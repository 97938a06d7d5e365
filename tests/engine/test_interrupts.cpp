// The interrupt model of RSID tunes: the CIA and VIC-II registers as tables
// of steps, the processor's interrupt entry, small RSID tunes built here that
// must sound at the pitch and tempo they are built for, and the RSID tunes
// of the corpus and the collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/interrupts.h"
#include "engine/loop_watch.h"
#include "engine/tansy.h"
#include "engine/voices.h"
#include "tests/engine/sound_test_support.h"
#include "tests/support/shared_inputs.h"

namespace {

using namespace tansy;
using wavemoor_test::Asm;
using wavemoor_test::TuneSpec;

// ---- Register tables --------------------------------------------------------------

// One step on a chip: bring it to a cycle, write, read (with or without the
// read's side effect) and compare, or look at its interrupt line.
struct Step {
  enum Kind { At, Write, Read, Peek, Line } kind;
  std::int64_t value;  // the cycle, the written byte, or the expected one (line: 0/1)
  unsigned reg = 0;
};
Step at(std::int64_t t) { return {Step::At, t}; }
Step w(unsigned reg, int v) { return {Step::Write, v, reg}; }
Step r(unsigned reg, int v) { return {Step::Read, v, reg}; }
Step p(unsigned reg, int v) { return {Step::Peek, v, reg}; }
Step line(bool on) { return {Step::Line, on ? 1 : 0}; }

struct Case {
  const char* what;
  std::vector<Step> steps;
};

template <class Chip>
void play(Chip& chip, const Case& c) {
  chip.reset(0);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(i));
    switch (s.kind) {
      case Step::At: chip.advance(s.value); break;
      case Step::Write: chip.write(s.reg, static_cast<std::uint8_t>(s.value)); break;
      case Step::Read: EXPECT_EQ(chip.read(s.reg), s.value); break;
      case Step::Peek: EXPECT_EQ(chip.peek(s.reg), s.value); break;
      case Step::Line: EXPECT_EQ(chip.interrupt(), s.value != 0); break;
    }
  }
}

struct CiaReads : io::Cia {
  std::uint8_t read(unsigned reg) { return io::Cia::read(reg); }
};

TEST(Cia, RegistersFollowTheirTable) {
  const Case cases[] = {
      {"a continuous timer counts latch..0 and reloads (period latch + 1)",
       {w(4, 99), w(5, 0), w(0xE, 0x01), at(50), p(4, 49), at(99), p(4, 0), p(0xD, 0), at(100), p(4, 99), p(0xD, 0x01),
        at(350), p(4, 49), p(0xE, 0x01)}},
      {"a one-shot timer stops at its underflow, reloaded",
       {w(4, 9), w(5, 0), w(0xE, 0x09), at(10), p(0xE, 0x08), p(4, 9), p(0xD, 0x01), at(100), p(4, 9)}},
      {"force load puts the latch in the counter at once and reads back as 0",
       {w(4, 0xFF), w(5, 0x00), w(0xE, 0x01), at(200), p(4, 55), w(4, 0x10), w(0xE, 0x11), p(4, 0x10), p(0xE, 0x01)}},
      {"the high latch byte loads a stopped timer, not a running one",
       {w(4, 0x34), w(5, 0x12), p(4, 0x34), p(5, 0x12), w(0xE, 0x01), at(0x10), w(5, 0x56), p(5, 0x12)}},
      {"reading the interrupt register acknowledges and releases the line",
       {w(0xD, 0x81), w(4, 9), w(5, 0), w(0xE, 0x01), at(9), line(false), at(10), line(true), r(0xD, 0x81),
        r(0xD, 0x00), line(false), at(20), line(true)}},
      {"a masked source is latched without interrupting, and interrupts once enabled",
       {w(4, 9), w(5, 0), w(0xE, 0x01), at(10), line(false), p(0xD, 0x01), w(0xD, 0x81), line(true), r(0xD, 0x81),
        w(0xD, 0x01), at(40), line(false), p(0xD, 0x01)}},
      {"timer B counts timer A's underflows",
       {w(4, 9), w(5, 0), w(6, 2), w(7, 0), w(0xD, 0x82), w(0xF, 0x41), w(0xE, 0x01), at(29), line(false), at(30),
        line(true), r(0xD, 0x83), p(6, 2)}},
  };
  for (const Case& c : cases) {
    CiaReads cia;
    play(cia, c);
  }
}

TEST(Cia, NextEventIsTheNextEnabledUnderflow) {
  io::Cia cia;
  cia.reset(1000);
  cia.write(4, 99);
  cia.write(5, 0);
  cia.write(0xE, 0x01);
  EXPECT_EQ(cia.nextEvent(), io::kNever);  // masked
  cia.write(0xD, 0x81);
  EXPECT_EQ(cia.nextEvent(), 1100);
  cia.advance(1100);
  EXPECT_EQ(cia.nextEvent(), io::kNever);  // pending until acknowledged
  cia.read(0xD);
  EXPECT_EQ(cia.nextEvent(), 1200);
}

struct VicReads : io::Vic {
  std::uint8_t read(unsigned reg) { return peek(reg); }
};

TEST(Vic, RasterRegistersFollowTheirTable) {
  constexpr std::int64_t L = io::kCyclesPerLine;
  const Case cases[] = {
      {"the raster line reads through $D012 and bit 7 of $D011",
       {at(255 * L), p(0x12, 255), p(0x11, 0x1B), at(256 * L), p(0x12, 0x00), p(0x11, 0x9B), at(311 * L + 62),
        p(0x12, 311 & 0xFF), at(312 * L), p(0x12, 0), p(0x11, 0x1B)}},
      {"compare 256 matches at line 256, not at line 0",
       {w(0x1A, 0x01), w(0x12, 0x00), w(0x11, 0x9B), at(255 * L), line(false), at(256 * L - 1), line(false),
        at(256 * L), line(true), p(0x19, 0xF1)}},
      {"compare 255 matches at line 255 of every frame",
       {w(0x1A, 0x01), w(0x12, 0xFF), at(255 * L), line(true), w(0x19, 0x01), line(false),
        at(io::kCyclesPerFrame + 255 * L - 1), line(false), at(io::kCyclesPerFrame + 255 * L), line(true)}},
      {"a masked raster match is latched but pulls no line",
       {w(0x12, 10), at(10 * L), line(false), p(0x19, 0x71), p(0x1A, 0xF0), w(0x1A, 0x01), line(true), p(0x19, 0xF1)}},
      {"writing 0 to $D019 acknowledges nothing, 1 acknowledges",
       {w(0x1A, 0x01), w(0x12, 5), at(5 * L), w(0x19, 0x00), line(true), w(0x19, 0xFF), line(false)}},
      {"setting the compare to the current line matches at once",
       {w(0x1A, 0x01), at(40 * L + 3), w(0x12, 40), line(true)}},
      {"a compare past the last line never matches",
       {w(0x1A, 0x01), w(0x11, 0x9B), w(0x12, 0x40), at(3 * io::kCyclesPerFrame), line(false)}},
  };
  for (const Case& c : cases) {
    VicReads vic;
    play(vic, c);
  }
}

// ---- The processor's interrupt entry ------------------------------------------

// A tune that runs on the model but does nothing: init is an endless JMP.
std::vector<std::uint8_t> rsid(TuneSpec s, bool basic = false) {
  s.play = 0;
  auto f = wavemoor_test::buildTune(s);
  f[0] = 'R';
  if (basic) f[0x77] |= 0x02;
  return f;
}

void load(const std::vector<std::uint8_t>& f) {
  reset_engine_state();
  tansy_init(44100);
  ASSERT_EQ(sid_load(f.data(), static_cast<std::int32_t>(f.size()), 0), 0);
}

void loadIdle() {
  Asm a(0x1000);
  a.jmp(0x1000);
  TuneSpec s;
  s.code = a.bytes();
  load(rsid(s));
  ASSERT_TRUE(sid_uses_interrupts());
}

TEST(InterruptEntry, ThePortChoosesTheVectors) {
  struct Row {
    std::uint8_t port;
    bool nmi;
    std::uint32_t target;
  } rows[] = {
      {0x37, false, interrupts::kIrqEntry},
      {0x36, false, interrupts::kIrqEntry},
      {0x35, false, 0x2000},
      {0x34, false, 0x2000},
      {0x37, true, interrupts::kNmiEntry},
      {0x35, true, 0x3000},
  };
  for (const Row& row : rows) {
    loadIdle();
    memory[0xFFFE] = 0x00, memory[0xFFFF] = 0x20;
    memory[0xFFFA] = 0x00, memory[0xFFFB] = 0x30;
    memory[1] = row.port;
    PC = 0x1234;
    ST = 0;
    (row.nmi ? interrupts::model.nmiPending : interrupts::model.irq) = true;
    const std::int16_t sp = SP;
    ASSERT_TRUE(interrupts::takeInterrupt());
    EXPECT_EQ(PC, row.target) << "port " << int(row.port) << (row.nmi ? " NMI" : " IRQ");
    EXPECT_EQ(SP, (sp - 3) & 0xFF);
    EXPECT_NE(ST & 0x04, 0);  // I set
    // Return address and status as the 6502 pushes them: high, low, status.
    EXPECT_EQ(memory[0x0100 + (sp & 0xFF)], 0x12);
    EXPECT_EQ(memory[0x0100 + ((sp - 1) & 0xFF)], 0x34);
    EXPECT_EQ(memory[0x0100 + ((sp - 2) & 0xFF)], 0x00);
  }
}

TEST(InterruptEntry, NmiGoesBeforeIrqAndIgnoresTheIFlag) {
  loadIdle();
  memory[1] = 0x35;
  memory[0xFFFE] = 0x00, memory[0xFFFF] = 0x20;
  memory[0xFFFA] = 0x00, memory[0xFFFB] = 0x30;
  ST = 0x04;
  interrupts::model.irq = true;
  EXPECT_FALSE(interrupts::takeInterrupt());  // IRQ masked by I
  interrupts::model.nmiPending = true;
  ASSERT_TRUE(interrupts::takeInterrupt());
  EXPECT_EQ(PC, 0x3000u);
  ST = 0;  // the NMI handler's RTI would give back the interrupted status
  interrupts::model.nmiPending = true;
  ASSERT_TRUE(interrupts::takeInterrupt());
  EXPECT_EQ(PC, 0x3000u);  // both pending: the NMI first
  ST = 0;
  ASSERT_TRUE(interrupts::takeInterrupt());
  EXPECT_EQ(PC, 0x2000u);
}

// An IRQ raised in the middle of an instruction is taken after it: the
// handler's first instruction reads timer A, which shows when it ran.
TEST(InterruptEntry, WaitsForTheRunningInstructionToEnd) {
  struct Row {
    const char* main;
    std::uint8_t opcode[3];
    std::uint8_t timerSeen;  // latch $40 minus the cycles from the underflow to the handler's read
  } rows[] = {
      // The line is seen two cycles after the underflow, at 12.
      {"NOP (2 cycles)", {0xEA, 0xEA, 0xEA}, 0x40 - 9},         // underflow at 10, entry at 12, read at 19
      {"ROR abs,X (7 cycles)", {0x7E, 0x00, 0x30}, 0x40 - 11},  // entry at 14, read at 21
  };
  for (const Row& row : rows) {
    loadIdle();
    for (std::uint32_t at = 0x1000; at < 0x1030; at += (row.opcode[0] == 0xEA ? 1 : 3))
      std::copy(row.opcode, row.opcode + (row.opcode[0] == 0xEA ? 1 : 3), memory + at);
    const std::uint8_t handler[] = {0xAD, 0x04, 0xDC, 0x85, 0x80, 0x4C, 0x05, 0x20};  // LDA $DC04; STA $80; JMP *
    std::copy(std::begin(handler), std::end(handler), memory + 0x2000);
    memory[0xFFFE] = 0x00, memory[0xFFFF] = 0x20;
    memory[1] = 0x35;
    PC = 0x1000;
    ST = 0;
    cycles = 0;
    auto& m = interrupts::model;
    const std::int64_t start = m.clock;
    m.cia1.reset(start);
    m.cia1.write(4, 9);
    m.cia1.write(5, 0);     // counter 9: the underflow comes 10 cycles on
    m.cia1.write(4, 0x40);  // and reloads $0040
    m.cia1.write(0xD, 0x81);
    m.cia1.write(0xE, 0x01);
    m.sync(start);
    std::int16_t out[2];
    sid_generate(out, 2);
    EXPECT_EQ(memory[0x80], row.timerSeen) << row.main;
  }
}

// ---- Tunes built here, one per interrupt source ----------------------------------

constexpr std::uint16_t kFreq = 0x1D00;  // 7424: 7424 × 970200 / 2^24 = 429.3 Hz at the engine's clock
constexpr double kChipClock = 44100.0 * 22;
constexpr int kToggleEvery = 10;  // interrupts per half period of the gate

struct Source {
  const char* what;
  std::uint8_t port;                // $01 while the handler runs
  std::uint16_t vector;             // where the handler's address goes
  std::vector<std::uint8_t> setup;  // enables the source
  std::vector<std::uint8_t> ack;    // acknowledges it in the handler
  std::vector<std::uint8_t> exit;   // leaves the handler
  double rate;                      // interrupts per second
};

std::vector<std::uint8_t> bytes(std::initializer_list<int> l) {
  std::vector<std::uint8_t> v;
  for (int b : l) v.push_back(static_cast<std::uint8_t>(b));
  return v;
}

// Init: sawtooth on voice 1 at kFreq, attack 0, sustain 15, release 0; the
// handler toggles the gate every kToggleEvery interrupts. The main loop
// after init is `mainLoop`, or JMP * without one.
std::vector<std::uint8_t> sourceTune(const Source& src, const std::function<void(Asm&)>& mainLoop = {}) {
  Asm a(0x1000);
  a.op(0x78);  // SEI
  a.ldaImm(src.port).sta(0x0001);
  const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
  poke(0xD418, 0x0F);
  poke(0xD405, 0x00);
  poke(0xD406, 0xF0);
  poke(0xD400, kFreq & 0xFF);
  poke(0xD401, kFreq >> 8);
  poke(0xD404, 0x21);
  poke(0x00F0, kToggleEvery);
  poke(src.vector, 0x00);
  poke(static_cast<std::uint16_t>(src.vector + 1), 0x11);
  poke(0xDC0D, 0x7F);  // the start-up timer interrupt off
  for (std::uint8_t b : src.setup) a.op(b);
  a.op(0x58);  // CLI
  if (mainLoop) {
    mainLoop(a);
  } else {
    const std::uint16_t loop = a.here();
    a.jmp(loop);
  }
  a.org(0x1100);
  a.op(0x48);  // PHA
  for (std::uint8_t b : src.ack) a.op(b);
  a.dec(0x00F0);
  const auto skip = a.branchForward(Asm::BNE);
  poke(0x00F0, kToggleEvery);
  a.lda(0xD404).eorImm(0x01).sta(0xD404);
  a.land(skip);
  a.op(0x68);  // PLA
  for (std::uint8_t b : src.exit) a.op(b);
  TuneSpec s;
  s.init = 0x1000;
  s.code = a.bytes();
  return rsid(s);
}

// Rising edges of the sound's level, in samples, and the pitch between them.
struct Heard {
  std::vector<std::size_t> onsets;
  double pitch = 0;
};

Heard listen(const std::vector<std::int16_t>& s) {
  Heard h;
  constexpr std::size_t kWindow = 441;  // 10 ms, several periods of the tone
  bool on = false;
  double crossings = 0, seconds = 0;
  for (std::size_t w = 0; w + kWindow <= s.size(); w += kWindow) {
    double mean = 0;
    for (std::size_t i = w; i < w + kWindow; ++i) mean += s[i];
    mean /= kWindow;
    double dev = 0;
    for (std::size_t i = w; i < w + kWindow; ++i) dev = std::max(dev, std::abs(s[i] - mean));
    const bool now = on ? dev > 50 : dev > 2000;  // the release's tail is not a new note
    if (now && !on) h.onsets.push_back(w);
    on = now;
  }
  // The pitch from the upward crossings of the level's middle, inside the middle half of each note.
  for (std::size_t k = 0; k + 1 < h.onsets.size(); ++k) {
    const std::size_t from = h.onsets[k] + (h.onsets[k + 1] - h.onsets[k]) / 8;
    const std::size_t to = h.onsets[k] + (h.onsets[k + 1] - h.onsets[k]) * 3 / 8;
    double mid = 0;
    for (std::size_t i = from; i < to; ++i) mid += s[i];
    mid /= static_cast<double>(to - from);
    for (std::size_t i = from + 1; i < to; ++i)
      if (s[i - 1] < mid && s[i] >= mid) crossings += 1;
    seconds += static_cast<double>(to - from) / 44100.0;
  }
  h.pitch = seconds > 0 ? crossings / seconds : 0;
  return h;
}

// One tune per interrupt source.
std::vector<Source> sources() {
  const auto rti = bytes({0x40});
  return {
      {"CIA 1 timer A, IRQ through $0314", 0x37, 0x0314,
       bytes({0xA9, 0xCB, 0x8D, 0x04, 0xDC, 0xA9, 0x4B, 0x8D, 0x05, 0xDC,  // latch 19403: 50 per second
              0xA9, 0x81, 0x8D, 0x0D, 0xDC, 0xA9, 0x11, 0x8D, 0x0E, 0xDC}),
       bytes({0xAD, 0x0D, 0xDC}), bytes({0x4C, 0x81, 0xEA}), kChipClock / 19404},
      {"CIA 1 timer B, IRQ through $FFFE", 0x35, 0xFFFE,
       bytes({0xA9, 0xE5, 0x8D, 0x06, 0xDC, 0xA9, 0x25, 0x8D, 0x07, 0xDC,  // latch 9701: 100 per second
              0xA9, 0x82, 0x8D, 0x0D, 0xDC, 0xA9, 0x11, 0x8D, 0x0F, 0xDC}),
       bytes({0x2C, 0x0D, 0xDC}), rti, kChipClock / 9702},
      {"CIA 2 timer A, NMI through $0318", 0x37, 0x0318,
       bytes({0xA9, 0xCB, 0x8D, 0x04, 0xDD, 0xA9, 0x4B, 0x8D, 0x05, 0xDD,
              0xA9, 0x81, 0x8D, 0x0D, 0xDD, 0xA9, 0x11, 0x8D, 0x0E, 0xDD}),
       bytes({0xAD, 0x0D, 0xDD}), rti, kChipClock / 19404},
      {"VIC-II raster line 300, IRQ through $FFFE", 0x35, 0xFFFE,
       bytes({0xA9, 0x2C, 0x8D, 0x12, 0xD0, 0xA9, 0x9B, 0x8D, 0x11, 0xD0, 0xA9, 0x01, 0x8D, 0x1A, 0xD0}),
       bytes({0x0E, 0x19, 0xD0}),  // ASL $D019: the unchanged byte written first acknowledges
       rti, kChipClock / static_cast<double>(io::kCyclesPerFrame)},
  };
}

TEST(InterruptTunes, EachSourceSoundsAtItsPitchAndTempo) {
  for (const Source& src : sources()) {
    SCOPED_TRACE(src.what);
    load(sourceTune(src));
    ASSERT_TRUE(sid_uses_interrupts());
    std::vector<std::int16_t> s(44100 * 3);
    sid_generate(s.data(), static_cast<std::int32_t>(s.size()));
    const Heard h = listen(s);

    ASSERT_GE(h.onsets.size(), 3u);
    const double period =
        static_cast<double>(h.onsets.back() - h.onsets.front()) / static_cast<double>(h.onsets.size() - 1);
    const double expected = 2.0 * kToggleEvery / src.rate * 44100.0;
    EXPECT_NEAR(period, expected, expected * 0.02) << "samples between notes";
    EXPECT_NEAR(h.pitch, kFreq * kChipClock / 16777216.0, 6.0) << "Hz";
  }
}

// The listener's views work on the model too: a one-chip tune in stereo
// sits in the centre (both sides the mono mix), its voice's tap moves, and
// muting that voice leaves the mixer's DC level alone.
TEST(InterruptTunes, StereoTapsAndMuteReachTheModel) {
  const Source src{"CIA 1 timer A",
                   0x37,
                   0x0314,
                   bytes({0xA9, 0xCB, 0x8D, 0x04, 0xDC, 0xA9, 0x4B, 0x8D, 0x05, 0xDC,
                          0xA9, 0x81, 0x8D, 0x0D, 0xDC, 0xA9, 0x11, 0x8D, 0x0E, 0xDC}),
                   bytes({0xAD, 0x0D, 0xDC}),
                   bytes({0x4C, 0x81, 0xEA}),
                   kChipClock / 19404};
  constexpr std::int32_t kCount = 4410;
  load(sourceTune(src));
  std::vector<std::int16_t> mono(kCount);
  sid_generate(mono.data(), kCount);

  load(sourceTune(src));
  std::vector<std::int16_t> stereo(2 * kCount), tap(kCount);
  VoiceOutput how;
  how.stereo = true;
  how.taps[0] = tap.data();
  sid_generate_voices(stereo.data(), kCount, how);
  for (std::int32_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(stereo[2 * i], mono[i]) << i;
    ASSERT_EQ(stereo[2 * i + 1], mono[i]) << i;
  }
  EXPECT_NE(*std::max_element(tap.begin(), tap.end()), *std::min_element(tap.begin(), tap.end()));

  load(sourceTune(src));
  voice_mute = 1;
  std::vector<std::int16_t> muted(kCount);
  sid_generate(muted.data(), kCount);
  voice_mute = 0;
  EXPECT_EQ(*std::max_element(muted.begin() + 100, muted.end()), *std::min_element(muted.begin() + 100, muted.end()));
}

TEST(InterruptTunes, TheClassicRulesAndBasicTunesKeepThePlayRoutineRules) {
  Asm a(0x1000);
  a.rts();
  TuneSpec s;
  s.code = a.bytes();
  const auto basic = rsid(s, true);
  EXPECT_FALSE(tune_uses_interrupts(basic.data(), static_cast<std::int32_t>(basic.size())));
  load(basic);
  EXPECT_FALSE(sid_uses_interrupts());
  EXPECT_TRUE(sid_needs_basic());
  load(rsid(s));
  EXPECT_TRUE(sid_uses_interrupts());
  EXPECT_FALSE(sid_needs_basic());
  reset_engine_state();
  tansy_init(44100);
  sid_set_classic(true);
  const auto f = rsid(s);
  ASSERT_EQ(sid_load(f.data(), static_cast<std::int32_t>(f.size()), 0), 0);
  EXPECT_FALSE(sid_uses_interrupts());
  sid_set_classic(false);
  const auto psid = wavemoor_test::buildTune(s);
  ASSERT_EQ(sid_load(psid.data(), static_cast<std::int32_t>(psid.size()), 0), 0);
  EXPECT_FALSE(sid_uses_interrupts());
}

// ---- Loops skipped between events --------------------------------------------------

// Everything a seek leaves behind: the memory, the processor, the interrupt
// model, and the samples rendered from there (with the state after them).
struct Seen {
  std::vector<std::uint8_t> ram;
  std::uint32_t pc, pPC;
  std::int32_t a, x, y, sp, st, cycles;
  interrupts::Model model;
  std::vector<std::int16_t> after;
  std::vector<std::uint8_t> ramAfter;
  interrupts::Model modelAfter;
};

Seen seen(std::int32_t samples) {
  Seen s{std::vector<std::uint8_t>(memory, memory + 65536),
         PC,
         pPC,
         A,
         X,
         Y,
         SP,
         ST,
         cycles,
         interrupts::model,
         std::vector<std::int16_t>(static_cast<std::size_t>(samples)),
         {},
         {}};
  sid_generate(s.after.data(), samples);
  s.ramAfter.assign(memory, memory + 65536);
  s.modelAfter = interrupts::model;
  return s;
}

// Seeks by `seeks` (frames, call by call) with loops skipped, and by their
// sum with every turn run, then renders `samples` the same two ways: the
// state and the samples must agree. Returns the cycles skipped.
template <class Load>
std::uint64_t expectSkipsAgree(const std::string& name, Load load, const std::vector<std::int32_t>& seeks,
                               std::int32_t samples) {
  struct Restore {
    ~Restore() { interrupts::skipLoops = true; }
  } restore;
  interrupts::skipLoops = true;
  const std::uint64_t before = loops::skippedTicks;
  load();
  std::int32_t total = 0;
  for (std::int32_t n : seeks) {
    sid_skip_frames(n);
    total += n;
  }
  const Seen fast = seen(samples);
  const std::uint64_t skipped = loops::skippedTicks - before;
  interrupts::skipLoops = false;
  load();
  sid_skip_frames(total);
  const Seen plain = seen(samples);
  EXPECT_EQ(loops::skippedTicks - before, skipped) << name << ": skipped with the skip switched off";
  EXPECT_TRUE(fast.ram == plain.ram) << name << ": memory after the seek";
  EXPECT_EQ(fast.pc, plain.pc) << name;
  EXPECT_EQ(fast.pPC, plain.pPC) << name;
  EXPECT_EQ(fast.a, plain.a) << name;
  EXPECT_EQ(fast.x, plain.x) << name;
  EXPECT_EQ(fast.y, plain.y) << name;
  EXPECT_EQ(fast.sp, plain.sp) << name;
  EXPECT_EQ(fast.st, plain.st) << name;
  EXPECT_EQ(fast.cycles, plain.cycles) << name << ": the countdown at the cut";
  EXPECT_TRUE(fast.model == plain.model) << name << ": timers, raster and lines after the seek";
  EXPECT_TRUE(fast.after == plain.after) << name << ": the samples after the seek";
  EXPECT_TRUE(fast.ramAfter == plain.ramAfter) << name << ": memory after the samples";
  EXPECT_TRUE(fast.modelAfter == plain.modelAfter) << name << ": timers, raster and lines after the samples";
  return skipped;
}

// Main loops of the built tunes, each under every interrupt source: whether
// its turns may be skipped between interrupts.
struct MainLoop {
  const char* what;
  std::function<void(Asm&)> emit;
  bool skips;
};

std::vector<MainLoop> mainLoops() {
  return {
      {"JMP *", {}, true},
      {"a flag polled, counted when the handler moves it",
       [](Asm& a) {
         const std::uint16_t wait = a.here();
         a.lda(0x00F0).op(0xCD).op(0xF1).op(0x00);  // LDA $F0; CMP $00F1
         a.branchBack(Asm::BEQ, wait);
         a.sta(0x00F1).inc(0x00F2).jmp(wait);
       },
       true},
      {"a store taken back",
       [](Asm& a) {
         const std::uint16_t loop = a.here();
         a.inc(0x00F4).dec(0x00F4).jmp(loop);
       },
       true},
      {"a timer read every turn",
       [](Asm& a) {
         const std::uint16_t loop = a.here();
         a.lda(0xDC04).sta(0x00F3).jmp(loop);
       },
       false},
      {"the raster polled for a line, counted",
       [](Asm& a) {
         const std::uint16_t wait = a.here();
         a.lda(0xD012).op(0xC9).op(0x80);  // CMP #$80
         a.branchBack(Asm::BNE, wait);
         a.inc(0x00F5);
         const std::uint16_t away = a.here();
         a.lda(0xD012).op(0xC9).op(0x80);
         a.branchBack(Asm::BEQ, away);
         a.jmp(wait);
       },
       false},
      {"interrupts masked again: the line stays up",
       [](Asm& a) {
         a.op(0x78);  // SEI
         a.jmp(a.here());
       },
       true},
  };
}

TEST(InterruptLoops, SkippedTurnsEndAsEveryTurnRunDoes) {
  for (const Source& src : sources()) {
    for (const MainLoop& m : mainLoops()) {
      const std::string name = std::string(src.what) + ", " + m.what;
      const auto tune = sourceTune(src, m.emit);
      const std::uint64_t skipped = expectSkipsAgree(
          name, [&] { load(tune); }, {1, 60, 39}, 22050);
      EXPECT_EQ(skipped > 0, m.skips) << name;
    }
  }
}

// Real tunes: one whose main loop is JMP *, one that polls a flag its
// interrupt sets, one that waits in JMP * with interrupts masked while NMIs
// play samples.
TEST(InterruptLoops, CorpusTunesSkipAsEveryTurnRunDoes) {
  const std::string dir = std::string(WAVEMOOR_CORPUS_DIR) + "/tunes/";
  int found = 0;
  for (const char* name : {"Borderline_Jitterbug.sid", "Wize_Mixes.sid", "Cubic.sid"}) {
    std::ifstream in(dir + name, std::ios::binary);
    std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() < 124) continue;
    ++found;
    const std::uint64_t skipped = expectSkipsAgree(
        name, [&] { load(f); }, {150, 350}, 44100);
    EXPECT_GT(skipped, 0u) << name;
  }
  if (found == 0) {
    if (std::getenv("CI")) FAIL() << "the corpus is missing: " << dir;
    GTEST_SKIP() << "no corpus at " << dir;
  }
}

// ---- Bursts between events -------------------------------------------------------

// The whole engine state the processor and the model leave, and what was rendered.
struct Machine {
  std::vector<std::uint8_t> ram;
  std::uint32_t pc, ppc, addr, storadd;
  std::int32_t a, x, y, sp, st, ir, t, cycles;
  interrupts::Model model;
  std::vector<std::int16_t> samples;
  std::uint64_t skipped;

  bool operator==(const Machine&) const = default;
};

// A call of the seek (frames > 0) or of the render (samples: -frames).
using Call = std::int32_t;

// Runs `calls` after `load` with the bursts on, then off: after every call
// the state, the samples and the turns the loop watch skipped must agree.
template <class Load>
void expectBurstsAgree(const std::string& name, Load load, const std::vector<Call>& calls) {
  struct Restore {
    ~Restore() { interrupts::bursts = true; }
  } restore;
  std::vector<Machine> seen[2];
  for (int on = 1; on >= 0; --on) {
    interrupts::bursts = on != 0;
    load();
    for (Call c : calls) {
      const std::uint64_t skippedBefore = loops::skippedTicks;
      std::vector<std::int16_t> out(c < 0 ? static_cast<std::size_t>(-c) : 0);
      if (c > 0)
        sid_skip_frames(c);
      else
        sid_generate(out.data(), -c);
      seen[on].push_back({std::vector<std::uint8_t>(memory, memory + 65536), PC, pPC, addr, storadd, A, X, Y, SP, ST,
                          IR, T, cycles, interrupts::model, std::move(out), loops::skippedTicks - skippedBefore});
    }
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Machine& fast = seen[1][i];
    const Machine& plain = seen[0][i];
    if (fast == plain) continue;
    ADD_FAILURE() << name << ", after call " << i << " (" << calls[i]
                  << "): " << (fast.ram != plain.ram ? "memory " : "") << (fast.model == plain.model ? "" : "model ")
                  << (fast.samples != plain.samples ? "samples " : "") << (fast.pc != plain.pc ? "PC " : "")
                  << (fast.cycles != plain.cycles ? "cycles " : "") << (fast.skipped != plain.skipped ? "skips " : "")
                  << "differ";
    return;
  }
}

// Every source under every main loop, and one that masks interrupts for a
// moment each turn, so that the line often comes up while I is set.
TEST(InterruptBursts, BuiltTunesRunAsInstructionByInstruction) {
  std::vector<MainLoop> loops = mainLoops();
  loops.push_back({"interrupts masked for a moment each turn",
                   [](Asm& a) {
                     const std::uint16_t loop = a.here();
                     a.op(0x78).op(0xEA).op(0x58);  // SEI; NOP; CLI
                     a.jmp(loop);
                   },
                   true});
  for (const bool skip : {true, false}) {
    interrupts::skipLoops = skip;
    for (const Source& src : sources())
      for (const MainLoop& m : loops) {
        const auto tune = sourceTune(src, m.emit);
        expectBurstsAgree(std::string(src.what) + ", " + m.what + (skip ? "" : ", no loops skipped"),
                          [&] { load(tune); }, {1, -2000, 60, -22050, 39, -700});
      }
  }
  interrupts::skipLoops = true;
}

// Real tunes: a main loop timed by CIA 1's timer (Wonderland), samples
// through the chips' registers (Semmi), NMI samples over a raster IRQ on two
// chips (4_Ever_Young), code in the I/O area's page (Wize_Mixes), NMI
// samples with the init routine returned (Tropical_Storm) or a masked main
// loop (Cubic).
TEST(InterruptBursts, CorpusTunesRunAsInstructionByInstruction) {
  const std::string dir = std::string(WAVEMOOR_CORPUS_DIR) + "/tunes/";
  int found = 0;
  for (const char* name : {"Wonderland_XII-Digi_part_3.sid", "Semmi.sid", "4_Ever_Young_2SID.sid", "Wize_Mixes.sid",
                           "Tropical_Storm_tune_3.sid", "Cubic.sid"}) {
    std::ifstream in(dir + name, std::ios::binary);
    std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() < 124) continue;
    ++found;
    expectBurstsAgree(name, [&] { load(f); }, {150, -22050, 350, -4410});
  }
  if (found == 0) {
    if (std::getenv("CI")) FAIL() << "the corpus is missing: " << dir;
    GTEST_SKIP() << "no corpus at " << dir;
  }
}

// ---- Real tunes ----------------------------------------------------------------------

// Every RSID tune of the corpus and of the collection slice that is not a
// BASIC program sounds through its first 30 seconds: in a 3-second stretch
// at the end of each 10-second third, the samples move by more than a faint hiss. The
// time between the stretches is skipped as a seek does, without the chips.
// Known gaps, checked only for their first 10 seconds:
// - Evil_Garden_4_Game_Over: sounds for its first 10 s, then its music
//   routine stops writing the chips (not yet understood).
const char* const kKnownGaps[] = {"Evil_Garden_4_Game_Over.sid"};

TEST(InterruptTunes, RealRsidTunesSound) {
  namespace fs = std::filesystem;
  const fs::path shared = fs::path(WAVEMOOR_CORPUS_DIR).parent_path();
  std::vector<fs::path> tunes;
  for (const char* sub : {"corpus/tunes", "collection/C64Music"}) {
    if (!fs::exists(shared / sub)) continue;
    for (const auto& e : fs::recursive_directory_iterator(shared / sub))
      if (e.is_regular_file() && e.path().extension() == ".sid") tunes.push_back(e.path());
  }
  if (tunes.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "no corpus under " << shared;
    GTEST_SKIP() << "no corpus under " << shared;
  }
  std::sort(tunes.begin(), tunes.end());
  int rsid = 0;
  for (const fs::path& t : tunes) {
    std::ifstream in(t, std::ios::binary);
    std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), {});
    if (f.size() < 124 || f[0] != 'R' || tune_needs_basic(f.data(), static_cast<std::int32_t>(f.size()))) continue;
    ++rsid;
    load(f);
    ASSERT_TRUE(sid_uses_interrupts()) << t;
    std::vector<std::int16_t> s(44100 * 3);
    const bool gap =
        std::find(std::begin(kKnownGaps), std::end(kKnownGaps), t.filename().string()) != std::end(kKnownGaps);
    for (int third = 0; third < (gap ? 1 : 3); ++third) {
      sid_skip_frames(44100 * 7 / frame_sampleperiod);  // to the last 3 seconds of the third
      sid_generate(s.data(), static_cast<std::int32_t>(s.size()));
      // The level's spread around its mean (the mixer's DC left out).
      double mean = 0, square = 0;
      for (std::int16_t v : s) mean += v;
      mean /= static_cast<double>(s.size());
      for (std::int16_t v : s) square += (v - mean) * (v - mean);
      const double rms = std::sqrt(square / static_cast<double>(s.size()));
      EXPECT_GT(rms, 30.0) << t.filename() << " is silent at " << third * 10 + 7 << "-" << third * 10 + 10 << " s";
    }
  }
  EXPECT_GT(rsid, 0);
}

// ---- Causes the model once missed -----------------------------------------------------

// Voice 1 sounding a sawtooth at kFreq, gate on.
void voiceOn(Asm& a) {
  const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
  poke(0xD418, 0x0F);
  poke(0xD405, 0x00);
  poke(0xD406, 0xF0);
  poke(0xD400, kFreq & 0xFF);
  poke(0xD401, kFreq >> 8);
  poke(0xD404, 0x21);
}

// Samples between the tone's onsets, rendered over `seconds`.
double notePeriod(const std::vector<std::uint8_t>& tune, int seconds = 3) {
  load(tune);
  EXPECT_TRUE(sid_uses_interrupts());
  std::vector<std::int16_t> s(static_cast<std::size_t>(44100 * seconds));
  sid_generate(s.data(), static_cast<std::int32_t>(s.size()));
  const Heard h = listen(s);
  if (h.onsets.size() < 3) return 0;
  return static_cast<double>(h.onsets.back() - h.onsets.front()) / static_cast<double>(h.onsets.size() - 1);
}

// A tune that only sets the KERNAL's IRQ vector and returns: the timer the
// KERNAL left running (16421 + 1 cycles) drives it, and its handler ends in
// the ROM's interrupt routine, at its start, in its middle ($EA34, past the
// clock's update) or at its end.
TEST(InterruptCauses, TheRunningKernalTimerDrivesATuneThatSetsOnlyItsVector) {
  for (const std::uint16_t exit : {std::uint16_t{0xEA31}, std::uint16_t{0xEA34}, std::uint16_t{0xEA7E}}) {
    SCOPED_TRACE(exit);
    Asm a(0x1000);
    a.op(0x78);  // SEI
    voiceOn(a);
    a.ldaImm(kToggleEvery).sta(0x00F0);
    a.ldaImm(0x00).sta(0x0314).ldaImm(0x11).sta(0x0315);
    a.op(0x58).rts();  // CLI; RTS
    a.org(0x1100);
    a.dec(0x00F0);
    const auto skip = a.branchForward(Asm::BNE);
    a.ldaImm(kToggleEvery).sta(0x00F0);
    a.lda(0xD404).eorImm(0x01).sta(0xD404);
    a.land(skip);
    a.jmp(exit);
    TuneSpec t;
    t.code = a.bytes();
    const double expected = 2.0 * kToggleEvery * 16422 / kChipClock * 44100.0;
    EXPECT_NEAR(notePeriod(rsid(t)), expected, expected * 0.02);
  }
}

// A main program whose stack creeps up (one PLA too many each turn) and
// that makes its sound itself: its RTS meets the empty stack every 256
// turns, and the 6502's stack pointer wraps there; it is no end of the program.
TEST(InterruptCauses, AMainLoopThatUnbalancesTheStackGoesOn) {
  Asm a(0x1000);
  a.op(0x78);  // SEI, no interrupts at all
  voiceOn(a);
  a.ldaImm(0x7F).sta(0xDC0D);
  a.ldaImm(24).sta(0x00F1);
  const std::uint16_t loop = a.here();
  a.op(0x68);  // PLA
  a.jsr(0x1100);
  a.jmp(loop);
  a.org(0x1100);
  a.op(0xC6, 0xF0);  // DEC $F0
  const auto skip = a.branchForward(Asm::BNE);
  a.op(0xC6, 0xF1);  // DEC $F1
  const auto skip2 = a.branchForward(Asm::BNE);
  a.ldaImm(24).sta(0x00F1);
  a.lda(0xD404).eorImm(0x01).sta(0xD404);
  a.land(skip);
  a.land(skip2);
  a.rts();
  TuneSpec t;
  t.code = a.bytes();
  // 27 cycles a turn, 256 × 24 turns per half period.
  const double expected = 2.0 * 256 * 24 * 27 / kChipClock * 44100.0;
  EXPECT_NEAR(notePeriod(rsid(t)), expected, expected * 0.03);
}

// CIA 2 timer A with latch L interrupts every L + 1 cycles: an NMI handler
// counts its calls for a second of the machine's cycles. It acknowledges
// by jumping to an RTI stored in $DD0C, whose second read is of $DD0D.
TEST(InterruptCauses, AnNmiTimerInterruptsEveryLatchPlusOneCycles) {
  for (const int latch : {499, 1233}) {
    SCOPED_TRACE(latch);
    Asm a(0x1000);
    a.op(0x78);  // SEI
    a.ldaImm(0x35).sta(0x0001);
    a.ldaImm(0x7F).sta(0xDC0D);
    a.ldaImm(0x40).sta(0xDD0C);  // RTI
    a.ldaImm(0x00).sta(0xFFFA).ldaImm(0x11).sta(0xFFFB);
    a.ldaImm(static_cast<std::uint8_t>(latch)).sta(0xDD04).ldaImm(static_cast<std::uint8_t>(latch >> 8)).sta(0xDD05);
    a.ldaImm(0x81).sta(0xDD0D).ldaImm(0x11).sta(0xDD0E);
    const std::uint16_t idle = a.here();
    a.jmp(idle);
    a.org(0x1100);
    a.op(0xE6, 0xF0);  // INC $F0
    const auto skip = a.branchForward(Asm::BNE);
    a.op(0xE6, 0xF1);  // INC $F1
    a.land(skip);
    a.jmp(0xDD0C);
    TuneSpec t;
    t.code = a.bytes();
    load(rsid(t));
    ASSERT_TRUE(sid_uses_interrupts());
    std::vector<std::int16_t> s(44100);
    sid_generate(s.data(), static_cast<std::int32_t>(s.size()));
    const int calls = memory[0xF0] + 256 * memory[0xF1];
    const int cycles = 44100 * 22;  // less the few cycles before the timer starts
    EXPECT_GE(calls, cycles / (latch + 1) - 1);
    EXPECT_LE(calls, cycles / (latch + 1));
  }
}

// A routine that reads the bytes after its JSR (its parameters) through
// the return address it pulls, and returns past them: the C64's 6502 lays
// that address out high byte first, pointing at the JSR's last byte. A play
// routine built so (the PSID family at $0800/$53A2/$53E2) plays by default.
TEST(InterruptCauses, ARoutineFindsItsParametersThroughItsReturnAddress) {
  Asm a(0x1000);
  a.rts();     // init
  voiceOn(a);  // play, at $1001
  a.jsr(0x1100);
  a.op(0x34).op(0x12);  // the parameters: a frequency
  a.ldaImm(0x11).sta(0xD404);
  a.rts();
  a.org(0x1100);
  a.op(0x68).op(0x85, 0xFB);                                                          // PLA; STA $FB: the low byte
  a.op(0x68).op(0x85, 0xFC);                                                          // PLA; STA $FC
  a.ldyImm(1).op(0xB1, 0xFB).sta(0xD400);                                             // LDA ($FB),Y
  a.op(0xC8).op(0xB1, 0xFB).sta(0xD401);                                              // INY; LDA ($FB),Y
  a.lda(0x00FB).clc().adcImm(2).tax().lda(0x00FC).adcImm(0).op(0x48).txa().op(0x48);  // the address past them
  a.rts();
  TuneSpec t;
  t.play = 0x1001;
  t.code = a.bytes();
  wavemoor_test::loadTune(t);
  ASSERT_FALSE(sid_uses_interrupts());
  std::vector<std::int16_t> s(2000);
  sid_generate(s.data(), static_cast<std::int32_t>(s.size()));
  EXPECT_EQ(memory[0xD400], 0x34);
  EXPECT_EQ(memory[0xD401], 0x12);
  EXPECT_EQ(memory[0xD404], 0x11);  // it went on past them
}

// The RSID tunes of ../shared/rsid, which the model once lost: each sounds
// through its first 30 seconds, on the model. Every third second is heard
// (the level's spread around the window's mean above -50 dBFS), the two
// between are skipped as a seek does; at most one of the ten may be quiet
// (some start with a second of silence). Known gaps, left out:
// Digital_Music, Love and Nemesis (silent stretches on the model; the first
// two play little under the classic rules either).
class RsidShelf : public ::testing::TestWithParam<const char*> {};

TEST_P(RsidShelf, SoundsThroughItsFirst30Seconds) {
  namespace fs = std::filesystem;
  const fs::path tune = fs::path(WAVEMOOR_CORPUS_DIR).parent_path() / "rsid" / GetParam();
  WAVEMOOR_REQUIRE_SHARED(tune);
  std::ifstream in(tune, std::ios::binary);
  std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), {});
  load(f);
  std::vector<std::int16_t> s(44100);
  int sounding = 0;
  for (int second = 0; second < 30; second += 3) {
    if (second > 0) sid_skip_frames(2 * kSeekFramesPerSecond);
    sid_generate(s.data(), static_cast<std::int32_t>(s.size()));
    double mean = 0, square = 0;
    for (std::int16_t v : s) mean += v;
    mean /= static_cast<double>(s.size());
    for (std::int16_t v : s) square += (v - mean) * (v - mean);
    if (std::sqrt(square / static_cast<double>(s.size())) > 32768.0 * 0.00316) ++sounding;
  }
  EXPECT_GE(sounding, 9) << GetParam();
  EXPECT_FALSE(sid_played_by_classic_rules()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Tunes, RsidShelf,
                         ::testing::Values("Axel_F.sid", "Cut_by_Police.sid", "DJ_4753s_Drum_Exercise.sid",
                                           "Daydreaming.sid", "Goldberg_Variations_parts_1-7.sid", "Hardrock_Veins.sid",
                                           "Immigrant_Song.sid", "Insect_Defense.sid", "Kapla_Caves.sid",
                                           "La_Isla_Bonita.sid", "Play_Your_Cards_Right.sid", "Robot_Sensuality.sid",
                                           "Storebror.sid", "Voyage_of_the_Sunset_Warrior.sid"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name;
                           for (const char* c = p.param; *c != '.'; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// A tune the model cannot follow, which leaves the chips' registers as they
// are for five seconds, goes over to the play-routine rules and says so.
TEST(InterruptCauses, ATuneThatFallsSilentGoesOverToTheClassicRules) {
  Asm a(0x1000);
  voiceOn(a);
  const std::uint16_t idle = a.here();
  a.jmp(idle);  // no interrupt of its own: nothing changes the chips again
  a.org(0x1100);
  a.lda(0xD404).eorImm(0x01).sta(0xD404);
  a.rts();
  TuneSpec t;
  t.play = 0x1100;  // what the play-routine rules call
  t.code = a.bytes();
  auto f = wavemoor_test::buildTune(t);
  f[0] = 'R';
  load(f);
  ASSERT_TRUE(sid_uses_interrupts());
  std::vector<std::int16_t> s(44100 * 4);
  sid_generate(s.data(), static_cast<std::int32_t>(s.size()));
  EXPECT_FALSE(sid_played_by_classic_rules());
  sid_generate(s.data(), static_cast<std::int32_t>(s.size()));
  EXPECT_TRUE(sid_played_by_classic_rules());
  EXPECT_FALSE(sid_uses_interrupts());
  // A fresh load is on the model again.
  load(f);
  EXPECT_FALSE(sid_played_by_classic_rules());
  EXPECT_TRUE(sid_uses_interrupts());
}

}  // namespace
