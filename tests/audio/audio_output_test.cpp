// The output device through SDL's "disk" driver, which writes every sample
// the render callback produced to a file (and silence while the device is
// paused), so the test sees exactly what reached the device.
#include "audio/audio_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/resampler.h"
#include "engine/tansy.h"
#include "playback/psid_image.h"

namespace audio = wavemoor::audio;

namespace {

TEST(ScaleSample, MultipliesInSinglePrecisionAndTruncatesTowardZero) {
  struct Case {
    std::int16_t in;
    float volume;
    std::int16_t out;
  };
  const Case cases[] = {
      {1000, 0.8f, 800},    {-1001, 0.8f, -800},    {32767, 0.5f, 16383}, {-32768, 0.5f, -16384},
      {32767, 1.0f, 32767}, {-32768, 1.0f, -32768}, {12345, 0.0f, 0},     {-1, 0.8f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(audio::scaleSample(c.in, c.volume), c.out) << c.in << " x " << c.volume;
}

// ---- Sources standing in for the engine (they run on SDL's audio thread) ----

std::atomic<int> gCalls{0};
std::atomic<int> gBufferSamples{0};
std::int32_t gRamp = 0;  // audio thread only until the device is closed

void countCall(std::int32_t count) {
  gBufferSamples.store(count, std::memory_order_relaxed);
  gCalls.fetch_add(1, std::memory_order_release);
}

// 1000, -1001, 32767, -32768, repeating: the edge values of the volume rule.
constexpr std::int16_t kPattern[] = {1000, -1001, 32767, -32768};
void patternSource(std::int16_t* buffer, std::int32_t count) {
  countCall(count);
  for (std::int32_t i = 0; i < count; ++i) buffer[i] = kPattern[i % 4];
}

void constantSource(std::int16_t* buffer, std::int32_t count) {
  countCall(count);
  for (std::int32_t i = 0; i < count; ++i) buffer[i] = 1000;
}

// 1, 2, 3, ... across calls: any sample lost or repeated breaks the run.
void rampSource(std::int16_t* buffer, std::int32_t count) {
  countCall(count);
  for (std::int32_t i = 0; i < count; ++i) buffer[i] = static_cast<std::int16_t>(++gRamp % 30000 + 1);
}

class DiskDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    char name[] = "/tmp/wavemoor-audio-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    file_ = name;
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    gCalls.store(0);
    gRamp = 0;
    audio::gVolume.store(0.8f);
  }
  void TearDown() override {
    if (!HasFailure()) std::remove(file_.c_str());
    audio::gVolume.store(0.8f);
  }

  // Waits until the source has been called `calls` times; fails after 10 s.
  static void waitForCalls(int calls) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gCalls.load(std::memory_order_acquire) < calls) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device stopped pulling samples";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::vector<std::int16_t> written() const {
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  // The samples the callback produced: the file less the silence the driver
  // writes while the device is paused (the test sources never produce 0).
  std::vector<std::int16_t> produced() const {
    std::vector<std::int16_t> out;
    for (std::int16_t s : written())
      if (s != 0) out.push_back(s);
    return out;
  }

  std::string file_;
};

class VolumeOnDevice : public DiskDevice, public ::testing::WithParamInterface<float> {};

