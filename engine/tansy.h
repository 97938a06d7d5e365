// The emulation core: one Commodore 64 as far as a SID tune needs it — 64 KiB of
// RAM, a 6502 and up to three SID chips — held in process-wide state.
//
// There is exactly one engine per process, and one thread owns it at a time.
// The main thread replaces its state (tansy_init, sid_load, sid_skip_frames)
// only while no audio device pulls samples; a seek's thread may do the same
// while the main thread waits for it or leaves the engine alone; the audio
// thread then runs sid_generate. No locks: the hand-over is the order of
// operations (a thread's start and join, a device's start and stop).
#pragma once

#include <cstdint>

namespace tansy {

// ---- Memory and file ------------------------------------------------------
extern std::uint8_t memory[65536];    // the whole emulated address space, all RAM
extern std::uint8_t filedata[65536];  // first 64 KiB of the last file given to sid_load
extern std::int32_t filedata_length;  // how many of them it gave
extern std::uint8_t timermode[32];    // per subtune: 1 = CIA-timed frames
extern char SIDtitle_buf[33];         // header texts, raw bytes, zero-terminated
extern char SIDauthor_buf[33];
extern char SIDinfo_buf[33];

// ---- Tune parameters -------------------------------------------------------
extern std::uint32_t initaddr;
extern std::uint32_t playaddf;  // play address as the header gives it (0 = none)
extern std::uint32_t playaddr;  // where every frame's play call starts
extern std::int32_t subtune;
extern std::int32_t subtune_amount;
extern std::int32_t SIDamount;        // 1 to 3
extern std::int32_t SID_model[3];     // 6581 or 8580
extern std::uint32_t SID_address[3];  // register base per chip; 0 = no chip

// ---- Timing ----------------------------------------------------------------
extern std::int64_t samplerate;
extern std::uint32_t clock_ratio;  // emulated cycles per output sample
extern std::int32_t sampleratio;   // the same number, as the frame driver's divisor
extern std::int32_t frame_sampleperiod;
extern std::int32_t framecnt;
extern std::uint8_t finished;

// ---- The machine: PAL or NTSC, and the chips' model -------------------------
// A sample stands for clock_ratio cycles of the machine's clock. The clock is
// the PAL machine's unless the loaded tune runs on an NTSC machine; the
// engine's samples are the same either way, only their true rate differs.
inline constexpr std::int32_t kPalClock = 985248;
inline constexpr std::int32_t kNtscClock = 1022727;
extern std::int32_t machine_clock;  // the loaded tune's machine: kPalClock or kNtscClock
extern std::int32_t clock_choice;   // for the next loads: 0 = as the header says, else a clock
extern std::int32_t model_choice;   // for the next loads: 0 = as the header says, else 6581 or 8580

// ---- 6502 registers --------------------------------------------------------
extern std::uint32_t PC;
extern std::uint32_t pPC;
extern std::int16_t A;
extern std::uint8_t X;
extern std::uint8_t Y;
extern std::int16_t SP;
extern std::uint8_t ST;
extern std::uint8_t IR;
extern std::int16_t T;
extern std::uint32_t addr;
extern std::uint32_t storadd;
extern std::int8_t cycles;
// Whether JSR, RTS, BRK, RTI and the interrupt entry lay return addresses on
// the stack as the C64's 6502 does (high byte pushed first, JSR's address
// pointing at its own last byte and RTS adding one, BRK pushing B and
// setting I), so that a routine that reads or builds its own return address
// finds it where the machine puts it. Off: the engine's own layout (low byte
// first, the resume address itself), which the play-routine rules keep.
// sid_set_classic sets it: on under the default rules, off under the classic.
extern bool stack_order_6502;

// ---- SID state: 9 voices (chip * 3 + voice), 3 chips ------------------------
extern std::uint8_t ADSRstate[9];
extern std::uint8_t envcnt[9];
extern std::uint32_t ratecnt[9];
extern std::uint8_t expcnt[9];
extern std::uint64_t phaseaccu[9];
extern std::uint64_t prevaccu[9];
extern std::uint64_t noise_LFSR[9];
extern std::uint32_t prevwfout[9];
extern std::uint8_t sourceMSBrise[3];
extern std::uint64_t sourceMSB[3];
extern std::int64_t prevlowpass[3];
extern std::int64_t prevbandpass[3];
extern std::int32_t cutoff[3];
extern std::int32_t resonance[3];
extern std::uint8_t filterctrl_prescaler[3];

// ---- Tables and filter constants built by tansy_init ----------------------
extern std::uint32_t TriSaw_8580[4096];
extern std::uint32_t PulseSaw_8580[4096];
extern std::uint32_t PulseTriSaw_8580[4096];
extern float cutoff_ratio_8580;
extern float cutoff_ratio_6581;
extern float cutoff_bias_6581;

// ---- Public operations ------------------------------------------------------
// The smallest file sid_load takes: a whole PSID/RSID header, up to the third
// chip's address byte.
inline constexpr std::int32_t kHeaderBytes = 124;

void tansy_init(std::int32_t rate);
// Returns -1 for a file under kHeaderBytes (nothing changed), 0 when loaded.
std::int32_t sid_load(const std::uint8_t* data, std::int32_t length, std::int32_t requested_subtune);
// The loaded file's load address: the header's, or, where that is 0, the
// first two bytes of the data section, low byte first.
std::uint32_t sid_load_address();
// Whether the loaded subtune's frames are CIA-timed: its speed bit is set, or
// its init routine programmed CIA 1's timer A. Asked right after sid_load.
bool sid_cia_timing();
const char* sid_title();
const char* sid_author();
const char* sid_info();
std::int32_t sid_subtune_count();
void sid_generate(std::int16_t* buffer, std::int32_t count);
void sid_skip_frames(std::int32_t frames);

// A seek to `seconds` runs trunc(seconds x 50) frames silently, whatever the
// tune's own frame rate: the player and the renderer seek alike.
inline constexpr std::int32_t kSeekFramesPerSecond = 50;
inline std::int32_t seek_frame_count(double seconds) {
  return static_cast<std::int32_t>(seconds * static_cast<double>(kSeekFramesPerSecond));
}

// The machine the next loads run on: 0 (as the tune's header says: NTSC for
// a tune flagged NTSC only, PAL for every other and under the classic
// rules), kPalClock or kNtscClock.
void sid_set_clock(std::int32_t clock);
// The chips' model for the next loads: 0 (as the header says), 6581 or 8580
// for every chip of the tune.
void sid_set_model(std::int32_t model);
// The clock a tune file runs on under the present rules and choice.
std::int32_t tune_clock(const std::uint8_t* data, std::int32_t length);
// Whether the loaded tune runs on the NTSC machine.
inline bool sid_ntsc() { return machine_clock == kNtscClock; }
// The true rate of the engine's samples in Hz: the machine's clock over the
// cycles per sample (985248 / 22 = 44784 for PAL, 1022727 / 22 = 46487.6 for NTSC).
inline double sid_sample_rate() { return static_cast<double>(machine_clock) / static_cast<double>(clock_ratio); }

// ---- Interrupt-driven tunes ---------------------------------------------------
// RSID tunes other than BASIC programs run on the interrupt model (CIA timers,
// VIC-II raster interrupt, NMI); every other tune on the play-routine rules.
// The classic rules put every tune on the play-routine rules, as before the
// model existed. Set before sid_load; it holds for the following loads.
void sid_set_classic(bool classic);
bool sid_classic();
// Whether the loaded tune runs on the interrupt model.
bool sid_uses_interrupts();
// Whether the loaded tune, meant for the interrupt model, left the chips'
// registers as they were for five seconds there and now plays by the
// play-routine rules instead, from its start: a tune the model cannot
// follow yet, shown to the listener as played by the classic rules.
bool sid_played_by_classic_rules();
// Whether the loaded tune (or a tune file's header) is a program for the
// C64's BASIC interpreter, which the engine does not have.
bool sid_needs_basic();
bool tune_needs_basic(const std::uint8_t* data, std::int32_t length);
// Whether a tune file would run on the interrupt model under the present rules.
bool tune_uses_interrupts(const std::uint8_t* data, std::int32_t length);

// ---- Visible to tests --------------------------------------------------------
void initSID();
void initCPU(std::uint32_t address);
std::uint8_t CPU();
std::int64_t SID(std::int8_t chipnum, std::uint32_t baseaddr);
std::uint32_t combinedWF(int chipnum, const std::uint32_t* table, std::int32_t index, bool fold6581);
void createCombinedWF(std::uint32_t* table, float weight, float falloff, float threshold);

// ---- Voices and stereo --------------------------------------------------------
// Bit chip * 3 + voice set: that voice is left out of its chip's mix, routed
// through the filter or not. Its oscillator and envelope keep running, so
// clearing the bit brings it back mid-note. 0 (the default) mutes nothing.
extern std::uint32_t voice_mute;

// What sid_generate_voices gives besides the mono samples (engine/voices.h).
struct VoiceOutput;
// sid_generate with the chips placed in stereo (2 × count values, left
// first) when `how.stereo`, and each voice's own samples in how.taps.
void sid_generate_voices(std::int16_t* buffer, std::int32_t count, const VoiceOutput& how);

// Restores every variable above to its process-start value (tests only).
void reset_engine_state();

// Timing flag slot of a subtune: the file format has 32 speed bits, and the
// last one serves every subtune from the 32nd on.
inline std::int32_t timermode_index(std::int32_t tune) { return tune < 31 ? tune : 31; }

// The init routine's bound, in processor steps: ten million, which lets tunes
// decrunch or build tables first. The fuzzing build of the engine
// (TANSY_FUZZING, never the player's) bounds it at twenty thousand, so that an
// init routine that never returns costs an input a millisecond instead of a
// second, and builds the combined-waveform tables once per process (they
// depend on no tune; building them is most of a fresh engine's cost there).
#ifdef TANSY_FUZZING
inline constexpr std::int32_t kInitInstructionBound = 20'000;
inline constexpr bool kTablesOncePerProcess = true;
#else
inline constexpr std::int32_t kInitInstructionBound = 10'000'000;
inline constexpr bool kTablesOncePerProcess = false;
#endif

}  // namespace tansy
