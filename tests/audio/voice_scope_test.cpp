// The scopes' hand-over from the audio thread (the ring per voice) and the
// engine's render callback that feeds it, mutes voices and plays stereo.
#include "audio/voice_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/audio_output.h"
#include "audio/resampler.h"
#include "engine/tansy.h"
#include "engine/voices.h"
#include "playback/psid_image.h"

namespace audio = wavemoor::audio;
using audio::ScopeRing;

namespace {

// Channel c of block b holds c * 1000 + the sample's number, wrapped.
std::int16_t rampValue(int channel, std::uint32_t n) {
  return static_cast<std::int16_t>(channel * 1000 + static_cast<int>(n % 997));
}

void writeRamps(ScopeRing& ring, std::uint32_t from, std::int32_t count, bool withVoice5 = true) {
  std::vector<std::vector<std::int16_t>> data(ScopeRing::kChannels,
                                              std::vector<std::int16_t>(static_cast<std::size_t>(count)));
  const std::int16_t* channels[ScopeRing::kChannels];
  for (int c = 0; c < ScopeRing::kChannels; ++c) {
    for (std::int32_t i = 0; i < count; ++i)
      data[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
          rampValue(c, from + static_cast<std::uint32_t>(i));
    channels[c] = data[static_cast<std::size_t>(c)].data();
  }
  if (!withVoice5) channels[5] = nullptr;
  ring.write(channels, count);
}

bool isRamp(const std::vector<std::int16_t>& w, int channel, std::uint32_t end) {
  for (std::size_t i = 0; i < w.size(); ++i)
    if (w[i] != rampValue(channel, end - static_cast<std::uint32_t>(w.size()) + static_cast<std::uint32_t>(i)))
      return false;
  return true;
}

TEST(ScopeRing, ReadsTheLatestSamplesOfEachChannelAcrossTheWrap) {
  auto ring = std::make_unique<ScopeRing>();
  std::uint32_t n = 0;
  for (int b = 0; b < 25; ++b, n += 700) writeRamps(*ring, n, 700, b < 24);  // 17500 samples: twice round
  ASSERT_EQ(ring->written(), n);
  std::vector<std::int16_t> w(4000);
  for (const int c : {0, 4, ScopeRing::kMix}) {
    ring->read(c, ring->written(), 4000, w.data());
    EXPECT_TRUE(isRamp(w, c, n)) << "channel " << c;
  }
  // A channel given no samples reads as silence for that stretch.
  ring->read(5, n, 700, w.data());
  EXPECT_TRUE(std::all_of(w.begin(), w.begin() + 700, [](std::int16_t s) { return s == 0; }));
  ring->read(5, n - 700, 3000, w.data());
  EXPECT_TRUE(isRamp(std::vector<std::int16_t>(w.begin(), w.begin() + 3000), 5, n - 700));
}

// One writer and one reader at full speed: the thread sanitizer sees every
// access; a window the reader copies while the writer laps it may be torn,
// which here can only happen when the reader stalls a whole ring long.
TEST(ScopeRing, AWriterThreadAndAReaderThreadShareItWithoutLocks) {
  auto ring = std::make_unique<ScopeRing>();
  std::atomic<bool> done{false};
  constexpr int kBlocks = 400;
  constexpr std::int32_t kBlock = 256;
  std::thread writer([&] {
    std::uint32_t n = 0;
    for (int b = 0; b < kBlocks; ++b, n += kBlock) {
      writeRamps(*ring, n, kBlock);
      if (b % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done.store(true, std::memory_order_release);
  });
  int windows = 0, whole = 0;
  std::vector<std::int16_t> w(1024);
  while (!done.load(std::memory_order_acquire)) {
    const std::uint32_t end = ring->written();
    if (end < 1024) continue;
    ring->read(ScopeRing::kMix, end, 1024, w.data());
    ++windows;
    if (isRamp(w, ScopeRing::kMix, end)) ++whole;
  }
  writer.join();
  std::vector<std::int16_t> last(1024);
  ring->read(2, ring->written(), 1024, last.data());
  EXPECT_TRUE(isRamp(last, 2, kBlocks * kBlock));
  EXPECT_GT(windows, 0);
  EXPECT_GE(whole * 10, windows * 9) << whole << " of " << windows << " windows whole";
}

// ---- The engine's callback ------------------------------------------------------

class EngineCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    tune_ = wavemoor::testing::psidImage("Saw", "Tests");
    load();
    audio::gVolume.store(1.0f);
  }
  void TearDown() override {
    audio::gVolume.store(0.8f);
    audio::gVoiceMute.store(0);
    audio::gScopesOn.store(false);
    audio::gStereoWidth.store(tansy::kFullWidth);
  }
  void load() {
    tansy::tansy_init(audio::kSampleRate);
    ASSERT_EQ(tansy::sid_load(tune_.data(), static_cast<std::int32_t>(tune_.size()), 0), 0);
  }
  std::vector<std::uint8_t> tune_;
};

// The mix trace is what was heard; a muted voice leaves the mix but keeps its trace.
TEST_F(EngineCallback, FeedsTheScopesAndMutesVoices) {
  audio::gScopesOn.store(true);
  audio::gScopes.clear();
  std::vector<std::int16_t> out(3000);
  const std::uint32_t before = audio::gScopes.written();
  audio::renderEngineCallback(nullptr, reinterpret_cast<std::uint8_t*>(out.data()), 6000);
  ASSERT_EQ(audio::gScopes.written() - before, 3000u);
  std::vector<std::int16_t> mix(3000), voice(3000), heard(3000);
  audio::gScopes.read(ScopeRing::kMix, audio::gScopes.written(), 3000, mix.data());
  audio::gScopes.read(0, audio::gScopes.written(), 3000, voice.data());
  EXPECT_EQ(mix, out);
  EXPECT_TRUE(std::any_of(voice.begin(), voice.end(), [](std::int16_t s) { return s != 0; }));

  load();
  std::vector<std::int16_t> reference(3000);
  tansy::sid_generate(reference.data(), 3000);
  EXPECT_EQ(out, reference) << "the scopes change nothing that is heard";

  load();
  audio::gVoiceMute.store(1);  // the tune's only voice
  audio::renderEngineCallback(nullptr, reinterpret_cast<std::uint8_t*>(heard.data()), 6000);
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](std::int16_t s) { return s == 0; }));
  std::vector<std::int16_t> mutedVoice(3000);
  audio::gScopes.read(0, audio::gScopes.written(), 3000, mutedVoice.data());
  EXPECT_EQ(mutedVoice, voice);
}

