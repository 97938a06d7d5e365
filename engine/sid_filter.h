// The SID's output stage: voice mix, the two-integrator filter, master volume,
// the fixed scale-down and clipping.
//
// This is the filter and output stage cycle by cycle, as SID() steps them.
// sid_run.cpp is their fast second form for runs of cycles between register
// writes (a loop per filter mode, the settled filter held, the filter left
// out while at rest); the differential tests against the tick-by-tick frame
// driver keep the two bit-identical.
#pragma once

#include <cstdint>

namespace tansy::sid {

// Routing bit of register $17 for each voice; 4 also marks a chip's third voice.
inline constexpr std::uint8_t FILTSW[9] = {1, 2, 4, 1, 2, 4, 1, 2, 4};
inline constexpr std::int32_t OUTPUT_SCALEDOWN = 74;

// A voice's contribution: its waveform centred on 0, scaled by the envelope
// level. The division truncates toward zero.
inline std::int64_t voiceLevel(std::uint32_t wfout, std::uint8_t level) {
  return (static_cast<std::int64_t>(wfout) - 0x8000) * level / 256;
}

// The filter's coefficients, recomputed from the registers once per prescaler
// period. The curves cost an exp() each, so they are read from tables built
// from the same formulas (sid_filter.cpp).
std::int32_t cutoffCoefficient(std::int32_t model, std::int32_t c);  // c = 2 … 2049
std::int32_t resonanceCoefficient(std::int32_t model, std::uint8_t reg17);
// The same curves evaluated directly, as the tables are built.
std::int32_t computeCutoff(std::int32_t model, std::int32_t c);
std::int32_t computeResonance(std::int32_t model, std::uint8_t reg17);
// The curves for every register value, built from the constants they were
// computed with: cutoff by c (entries 2 … 2049), resonance by nibble.
// prepareCoefficientTables() (re)builds them when the constants differ,
// after which they can be read directly.
struct CoefficientTables {
  bool built = false;
  float ratio8580 = 0, ratio6581 = 0, bias6581 = 0;
  std::int32_t cutoff8580[2050] = {};
  std::int32_t cutoff6581[2050] = {};
  std::int32_t resonance8580[16] = {};
  std::int32_t resonance6581[16] = {};
};
extern CoefficientTables coefficientTables;
void prepareCoefficientTables();

// The filter integrators of one chip, held in locals by whoever steps them.
struct Filter {
  std::int64_t bandpass;   // prevbandpass
  std::int64_t lowpass;    // prevlowpass
  std::int32_t cutoff;     // scale 65536
  std::int32_t resonance;  // scale 256
};

// One filter cycle; `mode` is register $18. The integrators always run; the
// mode bits only pick what reaches the output. Divisions truncate toward zero.
inline std::int64_t filterStep(Filter& f, std::int32_t filtin, std::uint8_t mode) {
  std::int64_t filtout = 0;
  std::int64_t ftmp = filtin + f.bandpass * f.resonance / 256 + f.lowpass;
  if (mode & 0x40) filtout -= ftmp;  // high-pass
  ftmp = f.bandpass - ftmp * f.cutoff / 65536;
  f.bandpass = ftmp;
  if (mode & 0x20) filtout -= ftmp;  // band-pass
  ftmp = f.lowpass + ftmp * f.cutoff / 65536;
  f.lowpass = ftmp;
  if (mode & 0x10) filtout += ftmp;  // low-pass
  return filtout;
}

// Master volume, scale-down and clipping.
inline std::int64_t outputStage(std::int32_t nonfilt, std::int64_t filtout, std::uint8_t mode) {
  std::int64_t output = (nonfilt + filtout) * (mode & 0x0F) / OUTPUT_SCALEDOWN;
  if (output >= 32767)
    output = 32767;
  else if (output <= -32768)
    output = -32768;
  return output;
}

}  // namespace tansy::sid
