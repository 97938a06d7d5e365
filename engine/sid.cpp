// One SID chip for one cycle: for each voice the envelope, the oscillator and
// its waveform and the voice's place in the mix, then the read-back
// registers, the filter and the output stage. The registers are read from
// emulated memory afresh on every call.
#include "engine/sid_chip.h"

namespace tansy {

std::int64_t SID(std::int8_t chipnum, std::uint32_t baseaddr) {
  using namespace sid;
  std::int32_t filtin = 0;
  std::int32_t nonfilt = 0;
  std::uint8_t* sReg = memory + baseaddr;
  const std::uint8_t* vReg = sReg;
  int channel = chipnum * 3;
  const std::uint32_t fold = foldMask(SID_model[chipnum]);
  Modulation mod{sourceMSB[chipnum], sourceMSBrise[chipnum]};
  std::uint32_t wfout = 0;
  for (int voice = 0; voice < 3; ++voice, ++channel, vReg += 7) {
    const VoiceRegisters regs = voiceRegisters(vReg);

    Envelope env{ADSRstate[channel], envcnt[channel], ratecnt[channel], expcnt[channel]};
    envelopeStep(env, regs.ctrl, regs.ad, regs.sr);
    ADSRstate[channel] = env.state;
    envcnt[channel] = env.level;
    ratecnt[channel] = env.rate;
    expcnt[channel] = env.exp;

    Oscillator osc{phaseaccu[channel], prevaccu[channel], noise_LFSR[channel], prevwfout[channel]};
    wfout = oscillatorStep(osc, mod, regs, fold);
    phaseaccu[channel] = osc.accu;
    prevaccu[channel] = osc.prev;
    noise_LFSR[channel] = osc.lfsr;
    prevwfout[channel] = osc.prevwf;

    const auto level = static_cast<std::int32_t>(voiceLevel(wfout, env.level));
    const Route route = voiceRoute(channel, sReg);
    if (route == Route::Filter)
      filtin += level;
    else if (route == Route::Direct)
      nonfilt += level;
  }
  sourceMSB[chipnum] = mod.msb;
  sourceMSBrise[chipnum] = mod.rise;

  // Read-back registers: the third voice's waveform and envelope, chip 0 only.
  if (chipnum == 0) {
    sReg[0x1B] = static_cast<std::uint8_t>(wfout >> 8);
    sReg[0x1C] = envcnt[2];
  }

  filterctrl_prescaler[chipnum] = static_cast<std::uint8_t>(filterctrl_prescaler[chipnum] - 1);
  if (filterctrl_prescaler[chipnum] == 0) {
    filterctrl_prescaler[chipnum] = static_cast<std::uint8_t>(clock_ratio);
    const std::int32_t c = sReg[0x16] * 8 + 2 + (sReg[0x15] & 7);
    cutoff[chipnum] = cutoffCoefficient(SID_model[chipnum], c);
    resonance[chipnum] = resonanceCoefficient(SID_model[chipnum], sReg[0x17]);
  }
  Filter filter{prevbandpass[chipnum], prevlowpass[chipnum], cutoff[chipnum], resonance[chipnum]};
  const std::int64_t filtout = filterStep(filter, filtin, sReg[0x18]);
  prevbandpass[chipnum] = filter.bandpass;
  prevlowpass[chipnum] = filter.lowpass;
  return outputStage(nonfilt, filtout, sReg[0x18]);
}

}  // namespace tansy
