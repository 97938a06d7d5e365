// The tune loader: places a PSID/RSID file in emulated memory, runs the tune's
// init routine and decides where and how often the play routine is called.
//
// Header words are big-endian; the optional load address in front of the
// data is a 6502 word, low byte first.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/driver.h"
#include "engine/interrupts.h"
#include "engine/loop_watch.h"
#include "engine/processor.h"
#include "engine/tansy.h"

namespace tansy {
namespace {

// Header offsets of the fields the loader reads.
constexpr int kDataOffset = 7;
constexpr int kLoadAddress = 8;
constexpr int kInitAddress = 10;
constexpr int kPlayAddress = 12;
constexpr int kSubtuneCount = 15;
constexpr int kSpeedBits = 18;
constexpr int kTitle = 22;
constexpr int kAuthor = 54;
constexpr int kInfo = 86;
constexpr int kFlags = 119;
constexpr int kSecondChip = 122;
constexpr int kThirdChip = 123;

// Processor port values: all ROMs and I/O in view, and the KERNAL ROM switched out.
constexpr std::uint8_t kPortAllRoms = 0x37;
constexpr std::uint8_t kPortKernalOut = 0x35;
// CIA 1 timer A, the interrupt source of CIA-timed tunes.
constexpr std::uint32_t kTimerLow = 0xDC04;
constexpr std::uint32_t kTimerHigh = 0xDC05;
// The KERNAL's default timer value, one interrupt per 16420 cycles.
constexpr std::uint8_t kDefaultTimerLow = 0x24;
constexpr std::uint8_t kDefaultTimerHigh = 0x40;
// Frames per second of frame-rate timing in this engine.
constexpr double kFrameRate = 49.4;
// The NTSC machine: its KERNAL's timer value ($4295, one interrupt per 17045
// cycles), and its video field of 263 lines of 65 cycles, the frame of a tune
// timed by the frame rate.
constexpr std::uint8_t kNtscTimerLow = 0x95;
constexpr std::uint8_t kNtscTimerHigh = 0x42;
constexpr std::uint32_t kNtscFieldCycles = 263 * 65;
// Flags bits 2-3: the machine the tune was written for; 2 = NTSC only
// (0 unknown, 1 PAL, 3 both play on PAL).
constexpr std::uint8_t kClockBits = 0x0C;
constexpr std::uint8_t kClockNtscOnly = 0x08;

std::uint32_t header_word(int offset) { return filedata[offset] * 256u + filedata[offset + 1]; }

// A header text: bytes up to and including the first zero, zeros after it.
void copy_text(char* out, int offset) {
  bool ended = false;
  for (int n = 0; n < 32; ++n) {
    const std::uint8_t byte = ended ? 0 : filedata[offset + n];
    out[n] = static_cast<char>(byte);
    if (byte == 0) ended = true;
  }
}

// A further chip sits at $D420-$D7F0 or $DE00-$DFF0 in steps of 16; other bytes mean none.
std::uint32_t chip_address(std::uint8_t b) {
  const bool in_sid_area = b >= 0x42 && b <= 0x7F;
  const bool in_io_area = b >= 0xE0;
  return (in_sid_area || in_io_area) ? 0xD000u + 16u * b : 0u;
}

std::uint32_t vector_at(std::uint32_t address) { return memory[address] + 256u * memory[address + 1]; }

}  // namespace

namespace {

// The init routine's steps: it runs until it returns with an empty stack,
// for kInitInstructionBound instructions at most (tansy.h). Silent: no chip
// is clocked and no frame processing happens, so nothing it reads changes
// with time, and a loop it cannot leave (one that waits for an interrupt
// that never comes here) repeats turn for turn up to the bound. The loop
// watch (loop_watch.h), counting instructions, moves it on by whole turns:
// the registers and memory end as after stepping every one of them.
struct InitSteps {
  std::int32_t done = 0;

