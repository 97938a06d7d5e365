// Loops that cannot leave: the seek moves them on by whole turns, and must
// end in exactly the state of the plain seek that runs every tick.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/loop_watch.h"
#include "engine/processor.h"
#include "tests/engine/sound_test_support.h"

namespace {

using namespace tansy;
using wavemoor_test::Asm;
using wavemoor_test::loadTune;
using wavemoor_test::render;
using wavemoor_test::TuneSpec;

// Every byte an opcode changes lies where the table says it may store: in
// the page of its effective address, or in the stack.
TEST(LoopWatch, EveryStoreOfEveryOpcodeIsInTheStoreTable) {
  std::mt19937 random(19);
  static std::uint8_t before[65536];
  for (unsigned op = 0; op < 256; ++op) {
    for (auto& b : before) b = static_cast<std::uint8_t>(random());
    for (int trial = 0; trial < 24; ++trial) {
      cpu::Processor p{};
      p.PC = 0x2000 + (random() & 0x0FFF);
      before[p.PC] = static_cast<std::uint8_t>(op);
      std::memcpy(memory, before, sizeof before);
      p.A = static_cast<std::int16_t>(random() & 0xFF);
      p.X = static_cast<std::uint8_t>(random());
      p.Y = static_cast<std::uint8_t>(random());
      p.SP = static_cast<std::int16_t>(random() % 250);  // not an empty stack: RTS and RTI return
      p.ST = static_cast<std::uint8_t>(random());
      p.T = static_cast<std::int16_t>(random() & 0xFF);
      p.addr = random() & 0xFFFF;
      p.step();
      // The one page the opcode may store into; every other must be as it was.
      const loops::Store s = loops::kStores[op];
      const std::uint32_t page = s == loops::Store::Stack ? 1 : s == loops::Store::AtAddress ? p.addr >> 8 : 256;
      const std::uint32_t cut = page < 256 ? page * 256 : 65536;
      const std::uint32_t resume = page < 256 ? cut + 256 : 65536;
      const auto same = [&](std::uint32_t from, std::uint32_t to) {
        return std::memcmp(memory + from, before + from, to - from) == 0;
      };
      ASSERT_TRUE(same(0, cut) && same(resume, 65536)) << "opcode $" << std::hex << op << " stored outside its page";
    }
  }
}

// The processor and the frame driver's state after a seek.
struct Seen {
  std::vector<std::uint8_t> ram;
  std::uint32_t pc, pPC, addr, storadd;
  std::int32_t a, x, y, sp, st, t, cycles, finished, framecnt, framePeriod;
  std::vector<std::int16_t> after;  // samples rendered from there

