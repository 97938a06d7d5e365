// The frame driver: frame starts, the end of the play call, the CIA timer,
// the register mirror, mixing of several chips and skipping frames.
#include <functional>

#include "tests/engine/sound_test_support.h"

namespace {

using namespace tansy;
using wavemoor_test::Asm;
using wavemoor_test::loadTune;
using wavemoor_test::render;
using wavemoor_test::TuneSpec;

constexpr std::uint16_t kFrames = 0x02;  // zero-page counter the play routines count frames in

// init: set the processor port, RTS. play at $1010: `play`.
TuneSpec tuneWith(std::uint8_t port, const std::function<void(Asm&)>& play, std::uint32_t speed = 0) {
  Asm a(0x1000);
  a.ldaImm(port).sta(0x0001).rts();
  a.org(0x1010);
  play(a);
  TuneSpec s;
  s.play = 0x1010;
  s.speed = speed;
  s.code = a.bytes();
  return s;
}

void countFrames(Asm& a) { a.inc(kFrames).rts(); }

TEST(FrameDriver, FramesStartEveryFramePeriodAcrossCalls) {
  loadTune(tuneWith(0x37, countFrames));
  EXPECT_EQ(frame_sampleperiod, 892);
  struct Step {
    std::int32_t samples;
    int framesStarted;
  };
  const Step steps[] = {{1, 1}, {890, 1}, {1, 1}, {1, 2}, {891, 2}, {1, 3}, {892 * 3, 6}};
  for (const Step& s : steps) {
    render(s.samples);
    EXPECT_EQ(memory[kFrames], s.framesStarted) << "after " << s.samples << " more samples";
  }
}

TEST(FrameDriver, CiaTimedSubtuneHasFramesOf746Samples) {
  loadTune(tuneWith(0x37, countFrames, 1));
  EXPECT_EQ(frame_sampleperiod, 746);
  render(746);
  EXPECT_EQ(memory[kFrames], 1);
  render(1);
  EXPECT_EQ(memory[kFrames], 2);
}

TEST(FrameDriver, TimerRewritesApplyFromTheNextFrame) {
  // $2024 / 22 = 374 samples.
  loadTune(tuneWith(
      0x37, [](Asm& a) { a.inc(kFrames).ldaImm(0x20).sta(0xDC05).rts(); }, 1));
  render(1);
  EXPECT_EQ(frame_sampleperiod, 374);
  render(745);
  EXPECT_EQ(memory[kFrames], 1) << "the first frame keeps its 746 samples";
  render(1);
  EXPECT_EQ(memory[kFrames], 2);
  render(373);
  EXPECT_EQ(memory[kFrames], 2);
  render(1);
  EXPECT_EQ(memory[kFrames], 3);
}

TEST(FrameDriver, TimerRuleNeedsTheSpeedBitAndIoInView) {
  struct Case {
    std::uint32_t speed;
    std::uint8_t port;
    std::int32_t expected;
  };
  // The test pokes $DC05 = $20 after the load; the play routine only reads $DC04.
  const Case cases[] = {
      {1, 0x37, 374},  // reads count too
      {1, 0x34, 746},  // I/O out of view
      {0, 0x37, 892},  // frame-rate subtune
  };
  for (const Case& c : cases) {
    loadTune(tuneWith(
        c.port, [](Asm& a) { a.lda(0xDC04).rts(); }, c.speed));
    memory[0xDC05] = 0x20;
    render(1);
    EXPECT_EQ(frame_sampleperiod, c.expected) << "speed " << c.speed << " port " << int(c.port);
  }
  // CIA timing only because the init routine set the timer: rewrites change nothing.
  Asm a(0x1000);
  a.ldaImm(0x40).sta(0xDC05).rts();
  a.org(0x1010).ldaImm(0x20).sta(0xDC05).rts();
  TuneSpec s;
  s.play = 0x1010;
  s.code = a.bytes();
  loadTune(s);
  EXPECT_EQ(frame_sampleperiod, 0x4000 / 22);
  render(2000);
  EXPECT_EQ(frame_sampleperiod, 0x4000 / 22);
}

TEST(FrameDriver, PlayCallEndsByReturnOrByJumpingToTheRomExit) {
  struct Case {
    std::uint8_t port;
    std::uint16_t play;  // where the jump is made from
    std::uint16_t target;
    bool ends;
  };
  const Case cases[] = {
      {0x37, 0x1100, 0xEA31, true},  {0x37, 0x1100, 0xEA81, true},
      {0x36, 0x1100, 0xEA31, true},  {0x35, 0x1100, 0xEA31, false},  // ROM out of view: $EA31 is plain RAM
      {0x36, 0xE100, 0xEA31, false},                                 // from the ROM's own area
      {0x37, 0x1100, 0xEA32, false},
  };
  for (const Case& c : cases) {
    // init: port, an endless loop at the target, the jump at the play address.
    Asm a(0x1000);
    const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
    poke(0x0001, c.port);
    poke(c.target, 0x4C);
    poke(c.target + 1, static_cast<std::uint8_t>(c.target));
    poke(c.target + 2, static_cast<std::uint8_t>(c.target >> 8));
    poke(c.play, 0x4C);
    poke(c.play + 1, static_cast<std::uint8_t>(c.target));
    poke(c.play + 2, static_cast<std::uint8_t>(c.target >> 8));
    a.rts();
    TuneSpec s;
    s.play = c.play;
    s.code = a.bytes();
    loadTune(s);
    render(1);
    EXPECT_EQ(finished, c.ends ? 1 : 0) << "port " << int(c.port) << " from " << c.play << " to " << c.target;
  }
}

TEST(FrameDriver, ReturnWithEmptyStackStopsTheProcessorButNotTheChips) {
  // The play routine starts a square wave once, then returns.
  loadTune(tuneWith(0x37, [](Asm& a) {
    a.ldaImm(0x0F).sta(0xD418).ldaImm(0x10).sta(0xD401).ldaImm(0x00).sta(0xD405).ldaImm(0xF0).sta(0xD406);
    a.ldaImm(0x41).sta(0xD404).rts();
  }));
  const auto samples = render(800);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(memory[PC], 0x60) << "stopped on the RTS";
  int changes = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) changes += samples[i] != samples[i - 1];
  EXPECT_GT(changes, 10);
}