// A stereo device through SDL's disk driver: two channels, left and right in
// turn, the engine's stereo samples (a one-chip tune: both sides the mix).
TEST_F(EngineCallback, StereoDeviceWritesTheEnginesStereoSamples) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  char name[] = "/tmp/wavemoor-stereo-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("SDL_DISKAUDIOFILE", name, 1);
  const audio::AudioUnit unit = audio::openOutput(nullptr, true);
  ASSERT_NE(unit, audio::kNoDevice);
  audio::startOutput(unit);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  audio::stopOutput(unit);
  audio::closeOutput(unit);
  std::ifstream in(name, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(name);
  std::vector<std::int16_t> all(bytes.size() / 2);
  std::memcpy(all.data(), bytes.data(), all.size() * 2);

  // The engine's samples resampled to the device's rate, in its blocks.
  load();
  audio::Resampler resampler;
  ASSERT_TRUE(resampler.open(tansy::sid_sample_rate(), audio::kDeviceRate, 2, 1024));
  std::vector<std::int16_t> mono;
  std::vector<float> block(2 * 1024);
  const auto stereoOfMono = [](void*, std::int16_t* b, std::int32_t n) {
    tansy::sid_generate(b, n);
    for (std::int32_t i = n - 1; i >= 0; --i) b[2 * i] = b[2 * i + 1] = b[i];
  };
  while (mono.size() < all.size() / 2) {
    resampler.pull(block.data(), 1024, stereoOfMono, nullptr);
    for (std::size_t i = 0; i < 1024; ++i) mono.push_back(audio::toSample(block[2 * i], 1.0f));
  }
  // Silence until the start, then the tune from its first sample, the same on both sides.
  const auto matchesFrom = [&](std::size_t frame) {
    for (std::size_t i = frame; 2 * i + 1 < all.size(); ++i)
      if (all[2 * i] != mono[i - frame] || all[2 * i + 1] != mono[i - frame]) return false;
    return true;
  };
  std::size_t start = 0;
  while (2 * start + 1 < all.size() && !matchesFrom(start)) {
    ASSERT_EQ(all[2 * start], 0) << "frame " << start << " is neither silence nor the tune";
    ++start;
  }
  EXPECT_GE(all.size() / 2 - start, 2048u) << "too little of the tune reached the device";
}

}  // namespace