  bool operator==(const Seen&) const = default;
};

Seen seen() {
  Seen s{std::vector<std::uint8_t>(memory, memory + 65536),
         PC,
         pPC,
         addr,
         storadd,
         A,
         X,
         Y,
         SP,
         ST,
         T,
         cycles,
         finished,
         framecnt,
         frame_sampleperiod,
         {}};
  s.after = render(3000);
  return s;
}

template <class Load>
void expectSeeksAgree(const char* name, Load load, std::vector<std::int32_t> seeks) {
  std::int32_t total = 0;
  load();
  for (std::int32_t n : seeks) {
    sid_skip_frames(n);
    total += n;
  }
  const Seen fast = seen();
  load();
  detail::skipFramesTickByTick(total);
  const Seen plain = seen();
  EXPECT_TRUE(fast.ram == plain.ram) << name << ": memory";
  EXPECT_EQ(fast.pc, plain.pc) << name;
  EXPECT_EQ(fast.pPC, plain.pPC) << name;
  EXPECT_EQ(fast.a, plain.a) << name;
  EXPECT_EQ(fast.x, plain.x) << name;
  EXPECT_EQ(fast.y, plain.y) << name;
  EXPECT_EQ(fast.sp, plain.sp) << name;
  EXPECT_EQ(fast.st, plain.st) << name;
  EXPECT_EQ(fast.cycles, plain.cycles) << name << ": the countdown at the cut";
  EXPECT_EQ(fast.finished, plain.finished) << name;
  EXPECT_EQ(fast.framePeriod, plain.framePeriod) << name;
  EXPECT_TRUE(fast == plain) << name << ": the state after the seek, or the samples after it";
}

// init: a voice sounding, the stack pointer's page filled, the BRK vector
// at $1F00; play at $1100: `play`.
TuneSpec looping(const std::function<void(Asm&)>& play, std::uint32_t speed = 0) {
  Asm a(0x1000);
  a.ldaImm(0x0F).sta(0xD418).ldaImm(0x09).sta(0xD405).ldaImm(0x20).sta(0xD401).ldaImm(0x21).sta(0xD404);
  a.ldaImm(0x00).sta(0xFFFE).ldaImm(0x1F).sta(0xFFFF);
  a.ldaImm(0x20).sta(0xDC04).ldaImm(0x4E).sta(0xDC05).rts();
  a.org(0x1100);
  play(a);
  a.org(0x1F00);
  a.op(0x00);  // BRK at the BRK vector: pushes three bytes, over and over
  TuneSpec s;
  s.play = 0x1100;
  s.speed = speed;
  s.code = a.bytes();
  return s;
}

struct Case {
  const char* name;
  TuneSpec tune;
  bool skips;        // whether the seek finds a loop to skip
  bool renderSkips;  // and the frame driver: not where the loop meets the chips, nor
                     // where a turn is too long to be seen twice within a piece of samples
};

std::vector<Case> loopingCases() {
  return {
      // Nothing stored in a turn; the first with a store before the loop.
      {"jump to itself after a store", looping([](Asm& a) { a.inc(0x02).jmp(a.here()); }), true, true},
      {"jump to itself", looping([](Asm& a) { a.lda(0x02).jmp(a.here()); }), true, true},
      // Stores whose memory comes back: every turn, or every third turn of the registers.
      {"store and take back", looping([](Asm& a) { a.inc(0x03).dec(0x03).jmp(0x1100); }), true, true},
      {"BRK filling the stack", looping([](Asm& a) { a.jmp(0x1F00); }), true, false},
      {"BRK after a store", looping([](Asm& a) { a.inc(0x02).jmp(0x1F00); }), true, false},
      {"store into the chip mirror", looping([](Asm& a) {
         const std::uint16_t loop = a.here();
         a.ldaImm(0x41).sta(0xD524).jmp(loop);
       }),
       true, false},
      // Memory that never comes back: nothing to skip.
      {"counter", looping([](Asm& a) { a.inc(0x04).jmp(0x1100); }), false, false},
      // The timer read every turn of a CIA-timed tune.
      {"timer read", looping([](Asm& a) { a.lda(0xDC04).jmp(0x1100); }, 1), true, true},
      // A wait that ends, then a loop; and a routine that returns.
      {"wait then loop", looping([](Asm& a) {
         a.ldxImm(0x00);
         const std::uint16_t wait = a.here();
         a.dex().branchBack(Asm::BNE, wait);
         a.jmp(a.here());
       }),
       true, true},
      {"returns", looping([](Asm& a) { a.inc(0x02).rts(); }), false, false},
  };
}

TEST(LoopWatch, SkippedLoopsEndAsThePlainSeekDoes) {
  for (const Case& c : loopingCases()) {
    const std::uint64_t skippedBefore = loops::skippedTicks;
    expectSeeksAgree(c.name, [&] { loadTune(c.tune); }, {7});
    EXPECT_EQ(loops::skippedTicks > skippedBefore, c.skips) << c.name;
    expectSeeksAgree(c.name, [&] { loadTune(c.tune); }, {1, 40, 3});
  }
}

// The same loops as init routines, and the corpus's init routines that run
// to the bound (BASIC programs, a tune waiting for its interrupt): the load
// ends in the state of stepping every instruction, and sounds the same after.
TEST(LoopWatch, InitLoopsEndAsSteppingEveryInstructionDoes) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tunes;
  for (const Case& c : loopingCases()) {
    TuneSpec s = c.tune;
    s.init = 0x1100;
    tunes.emplace_back(c.name, wavemoor_test::buildTune(s));
  }
  const std::string dir = std::string(WAVEMOOR_CORPUS_DIR) + "/tunes/";
  for (const char* name : {"America_BASIC.sid", "Jammin.v1_loadinheader.sid", "128_Byte_Blues_BASIC.sid"}) {
    std::ifstream in(dir + name, std::ios::binary);
    std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() >= 124) tunes.emplace_back(name, f);
  }
  if (tunes.size() == loopingCases().size() && std::getenv("CI")) ADD_FAILURE() << "the corpus is missing: " << dir;
  for (const auto& [name, file] : tunes) {
    Seen forms[2];
    for (const bool skips : {true, false}) {
      detail::initSkipsLoops = skips;
      reset_engine_state();
      tansy_init(44100);
      ASSERT_EQ(sid_load(file.data(), static_cast<std::int32_t>(file.size()), 0), 0) << name;
      forms[skips ? 0 : 1] = seen();
    }
    detail::initSkipsLoops = true;
    EXPECT_TRUE(forms[0].ram == forms[1].ram) << name << ": memory";
    EXPECT_EQ(forms[0].pc, forms[1].pc) << name;
    EXPECT_TRUE(forms[0] == forms[1]) << name << ": the state after the load, or the samples after it";
  }
}

