// Render and seek speed of the engine, as × realtime.
//
// Real tunes from the corpus when it is there (one, two and three chips, and
// for the seek a tune whose play routine takes about 2000 cycles a frame);
// otherwise small tunes assembled here that keep the same number of chips
// busy with every voice sounding.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "audio/resampler.h"
#include "engine/interrupts.h"
#include "engine/tansy.h"
#include "engine/voices.h"
#include "tests/support/psid_image.h"

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int32_t kBlock = 1024;  // samples per call, as an audio callback asks

// A PSID file: init at $1000 sets up every voice of every chip; the play
// routine at $1100 changes the frequencies and then spends about
// outer × inner × 5 cycles in a loop, as a heavier music routine would.
// With `interrupts`, an RSID file instead: init goes on to start CIA 1's
// timer A at 19656 cycles, a frame, with its IRQ through $0314 to a handler
// at $1200 that calls the same routine, and then spins in a JMP to itself,
// so that the processor never rests.
std::vector<std::uint8_t> builtTune(int chips, int outer, int inner, bool interrupts = false) {
  std::vector<std::uint8_t> code;
  code.reserve(0x300);  // room from the start: GCC otherwise warns about the growing inserts
  const auto poke = [&code](std::uint16_t at, std::uint8_t v) {
    code.insert(code.end(), {0xA9, v, 0x8D, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8)});
  };
  const std::uint16_t bases[3] = {0xD400, 0xD420, 0xD440};
  for (int c = 0; c < chips; ++c) {
    const std::uint16_t b = bases[c];
    poke(static_cast<std::uint16_t>(b + 0x18), 0x1F);
    poke(static_cast<std::uint16_t>(b + 0x17), 0x81);
    poke(static_cast<std::uint16_t>(b + 0x16), 0x60);
    for (int v = 0; v < 3; ++v) {
      const auto vb = static_cast<std::uint16_t>(b + 7 * v);
      poke(static_cast<std::uint16_t>(vb + 1), static_cast<std::uint8_t>(0x10 + 9 * v + 3 * c));
      poke(static_cast<std::uint16_t>(vb + 3), 0x08);
      poke(static_cast<std::uint16_t>(vb + 5), 0x22);
      poke(static_cast<std::uint16_t>(vb + 6), 0xF8);
      poke(static_cast<std::uint16_t>(vb + 4), v == 0 ? 0x41 : v == 1 ? 0x21 : 0x11);
    }
  }
  if (interrupts) {
    code.push_back(0x78);  // SEI
    poke(0x0314, 0x00);
    poke(0x0315, 0x12);
    poke(0xDC04, 0xC8);
    poke(0xDC05, 0x4C);
    poke(0xDC0D, 0x81);
    poke(0xDC0E, 0x11);
    code.push_back(0x58);  // CLI
    const auto here = static_cast<std::uint16_t>(0x1000 + code.size());
    code.insert(code.end(), {0x4C, static_cast<std::uint8_t>(here), static_cast<std::uint8_t>(here >> 8)});
  } else {
    code.push_back(0x60);  // RTS
  }
  code.resize(0x100, 0xEA);
  // play: INC $D401 (and the other chips' first voice), then
  // LDY #outer; loop: LDX #inner; DEX; BNE *-1; DEY; BNE loop; RTS
  for (int c = 0; c < chips; ++c)
    code.insert(code.end(), {0xEE, static_cast<std::uint8_t>(bases[c] + 1), static_cast<std::uint8_t>(bases[c] >> 8)});
  code.insert(code.end(), {0xA0, static_cast<std::uint8_t>(outer), 0xA2, static_cast<std::uint8_t>(inner), 0xCA, 0xD0,
                           0xFD, 0x88, 0xD0, 0xF8, 0x60});
  if (interrupts) {
    // $1200: JSR $1100; LDA $DC0D; JMP $EA81
    code.resize(0x200, 0xEA);
    code.insert(code.end(), {0x20, 0x00, 0x11, 0xAD, 0x0D, 0xDC, 0x4C, 0x81, 0xEA});
  }

  wavemoor::testing::PsidSpec fields;
  if (interrupts) fields.magic = "RSID";
  fields.play = interrupts ? 0x0000 : 0x1100;
  if (chips >= 2) fields.sid2 = 0x42;
  if (chips >= 3) fields.sid3 = 0x44;
  fields.code = code;
  return wavemoor::testing::buildPsid(fields);
}

