// One SID chip: for each voice the envelope, the oscillator and its waveform
// and the voice's place in the mix, then the read-back registers, the filter
// and the output stage. SID() takes one cycle and reads the registers from
// emulated memory afresh; runChip() takes many cycles between two register
// writes of the processor, with the registers decoded once.
#include "engine/sid_chip.h"
#include "engine/sid_envelope.h"
#include "engine/sid_filter.h"
#include "engine/sid_oscillator.h"
#include "engine/tansy.h"

namespace tansy {

namespace sid {
namespace {

// One voice's place in the mix: the filter input, or the unfiltered path
// unless it is the third voice and bit 7 of $18 mutes it there.
enum class Route : std::uint8_t { Filter, Direct, Muted };

inline Route voiceRoute(int channel, const std::uint8_t* sReg) {
    if (sReg[0x17] & FILTSW[channel]) return Route::Filter;
    if (FILTSW[channel] == 4 && (sReg[0x18] & 0x80)) return Route::Muted;
    return Route::Direct;
}

// The chip's state, held in locals while it runs.
struct Chip {
    Envelope env[3];
    Oscillator osc[3];
    Modulation mod;
    Filter filter;
    std::uint8_t prescaler;
};

inline Chip loadChip(int chip) {
    Chip c{};
    for (int v = 0; v < 3; ++v) {
        const int ch = chip * 3 + v;
        c.env[v] = {ADSRstate[ch], envcnt[ch], ratecnt[ch], expcnt[ch]};
        c.osc[v] = {phaseaccu[ch], prevaccu[ch], noise_LFSR[ch], prevwfout[ch]};
    }
    c.mod = {sourceMSB[chip], sourceMSBrise[chip]};
    c.filter = {prevbandpass[chip], prevlowpass[chip], cutoff[chip], resonance[chip]};
    c.prescaler = filterctrl_prescaler[chip];
    return c;
}

inline void storeChip(int chip, const Chip& c) {
    for (int v = 0; v < 3; ++v) {
        const int ch = chip * 3 + v;
        ADSRstate[ch] = c.env[v].state;
        envcnt[ch] = c.env[v].level;
        ratecnt[ch] = c.env[v].rate;
        expcnt[ch] = c.env[v].exp;
        phaseaccu[ch] = c.osc[v].accu;
        prevaccu[ch] = c.osc[v].prev;
        noise_LFSR[ch] = c.osc[v].lfsr;
        prevwfout[ch] = c.osc[v].prevwf;
    }
    sourceMSB[chip] = c.mod.msb;
    sourceMSBrise[chip] = c.mod.rise;
    prevbandpass[chip] = c.filter.bandpass;
    prevlowpass[chip] = c.filter.lowpass;
    cutoff[chip] = c.filter.cutoff;
    resonance[chip] = c.filter.resonance;
    filterctrl_prescaler[chip] = c.prescaler;
}

}  // namespace

void runChip(int chip, std::uint32_t base, std::int32_t n, std::int32_t* sums, std::int32_t left, std::int32_t ratio) {
    if (n <= 0) return;
    std::uint8_t* sReg = memory + base;
    const VoiceRegisters regs[3] = {voiceRegisters(sReg), voiceRegisters(sReg + 7), voiceRegisters(sReg + 14)};
    const Route route[3] = {voiceRoute(chip * 3, sReg), voiceRoute(chip * 3 + 1, sReg), voiceRoute(chip * 3 + 2, sReg)};
    const std::uint8_t mode = sReg[0x18];
    const std::int32_t model = SID_model[chip];
    const std::uint32_t fold = foldMask(model);
    // What a coefficient update would compute from these registers.
    const std::int32_t newCutoff = cutoffTable(model)[sReg[0x16] * 8 + 2 + (sReg[0x15] & 7)];
    const std::int32_t newResonance = resonanceTable(model)[sReg[0x17] >> 4];
    const auto reload = static_cast<std::uint8_t>(clock_ratio);

    Chip c = loadChip(chip);
    // The control registers stay as they are, so a gate edge can only happen
    // in the first cycle.
    for (int v = 0; v < 3; ++v) envelopeGate(c.env[v], regs[v].ctrl);

    std::int32_t acc = 0;
    std::uint32_t wfout = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t filtin = 0;
        std::int32_t nonfilt = 0;
        for (int v = 0; v < 3; ++v) {
            Envelope& e = c.env[v];
            const std::int32_t period = envelopePeriod(e.state, regs[v].ad, regs[v].sr);
            e.rate = (e.rate + 1) & 0x7FFF;
            if (e.rate == static_cast<std::uint32_t>(period)) envelopeClock(e, regs[v].sr);
            wfout = oscillatorStep(c.osc[v], c.mod, regs[v], fold);
            const auto level = static_cast<std::int32_t>(voiceLevel(wfout, e.level));
            if (route[v] == Route::Filter) filtin += level;
            else if (route[v] == Route::Direct) nonfilt += level;
        }
        c.prescaler = static_cast<std::uint8_t>(c.prescaler - 1);
        if (c.prescaler == 0) {
            c.prescaler = reload;
            c.filter.cutoff = newCutoff;
            c.filter.resonance = newResonance;
        }
        const std::int64_t filtout = filterStep(c.filter, filtin, mode);
        acc += static_cast<std::int32_t>(outputStage(nonfilt, filtout, mode));
        if (--left == 0) {
            *sums++ += acc;
            acc = 0;
            left = ratio;
        }
    }
    if (left != ratio) *sums += acc;
    storeChip(chip, c);
    if (chip == 0) {
        sReg[0x1B] = static_cast<std::uint8_t>(wfout >> 8);
        sReg[0x1C] = c.env[2].level;
    }
}

}  // namespace sid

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
        if (route == Route::Filter) filtin += level;
        else if (route == Route::Direct) nonfilt += level;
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
