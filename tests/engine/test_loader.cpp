// The tune loader: small PSID images built here, one header rule at a time.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/interrupts.h"
#include "engine/tansy.h"
#include "tests/support/psid_image.h"

namespace {

using namespace tansy;

constexpr std::uint8_t RTS = 0x60;

// A PSID image whose header fields a test sets one at a time: by default the
// tune loads at $1000, its init routine is a lone RTS there, and the init and
// play addresses, the subtune count and the flags are 0.
class Psid {
 public:
  Psid() : bytes_(wavemoor::testing::buildPsid({.init = 0, .play = 0, .subtunes = 0, .flags = 0, .code = {RTS}})) {}
  Psid& word(int at, std::uint16_t value) {
    bytes_[at] = static_cast<std::uint8_t>(value >> 8);
    bytes_[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
    return *this;
  }
  Psid& byte(int at, std::uint8_t value) {
    if (static_cast<std::size_t>(at) >= bytes_.size()) bytes_.resize(at + 1, 0);
    bytes_[at] = value;
    return *this;
  }
  Psid& load_address(std::uint16_t a) { return word(8, a); }
  Psid& init(std::uint16_t a) { return word(10, a); }
  Psid& play(std::uint16_t a) { return word(12, a); }
  Psid& subtunes(std::uint8_t n) { return byte(15, n); }
  Psid& speed(std::uint32_t bits) {
    word(18, static_cast<std::uint16_t>(bits >> 16));
    return word(20, static_cast<std::uint16_t>(bits & 0xFFFF));
  }
  Psid& text(int at, const std::string& s) {
    std::memcpy(bytes_.data() + at, s.data(), s.size());
    return *this;
  }
  // The tune's bytes from file position 126 on (the data section proper).
  Psid& code(std::initializer_list<std::uint8_t> b) {
    bytes_.resize(126);
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  Psid& truncate(std::size_t n) {
    bytes_.resize(n);
    return *this;
  }
  std::int32_t load(std::int32_t subtune = 0) const {
    return sid_load(bytes_.data(), static_cast<std::int32_t>(bytes_.size()), subtune);
  }
  std::vector<std::uint8_t> bytes_;
};

class Loader : public testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    tansy_init(44100);
  }
};

TEST_F(Loader, RefusesA123ByteFileAndChangesNothing) {
  ASSERT_EQ(Psid().code({0xEA, RTS}).play(0x1000).load(), 0);
  std::vector<std::uint8_t> memory_before(memory, memory + 65536);
  std::vector<std::uint8_t> file_before(filedata, filedata + 65536);
  const std::uint32_t play_before = playaddr;

  std::vector<std::uint8_t> short_file(123, 0x77);
  EXPECT_EQ(sid_load(short_file.data(), 123, 0), -1);
  EXPECT_EQ(std::vector<std::uint8_t>(memory, memory + 65536), memory_before);
  EXPECT_EQ(std::vector<std::uint8_t>(filedata, filedata + 65536), file_before);
  EXPECT_EQ(playaddr, play_before);
  EXPECT_EQ(PC, play_before);

  // 124 bytes is the whole header: that loads.
  EXPECT_EQ(Psid().truncate(124).load(), 0);
}

TEST_F(Loader, LoadAddressFromTheDataSection) {
  Psid tune;
  tune.load_address(0).byte(124, 0x00).byte(125, 0x20).code({RTS, 0xAB});
  ASSERT_EQ(tune.load(), 0);
  EXPECT_EQ(memory[0x2000], RTS);  // byte 126 lands at the load address
  EXPECT_EQ(memory[0x2001], 0xAB);
  EXPECT_EQ(initaddr, 0x2000u);  // init 0 means the load address
}

TEST_F(Loader, HeaderLoadAddressSkipsTwoBytes) {
  Psid tune;
  tune.byte(124, 0xAA).byte(125, 0xBB).code({RTS, 0x11}).init(0x1000);
  ASSERT_EQ(tune.load(), 0);
  EXPECT_EQ(memory[0x0FFE], 0);
  EXPECT_EQ(memory[0x0FFF], 0);
  EXPECT_EQ(memory[0x1000], RTS);
  EXPECT_EQ(memory[0x1001], 0x11);
  EXPECT_EQ(memory[0xAABB], 0);
  EXPECT_EQ(memory[0xBBAA], 0);
}

TEST_F(Loader, DataIsCutAtFFFF) {
  Psid tune;
  tune.load_address(0xFFFE).code({0xEA, RTS, 0x11, 0x22, 0x33});
  ASSERT_EQ(tune.load(), 0);
  EXPECT_EQ(memory[0xFFFE], 0xEA);
  EXPECT_EQ(memory[0xFFFF], RTS);
  EXPECT_EQ(memory[0x0000], 0);  // nothing wraps round to page zero
  EXPECT_EQ(memory[0x0002], 0);
}

TEST_F(Loader, RegisterAreasAreClearedAfterTheDataIsPlaced) {
  Psid tune;
  tune.load_address(0xD3FE).code({RTS, 0x44, 0x55});  // $D3FE-$D400
  ASSERT_EQ(tune.load(), 0);
  EXPECT_EQ(memory[0xD3FF], 0x44);
  EXPECT_EQ(memory[0xD400], 0);
}

TEST_F(Loader, FileEndingBeforeItsDataReadsWhatAnEarlierFileLeft) {
  // A longer file leaves bytes 200-201 in the file buffer.
  Psid longer;
  longer.byte(200, 0x34).byte(201, 0x12).byte(202, 0x99);
  ASSERT_EQ(longer.load(), 0);

  // Data offset 200 in a 124-byte file: the load address comes from the stale
  // bytes and nothing is copied. (The init routine then runs the bound on zeroed memory.)
  Psid shorter;
  shorter.truncate(124).load_address(0).init(0).byte(7, 200);
  ASSERT_EQ(shorter.load(), 0);
  EXPECT_EQ(initaddr, 0x1234u);
  EXPECT_EQ(memory[0x1234], 0);
}

struct TextCase {
  int offset;
  const char* (*getter)();
  char* buffer;
};

class LoaderTexts : public Loader, public testing::WithParamInterface<TextCase> {};

TEST_P(LoaderTexts, ThirtyTwoBytesOrUpToTheZero) {
  const TextCase& c = GetParam();
  const std::string full(32, 'W');
  ASSERT_EQ(Psid().text(c.offset, full).load(), 0);
  EXPECT_EQ(std::string(c.getter()), full);
  EXPECT_EQ(c.buffer[32], '\0');

  // Everything after the first zero byte reads as 0, whatever the file holds there.
  ASSERT_EQ(Psid().text(c.offset, std::string("AB\0garbage-after-the-zero", 25)).load(), 0);
  EXPECT_EQ(std::string(c.getter()), "AB");
  for (int n = 2; n < 33; ++n) EXPECT_EQ(c.buffer[n], '\0') << n;
}

INSTANTIATE_TEST_SUITE_P(Fields, LoaderTexts,
                         testing::Values(TextCase{22, sid_title, SIDtitle_buf}, TextCase{54, sid_author, SIDauthor_buf},
                                         TextCase{86, sid_info, SIDinfo_buf}));

TEST_F(Loader, TextsAreRawBytes) {
  ASSERT_EQ(Psid().text(22, "\xC4\x01\x7F").load(), 0);
  EXPECT_EQ(std::string(sid_title()), "\xC4\x01\x7F");
}

struct SubtuneCase {
  std::uint8_t amount;
  std::int32_t requested;
  std::int32_t chosen;
};

class LoaderSubtunes : public Loader, public testing::WithParamInterface<SubtuneCase> {};

TEST_P(LoaderSubtunes, ChoiceAndTheNumberInA) {
  const SubtuneCase& c = GetParam();
  // init: STA $20; RTS — the routine sees the subtune number in A.
  ASSERT_EQ(Psid().subtunes(c.amount).code({0x85, 0x20, RTS}).load(c.requested), 0);
  EXPECT_EQ(subtune, c.chosen);
  EXPECT_EQ(memory[0x20], c.chosen);
  EXPECT_EQ(sid_subtune_count(), c.amount);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderSubtunes,
                         testing::Values(SubtuneCase{3, 2, 2}, SubtuneCase{3, 3, 0}, SubtuneCase{3, -1, 0},
                                         SubtuneCase{0, 0, 0}, SubtuneCase{0, 4, 0}, SubtuneCase{255, 254, 254}));

struct ModelCase {
  std::uint8_t flags;
  std::int32_t model;
};

class LoaderModel : public Loader, public testing::WithParamInterface<ModelCase> {};

TEST_P(LoaderModel, FlagsBits4And5) {
  ASSERT_EQ(Psid().byte(119, GetParam().flags).load(), 0);
  EXPECT_EQ(SID_model[0], GetParam().model);
  EXPECT_EQ(SID_model[1], 8580);
  EXPECT_EQ(SID_model[2], 8580);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderModel,
                         testing::Values(ModelCase{0x00, 6581}, ModelCase{0x10, 6581}, ModelCase{0x20, 8580},
                                         ModelCase{0x30, 8580}, ModelCase{0xCF, 6581}, ModelCase{0xDF, 6581},
                                         ModelCase{0xEF, 8580}));

struct ChipCase {
  std::uint8_t second, third;
  std::uint32_t address1, address2;
  std::int32_t amount;
};

class LoaderChips : public Loader, public testing::WithParamInterface<ChipCase> {};

TEST_P(LoaderChips, AddressBytes) {
  const ChipCase& c = GetParam();
  ASSERT_EQ(Psid().byte(122, c.second).byte(123, c.third).load(), 0);
  EXPECT_EQ(SID_address[0], 0xD400u);
  EXPECT_EQ(SID_address[1], c.address1);
  EXPECT_EQ(SID_address[2], c.address2);
  EXPECT_EQ(SIDamount, c.amount);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderChips,
                         testing::Values(ChipCase{0x41, 0x00, 0, 0, 1}, ChipCase{0x42, 0x00, 0xD420, 0, 2},
                                         ChipCase{0x7F, 0x00, 0xD7F0, 0, 2}, ChipCase{0x80, 0x00, 0, 0, 1},
                                         ChipCase{0xDF, 0x00, 0, 0, 1}, ChipCase{0xE0, 0x00, 0xDE00, 0, 2},
                                         ChipCase{0xFF, 0x00, 0xDFF0, 0, 2}, ChipCase{0x42, 0xE0, 0xD420, 0xDE00, 3},
                                         // A third chip without a second one is clocked as the second.
                                         ChipCase{0x00, 0x50, 0xD500, 0, 2}, ChipCase{0x80, 0xFF, 0xDFF0, 0, 2}));

// ---- Frame length -----------------------------------------------------------------

TEST_F(Loader, SpeedBitSelectsCiaTimingWithTheDefaultTimer) {
  ASSERT_EQ(Psid().speed(0x00000001).load(), 0);
  EXPECT_EQ(memory[0xDC04], 0x24);
  EXPECT_EQ(memory[0xDC05], 0x40);
  EXPECT_EQ(frame_sampleperiod, 746);  // 16420 / 22
}

TEST_F(Loader, WithoutSpeedBitTheFrameIs892Samples) {
  ASSERT_EQ(Psid().speed(0xFFFFFFFE).load(0), 0);
  EXPECT_EQ(frame_sampleperiod, 892);  // 44100 / 49.4
  EXPECT_EQ(memory[0xDC05], 0);
}

TEST_F(Loader, SpeedBitOfTheChosenSubtune) {
  ASSERT_EQ(Psid().subtunes(8).speed(0x00000020).load(5), 0);
  EXPECT_EQ(frame_sampleperiod, 746);
  ASSERT_EQ(Psid().subtunes(8).speed(0x00000020).load(4), 0);
  EXPECT_EQ(frame_sampleperiod, 892);
}

TEST_F(Loader, SubtunesFrom32OnTakeTheLastSpeedBit) {
  ASSERT_EQ(Psid().subtunes(40).speed(0x80000000).load(35), 0);
  EXPECT_EQ(frame_sampleperiod, 746);
  ASSERT_EQ(Psid().subtunes(40).speed(0x80000000).load(31), 0);
  EXPECT_EQ(frame_sampleperiod, 746);
  ASSERT_EQ(Psid().subtunes(40).speed(0x80000000).load(30), 0);
  EXPECT_EQ(frame_sampleperiod, 892);
  ASSERT_EQ(Psid().subtunes(40).speed(0x7FFFFFFF).load(39), 0);
  EXPECT_EQ(frame_sampleperiod, 892);
}

TEST_F(Loader, InitRoutineProgrammingTheTimerSelectsCiaTiming) {
  // LDA #$C7; STA $DC04; LDA #$4C; STA $DC05; RTS — timer $4CC7 = 19655 cycles.
  ASSERT_EQ(Psid().code({0xA9, 0xC7, 0x8D, 0x04, 0xDC, 0xA9, 0x4C, 0x8D, 0x05, 0xDC, RTS}).load(), 0);
  EXPECT_EQ(frame_sampleperiod, 19655 / 22);
}

TEST_F(Loader, InitRoutineIsBoundedAtTenMillionSteps) {
  // A 24-bit counter at $F0-$F2 that never stops:
  //   loop: INC $F0 / BNE loop / INC $F1 / BNE loop / INC $F2 / JMP loop
  // Ten million steps leave it at $4BFEF7. One step more would give $4BFEF8,
  // and the old bound of 100001 steps $00C28F.
  ASSERT_EQ(Psid().code({0xE6, 0xF0, 0xD0, 0xFC, 0xE6, 0xF1, 0xD0, 0xF8, 0xE6, 0xF2, 0x4C, 0x00, 0x10}).load(), 0);
  EXPECT_EQ(memory[0xF0] + 256 * memory[0xF1] + 65536 * memory[0xF2], 0x4BFEF7);
  // Loading still succeeds and the processor stands at the play address.
  EXPECT_EQ(framecnt, 1);
}

// ---- Play address -----------------------------------------------------------------

TEST_F(Loader, HeaderPlayAddress) {
  ASSERT_EQ(Psid().play(0x1003).load(), 0);
  EXPECT_EQ(playaddf, 0x1003u);
  EXPECT_EQ(playaddr, 0x1003u);
  EXPECT_EQ(PC, 0x1003u);
  EXPECT_EQ(SP, 255);
  EXPECT_EQ(A, 0);
  EXPECT_EQ(framecnt, 1);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(memory[0x0001], 0x37);
}

TEST_F(Loader, NoPlayAddressWithTheKernalInViewUsesTheRamVector) {
  // LDA #$34; STA $0314; LDA #$12; STA $0315; RTS
  ASSERT_EQ(Psid().code({0xA9, 0x34, 0x8D, 0x14, 0x03, 0xA9, 0x12, 0x8D, 0x15, 0x03, RTS}).load(), 0);
  EXPECT_EQ(playaddf, 0u);
  EXPECT_EQ(playaddr, 0x1234u);
  EXPECT_EQ(PC, 0x1234u);
}

TEST_F(Loader, NoPlayAddressWithTheKernalOutUsesTheHardwareVector) {
  // LDA #$35; STA $01; LDA #$78; STA $FFFE; LDA #$56; STA $FFFF; LDA #$11; STA $0314; RTS
  ASSERT_EQ(Psid()
                .code({0xA9, 0x35, 0x85, 0x01, 0xA9, 0x78, 0x8D, 0xFE, 0xFF, 0xA9,
                       0x56, 0x8D, 0xFF, 0xFF, 0xA9, 0x11, 0x8D, 0x14, 0x03, RTS})
                .load(),
            0);
  EXPECT_EQ(playaddr, 0x5678u);
}

struct PortCase {
  std::uint16_t play;
  std::uint8_t port_after_init;  // what the init routine leaves at $0001
  std::uint8_t port;             // $0001 after loading
};

class LoaderPort : public Loader, public testing::WithParamInterface<PortCase> {};

TEST_P(LoaderPort, PlayUnderTheKernalSwitchesItOut) {
  const PortCase& c = GetParam();
  // LDA #port; STA $01; RTS
  ASSERT_EQ(Psid().play(c.play).code({0xA9, c.port_after_init, 0x85, 0x01, RTS}).load(), 0);
  EXPECT_EQ(memory[0x0001], c.port);
  EXPECT_EQ(playaddr, c.play);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderPort,
                         testing::Values(PortCase{0xE000, 0x37, 0x35}, PortCase{0xFFFF, 0x37, 0x35},
                                         PortCase{0xDFFF, 0x37, 0x37}, PortCase{0xE000, 0x36, 0x36},
                                         PortCase{0xE000, 0x34, 0x34}));

TEST_F(Loader, InitRoutineStartsWithACleanProcessor) {
  // The previous tune's registers must not leak: PHP; PLA; STA $20; STX $21; STY $22; TSX; STX $23; RTS
  A = 0x55;
  X = 0x66;
  Y = 0x77;
  ST = 0xFF;
  SP = 0x10;
  ASSERT_EQ(Psid().code({0x08, 0x68, 0x85, 0x20, 0x86, 0x21, 0x84, 0x22, 0xBA, 0x86, 0x23, RTS}).load(), 0);
  EXPECT_EQ(memory[0x20], 0x00);  // ST was 0
  EXPECT_EQ(memory[0x21], 0x00);
  EXPECT_EQ(memory[0x22], 0x00);
  EXPECT_EQ(memory[0x23], 0xFF);  // stack empty again after the pull
}

TEST_F(Loader, LongFileLoadsOnlyItsFirst64KiB) {
  Psid tune;
  tune.load_address(0x0200);
  tune.bytes_.resize(70000, 0xEE);
  tune.bytes_[126] = RTS;
  ASSERT_EQ(tune.load(), 0);
  EXPECT_EQ(filedata[65535], 0xEE);
  // File position 65535 lands at $0200 + 65535 - 126, which is past $FFFF: dropped.
  EXPECT_EQ(memory[0xFFFF], 0xEE);
  EXPECT_EQ(memory[0x0000], 0x00);
}

}  // namespace

