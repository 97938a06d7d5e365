// The shipped tunes and the calibration fixture, as the renderer plays them:
// each file's header and the engine's view of it, a half-minute of every
// subtune, and the pitch and envelope timing measured in the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tansy.h"
#include "library/catalogue.h"
#include "library/tune_length.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSampleRate = 44100;   // what the engine is set up for
constexpr int kTrueRate = 44784;     // its samples' true rate, as the renderer writes them: 22 cycles each
constexpr double kClock = 985248.0;  // the PAL machine's cycles a second
constexpr int kCyclesPerSample = 22;

// One row per subtune: what the tune was written with.
struct Subtune {
  const char* tune;  // file name less ".sid"
  int subtune;       // counted from 1, as the renderer counts
  int subtunes;      // in the file
  int chips;
  int model;           // of the first chip
  const char* timing;  // "frame-rate" or "cia"
  int frame;           // samples a frame
  const char* play;    // play address in the header
};

const Subtune kSubtunes[] = {
    {"Moorland_Dawn", 1, 1, 1, 6581, "frame-rate", 892, "$1003"},
    {"Peat_Fire_Reel", 1, 1, 1, 8580, "frame-rate", 892, "$1003"},
    {"Glass_Harbour", 1, 1, 1, 8580, "cia", 459, "$1003"},
    {"Iron_Lantern", 1, 1, 1, 6581, "frame-rate", 892, "$0000"},  // handler at $0314
    {"High_Tide_Signal", 1, 1, 1, 8580, "frame-rate", 892, "$E003"},
    {"Twin_Beacons", 1, 1, 2, 8580, "frame-rate", 892, "$1003"},
    {"Three_Rivers", 1, 1, 3, 8580, "frame-rate", 892, "$1003"},
    {"Lowland_Suite", 1, 3, 1, 6581, "frame-rate", 892, "$1003"},
    {"Lowland_Suite", 2, 3, 1, 6581, "frame-rate", 892, "$1003"},
    {"Lowland_Suite", 3, 3, 1, 6581, "cia", 740, "$1003"},
};

void PrintTo(const Subtune& t, std::ostream* os) { *os << t.tune << " subtune " << t.subtune; }

std::string tunePath(const std::string& tune) { return std::string(WAVEMOOR_SIDS_DIR) + "/" + tune + ".sid"; }

// Runs the renderer with a time limit; the output goes to `out` (bytes).
// Returns the exit status, or -1 when it could not be run or was cut off.
int runRenderer(std::vector<std::string> args, std::string& out) {
  args.insert(args.begin(), WAVEMOOR_RENDER);
  wavemoor::testing::ChildOptions options;
  options.limit = std::chrono::seconds(120);
  const wavemoor::testing::ChildResult child = wavemoor::testing::runChild(args, options);
  out = child.out;
  return child.status;
}

