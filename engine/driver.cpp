// The frame driver: restarts the tune's play routine once per frame, steps the
// 6502 and clocks every SID chip once per emulated cycle, and averages the
// chips' summed output over the cycles of each sample.
//
// Time runs in ticks, sampleratio of them per sample. The processor executes
// an instruction on a tick where its cycle countdown runs out, and only then
// can the chips' registers change; so between two instructions the chips are
// clocked as one run (sid::runChip), and a processor that has finished its
// play call costs nothing until the next frame.
#include <algorithm>

#include "engine/driver.h"
#include "engine/sid_chip.h"
#include "engine/tansy.h"

namespace tansy {

namespace {

constexpr std::uint32_t kRomExitA = 0xEA31;  // the system ROM's interrupt exits
constexpr std::uint32_t kRomExitB = 0xEA81;

// Samples summed per pass of sid_generate.
constexpr std::int32_t kPiece = 256;

// Executes the next instruction and looks at what it did.
void executeInstruction() {
    pPC = PC;
    const std::uint8_t r = CPU();
    const std::uint8_t port = memory[1] & 3;

    // End of the play call: a return with an empty stack, or a jump from RAM
    // to one of the ROM's interrupt exits while the ROM is in view.
    if (r >= 254 || (port >= 2 && pPC < 0xE000 && (PC == kRomExitA || PC == kRomExitB))) finished = 1;

    // A CIA-timed subtune that touches timer A sets the length of the next
    // frames (reads count too). timermode covers subtunes 0 to 31; a higher
    // subtune counts as frame-rate timed.
    if ((addr == 0xDC04 || addr == 0xDC05) && port != 0 && subtune >= 0 && subtune < 32 && timermode[subtune] == 1)
        frame_sampleperiod = static_cast<std::int32_t>((memory[0xDC04] + 256u * memory[0xDC05]) / clock_ratio);

    // Stores into the chip-0 mirror area also reach chip 0's register, unless
    // they fall into the 31-address window of a further chip.
    if (storadd >= 0xD420 && storadd < 0xD800 && port != 0 &&
        !(storadd >= SID_address[1] && storadd <= SID_address[1] + 30) &&
        !(storadd >= SID_address[2] && storadd <= SID_address[2] + 30))
        memory[storadd & 0xD41F] = memory[storadd];
}

// One processor tick: count down the running instruction, or execute the next.
inline void processorTick() {
    cycles = static_cast<std::int8_t>(cycles - 1);
    if (cycles >= 1) return;
    executeInstruction();
}

void startFrame() {
    framecnt = frame_sampleperiod;
    finished = 0;
    PC = playaddr;
    SP = 255;
}

// Clocks every chip for `n` ticks from tick `tick` of the piece.
inline void clockChips(std::int32_t tick, std::int32_t n, std::int32_t* sums, std::int32_t ratio) {
    std::int32_t* first = sums + tick / ratio;
    const std::int32_t left = ratio - tick % ratio;
    sid::runChip(0, 0xD400, n, first, left, ratio);
    if (SIDamount >= 2) sid::runChip(1, SID_address[1], n, first, left, ratio);
    if (SIDamount == 3) sid::runChip(2, SID_address[2], n, first, left, ratio);
}

// Up to kPiece samples. Every chip output is a whole number of at most
// 32768 in size and a sample sums at most 3 × ratio of them, so with
// ratio ≤ 128 the single-precision sum is exact and its single-precision
// quotient truncates to the same value as the integer quotient (a quotient
// that is not whole lies at least 1/ratio away from the next whole number,
// far more than half a unit in the last place): integers give the same samples.
void generatePiece(std::int16_t* buffer, std::int32_t count) {
    const std::int32_t ratio = sampleratio;
    std::int32_t sums[kPiece] = {};
    for (std::int32_t s = 0; s < count;) {
        framecnt = framecnt - 1;
        if (framecnt < 1) startFrame();
        // The frame's samples in this piece; those after the first count
        // framecnt down without reaching a frame start.
        const std::int32_t span = std::min(std::max(framecnt, 1), count - s);
        framecnt -= span - 1;
        std::int32_t tick = s * ratio;
        const std::int32_t end = (s + span) * ratio;
        while (tick < end) {
            std::int32_t run;
            if (finished) {
                run = end - tick;  // the processor idles until the next frame
            } else if (cycles <= 1) {
                // This tick executes an instruction; the registers then stay
                // as they are for its cycles.
                cycles = static_cast<std::int8_t>(cycles - 1);
                executeInstruction();
                if (finished) {
                    run = end - tick;
                } else {
                    run = std::min<std::int32_t>(cycles, end - tick);
                    cycles = static_cast<std::int8_t>(cycles - (run - 1));
                }
            } else {
                run = std::min<std::int32_t>(cycles - 1, end - tick);
                cycles = static_cast<std::int8_t>(cycles - run);
            }
            clockChips(tick, run, sums, ratio);
            tick += run;
        }
        s += span;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t v = sums[i] / ratio;  // truncates toward zero
        if (v >= 32768) v = 32767;
        else if (v < -32768) v = -32768;
        buffer[i] = static_cast<std::int16_t>(v);
    }
}

}  // namespace

namespace detail {

void generateTickByTick(std::int16_t* buffer, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        framecnt = framecnt - 1;
        if (framecnt < 1) startFrame();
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

}  // namespace detail

void sid_generate(std::int16_t* buffer, std::int32_t count) {
    if (sampleratio < 1 || sampleratio > 128) {
        detail::generateTickByTick(buffer, count);
        return;
    }
    while (count > 0) {
        const std::int32_t n = std::min(count, kPiece);
        generatePiece(buffer, n);
        buffer += n;
        count -= n;
    }
}

void sid_skip_frames(std::int32_t frames) {
    for (std::int32_t f = 0; f < frames; ++f) {
        finished = 0;
        PC = playaddr;
        SP = 255;
        // At most 20001 ticks; the countdown of a running instruction is
        // taken in one step.
        std::int32_t ticks = 20001;
        while (ticks > 0 && !finished) {
            if (cycles >= 2) {
                const std::int32_t idle = std::min<std::int32_t>(cycles - 1, ticks);
                cycles = static_cast<std::int8_t>(cycles - idle);
                ticks -= idle;
                continue;
            }
            cycles = static_cast<std::int8_t>(cycles - 1);
            executeInstruction();
            --ticks;
        }
    }
    framecnt = 1;
}

}  // namespace tansy