std::vector<std::uint8_t> tuneFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(65536);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<std::uint8_t> corpusTune(const char* name) {
  return tuneFile(std::string(WAVEMOOR_CORPUS_DIR) + "/tunes/" + name);
}

struct Tune {
  const char* corpusName;
  int chips;  // the built stand-in: chips and delay loop
  int outer;
  int inner;
  bool tails = false;  // from the problem tunes beside the corpus, not the corpus
};

std::vector<std::uint8_t> tuneBytes(const Tune& t, benchmark::State& state) {
  auto bytes = t.tails ? tuneFile(std::string(WAVEMOOR_TAILS_DIR) + "/" + t.corpusName) : corpusTune(t.corpusName);
  if (bytes.size() >= 124) {
    state.SetLabel(t.corpusName);
    return bytes;
  }
  state.SetLabel("built tune");
  return builtTune(t.chips, t.outer, t.inner);
}

void load(const std::vector<std::uint8_t>& bytes) {
  tansy::reset_engine_state();
  tansy::tansy_init(kRate);
  tansy::sid_load(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
}

void renderMinute(benchmark::State& state, Tune t) {
  const auto bytes = tuneBytes(t, state);
  std::vector<std::int16_t> buffer(kBlock);
  constexpr std::int32_t kSamples = 60 * kRate;
  for (auto _ : state) {
    state.PauseTiming();
    load(bytes);
    state.ResumeTiming();
    for (std::int32_t done = 0; done < kSamples; done += kBlock)
      tansy::sid_generate(buffer.data(), std::min(kBlock, kSamples - done));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void seekTenMinutes(benchmark::State& state, Tune t) {
  const auto bytes = tuneBytes(t, state);
  for (auto _ : state) {
    state.PauseTiming();
    load(bytes);
    state.ResumeTiming();
    tansy::sid_skip_frames(30000);
    benchmark::DoNotOptimize(tansy::memory[0xD400]);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same routine called once a frame, by the play-routine rules and by an
// interrupt: the interrupt-driven tune should keep at least half the speed.
void renderBuilt(benchmark::State& state, int chips, bool interrupts) {
  const auto bytes = builtTune(chips, 1, 200, interrupts);
  state.SetLabel(interrupts ? "built RSID tune, busy main loop" : "built PSID tune");
  std::vector<std::int16_t> buffer(kBlock);
  constexpr std::int32_t kSamples = 60 * kRate;
  for (auto _ : state) {
    state.PauseTiming();
    load(bytes);
    state.ResumeTiming();
    for (std::int32_t done = 0; done < kSamples; done += kBlock)
      tansy::sid_generate(buffer.data(), std::min(kBlock, kSamples - done));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(renderBuilt, play_routine_one_chip, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderBuilt, interrupts_one_chip, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderBuilt, play_routine_two_chips, 2, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderBuilt, interrupts_two_chips, 2, true)->Unit(benchmark::kMillisecond);
// Real interrupt-driven tunes of the corpus: one chip (CIA timer) and two chips.
BENCHMARK_CAPTURE(renderMinute, interrupts_corpus_one_chip, Tune{"180.sid", 1, 1, 200})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderMinute, interrupts_corpus_two_chips, Tune{"4_Ever_Young_2SID.sid", 2, 1, 200})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderMinute, one_chip, Tune{"Monkey_Island.sid", 1, 1, 200})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderMinute, two_chips, Tune{"Giovanni_2SID.sid", 2, 1, 200})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderMinute, three_chips, Tune{"A_Walk_in_the_Countryside_3SID.sid", 3, 1, 200})
    ->Unit(benchmark::kMillisecond);
// Busy multi-chip tunes from outside the corpus: two chips of voices all
// ring-modulated by their neighbours, and three chips rewritten many times a frame.
BENCHMARK_CAPTURE(renderMinute, two_chips_rings, Tune{"Meat_Hook_2SID.sid", 2, 1, 200, true})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderMinute, three_chips_busy, Tune{"Light_Years_3SID.sid", 3, 1, 200, true})
    ->Unit(benchmark::kMillisecond);
// A play routine of about 2000 cycles a frame (the built one: 2 × 199 × 5).
BENCHMARK_CAPTURE(seekTenMinutes, play_2000_cycles, Tune{"Party_Bit_3SID.sid", 1, 2, 199})
    ->Unit(benchmark::kMillisecond);

// The device's share on top of a render: a minute of the engine's samples at
// their true rate (44784 Hz) resampled to a 48000 Hz device in its blocks,
// from samples already rendered, so that only the resampler is timed; to be
// held against renderMinute/one_chip (the budget: 5 % of it).
void resampleMinute(benchmark::State& state, int channels) {
  constexpr double kEngineRate = 985248.0 / 22.0;
  constexpr std::int32_t kOut = 60 * 48000;
  std::vector<std::int16_t> source(static_cast<std::size_t>(kEngineRate * 61.0) * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
  struct Feed {
    const std::int16_t* at;
    int channels;
  };
  std::vector<float> out(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(channels));
  for (auto _ : state) {
    state.PauseTiming();
    wavemoor::audio::Resampler r;
    r.open(kEngineRate, 48000.0, channels, kBlock);
    Feed feed{source.data(), channels};
    state.ResumeTiming();
    for (std::int32_t done = 0; done < kOut; done += kBlock)
      r.pull(
          out.data(), kBlock,
          [](void* c, std::int16_t* b, std::int32_t n) {
            auto& f = *static_cast<Feed*>(c);
            std::copy_n(f.at, n * f.channels, b);
            f.at += n * f.channels;
          },
          &feed);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(channels == 2 ? "stereo" : "mono");
  state.counters["x_realtime"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(resampleMinute, mono_to_48000, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resampleMinute, stereo_to_48000, 2)->Unit(benchmark::kMillisecond);

// The three-chip minute again with the listener's views: every voice tapped
// (the scopes open), in stereo, and both; renderMinute/three_chips is the
// plain mono render to compare with.
enum class Views { Taps, Stereo, StereoAndTaps };

void renderMinuteWith(benchmark::State& state, Tune t, Views views) {
  const auto bytes = tuneBytes(t, state);
  std::vector<std::int16_t> buffer(2 * kBlock);
  std::vector<std::int16_t> taps(tansy::kVoices * kBlock);
  tansy::VoiceOutput how;
  how.stereo = views != Views::Taps;
  if (views != Views::Stereo)
    for (int v = 0; v < tansy::kVoices; ++v) how.taps[v] = taps.data() + v * kBlock;
  constexpr std::int32_t kSamples = 60 * kRate;
  for (auto _ : state) {
    state.PauseTiming();
    load(bytes);
    state.ResumeTiming();
    for (std::int32_t done = 0; done < kSamples; done += kBlock)
      tansy::sid_generate_voices(buffer.data(), std::min(kBlock, kSamples - done), how);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::DoNotOptimize(taps.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const Tune kThreeChips{"A_Walk_in_the_Countryside_3SID.sid", 3, 1, 200};
BENCHMARK_CAPTURE(renderMinuteWith, three_chips_taps, kThreeChips, Views::Taps)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderMinuteWith, three_chips_stereo, kThreeChips, Views::Stereo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderMinuteWith, three_chips_stereo_taps, kThreeChips, Views::StereoAndTaps)
    ->Unit(benchmark::kMillisecond);

// A ten-minute seek of interrupt-driven tunes that keep the processor busy
// (samples played from the main loop or an NMI), with the instructions
// between two events run in bursts and one by one, the plain form.
void seekInterrupts(benchmark::State& state, const char* name, bool bursts) {
  const auto bytes = corpusTune(name);
  if (bytes.size() < 124) {
    state.SkipWithError("the corpus tune is missing");
    return;
  }
  state.SetLabel(name);
  tansy::interrupts::bursts = bursts;
  for (auto _ : state) {
    state.PauseTiming();
    load(bytes);
    state.ResumeTiming();
    tansy::sid_skip_frames(30000);
    benchmark::DoNotOptimize(tansy::memory[0xD418]);
  }
  tansy::interrupts::bursts = true;
  state.counters["x_realtime"] =
      benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(seekInterrupts, timer_read_main_loop, "Wonderland_XII-Digi_part_3.sid", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seekInterrupts, timer_read_main_loop_plain, "Wonderland_XII-Digi_part_3.sid", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seekInterrupts, nmi_samples, "Tropical_Storm_tune_3.sid", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seekInterrupts, nmi_samples_plain, "Tropical_Storm_tune_3.sid", false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