// The frame driver moves loops on in whole turns while the chips play on:
// the samples are those of the tick-by-tick form, and so is the state after.
TEST(LoopWatch, SkippedLoopsRenderAsTheTickByTickFormDoes) {
  for (const Case& c : loopingCases()) {
    const std::uint64_t skippedBefore = loops::skippedTicks;
    loadTune(c.tune);
    const auto fast = render(44100);
    const auto fastRam = std::vector<std::uint8_t>(memory, memory + 65536);
    const std::uint32_t fastPc = PC;
    EXPECT_EQ(loops::skippedTicks > skippedBefore, c.renderSkips) << c.name;
    loadTune(c.tune);
    std::vector<std::int16_t> plain(fast.size());
    detail::generateTickByTick(plain.data(), static_cast<std::int32_t>(plain.size()));
    EXPECT_TRUE(fast == plain) << c.name << ": the samples";
    EXPECT_TRUE(fastRam == std::vector<std::uint8_t>(memory, memory + 65536)) << c.name << ": memory";
    EXPECT_EQ(fastPc, PC) << c.name;
  }
}

// Counted loops, which the seek moves on by whole turns up to their last,
// inside play routines that never return and whose memory never comes back
// (a counter in $02), so that the watch for loops finds nothing to skip.
TEST(LoopWatch, CountedLoopsEndAsThePlainSeekDoes) {
  struct Counted {
    const char* name;
    std::function<void(Asm&)> body;  // the loop, then anything before the counter
    bool skips;
    std::uint8_t sid2 = 0;
  };
  const Counted cases[] = {
      // A sample player: a byte at table + X into the border and the volume registers.
      {"sample player",
       [](Asm& a) {
         const std::uint16_t loop = a.here();
         a.ldaX(0x3800).sta(0xD020).abs(0x2C, 0xD418).sta(0xD438).inx().branchBack(Asm::BNE, loop);
       },
       true, 0x42},
      // A short delay inside a loop that stores: the same branch is met again
      // from outside its own loop, so a turn is timed only between passes in a row.
      {"delay in a loop",
       [](Asm& a) {
         a.ldxImm(0x20);
         const std::uint16_t outer = a.here();
         a.ldyImm(0x05);
         const std::uint16_t delay = a.here();
         a.dey().branchBack(Asm::BNE, delay);
         a.stx(0xD401).dex().branchBack(Asm::BNE, outer);
       },
       true},
      {"counting down to below zero",
       [](Asm& a) {
         a.ldxImm(0x7F);
         const std::uint16_t loop = a.here();
         a.ldaX(0x3800).sta(0xD401).clc().adcImm(0x01).sta(0x03).dex().branchBack(Asm::BPL, loop);
       },
       true},
      // Turns that hand something on to the next: not counted loops.
      {"a sum",
       [](Asm& a) {
         const std::uint16_t loop = a.here();
         a.adc(0x3800).inx().branchBack(Asm::BNE, loop);
       },
       false},
      {"a load of what the turn stores",
       [](Asm& a) {
         const std::uint16_t loop = a.here();
         a.ldaX(0x0280).sta(0x02A0).inx().branchBack(Asm::BNE, loop);
       },
       false},
      {"a store through the mirror into what the turn reads",
       [](Asm& a) {
         const std::uint16_t loop = a.here();
         a.lda(0xD418).adcImm(0x01).sta(0xD438).op(0xC8).branchBack(Asm::BNE, loop);
       },
       false},
  };
  for (const Counted& c : cases) {
    TuneSpec tune = looping([&](Asm& a) {
      const std::uint16_t top = a.here();
      c.body(a);
      a.inc(0x02).jmp(top);
    });
    tune.sid2 = c.sid2;
    const std::uint64_t skippedBefore = loops::skippedTicks;
    expectSeeksAgree(c.name, [&] { loadTune(tune); }, {5});
    EXPECT_EQ(loops::skippedTicks > skippedBefore, c.skips) << c.name;
    expectSeeksAgree(c.name, [&] { loadTune(tune); }, {1, 30, 2});
  }
}

// Real tunes whose play routines never return: RSID tunes, taken under the
// classic rules, where the frame driver calls their play routine.
TEST(LoopWatch, CorpusTunesThatNeverReturnSeekAndRenderAsThePlainFormsDo) {
  const std::string dir = std::string(WAVEMOOR_CORPUS_DIR) + "/tunes/";
  int found = 0;
  // A loop that stores nothing, one whose stores come back, and BRK filling the stack.
  for (const char* name : {"Borderline_Jitterbug.sid", "Tropical_Storm_tune_3.sid", "Cubic.sid"}) {
    std::ifstream in(dir + name, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 124) continue;
    ++found;
    const auto load = [&] {
      reset_engine_state();
      sid_set_classic(true);
      tansy_init(44100);
      sid_load(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
    };
    expectSeeksAgree(name, load, {12, 13});
    load();
    const auto fast = render(44100);
    load();
    std::vector<std::int16_t> plain(fast.size());
    detail::generateTickByTick(plain.data(), static_cast<std::int32_t>(plain.size()));
    EXPECT_TRUE(fast == plain) << name << ": the samples";
  }
  reset_engine_state();
  if (found == 0) {
    if (std::getenv("CI")) FAIL() << "the corpus is missing: " << dir;
    GTEST_SKIP() << "no corpus at " << dir;
  }
}

}  // namespace
