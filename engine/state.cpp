// The engine's process-wide state, its start-up (tansy_init) and the sound
// chips' register reset (initSID).
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "engine/interrupts.h"
#include "engine/tansy.h"

namespace tansy {

// ---- Memory and file ------------------------------------------------------
std::uint8_t memory[65536];
std::uint8_t filedata[65536];
std::int32_t filedata_length = 0;
std::uint8_t timermode[32];
char SIDtitle_buf[33];
char SIDauthor_buf[33];
char SIDinfo_buf[33];

// ---- Tune parameters -------------------------------------------------------
std::uint32_t initaddr = 0;
std::uint32_t playaddf = 0;
std::uint32_t playaddr = 0;
std::int32_t subtune = 0;
std::int32_t subtune_amount = 0;
std::int32_t SIDamount = 1;
std::int32_t SID_model[3] = {8580, 8580, 8580};
std::uint32_t SID_address[3] = {0xD400, 0, 0};

// ---- Timing ----------------------------------------------------------------
std::int64_t samplerate = 44100;
std::uint32_t clock_ratio = 22;
std::int32_t sampleratio = 0;
std::int32_t frame_sampleperiod = 892;
std::int32_t framecnt = 0;
std::uint8_t finished = 0;

// ---- The machine -------------------------------------------------------------
std::int32_t machine_clock = kPalClock;
std::int32_t clock_choice = 0;
std::int32_t model_choice = 0;

// ---- 6502 registers --------------------------------------------------------
std::uint32_t PC = 0;
std::uint32_t pPC = 0;
std::int16_t A = 0;
std::uint8_t X = 0;
std::uint8_t Y = 0;
std::int16_t SP = 255;  // empty stack: the next push lands at $01FF
std::uint8_t ST = 0;
std::uint8_t IR = 0;
std::int16_t T = 0;
std::uint32_t addr = 0;
std::uint32_t storadd = 0;
std::int8_t cycles = 0;
bool stack_order_6502 = true;

// ---- SID state ---------------------------------------------------------------
namespace {
// Released and frozen at level 0: a silent voice.
constexpr std::uint8_t kEnvelopeReleasedAtZero = 0x10;
// Every voice's noise shift register starts from this 23-bit seed.
constexpr std::uint64_t kNoiseSeed = 0x7FFFF8;
}  // namespace

std::uint8_t ADSRstate[9] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
std::uint8_t envcnt[9];
std::uint32_t ratecnt[9];
std::uint8_t expcnt[9];
std::uint64_t phaseaccu[9];
std::uint64_t prevaccu[9];
std::uint64_t noise_LFSR[9] = {kNoiseSeed, kNoiseSeed, kNoiseSeed, kNoiseSeed, kNoiseSeed,
                               kNoiseSeed, kNoiseSeed, kNoiseSeed, kNoiseSeed};
std::uint32_t prevwfout[9];
std::uint8_t sourceMSBrise[3];
std::uint64_t sourceMSB[3];
std::int64_t prevlowpass[3];
std::int64_t prevbandpass[3];
std::int32_t cutoff[3];
std::int32_t resonance[3];
std::uint8_t filterctrl_prescaler[3];

// ---- Tables and filter constants (filled by tansy_init) --------------------
std::uint32_t TriSaw_8580[4096];
std::uint32_t PulseSaw_8580[4096];
std::uint32_t PulseTriSaw_8580[4096];
float cutoff_ratio_8580 = 0.0f;
float cutoff_ratio_6581 = 0.0f;
float cutoff_bias_6581 = 0.0f;

namespace {

// The chip's clock in this engine: cycles per second that the output rate divides.
constexpr float kChipClockHz = 985248.0f;

// Filter curve constants, fixed to the bit because the cutoff coefficients and
// thus every filtered sample follow from them.
constexpr float kCutoffRatio8580 = std::bit_cast<float>(std::uint32_t{0xB8232CD7});  // -3.890399e-5
constexpr float kCutoffRatio6581 = std::bit_cast<float>(std::uint32_t{0xB8828A46});  // -6.2246385e-5
static_assert(kCutoffRatio8580 < -3.8903e-5f && kCutoffRatio8580 > -3.8905e-5f);
static_assert(kCutoffRatio6581 < -6.2246e-5f && kCutoffRatio6581 > -6.2247e-5f);
// The 6581's filter never closes completely: its lowest cutoff is this bias.
constexpr double kCutoffBiasExponent6581 = -0.0014022865309038944;

// The 8580's combined waveforms, modelled as neighbouring output bits pulling on each other.
struct CombinedWaveformParams {
  float weight;
  float falloff;
  float threshold;
};
constexpr CombinedWaveformParams kTriSaw{0.8f, 2.4f, 0.64f};
constexpr CombinedWaveformParams kPulseSaw{1.4f, 1.9f, 0.68f};
constexpr CombinedWaveformParams kPulseTriSaw{0.8f, 2.5f, 0.64f};

void build(std::uint32_t* table, const CombinedWaveformParams& p) {
  createCombinedWF(table, p.weight, p.falloff, p.threshold);
}

// The per-voice and per-chip sound state a new tune starts from.
void reset_sound_state() {
  for (int voice = 0; voice < 9; ++voice) {
    ADSRstate[voice] = kEnvelopeReleasedAtZero;
    envcnt[voice] = 0;
    ratecnt[voice] = 0;
    expcnt[voice] = 0;
    phaseaccu[voice] = 0;
    prevaccu[voice] = 0;
    noise_LFSR[voice] = kNoiseSeed;
    prevwfout[voice] = 0;
  }
  for (int chip = 0; chip < 3; ++chip) {
    sourceMSBrise[chip] = 0;
    sourceMSB[chip] = 0;
    prevlowpass[chip] = 0;
    prevbandpass[chip] = 0;
  }
}

}  // namespace

void tansy_init(std::int32_t rate) {
  assert(rate > 0 && rate <= 1970496 && "the chip clock must give at least one cycle per sample");
  samplerate = rate;
  // Half away from zero, as lroundf does: 985248 / 44100 = 22.34 gives 22.
  clock_ratio = static_cast<std::uint32_t>(std::lroundf(kChipClockHz / static_cast<float>(samplerate)));
  sampleratio = static_cast<std::int32_t>(clock_ratio);

  cutoff_ratio_8580 = kCutoffRatio8580;
  cutoff_ratio_6581 = kCutoffRatio6581;
  cutoff_bias_6581 = static_cast<float>(1.0 - std::exp(kCutoffBiasExponent6581));
  static bool tables_built = false;
  if (!kTablesOncePerProcess || !tables_built) {
    build(TriSaw_8580, kTriSaw);
    build(PulseSaw_8580, kPulseSaw);
    build(PulseTriSaw_8580, kPulseTriSaw);
    tables_built = true;
  }

  // The filter coefficients (cutoff, resonance, prescaler) carry over: the
  // next tune's chip recomputes them on its first prescaler countdown.
  reset_sound_state();
  initSID();
}

void initSID() {
  // Register areas: chip 0 and its mirrors at $D400-$D7FF, the I/O pages at $DE00-$DFFF.
  std::fill(memory + 0xD400, memory + 0xD800, std::uint8_t{0});
  std::fill(memory + 0xDE00, memory + 0xE000, std::uint8_t{0});
  for (int voice = 0; voice < 9; ++voice) {
    ADSRstate[voice] = kEnvelopeReleasedAtZero;
    expcnt[voice] = 0;
    envcnt[voice] = 0;
    ratecnt[voice] = 0;
  }
}

void reset_engine_state() {
  std::fill(std::begin(memory), std::end(memory), std::uint8_t{0});
  std::fill(std::begin(filedata), std::end(filedata), std::uint8_t{0});
  filedata_length = 0;
  std::fill(std::begin(timermode), std::end(timermode), std::uint8_t{0});
  std::fill(std::begin(SIDtitle_buf), std::end(SIDtitle_buf), '\0');
  std::fill(std::begin(SIDauthor_buf), std::end(SIDauthor_buf), '\0');
  std::fill(std::begin(SIDinfo_buf), std::end(SIDinfo_buf), '\0');

  initaddr = 0;
  playaddf = 0;
  playaddr = 0;
  subtune = 0;
  subtune_amount = 0;
  SIDamount = 1;
  std::fill(std::begin(SID_model), std::end(SID_model), 8580);
  SID_address[0] = 0xD400;
  SID_address[1] = 0;
  SID_address[2] = 0;
  voice_mute = 0;

  samplerate = 44100;
  clock_ratio = 22;
  sampleratio = 0;
  frame_sampleperiod = 892;
  framecnt = 0;
  finished = 0;
  machine_clock = kPalClock;
  clock_choice = 0;
  model_choice = 0;

  PC = 0;
  pPC = 0;
  A = 0;
  X = 0;
  Y = 0;
  SP = 255;
  ST = 0;
  IR = 0;
  T = 0;
  addr = 0;
  storadd = 0;
  cycles = 0;

  reset_sound_state();
  std::fill(std::begin(cutoff), std::end(cutoff), 0);
  std::fill(std::begin(resonance), std::end(resonance), 0);
  std::fill(std::begin(filterctrl_prescaler), std::end(filterctrl_prescaler), std::uint8_t{0});

  if (!kTablesOncePerProcess) {
    std::fill(std::begin(TriSaw_8580), std::end(TriSaw_8580), 0u);
    std::fill(std::begin(PulseSaw_8580), std::end(PulseSaw_8580), 0u);
    std::fill(std::begin(PulseTriSaw_8580), std::end(PulseTriSaw_8580), 0u);
  }
  cutoff_ratio_8580 = 0.0f;
  cutoff_ratio_6581 = 0.0f;
  cutoff_bias_6581 = 0.0f;
  interrupts::reset();
  sid_set_classic(false);
}

}  // namespace tansy