  WAVEMOOR_FORCE_INLINE bool operator()(cpu::Processor& p, std::uint8_t r, std::uint32_t at) {
    ++done;
    if (r != 0 || done >= kInitInstructionBound) return false;
    loops::watch.note(p, false);
    if (const std::int32_t turn = loops::watch.after(p, at, done); turn > 0)
      done += (kInitInstructionBound - done) / turn * turn;
    return done < kInitInstructionBound;
  }
};

// Runs the loaded tune's init routine from the processor's state.
void runInit() {
  if (!detail::initSkipsLoops) {
    for (std::int32_t step = 0; step < kInitInstructionBound; ++step)
      if (CPU() != 0) break;
    return;
  }
  loops::watch.reset();
  loops::watch.restart();
  cpu::Processor p;
  p.load();
  p.run(InitSteps{});
  p.store();
  loops::watch.reset();
}

}  // namespace

namespace detail {
bool initSkipsLoops = true;
}  // namespace detail

std::int32_t sid_load(const std::uint8_t* data, std::int32_t length, std::int32_t requested_subtune) {
  if (length < kHeaderBytes) return -1;

  const std::int32_t copied = std::min<std::int32_t>(length, 65536);
  std::memcpy(filedata, data, static_cast<std::size_t>(copied));
  filedata_length = copied;

  const std::uint32_t data_offset = filedata[kDataOffset];
  const std::uint32_t load_address = sid_load_address();

  const std::uint32_t speed_bits = (header_word(kSpeedBits) << 16) | header_word(kSpeedBits + 2);
  for (int k = 0; k < 32; ++k) timermode[k] = static_cast<std::uint8_t>((speed_bits >> k) & 1u);

  std::fill(memory, memory + 65536, std::uint8_t{0});
  // The two bytes at the data offset are always skipped, load address or not;
  // whatever would land past $FFFF is dropped.
  for (std::int32_t i = static_cast<std::int32_t>(data_offset) + 2; i < copied; ++i) {
    const std::uint32_t target = load_address + static_cast<std::uint32_t>(i) - data_offset - 2;
    if (target < 65536) memory[target] = filedata[i];
  }

  copy_text(SIDtitle_buf, kTitle);
  copy_text(SIDauthor_buf, kAuthor);
  copy_text(SIDinfo_buf, kInfo);

  initaddr = header_word(kInitAddress);
  if (filedata[kInitAddress] + filedata[kInitAddress + 1] == 0) initaddr = load_address;
  playaddf = playaddr = header_word(kPlayAddress);
  subtune_amount = filedata[kSubtuneCount];
  // Flags bits 4-5: 2 or 3 name the 8580, 0 or 1 the 6581.
  SID_model[0] = (filedata[kFlags] & 0x30) >= 0x20 ? 8580 : 6581;
  SID_model[1] = SID_model[2] = 8580;
  // The listener's choice of model holds for every chip of the tune.
  if (model_choice != 0) SID_model[0] = SID_model[1] = SID_model[2] = model_choice;
  machine_clock = tune_clock(filedata, copied);

  SID_address[1] = chip_address(filedata[kSecondChip]);
  SID_address[2] = chip_address(filedata[kThirdChip]);
  // A third chip without a second one becomes the second chip, so that no
  // clocked chip reads page zero as its registers.
  if (SID_address[1] == 0 && SID_address[2] != 0) {
    SID_address[1] = SID_address[2];
    SID_address[2] = 0;
  }
  SIDamount = 1 + (SID_address[1] != 0 ? 1 : 0) + (SID_address[2] != 0 ? 1 : 0);

  subtune = requested_subtune;
  if (subtune < 0 || subtune >= subtune_amount) subtune = 0;

  // An RSID tune starts from its init routine and lives on its own interrupts.
  const auto data_bytes =
      static_cast<std::uint32_t>(std::max<std::int32_t>(0, copied - static_cast<std::int32_t>(data_offset) - 2));
  if (interrupts::start(load_address, std::min<std::uint32_t>(65536, load_address + data_bytes))) return 0;

  // The init routine starts with the subtune number in A, the ROMs in view and
  // the CIA timer's high byte clear, so that a write to it can be seen.
  initCPU(initaddr);
  initSID();
  A = static_cast<std::int16_t>(subtune);
  memory[0x0001] = kPortAllRoms;
  memory[kTimerHigh] = 0;

  runInit();

  // CIA timing: the timer's value, or the KERNAL's default where init left it clear.
  if (sid_cia_timing()) {
    if (memory[kTimerHigh] == 0) {
      memory[kTimerLow] = sid_ntsc() ? kNtscTimerLow : kDefaultTimerLow;
      memory[kTimerHigh] = sid_ntsc() ? kNtscTimerHigh : kDefaultTimerHigh;
    }
    frame_sampleperiod = static_cast<std::int32_t>((memory[kTimerLow] + 256u * memory[kTimerHigh]) / clock_ratio);
  } else if (sid_ntsc()) {
    frame_sampleperiod = static_cast<std::int32_t>(kNtscFieldCycles / clock_ratio);
  } else {
    frame_sampleperiod = static_cast<std::int32_t>(static_cast<double>(samplerate) / kFrameRate);
  }

  if (playaddf != 0) {
    playaddr = playaddf;
    // A play routine under the KERNAL ROM needs the ROM switched out to be reached.
    if (playaddr >= 0xE000 && memory[0x0001] == kPortAllRoms) memory[0x0001] = kPortKernalOut;
  } else {
    // No play address: the tune installed its own interrupt handler, in the
    // hardware vector when the KERNAL is out of view, else in the KERNAL's RAM vector.
    playaddr = (memory[0x0001] & 3) < 2 ? vector_at(0xFFFE) : vector_at(0x0314);
  }

  initCPU(playaddr);
  framecnt = 1;
  finished = 0;
  return 0;
}

std::uint32_t sid_load_address() {
  // Load address 0 in the header: the data section's first two bytes give it, low byte first.
  if (filedata[kLoadAddress] + filedata[kLoadAddress + 1] != 0) return header_word(kLoadAddress);
  const std::uint32_t data_offset = filedata[kDataOffset];
  return filedata[data_offset] + 256u * filedata[data_offset + 1];
}

// A set speed bit, or a timer the init routine programmed. Subtunes from the
// 32nd on share the last speed bit, as the file format defines.
bool sid_cia_timing() { return timermode[timermode_index(subtune)] == 1 || memory[kTimerHigh] != 0; }

void sid_set_clock(std::int32_t clock) { clock_choice = clock == kPalClock || clock == kNtscClock ? clock : 0; }
void sid_set_model(std::int32_t model) { model_choice = model == 6581 || model == 8580 ? model : 0; }

std::int32_t tune_clock(const std::uint8_t* data, std::int32_t length) {
  if (clock_choice != 0) return clock_choice;
  // The flags word is part of the header only when the data starts after it
  // (a first-version header ends at $76, where the data begins).
  if (sid_classic() || length < kHeaderBytes || data[kDataOffset] < kHeaderBytes) return kPalClock;
  return (data[kFlags] & kClockBits) == kClockNtscOnly ? kNtscClock : kPalClock;
}

const char* sid_title() { return SIDtitle_buf; }
const char* sid_author() { return SIDauthor_buf; }
const char* sid_info() { return SIDinfo_buf; }
std::int32_t sid_subtune_count() { return subtune_amount; }

}  // namespace tansy