// ---- The machine: PAL or NTSC, and the chips' model ----------------------------

// Flags bits 2-3 name the machine a tune was written for: 01 PAL, 10 NTSC,
// 11 both, 00 unknown. Only "NTSC" runs on the NTSC machine (1022727 Hz,
// 263 lines of 65 cycles, its KERNAL's timer $4295); the classic rules and a
// first-version header (no flags; its data starts at $76) stay PAL.
struct MachineCase {
  const char* what;
  const char* magic;
  std::uint8_t clockBits;  // flags bits 2-3
  bool cia;                // PSID: the speed bit
  bool classic;
  std::int32_t clock;
  std::int32_t frame;  // samples of 22 cycles
};

class LoaderMachine : public Loader, public testing::WithParamInterface<MachineCase> {};

TEST_P(LoaderMachine, ClockAndFrameFollowTheHeader) {
  const MachineCase& c = GetParam();
  sid_set_classic(c.classic);
  auto image =
      wavemoor::testing::buildPsid({.magic = c.magic,
                                    .play = static_cast<std::uint16_t>(std::string(c.magic) == "RSID" ? 0 : 0x1000),
                                    .speed = c.cia ? 1u : 0u,
                                    .flags = static_cast<std::uint8_t>(0x20 | c.clockBits << 2),
                                    .code = {RTS}});
  const auto length = static_cast<std::int32_t>(image.size());
  EXPECT_EQ(tune_clock(image.data(), length), c.clock);
  ASSERT_EQ(sid_load(image.data(), length, 0), 0);
  EXPECT_EQ(machine_clock, c.clock);
  EXPECT_EQ(sid_ntsc(), c.clock == kNtscClock);
  EXPECT_EQ(frame_sampleperiod, c.frame);
  if (c.cia) {
    EXPECT_EQ(memory[0xDC04], c.clock == kNtscClock ? 0x95 : 0x24);
    EXPECT_EQ(memory[0xDC05], c.clock == kNtscClock ? 0x42 : 0x40);
  }
  if (sid_uses_interrupts()) {
    EXPECT_EQ(interrupts::model.vic.cyclesPerFrame(), c.clock == kNtscClock ? 263 * 65 : 312 * 63);
    EXPECT_EQ(memory[0x02A6], c.clock == kNtscClock ? 0 : 1) << "the KERNAL's PAL flag";
  }
  EXPECT_DOUBLE_EQ(sid_sample_rate(), c.clock / 22.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderMachine,
                         testing::Values(MachineCase{"unknown", "PSID", 0, false, false, kPalClock, 892},
                                         MachineCase{"PAL", "PSID", 1, false, false, kPalClock, 892},
                                         MachineCase{"NTSC", "PSID", 2, false, false, kNtscClock, 777},  // 17095 / 22
                                         MachineCase{"both", "PSID", 3, false, false, kPalClock, 892},
                                         MachineCase{"PAL CIA", "PSID", 1, true, false, kPalClock, 746},
                                         MachineCase{"NTSC CIA", "PSID", 2, true, false, kNtscClock,
                                                     774},  // 17045 / 22
                                         MachineCase{"PAL interrupts", "RSID", 1, false, false, kPalClock, 893},
                                         MachineCase{"NTSC interrupts", "RSID", 2, false, false, kNtscClock, 777},
                                         MachineCase{"both interrupts", "RSID", 3, false, false, kPalClock, 893},
                                         MachineCase{"NTSC classic", "PSID", 2, false, true, kPalClock, 892},
                                         MachineCase{"NTSC CIA classic", "PSID", 2, true, true, kPalClock, 746},
                                         MachineCase{"NTSC RSID classic", "RSID", 2, false, true, kPalClock, 892}),
                         [](const testing::TestParamInfo<MachineCase>& p) {
                           std::string name;
                           for (const char* ch = p.param.what; *ch; ++ch)
                             name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
                           return name;
                         });

TEST_F(Loader, FirstVersionHeaderHasNoClockFlags) {
  // Data at $76: byte $77 is the tune's, whatever its bits.
  Psid p;
  p.byte(7, 0x76).byte(119, 0x08);
  EXPECT_EQ(tune_clock(p.bytes_.data(), static_cast<std::int32_t>(p.bytes_.size())), kPalClock);
}

TEST_F(Loader, ClockAndModelChosenByTheListenerHoldForTheFollowingLoads) {
  Psid p;
  p.byte(119, 0x28).byte(122, 0x42).byte(123, 0xE0);  // NTSC, 8580, three chips
  sid_set_model(6581);
  sid_set_clock(kPalClock);
  ASSERT_EQ(p.load(), 0);
  EXPECT_EQ(machine_clock, kPalClock);
  for (int chip = 0; chip < 3; ++chip) EXPECT_EQ(SID_model[chip], 6581) << "every chip of the tune, chip " << chip;
  sid_set_model(8580);
  sid_set_clock(kNtscClock);
  ASSERT_EQ(Psid().byte(119, 0x14).load(), 0);  // PAL, 6581
  EXPECT_EQ(machine_clock, kNtscClock);
  EXPECT_EQ(SID_model[0], 8580);
  // Back to the header's word: the first chip its model, the others the 8580.
  sid_set_model(0);
  sid_set_clock(0);
  ASSERT_EQ(p.load(), 0);
  EXPECT_EQ(machine_clock, kNtscClock);
  EXPECT_EQ(SID_model[0], 8580);
  sid_set_model(6581);
  sid_set_model(0);
  ASSERT_EQ(Psid().byte(119, 0x10).byte(122, 0x42).load(), 0);
  EXPECT_EQ(SID_model[0], 6581);
  EXPECT_EQ(SID_model[1], 8580);
  // Unknown choices mean "as the header says".
  sid_set_model(1234);
  sid_set_clock(50);
  EXPECT_EQ(model_choice, 0);
  EXPECT_EQ(clock_choice, 0);
}