TEST(FrameDriver, StoresReachChipZeroThroughTheMirrorOutsideFurtherChips) {
  struct Case {
    std::uint8_t sid2, sid3, port;
    std::uint8_t opcode;  // an absolute-mode store or INC
    std::uint16_t target;
    std::uint16_t mirror;
    bool mirrored;
  };
  const Case cases[] = {
      {0x00, 0x00, 0x37, 0x8D, 0xD425, 0xD405, true},   // STA
      {0x00, 0x00, 0x37, 0x8E, 0xD7F9, 0xD419, true},   // STX, top of the area
      {0x00, 0x00, 0x37, 0x8C, 0xD425, 0xD405, true},   // STY
      {0x00, 0x00, 0x37, 0xEE, 0xD425, 0xD405, false},  // INC is not a plain store
      {0x00, 0x00, 0x34, 0x8D, 0xD425, 0xD405, false},  // I/O out of view
      {0x00, 0x00, 0x35, 0x8D, 0xD425, 0xD405, true},
      {0x00, 0x00, 0x37, 0x8D, 0xD800, 0xD400, false},  // past the area
      {0x42, 0x00, 0x37, 0x8D, 0xD425, 0xD405, false},  // inside chip 1 at $D420
      {0x42, 0x00, 0x37, 0x8D, 0xD43E, 0xD41E, false},  // last address of its window
      {0x42, 0x00, 0x37, 0x8D, 0xD43F, 0xD41F, true},   // the window has 31 addresses
      {0x42, 0x44, 0x37, 0x8D, 0xD445, 0xD405, false},  // inside chip 2 at $D440
      {0x42, 0x44, 0x37, 0x8D, 0xD45F, 0xD41F, true},
  };
  for (const Case& c : cases) {
    Asm a(0x1000);
    a.ldaImm(c.port).sta(0x0001).rts();
    a.org(0x1010).ldaImm(0x5A).ldxImm(0x5A).ldyImm(0x5A).abs(c.opcode, c.target).rts();
    TuneSpec s;
    s.play = 0x1010;
    s.sid2 = c.sid2;
    s.sid3 = c.sid3;
    s.code = a.bytes();
    loadTune(s);
    sid_skip_frames(1);
    EXPECT_EQ(memory[c.mirror], c.mirrored ? 0x5A : 0)
        << "opcode " << int(c.opcode) << " at " << c.target << " sid2 " << int(c.sid2);
  }
}