std::map<std::string, std::string> info(const std::string& path, int subtune) {
  std::string text;
  EXPECT_EQ(runRenderer({"-i", "--subtune", std::to_string(subtune), path}, text), 0);
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

std::vector<std::int16_t> render(const std::string& path, double seconds, int subtune) {
  std::string bytes;
  std::ostringstream time;
  time << seconds;
  EXPECT_EQ(
      runRenderer({"-q", "--raw", "-t", time.str(), "--subtune", std::to_string(subtune), "-o", "-", path}, bytes), 0);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  return samples;
}

std::string displayName(std::string tune) {
  std::replace(tune.begin(), tune.end(), '_', ' ');
  return tune;
}

class EachSubtune : public testing::TestWithParam<Subtune> {};

TEST_P(EachSubtune, HeaderAndEngineViewAreAsWritten) {
  const Subtune& t = GetParam();
  auto f = info(tunePath(t.tune), t.subtune);
  EXPECT_EQ(f["title"], displayName(t.tune));
  EXPECT_EQ(f["author"], "Wavemoor");
  EXPECT_EQ(f["released"], "2026 Wavemoor");
  EXPECT_EQ(f["subtunes"], std::to_string(t.subtunes));
  EXPECT_EQ(f["subtune"], std::to_string(t.subtune));
  EXPECT_EQ(f["chips"], std::to_string(t.chips));
  EXPECT_EQ(f["model"], std::to_string(t.model));
  EXPECT_EQ(f["sid2"], t.chips >= 2 ? "$D420" : "none");
  EXPECT_EQ(f["sid3"], t.chips >= 3 ? "$DE00" : "none");
  EXPECT_EQ(f["timing"], t.timing);
  EXPECT_EQ(f["frame"], std::to_string(t.frame));
  EXPECT_EQ(f["play"], t.play);
  // With no play address the frames enter the handler that init put at
  // $0314; otherwise they enter the play address itself.
  if (std::string(t.play) == "$0000")
    EXPECT_NE(f["play-call"], "$0000");
  else
    EXPECT_EQ(f["play-call"], t.play);
}

// Half a minute of music: never two seconds of digital silence, and no
// clipping where the chips' outputs add up.
TEST_P(EachSubtune, ThirtySecondsWithoutSilenceOrClipping) {
  const Subtune& t = GetParam();
  const auto samples = render(tunePath(t.tune), 30, t.subtune);
  ASSERT_EQ(samples.size(), 30u * kTrueRate);
  size_t run = 0, longest = 0, clipped = 0;
  for (std::int16_t s : samples) {
    run = s == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
    if (s == 32767 || s == -32768) ++clipped;
  }
  EXPECT_LE(longest, 2u * kTrueRate) << "silent for " << double(longest) / kTrueRate << " s";
  EXPECT_EQ(clipped, 0u);
}

// A play call still running when its frame ends is cut off, and the driver's
// state with it; a seek gives each skipped frame 20000 cycles. A minute of
// play calls must each end inside both.
TEST_P(EachSubtune, EveryPlayCallEndsInsideItsFrame) {
  const Subtune& t = GetParam();
  std::FILE* file = std::fopen(tunePath(t.tune).c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<std::uint8_t> bytes(65536);
  const size_t length = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  tansy::tansy_init(kSampleRate);
  ASSERT_EQ(tansy::sid_load(bytes.data(), std::int32_t(length), t.subtune - 1), 0);
  const long budget = std::min(long(tansy::frame_sampleperiod) * kCyclesPerSample, 20000L);
  const int frames = 60 * kTrueRate / tansy::frame_sampleperiod;
  long longest = 0;
  for (int frame = 0; frame < frames; ++frame) {
    tansy::PC = tansy::playaddr;
    tansy::SP = 255;
    long used = 0;
    bool ended = false;
    while (!ended && used <= budget) {
      const std::uint32_t from = tansy::PC;
      ended = tansy::CPU() >= 254 ||
              ((tansy::memory[1] & 3) >= 2 && from < 0xE000 && (tansy::PC == 0xEA31 || tansy::PC == 0xEA81));
      used += tansy::cycles;
    }
    ASSERT_TRUE(ended) << "frame " << frame << " ran past " << budget << " cycles";
    longest = std::max(longest, used);
  }
  RecordProperty("longest_play_call_cycles", int(longest));
}

INSTANTIATE_TEST_SUITE_P(Tunes, EachSubtune, testing::ValuesIn(kSubtunes),
                         [](const testing::TestParamInfo<Subtune>& p) {
                           return std::string(p.param.tune) + "_" + std::to_string(p.param.subtune);
                         });

TEST(ShippedTunes, EveryFileInTheFolderIsKnownAndNamedApartFromTheChart) {
  std::set<std::string> known, found;
  for (const Subtune& t : kSubtunes) known.insert(t.tune);
  for (const auto& entry : fs::directory_iterator(WAVEMOOR_SIDS_DIR))
    if (entry.path().extension() == ".sid") found.insert(entry.path().stem().string());
  EXPECT_EQ(found, known);
  for (const std::string& name : found)
    EXPECT_FALSE(wavemoor::library::topRankings().contains(QString::fromStdString(name))) << name;
}

// The measured lengths beside the tunes cover every subtune, none is the
// 180 s of an unknown tune, and each is a whole pass of music.
TEST(ShippedTunes, EverySubtuneHasItsMeasuredLength) {
  for (const Subtune& t : kSubtunes) {
    const QString path = QString::fromStdString(tunePath(t.tune));
    const auto lengths = wavemoor::library::databaseLengths(path);
    ASSERT_EQ(lengths.size(), static_cast<std::size_t>(t.subtunes)) << t.tune;
    const double seconds = wavemoor::library::tuneLength(path, t.subtune);
    EXPECT_GT(seconds, 45.0) << t.tune << " " << t.subtune;
    EXPECT_LT(seconds, 300.0) << t.tune << " " << t.subtune;
  }
}

// ---------------------------------------------------------------------------
// The calibration fixture: frequency register 7000 held on each waveform in
// turn, 100 frames of 892 samples each, then an attack of rate 0 with the
// pulse held high by the test bit, so that the samples trace the envelope.

constexpr int kFrame = 892;
constexpr int kFrequencyRegister = 7000;

const std::vector<std::int16_t>& calibration() {
  static const std::vector<std::int16_t> samples = render(WAVEMOOR_CALIBRATION, 10, 1);
  return samples;
}

// Frequency from the upward zero crossings between two sample indices,
// each crossing placed by linear interpolation.
double measuredHz(const std::vector<std::int16_t>& x, size_t from, size_t to) {
  std::vector<double> ups;
  for (size_t i = from; i + 1 < to; ++i)
    if (x[i] < 0 && x[i + 1] >= 0) ups.push_back(double(i) + double(-x[i]) / double(x[i + 1] - x[i]));
  if (ups.size() < 2) return 0.0;
  const double period = (ups.back() - ups.front()) / double(ups.size() - 1);
  return kTrueRate / period;
}

struct Held {
  const char* waveform;
  int firstFrame;  // the waveform sounds from this frame for 100 frames
};

void PrintTo(const Held& h, std::ostream* os) { *os << h.waveform; }

class CalibrationPitch : public testing::TestWithParam<Held> {};

TEST_P(CalibrationPitch, MatchesTheFrequencyRegister) {
  const auto& x = calibration();
  ASSERT_EQ(x.size(), 10u * kTrueRate);
  // leave out the first and last ten frames of the stretch
  const size_t from = size_t(GetParam().firstFrame + 10) * kFrame;
  const size_t to = size_t(GetParam().firstFrame + 90) * kFrame;
  const double expected = kFrequencyRegister * kClock / 16777216.0;  // 411.08 Hz
  EXPECT_NEAR(measuredHz(x, from, to), expected, expected * 0.005);
}

INSTANTIATE_TEST_SUITE_P(Waveforms, CalibrationPitch,
                         testing::Values(Held{"triangle", 0}, Held{"sawtooth", 100}, Held{"pulse", 200}),
                         [](const testing::TestParamInfo<Held>& p) { return p.param.waveform; });

TEST(Calibration, NoiseSoundsWithoutAPitchOfItsOwn) {
  const auto& x = calibration();
  ASSERT_EQ(x.size(), 10u * kTrueRate);
  const size_t from = 310u * kFrame, to = 340u * kFrame;
  const auto [lo, hi] = std::minmax_element(x.begin() + long(from), x.begin() + long(to));
  EXPECT_GT(*hi - *lo, 4000);
  // far more crossings than a 405 Hz tone has
  EXPECT_GT(measuredHz(x, from, to), 1000.0);
}

TEST(Calibration, AttackOfRateZeroReachesFullLevelIn255StepsOf9Cycles) {
  const auto& x = calibration();
  ASSERT_EQ(x.size(), 10u * kTrueRate);
  const size_t gate = 400u * kFrame;
  // released to silence before the gate opens
  for (size_t i = gate - 20 * kFrame; i < gate; ++i) ASSERT_EQ(x[i], 0) << "sample " << i;
  // full level: (0xFFFF - 0x8000) * 255 / 256 at volume 15 of 74
  constexpr int kFull = 32639 * 15 / 74;
  size_t first = gate, full = gate;
  while (first < x.size() && x[first] == 0) ++first;
  while (full < x.size() && x[full] < kFull) ++full;
  ASSERT_LT(full, gate + size_t(kFrame));
  EXPECT_EQ(x[full], kFull);
  EXPECT_EQ(*std::max_element(x.begin() + long(gate), x.end()), kFull);
  // 255 steps of 9 cycles: 2295 cycles, 2.33 ms; measured to a sample
  const int cycles = int(full - first) * kCyclesPerSample;
  EXPECT_NEAR(cycles, 255 * 9, kCyclesPerSample);
  EXPECT_NEAR(cycles / kClock * 1000.0, 2.33, 0.03);
}

}  // namespace
