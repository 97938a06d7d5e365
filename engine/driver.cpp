// The frame driver: restarts the tune's play routine once per frame, steps the
// 6502 and clocks every SID chip once per emulated cycle, and averages the
// chips' summed output over the cycles of each sample.
#include "engine/tansy.h"

namespace tansy {

namespace {

constexpr std::uint32_t kRomExitA = 0xEA31;  // the system ROM's interrupt exits
constexpr std::uint32_t kRomExitB = 0xEA81;

// One processor tick: count down the running instruction, then execute the
// next one and look at what it did.
void processorTick() {
    cycles = static_cast<std::int8_t>(cycles - 1);
    if (cycles >= 1) return;
    pPC = PC;
    const std::uint8_t r = CPU();
    const std::uint8_t port = memory[1] & 3;

    // End of the play call: a return with an empty stack, or a jump from RAM
    // to one of the ROM's interrupt exits while the ROM is in view.
    if (r >= 254 || (port >= 2 && pPC < 0xE000 && (PC == kRomExitA || PC == kRomExitB))) finished = 1;

    // A CIA-timed subtune that touches timer A sets the length of the next frames.
    if ((addr == 0xDC04 || addr == 0xDC05) && port != 0 && subtune < 32 && timermode[subtune] == 1)
        frame_sampleperiod = static_cast<std::int32_t>((memory[0xDC04] + 256u * memory[0xDC05]) / clock_ratio);

    // Stores into the chip-0 mirror area also reach chip 0's register, unless
    // they fall into the 31-address window of a further chip.
    if (storadd >= 0xD420 && storadd < 0xD800 && port != 0 &&
        !(storadd >= SID_address[1] && storadd <= SID_address[1] + 30) &&
        !(storadd >= SID_address[2] && storadd <= SID_address[2] + 30))
        memory[storadd & 0xD41F] = memory[storadd];
}

}  // namespace

void sid_generate(std::int16_t* buffer, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        framecnt = framecnt - 1;
        if (framecnt < 1) {
            framecnt = frame_sampleperiod;
            finished = 0;
            PC = playaddr;
            SP = 255;
        }
        float acc = 0.0f;
        for (std::int32_t tick = 0; tick < sampleratio; ++tick) {
            if (!finished) processorTick();
            acc += static_cast<float>(SID(0, 0xD400));
            if (SIDamount >= 2) acc += static_cast<float>(SID(1, SID_address[1]));
            if (SIDamount == 3) acc += static_cast<float>(SID(2, SID_address[2]));
        }
        auto v = static_cast<std::int32_t>(acc / static_cast<float>(sampleratio));
        if (v >= 32768) v = 32767;
        else if (v < -32768) v = -32768;
        buffer[i] = static_cast<std::int16_t>(v);
    }
}

void sid_skip_frames(std::int32_t frames) {
    for (std::int32_t f = 0; f < frames; ++f) {
        finished = 0;
        PC = playaddr;
        SP = 255;
        for (std::int32_t budget = 20000; budget >= 0; --budget) {
            if (finished == 1) break;
            processorTick();
        }
    }
    framecnt = 1;
}

}  // namespace tansy