// Chip outputs are added: two or three loud chips clip at the 16-bit limits.
TEST(FrameDriver, SeveralChipsAddUpAndClip) {
  struct Case {
    std::uint8_t sid2, sid3;
    bool high[3];
    std::int16_t expected;
  };
  const Case cases[] = {
      {0x00, 0x00, {true, true, true}, 19848},
      {0x42, 0x00, {true, true, true}, 32767},
      {0x42, 0x50, {false, false, false}, -32768},
      {0x42, 0x50, {true, true, false}, 19848},
  };
  for (const Case& c : cases) {
    TuneSpec s = tuneWith(0x37, [](Asm& a) { a.rts(); });
    s.sid2 = c.sid2;
    s.sid3 = c.sid3;
    loadTune(s);
    for (int chip = 0; chip < SIDamount; ++chip) {
      std::uint8_t* r = memory + SID_address[chip];
      r[0x18] = 0x0F;
      for (int v = 0; v < 3; ++v) {
        r[v * 7 + 4] = 0x40;  // pulse, held high by width 0 or low by width $FFF
        r[v * 7 + 2] = c.high[chip] ? 0x00 : 0xFF;
        r[v * 7 + 3] = c.high[chip] ? 0x00 : 0x0F;
        envcnt[chip * 3 + v] = 255;
      }
    }
    const auto samples = render(3);
    EXPECT_EQ(samples[2], c.expected) << "chips " << SIDamount;
  }
}

TEST(FrameDriver, SkipFramesRunsThePlayRoutineSilently) {
  loadTune(tuneWith(0x37, [](Asm& a) { a.inc(kFrames).ldaImm(0x21).sta(0xD404).ldaImm(0x40).sta(0xD401).rts(); }));
  render(100);
  const std::uint64_t accu = phaseaccu[0];
  const std::uint8_t level = envcnt[0];

  framecnt = 77;
  const std::uint32_t pc = PC;
  sid_skip_frames(0);
  EXPECT_EQ(framecnt, 1);
  EXPECT_EQ(PC, pc);
  EXPECT_EQ(memory[kFrames], 1);

  sid_skip_frames(10);
  EXPECT_EQ(memory[kFrames], 11);
  EXPECT_EQ(framecnt, 1);
  EXPECT_EQ(phaseaccu[0], accu) << "the chips stand still while frames are skipped";
  EXPECT_EQ(envcnt[0], level);

  render(1);
  EXPECT_EQ(memory[kFrames], 12) << "the next sample starts a frame";
  EXPECT_EQ(phaseaccu[0], (accu + 22 * 0x4000) & 0xFFFFFF);
}

TEST(FrameDriver, SkipBudgetCutsOffAPlayRoutineThatNeverReturns) {
  // INC $02 (6 cycles), JMP back (3): one round every 9 ticks. The init
  // routine's RTS leaves 2 cycles, so the first INC comes at tick 2 and the
  // 20001-tick budget holds 2223 of them; the INC under way at the cut
  // leaves 5 cycles, so the second frame's first INC comes at tick 5 and it
  // holds 2222.
  loadTune(tuneWith(0x37, [](Asm& a) { a.inc(kFrames).jmp(0x1010); }));
  sid_skip_frames(1);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(memory[kFrames], 2223 % 256);
  sid_skip_frames(1);
  EXPECT_EQ(memory[kFrames], (2223 + 2222) % 256);
}

}  // namespace
