// Golden renders: small tunes assembled here and the real tunes of the corpus,
// pinned by hashes of their samples. The output is defined to the bit, so any
// change of a hash is a change of the sound.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/driver.h"
#include "engine/voices.h"
#include "tests/engine/sound_test_support.h"
#include "tests/support/shared_inputs.h"

namespace {

using namespace tansy;
using wavemoor_test::Asm;
using wavemoor_test::loadTune;
using wavemoor_test::render;
using wavemoor_test::TuneSpec;

// ---- Small tunes ------------------------------------------------------------

constexpr std::uint16_t kFrame = 0x02;  // frame counter in zero page

// 6581: a pulse through a resonant low-pass whose cutoff sweeps, a sawtooth,
// and a triangle tuned by the read-back of the third oscillator.
TuneSpec filterSweep() {
  Asm a(0x1000);
  const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
  poke(0xD418, 0x1F);  // low-pass, volume 15
  poke(0xD417, 0xF1);  // resonance 15, voice 1 filtered
  poke(0xD405, 0x09);
  poke(0xD406, 0xA8);
  poke(0xD403, 0x08);
  poke(0xD401, 0x10);
  poke(0xD404, 0x41);
  poke(0xD408, 0x20);
  poke(0xD40C, 0x00);
  poke(0xD40D, 0xF0);
  poke(0xD40B, 0x21);
  poke(0xD413, 0x22);
  poke(0xD414, 0xF4);
  poke(0xD412, 0x11);
  a.rts();
  a.org(0x1100);
  a.inc(kFrame).lda(kFrame).sta(0xD416).andImm(0x1F);
  const auto noToggle = a.branchForward(Asm::BNE);
  a.lda(0xD404).eorImm(0x01).sta(0xD404);
  a.land(noToggle);
  a.lda(kFrame).lsrA().lsrA().sta(0xD403);
  a.lda(0xD41B).sta(0xD40F);
  a.rts();
  TuneSpec s;
  s.play = 0x1100;
  s.flags = 0x10;  // 6581
  s.code = a.bytes();
  return s;
}

// 8580: ring modulation and hard sync, voice 1 cycling through every
// waveform combination, noise, band-pass on the third voice.
TuneSpec ringAndSync() {
  Asm a(0x1000);
  const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
  poke(0xD418, 0x2F);  // band-pass, volume 15
  poke(0xD417, 0x84);  // resonance 8, voice 3 filtered
  poke(0xD416, 0x40);
  for (int v = 0; v < 3; ++v) {
    poke(static_cast<std::uint16_t>(0xD405 + 7 * v), 0x22);
    poke(static_cast<std::uint16_t>(0xD406 + 7 * v), 0xC6);
  }
  poke(0xD401, 0x10);
  poke(0xD402, 0x00);
  poke(0xD403, 0x06);
  poke(0xD408, 0x07);
  poke(0xD407, 0x33);
  poke(0xD40B, 0x15);  // triangle, ring modulated by voice 1, gate
  poke(0xD40F, 0x04);
  poke(0xD412, 0x23);  // sawtooth synced to voice 2, gate
  a.rts();
  // Control values the first voice cycles through, one every 8 frames.
  a.org(0x1080);
  const std::uint16_t table = a.here();
  for (int v : {0x11, 0x21, 0x41, 0x51, 0x61, 0x71, 0x81, 0x31, 0x91, 0x40, 0x10, 0x08})
    a.op(static_cast<std::uint8_t>(v));
  a.org(0x1100);
  a.inc(kFrame).lda(kFrame).lsrA().lsrA().lsrA().andImm(0x07).tax().ldaX(table).sta(0xD404);
  a.lda(kFrame).andImm(0x0F).sta(0xD415);
  a.lda(kFrame).sta(0xD40E);  // voice 3 frequency, low byte
  a.lda(kFrame).andImm(0x40);
  const auto keep = a.branchForward(Asm::BEQ);
  a.ldaImm(0x14).sta(0xD40B);  // gate off for a while: release
  a.land(keep);
  a.rts();
  TuneSpec s;
  s.play = 0x1100;
  s.code = a.bytes();
  return s;
}

// Three chips with CIA timing: the play routine changes the timer, stores
// through the register mirror, mutes chip 0's third voice and uses high-pass
// on chip 2.
TuneSpec threeChips() {
  Asm a(0x1000);
  const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
  poke(0xDC04, 0x20);
  poke(0xDC05, 0x4E);
  for (std::uint16_t base : {std::uint16_t{0xD400}, std::uint16_t{0xD420}, std::uint16_t{0xDE00}}) {
    poke(static_cast<std::uint16_t>(base + 0x18), base == 0xDE00 ? 0x4F : 0x8F);
    for (int v = 0; v < 3; ++v) {
      const auto vb = static_cast<std::uint16_t>(base + 7 * v);
      poke(static_cast<std::uint16_t>(vb + 1), static_cast<std::uint8_t>(0x08 + 5 * v + (base >> 8 & 7)));
      poke(static_cast<std::uint16_t>(vb + 3), 0x05);
      poke(static_cast<std::uint16_t>(vb + 5), 0x11);
      poke(static_cast<std::uint16_t>(vb + 6), 0xA9);
      poke(static_cast<std::uint16_t>(vb + 4), v == 0 ? 0x41 : v == 1 ? 0x21 : 0x81);
    }
  }
  poke(0xDE17, 0x37);  // chip 2: voices 1-3 filtered
  a.rts();
  a.org(0x1200);
  a.inc(kFrame).lda(kFrame).sta(0xD501);    // mirror of $D401
  a.andImm(0x03).oraImm(0x4C).sta(0xDC05);  // next frames' length
  a.lda(kFrame).sta(0xDE16);
  a.lda(kFrame).andImm(0x10);
  const auto on = a.branchForward(Asm::BNE);
  a.ldaImm(0x20).sta(0xD42B);  // chip 1, voice 2: gate off
  a.land(on);
  a.lda(kFrame).andImm(0x07).sta(0xD7F6);  // mirror of $D416
  a.rts();
  TuneSpec s;
  s.play = 0x1200;
  s.speed = 1;
  s.sid2 = 0x42;
  s.sid3 = 0xE0;
  s.code = a.bytes();
  return s;
}

// Play address 0: the tune installs its handler in the RAM vector and ends it
// by jumping to the ROM's interrupt exit.
TuneSpec romExit() {
  Asm a(0x1000);
  const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
  poke(0x0314, 0x00);
  poke(0x0315, 0x12);
  poke(0xD418, 0x0F);
  poke(0xD405, 0x00);
  poke(0xD406, 0xF4);
  poke(0xD401, 0x30);
  poke(0xD404, 0x11);
  a.rts();
  a.org(0x1200);
  a.inc(kFrame).lda(kFrame).sta(0xD400).lsrA().sta(0xD401);
  a.lda(kFrame).andImm(0x3F);
  const auto keep = a.branchForward(Asm::BNE);
  a.ldaImm(0x10).sta(0xD404);
  a.land(keep);
  a.lda(kFrame).andImm(0x3F).cmpImm(0x08);
  const auto stay = a.branchForward(Asm::BNE);
  a.ldaImm(0x11).sta(0xD404);
  a.land(stay);
  a.jmp(0xEA31);
  TuneSpec s;
  s.play = 0;
  s.flags = 0x10;
  s.code = a.bytes();
  return s;
}

struct Golden {
  const char* name;
  TuneSpec (*tune)();
  std::int32_t seekFrames;  // skipped before rendering
  std::uint64_t hash;       // FNV-1a of two seconds of samples
};

class SmallTuneRender : public ::testing::TestWithParam<Golden> {};

TEST_P(SmallTuneRender, MatchesItsPinnedHash) {
  const Golden& g = GetParam();
  loadTune(g.tune());
  sid_skip_frames(g.seekFrames);
  const auto samples = render(2 * 44100);
  EXPECT_EQ(wavemoor_test::fnv1a(samples), g.hash) << std::hex << wavemoor_test::fnv1a(samples);
}

INSTANTIATE_TEST_SUITE_P(Tunes, SmallTuneRender,
                         ::testing::Values(Golden{"filterSweep", filterSweep, 0, 0x8d066ff4efcfe2cdull},
                                           Golden{"ringAndSync", ringAndSync, 0, 0x6b0f5bb510b092baull},
                                           Golden{"threeChips", threeChips, 0, 0x6449058223b7b10eull},
                                           Golden{"romExit", romExit, 0, 0x4a41bce8347f1209ull},
                                           Golden{"threeChipsAfterASeek", threeChips, 500, 0xeda2560ea7f69c80ull},
                                           Golden{"romExitAfterASeek", romExit, 500, 0x4eb0b94080dacf5bull}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(GoldenRender, SamplesDoNotDependOnTheBlockSize) {
  for (TuneSpec (*tune)() : {ringAndSync, threeChips}) {
    loadTune(tune());
    const auto whole = render(20000);
    loadTune(tune());
    std::vector<std::int16_t> pieces;
    for (std::int32_t n : {1, 2, 3, 5, 745, 746, 747, 891, 892, 893, 1000, 4096}) {
      const auto part = render(n);
      pieces.insert(pieces.end(), part.begin(), part.end());
    }
    pieces.resize(std::min(pieces.size(), whole.size()));
    const auto rest = render(static_cast<std::int32_t>(whole.size() - pieces.size()));
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    EXPECT_EQ(pieces, whole);
  }
}

// At `at`, a routine leaving the next pseudo-random byte in A: a shift of
// the seed at `seed` with feedback $1D.
void pseudoRandomAt(Asm& a, std::uint16_t at, std::uint16_t seed) {
  a.org(at);
  a.lda(seed).aslA();
  const auto noEor = a.branchForward(Asm::BCC);
  a.eorImm(0x1D);
  a.land(noEor);
  a.sta(seed).rts();
}

// Every register of every chip rewritten with pseudo-random values at random
// moments of the frame: gates, test and sync bits, waveform combinations,
// filter routing and modes all change while the chips run.
TuneSpec registerStorm(std::uint8_t sid2, std::uint8_t sid3, std::uint8_t flags) {
  constexpr std::uint16_t kSeed = 0x03;
  Asm a(0x1000);
  a.ldaImm(0x5B).sta(kSeed).rts();
  a.org(0x1100);
  const std::uint16_t next = 0x1180;  // A = next pseudo-random byte
  a.ldxImm(0x1C);
  const std::uint16_t loop = a.here();
  for (std::uint16_t base : {std::uint16_t{0xD400}, static_cast<std::uint16_t>(0xD000 + 16 * sid2),
                             static_cast<std::uint16_t>(0xD000 + 16 * sid3)}) {
    if (base == 0xD000) continue;
    a.jsr(next).staX(base);
  }
  a.jsr(next).andImm(0x3F).tay();
  const std::uint16_t wait = a.here();
  a.dey().branchBack(Asm::BPL, wait);
  a.dex().branchBack(Asm::BPL, loop);
  a.rts();
  pseudoRandomAt(a, next, kSeed);
  TuneSpec s;
  s.play = 0x1100;
  s.flags = flags;
  s.sid2 = sid2;
  s.sid3 = sid3;
  s.code = a.bytes();
  return s;
}

// A sample player: the voices set up once, then the mode and volume register
// of each chip rewritten every few cycles for most of the frame with
// pseudo-random values (volume, filter outputs, the third voice cut off or
// not), now and then the same value twice, and once a frame a new routing,
// which moves the third voice in and out of the filter.
TuneSpec volumeSamples(std::uint8_t sid2, std::uint8_t flags) {
  constexpr std::uint16_t kSeed = 0x03;
  Asm a(0x1000);
  a.ldaImm(0x5B).sta(kSeed);
  for (std::uint16_t base : {std::uint16_t{0xD400}, static_cast<std::uint16_t>(0xD000 + 16 * sid2)}) {
    if (base == 0xD000) continue;
    const auto poke = [&](std::uint16_t reg, std::uint8_t v) {
      a.ldaImm(v).sta(static_cast<std::uint16_t>(base + reg));
    };
    poke(0x16, 0x40);
    poke(0x01, 0x12);
    poke(0x05, 0x0A);
    poke(0x06, 0xF0);
    poke(0x04, 0x21);  // saw
    poke(0x08, 0x05);
    poke(0x0A, 0x08);
    poke(0x0C, 0x00);
    poke(0x0D, 0xF8);
    poke(0x0B, 0x41);  // pulse
    poke(0x0F, 0x31);
    poke(0x13, 0x22);
    poke(0x14, 0xF4);
    poke(0x12, 0x11);  // triangle
  }
  a.rts();
  a.org(0x1100);
  const std::uint16_t next = 0x1180;  // A = next pseudo-random byte
  a.jsr(next).andImm(0xF5).sta(0xD417);
  if (sid2 != 0) a.sta(static_cast<std::uint16_t>(0xD017 + 16 * sid2));
  a.ldxImm(0xE0);
  const std::uint16_t loop = a.here();
  a.jsr(next).sta(0xD418);
  if (sid2 != 0) a.eorImm(0x35).sta(static_cast<std::uint16_t>(0xD018 + 16 * sid2));
  a.andImm(0x03).tay();
  const auto noRepeat = a.branchForward(Asm::BNE);
  a.lda(0xD418).sta(0xD418);  // the same value again
  a.land(noRepeat);
  const std::uint16_t wait = a.here();
  a.dey().branchBack(Asm::BPL, wait);
  a.dex().branchBack(Asm::BNE, loop);
  a.rts();
  pseudoRandomAt(a, next, kSeed);
  TuneSpec s;
  s.play = 0x1100;
  s.flags = flags;
  s.sid2 = sid2;
  s.code = a.bytes();
  return s;
}

// Voices that all follow their neighbour, as busy multi-chip tunes play
// them: each frame every voice of every chip takes a control value from a
// table (triangles and pulse-triangles ring-modulated by the voice before,
// some of them also synced, all three synced now and then, one under test,
// now and then a voice that follows nobody, gates on and off) and new
// pseudo-random frequencies; then the pulse widths and the volume of every
// chip are rewritten every few dozen cycles, one chip right after the other
// or far apart, the pulse widths most often to the values they hold; last,
// a new cutoff for each chip.
TuneSpec ringsAround(std::uint8_t sid2, std::uint8_t sid3, std::uint8_t flags) {
  constexpr std::uint16_t kSeed = 0x03;
  constexpr std::uint16_t kNext = 0x1300;  // A = next pseudo-random byte
  constexpr std::uint16_t kControls = 0x1400;
  constexpr std::uint8_t controls[16] = {0x14, 0x15, 0x54, 0x55, 0x16, 0x17, 0x56, 0x57,
                                         0x14, 0x15, 0x41, 0x11, 0x81, 0x1C, 0x15, 0x17};
  std::vector<std::uint16_t> bases{0xD400};
  for (std::uint8_t at : {sid2, sid3})
    if (at != 0) bases.push_back(static_cast<std::uint16_t>(0xD000 + 16 * at));
  Asm a(0x1000);
  a.ldaImm(0x5B).sta(kSeed);
  for (std::uint16_t base : bases) {
    const auto poke = [&](std::uint16_t reg, std::uint8_t v) {
      a.ldaImm(v).sta(static_cast<std::uint16_t>(base + reg));
    };
    for (std::uint16_t v = 0; v < 3; ++v) {
      poke(static_cast<std::uint16_t>(7 * v + 5), 0x22);
      poke(static_cast<std::uint16_t>(7 * v + 6), 0xA9);
      poke(static_cast<std::uint16_t>(7 * v + 3), 0x08);
    }
    poke(0x16, 0x30);
    poke(0x17, 0xF3);  // voices 1 and 2 through the resonant filter
    poke(0x18, 0x1F);
  }
  a.rts();
  a.org(0x1100);
  for (std::uint16_t base : bases) {
    for (std::uint16_t v = 0; v < 3; ++v) {
      const auto reg = [&](std::uint16_t r) { return static_cast<std::uint16_t>(base + 7 * v + r); };
      a.jsr(kNext).andImm(0x0F).tax().ldaX(kControls).sta(reg(4));
      a.jsr(kNext).andImm(0x3F).sta(reg(1));
      a.jsr(kNext).sta(reg(0));
    }
  }
  a.ldxImm(0x20);
  const std::uint16_t loop = a.here();
  for (std::uint16_t base : bases) {
    a.jsr(kNext).andImm(0x0F).oraImm(0x80).sta(static_cast<std::uint16_t>(base + 2));  // mostly as it was
    a.andImm(0x07).sta(static_cast<std::uint16_t>(base + 9));
    a.jsr(kNext).andImm(0x0F).oraImm(0x10).sta(static_cast<std::uint16_t>(base + 0x18));  // the volume
    a.andImm(0x1F).tay();
    const std::uint16_t wait = a.here();
    a.dey().branchBack(Asm::BPL, wait);
  }
  a.dex().branchBack(Asm::BNE, loop);
  for (std::uint16_t base : bases) a.jsr(kNext).sta(static_cast<std::uint16_t>(base + 0x16));
  a.rts();
  pseudoRandomAt(a, kNext, kSeed);
  a.org(kControls);
  for (std::uint8_t c : controls) a.op(c);
  TuneSpec s;
  s.play = 0x1100;
  s.flags = flags;
  s.sid2 = sid2;
  s.sid3 = sid3;
  s.code = a.bytes();
  return s;
}

// The processor meeting the chips in every way it can: reads of the third
// voice's oscillator and envelope ($D41B/$D41C) first after a store and in
// the middle of a loop, by arithmetic that depends on the registers before
// it, through a pointer, through the previous address ($B2), and by
// read-modify-writes (also of $D41A, the first byte of a word read there);
// code running right below and in the I/O area; and a play routine that
// sometimes outlasts its frame.
TuneSpec readBacks() {
  constexpr std::uint16_t kPointer = 0xFB;
  Asm a(0x1000);
  const auto poke = [&a](std::uint16_t at, std::uint8_t v) { a.ldaImm(v).sta(at); };
  poke(0xD418, 0x0F);
  poke(0xD40E, 0x00);
  poke(0xD40F, 0x31);  // voice 3: a fast noise, heard through voice 1's frequency
  poke(0xD413, 0x2A);
  poke(0xD414, 0x8A);
  poke(0xD412, 0x81);
  poke(0xD405, 0x08);
  poke(0xD406, 0xF8);
  poke(0xD404, 0x21);
  poke(kPointer, 0x1B);
  poke(kPointer + 1, 0xD4);
  // NOP NOP NOP at $CFFD-$CFFF, then RTS at $D000.
  for (std::uint16_t at = 0xCFFD; at < 0xD000; ++at) poke(at, 0xEA);
  poke(0xD000, 0x60);
  a.rts();
  a.org(0x1100);
  a.inc(kFrame).lda(0xD41B).sta(0xD40F).lda(0xD41B).sta(0xD40E);
  a.lda(kFrame).andImm(0x1F).adcImm(0x08).tay();  // outer turns: up to about 1.3 frames
  const std::uint16_t outer = a.here();
  a.ldxImm(0x20);
  const std::uint16_t inner = a.here();
  a.clc().adc(0xD41B).op(0x66, 0x03).dex().branchBack(Asm::BNE, inner);  // ROR $03
  a.sta(0xD401).inc(0xD41C).inc(0xD41A).lda(0xD41A).sta(0xD40E);
  a.op(0xA1, kPointer).op(0xB2).stx(0xD408);  // LDA ($FB,X) with X = 0; LDX from the previous address
  a.jsr(0xCFFD);
  a.dey().branchBack(Asm::BNE, outer);
  a.rts();
  TuneSpec s;
  s.play = 0x1100;
  s.code = a.bytes();
  return s;
}

TEST(GoldenRender, RunsOfChipCyclesMatchTheTickByTickModel) {
  const std::pair<const char*, TuneSpec> tunes[] = {
      {"filterSweep", filterSweep()},
      {"ringAndSync", ringAndSync()},
      {"threeChips", threeChips()},
      {"romExit", romExit()},
      {"storm 8580", registerStorm(0, 0, 0x20)},
      {"storm 6581", registerStorm(0, 0, 0x10)},
      {"storm three chips", registerStorm(0x42, 0xE0, 0x10)},
      {"storm overlapping chips", registerStorm(0x42, 0x43, 0x20)},
      {"volume samples 6581", volumeSamples(0, 0x10)},
      {"volume samples two chips", volumeSamples(0x50, 0x20)},
      {"readBacks", readBacks()},
      {"rings one chip", ringsAround(0, 0, 0x20)},
      {"rings two chips", ringsAround(0x42, 0, 0x90)},
      {"rings three chips", ringsAround(0x42, 0x44, 0x20)},
  };
  for (const auto& [name, tune] : tunes) {
    loadTune(tune);
    const auto fast = render(3 * 44100);
    loadTune(tune);
    std::vector<std::int16_t> reference(fast.size());
    tansy::detail::generateTickByTick(reference.data(), static_cast<std::int32_t>(reference.size()));
    const auto diff = std::mismatch(fast.begin(), fast.end(), reference.begin());
    EXPECT_TRUE(diff.first == fast.end()) << name << ": first difference at sample " << (diff.first - fast.begin());
  }
}

// The same sample players with every voice on its own tap and in stereo:
// the taps of a run cut at a change of the third voice's routing land where
// the tick-by-tick form puts them.
TEST(GoldenRender, VoiceTapsThroughModeChangesMatchTheTickByTickModel) {
  constexpr std::int32_t kCount = 44100;
  for (const TuneSpec& tune : {volumeSamples(0, 0x10), volumeSamples(0x50, 0x20), ringsAround(0x42, 0, 0x20)}) {
    std::vector<std::vector<std::int16_t>> taps[2];
    std::vector<std::int16_t> mix[2];
    for (int form = 0; form < 2; ++form) {
      taps[form].assign(6, std::vector<std::int16_t>(kCount));
      mix[form].resize(2 * kCount);
      tansy::VoiceOutput how;
      how.stereo = true;
      for (std::size_t v = 0; v < 6; ++v) how.taps[v] = taps[form][v].data();
      loadTune(tune);
      if (form == 0)
        tansy::sid_generate_voices(mix[form].data(), kCount, how);
      else
        tansy::detail::generateTickByTick(mix[form].data(), kCount, &how);
    }
    EXPECT_EQ(mix[0], mix[1]);
    for (std::size_t v = 0; v < 6; ++v) EXPECT_EQ(taps[0][v], taps[1][v]) << "voice " << v + 1;
  }
}

// ---- The corpus of real tunes ----------------------------------------------

// SHA-256 of a byte string, as hex.
std::string sha256(const std::vector<std::uint8_t>& data) {
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<std::uint8_t> m(data);
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 7; i >= 0; --i) m.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t off = 0; off < m.size(); off += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<std::uint32_t>(m[off + 4 * i]) << 24 | static_cast<std::uint32_t>(m[off + 4 * i + 1]) << 16 |
             static_cast<std::uint32_t>(m[off + 4 * i + 2]) << 8 | m[off + 4 * i + 3];
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t v[8];
    std::memcpy(v, h, sizeof v);
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + ch + k[i] + w[i];
      const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      const std::uint32_t t2 = s0 + maj;
      std::memmove(v + 1, v, 7 * sizeof(std::uint32_t));
      v[4] += t1;
      v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
  }
  std::string hex;
  char buf[9];
  for (std::uint32_t x : h) {
    std::snprintf(buf, sizeof buf, "%08x", x);
    hex += buf;
  }
  return hex;
}

TEST(GoldenRender, Sha256OfKnownTexts) {
  EXPECT_EQ(sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string abc = "abc";
  EXPECT_EQ(sha256(std::vector<std::uint8_t>(abc.begin(), abc.end())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

struct CorpusRow {
  std::string tune;
  double seconds = 0;
  double seek = 0;
  std::string sha;
};

std::vector<CorpusRow> corpusRows(const std::string& folder) {
  std::vector<CorpusRow> rows;
  std::ifstream in(folder + "/golden.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream cols(line);
    CorpusRow r;
    if (cols >> r.tune >> r.seconds >> r.seek >> r.sha) rows.push_back(r);
  }
  return rows;
}

void PrintTo(const CorpusRow& r, std::ostream* os) { *os << r.tune; }

const std::string kCorpus = WAVEMOOR_CORPUS_DIR;

// PSID tunes of the corpus whose play routine jumps through a table by
// pushing an address and returning (RTS).
const std::string kOwnReturnAddresses[] = {"Gryzor.sid"};

// The corpus itself: under CI its absence is a failure, not a quiet skip of
// every tune below.
TEST(GoldenRender, CorpusIsThere) {
  WAVEMOOR_REQUIRE_SHARED(kCorpus + "/golden.tsv");
  EXPECT_FALSE(corpusRows(kCorpus).empty()) << kCorpus << "/golden.tsv lists no tune";
}

// Every listed tune, one test each, rendered as the renderer does with --raw:
// a fresh engine, subtune 0, the optional seek, little-endian samples.
class GoldenCorpus : public ::testing::TestWithParam<CorpusRow> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenCorpus);

TEST_P(GoldenCorpus, MatchesItsHash) {
  const CorpusRow& r = GetParam();
  std::ifstream f(kCorpus + "/tunes/" + r.tune, std::ios::binary);
  ASSERT_TRUE(f) << "cannot read " << kCorpus << "/tunes/" << r.tune;
  std::vector<std::uint8_t> file(65536);
  f.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
  file.resize(static_cast<std::size_t>(f.gcount()));
  ASSERT_GE(file.size(), 124u) << r.tune;

  reset_engine_state();
  tansy_init(44100);
  // The hashes are renders under the classic rules (PAL, play routine); PAL
  // PSID tunes play by them without being asked, but for those that build
  // their own return addresses: by default these go where the 6502 goes,
  // which the engine's own stack layout, kept by the classic rules, does not.
  const bool ntsc = tune_clock(file.data(), static_cast<std::int32_t>(file.size())) == kNtscClock;
  const bool ownReturns = std::find(std::begin(kOwnReturnAddresses), std::end(kOwnReturnAddresses), r.tune) !=
                          std::end(kOwnReturnAddresses);
  sid_set_classic(file[0] == 'R' || ntsc || ownReturns);
  ASSERT_EQ(sid_load(file.data(), static_cast<std::int32_t>(file.size()), 0), 0) << r.tune;
  if (r.seek > 0) sid_skip_frames(seek_frame_count(r.seek));
  const auto samples = render(static_cast<std::int32_t>(r.seconds * 44100));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (std::int16_t s : samples) {
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s)));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
  }
  EXPECT_EQ(sha256(bytes), r.sha) << r.tune;
  sid_set_classic(false);
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenCorpus, ::testing::ValuesIn(corpusRows(kCorpus)),
                         [](const ::testing::TestParamInfo<CorpusRow>& p) {
                           std::string name;
                           for (char c : p.param.tune) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name + "_" + std::to_string(p.index);
                         });

}  // namespace