TEST_P(VolumeOnDevice, SamplesReachTheDeviceScaledAndTruncated) {
  const float volume = GetParam();
  audio::gVolume.store(volume);
  const audio::AudioUnit unit = audio::openOutput(patternSource);
  ASSERT_NE(unit, audio::kNoDevice);
  audio::startOutput(unit);
  waitForCalls(3);
  audio::stopOutput(unit);
  audio::closeOutput(unit);

  const std::vector<std::int16_t> out = produced();
  // Every sample the callback made was written: nothing lost at close.
  ASSERT_EQ(out.size(), static_cast<std::size_t>(gCalls.load() * gBufferSamples.load()));
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(out[i], audio::scaleSample(kPattern[i % gBufferSamples.load() % 4], volume)) << "sample " << i;
  const std::vector<std::int16_t> head(out.begin(), out.begin() + 4);
  if (volume == 0.8f) {
    EXPECT_EQ(head, (std::vector<std::int16_t>{800, -800, 26213, -26214}));
  } else if (volume == 0.5f) {
    EXPECT_EQ(head, (std::vector<std::int16_t>{500, -500, 16383, -16384}));
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeOnDevice, ::testing::Values(0.8f, 0.5f, 1.0f));

TEST_F(DiskDevice, PauseAndResumeLeaveNoGapInTheTimeline) {
  audio::gVolume.store(1.0f);
  const audio::AudioUnit unit = audio::openOutput(rampSource);
  ASSERT_NE(unit, audio::kNoDevice);
  audio::startOutput(unit);
  waitForCalls(3);
  audio::stopOutput(unit);
  const int pausedAt = gCalls.load();
  // Several buffers' worth of time: the device writes silence, the source rests.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(gCalls.load(), pausedAt) << "the callback ran while the device was paused";
  audio::startOutput(unit);
  waitForCalls(pausedAt + 3);
  audio::stopOutput(unit);
  audio::closeOutput(unit);

  const std::vector<std::int16_t> all = written();
  std::size_t first = 0;
  while (first < all.size() && all[first] == 0) ++first;
  std::size_t last = all.size();
  while (last > first && all[last - 1] == 0) --last;
  bool silenceInside = false;
  for (std::size_t i = first; i < last; ++i) silenceInside = silenceInside || all[i] == 0;
  EXPECT_TRUE(silenceInside) << "the device did not stand still while paused";

  const std::vector<std::int16_t> out = produced();
  ASSERT_EQ(out.size(), static_cast<std::size_t>(gCalls.load() * gBufferSamples.load()));
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(out[i], static_cast<std::int16_t>((i + 1) % 30000 + 1)) << "timeline broken at sample " << i;
}

TEST_F(DiskDevice, VolumeChangeAppliesFromTheNextBuffer) {
  const audio::AudioUnit unit = audio::openOutput(constantSource);
  ASSERT_NE(unit, audio::kNoDevice);
  audio::startOutput(unit);
  waitForCalls(3);
  const int before = gCalls.load();
  audio::gVolume.store(0.5f, std::memory_order_relaxed);
  const int after = gCalls.load();
  waitForCalls(after + 3);
  audio::stopOutput(unit);
  audio::closeOutput(unit);

  const std::vector<std::int16_t> out = produced();
  const std::size_t n = static_cast<std::size_t>(gBufferSamples.load());
  ASSERT_EQ(out.size() % n, 0u);
  int firstQuiet = -1;
  for (std::size_t b = 0; b < out.size() / n; ++b) {
    const std::int16_t level = out[b * n];
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[b * n + i], level) << "buffer " << b << " mixes two volumes";
    if (firstQuiet < 0 && level == 500) firstQuiet = static_cast<int>(b);
    ASSERT_EQ(level, firstQuiet < 0 ? 800 : 500) << "buffer " << b;
  }
  // Buffers finished before the change are loud; the first one begun after it is quiet.
  EXPECT_GE(firstQuiet, before - 1);
  EXPECT_LE(firstQuiet, after);
}

TEST_F(DiskDevice, EngineOutputReachesTheDeviceScaled) {
  const std::vector<std::uint8_t> tune = wavemoor::testing::psidImage("Saw", "Tests");
  tansy::tansy_init(audio::kSampleRate);
  ASSERT_EQ(tansy::sid_load(tune.data(), static_cast<std::int32_t>(tune.size()), 0), 0);
  audio::gVolume.store(0.8f);
  const audio::AudioUnit unit = audio::openOutput();  // the engine's sid_generate
  ASSERT_NE(unit, audio::kNoDevice);
  audio::startOutput(unit);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  audio::stopOutput(unit);
  audio::closeOutput(unit);

  // The same tune rendered again here at its true rate, resampled to the
  // device's in the device's blocks and scaled as the callback does it.
  const std::vector<std::int16_t> all = written();
  tansy::tansy_init(audio::kSampleRate);
  ASSERT_EQ(tansy::sid_load(tune.data(), static_cast<std::int32_t>(tune.size()), 0), 0);
  EXPECT_DOUBLE_EQ(audio::deviceStream().engineRate, 44784.0);
  EXPECT_EQ(audio::deviceStream().deviceRate, 48000);
  audio::Resampler resampler;
  ASSERT_TRUE(resampler.open(44784.0, 48000.0, 1, 1024));
  std::vector<std::int16_t> reference;
  std::vector<float> block(1024);
  while (reference.size() < all.size()) {
    resampler.pull(
        block.data(), 1024, [](void*, std::int16_t* b, std::int32_t n) { tansy::sid_generate(b, n); }, nullptr);
    for (float v : block) reference.push_back(audio::toSample(v, 0.8f));
  }
  // The file is silence until the start, then the resampled tune from its
  // first sample (itself a few samples of silence: the converter's settling).
  std::size_t start = 0;
  auto matchesFrom = [&](std::size_t at) {
    for (std::size_t i = at; i < all.size(); ++i)
      if (all[i] != reference[i - at]) return false;
    return true;
  };
  while (start < all.size() && !matchesFrom(start)) {
    ASSERT_EQ(all[start], 0) << "sample " << start << " is neither silence nor the tune";
    ++start;
  }
  EXPECT_GE(all.size() - start, 2048u) << "too little of the tune reached the device";
  bool sounding = false;
  for (std::size_t i = start; i < all.size(); ++i) sounding = sounding || all[i] != 0;
  EXPECT_TRUE(sounding);
}

TEST_F(DiskDevice, NoDeviceWarnsOnceWithTheReason) {
  setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/wavemoor.raw", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(audio::openOutput(constantSource), audio::kNoDevice);
  EXPECT_EQ(audio::openOutput(constantSource), audio::kNoDevice);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no audio output"), std::string::npos) << err;
  // Closing or pausing no device is harmless.
  audio::stopOutput(audio::kNoDevice);
  audio::closeOutput(audio::kNoDevice);
}

}  // namespace
