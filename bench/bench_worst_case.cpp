// Worst-case speed, tune by tune: every tune of the corpus, every shipped
// tune and the problem tunes kept beside the corpus (shared/tails) rendered
// by the frame driver and by its tick-by-tick form (one SID() call per chip
// and tick, the processor stepped tick by tick), in turn, in the same run,
// and a ten-minute seek of each.
//
//   bench_worst_case [SECONDS] [REPEATS] [TUNE...]
//
// SECONDS of sound per render (default 10), REPEATS turns of each (default 3;
// the fastest turn counts, as the least disturbed on a shared machine). The
// table gives, per tune, the render's speed as × realtime, the ratio to the
// tick-by-tick form and the seek's time; the last lines the worst and the
// median ratio and the slowest seeks. Times are the thread's processor time.
// The renders and the first seek take every tune under the classic rules
// (play calls by the frame driver, no interrupt model), as the tick-by-tick
// form runs them; the second seek takes it under the default rules, where
// RSID tunes run on their own interrupts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/tansy.h"

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int32_t kBlock = 1024;  // samples per call, as an audio callback asks

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::uint8_t> bytes(65536 + 124);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Under the classic rules every tune, RSID ones too, runs on the frame
// driver's play calls, which the tick-by-tick form is the plain form of.
void load(const std::vector<std::uint8_t>& bytes, bool classic = true) {
  tansy::reset_engine_state();
  tansy::sid_set_classic(classic);
  tansy::tansy_init(kRate);
  tansy::sid_load(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
}

using Generate = void (*)(std::int16_t*, std::int32_t);

void plainGenerate(std::int16_t* buffer, std::int32_t count) { tansy::detail::generateTickByTick(buffer, count); }

double renderSeconds(const std::vector<std::uint8_t>& bytes, Generate generate, std::int32_t samples) {
  load(bytes);
  std::vector<std::int16_t> buffer(kBlock);
  const double start = threadSeconds();
  for (std::int32_t done = 0; done < samples; done += kBlock) generate(buffer.data(), std::min(kBlock, samples - done));
  return threadSeconds() - start;
}

double seekSeconds(const std::vector<std::uint8_t>& bytes, bool classic) {
  load(bytes, classic);
  const double start = threadSeconds();
  tansy::sid_skip_frames(30000);  // ten minutes at 50 frames a second
  return threadSeconds() - start;
}

struct Row {
  std::string name;
  double fast, plain, seek, defaultSeek;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<std::filesystem::path> tunes;
  for (int i = 3; i < argc; ++i) tunes.emplace_back(argv[i]);
  if (tunes.empty()) {
    for (const char* dir : {WAVEMOOR_CORPUS_DIR "/tunes", WAVEMOOR_SIDS_DIR, WAVEMOOR_TAILS_DIR}) {
      std::error_code ec;
      std::vector<std::filesystem::path> found;
      for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".sid") found.push_back(e.path());
      std::sort(found.begin(), found.end());
      tunes.insert(tunes.end(), found.begin(), found.end());
    }
  }
  const auto samples = static_cast<std::int32_t>(seconds * kRate);
  std::printf("%-44s %10s %10s %7s %9s %11s\n", "tune", "fast x rt", "plain x rt", "ratio", "seek ms", "default ms");
  std::vector<Row> rows;
  for (const auto& path : tunes) {
    const auto bytes = readFile(path);
    if (bytes.size() < 124) continue;
    Row r{path.stem().string(), 1e9, 1e9, 1e9, 1e9};
    for (int k = 0; k < repeats; ++k) {
      r.fast = std::min(r.fast, renderSeconds(bytes, tansy::sid_generate, samples));
      r.plain = std::min(r.plain, renderSeconds(bytes, plainGenerate, samples));
      r.seek = std::min(r.seek, seekSeconds(bytes, true));
      r.defaultSeek = std::min(r.defaultSeek, seekSeconds(bytes, false));
    }
    std::printf("%-44s %10.1f %10.1f %7.2f %9.1f %11.1f\n", r.name.c_str(), seconds / r.fast, seconds / r.plain,
                r.plain / r.fast, r.seek * 1e3, r.defaultSeek * 1e3);
    std::fflush(stdout);
    rows.push_back(r);
  }
  std::vector<double> ratios;
  const Row* worst = nullptr;
  const Row* slowestSeek = nullptr;
  const Row* slowestDefault = nullptr;
  for (const Row& r : rows) {
    ratios.push_back(r.plain / r.fast);
    if (!worst || r.plain / r.fast < worst->plain / worst->fast) worst = &r;
    if (!slowestSeek || r.seek > slowestSeek->seek) slowestSeek = &r;
    if (!slowestDefault || r.defaultSeek > slowestDefault->defaultSeek) slowestDefault = &r;
  }
  if (worst) {
    std::printf("worst ratio: %.2f (%s)\nmedian ratio: %.2f\nslowest seek: %.1f ms (%s)\n", worst->plain / worst->fast,
                worst->name.c_str(), median(ratios), slowestSeek->seek * 1e3, slowestSeek->name.c_str());
    std::printf("slowest seek under the default rules: %.1f ms (%s)\n", slowestDefault->defaultSeek * 1e3,
                slowestDefault->name.c_str());
  }
  return 0;
}
