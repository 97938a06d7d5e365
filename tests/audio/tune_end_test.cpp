// The end of a tune on the audio path: its length in whole samples at the
// true rate, the fade over its last seconds, and the device stream (SDL's
// "disk" driver writes every sample the callback gave) holding exactly the
// tune's samples and silence after, told as ended once they have all gone out.
#include "audio/tune_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/audio_output.h"
#include "audio/endings.h"
#include "audio/resampler.h"
#include "engine/tansy.h"
#include "playback/psid_image.h"

namespace audio = wavemoor::audio;

namespace {

constexpr double kPal = 985248.0 / 22.0;  // 44784 Hz

// The lengths a database gives, to the millisecond, in samples at the true rate.
struct Length {
  double seconds;
  std::int64_t samples;
};
constexpr Length kLengths[] = {{0.007, 313}, {0.5, 22392}, {1.23, 55084}, {23.079, 1033570}};

TEST(TuneLength, IsTheNearestWholeSampleAtTheTrueRate) {
  for (const Length& l : kLengths) EXPECT_EQ(audio::samplesIn(l.seconds, kPal), l.samples) << l.seconds;
  EXPECT_EQ(audio::samplesIn(1.0, 1022727.0 / 22.0), 46488) << "NTSC";
  EXPECT_EQ(audio::samplesIn(0.0, kPal), 0);
  EXPECT_EQ(audio::samplesIn(-1.0, kPal), 0);
}

TEST(Fade, RaisedCosineOverTheLastSamplesOrHalfAShortTune) {
  struct Case {
    const char* what;
    std::int64_t length, fade, at;
    float gain;
  };
  const Case cases[] = {
      {"before the fade", 1000, 100, 899, 1.0f},
      {"its start", 1000, 100, 900, 1.0f},
      {"its middle", 1000, 100, 950, 0.5f},
      {"a quarter in", 1000, 100, 925, 0.853553f},
      {"its last sample", 1000, 100, 999, 0.000247f},
      {"the end", 1000, 100, 1000, 0.0f},
      {"a tune of less than two fades: half of it", 150, 100, 75, 1.0f},
      {"  ... whose middle of the fade", 150, 100, 112, 0.5105f},
      {"no fade: a hard cut", 1000, 0, 999, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(audio::fadeGain(c.at, c.length, audio::fadeSpan(c.length, c.fade)), c.gain, 1e-3) << c.what;
  EXPECT_EQ(audio::fadeSpan(150, 100), 75);
  EXPECT_EQ(audio::fadeSpan(1000, 100), 100);
}

TEST(Fade, ASeekIntoTheFadeStartsAtItsPointOfTheCurve) {
  // 10 s of a tune with a 2 s fade; the sound starts again at 9 s (a seek).
  const std::int64_t length = 10 * 44784, fade = 2 * 44784, at = 9 * 44784;
  audio::setTuneEnd(length, at, fade);
  std::int16_t block[64];
  std::fill(std::begin(block), std::end(block), std::int16_t{10000});
  std::int64_t from = 0;
  ASSERT_EQ(audio::detail::takeTuneSamples(64, from), 64);
  EXPECT_EQ(from, at);
  audio::detail::applyFade(block, 64, 1, from);
  EXPECT_EQ(block[0], 5000) << "half-way down the fade";
  EXPECT_LT(block[63], block[0]);
  audio::setTuneEnd(-1);
}

// The device's stream of a tune that ends after `length` samples.
class EndOnDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);  // as fast as the callback goes: no waiting in real time
    char name[] = "/tmp/wavemoor-end-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    file_ = name;
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    audio::gVolume.store(1.0f);
  }
  void TearDown() override {
    tune_ = wavemoor::testing::psidImage("Saw", "Tests");
    subtune_ = 0;
    audio::setTuneEnd(-1);
    audio::gVolume.store(0.8f);
    unsetenv("SDL_DISKAUDIODELAY");
    if (!HasFailure()) std::remove(file_.c_str());
  }

  // The tune the device plays: the test's sawtooth, or a file's subtune.
  static inline std::vector<std::uint8_t> tune_ = wavemoor::testing::psidImage("Saw", "Tests");
  static inline std::int32_t subtune_ = 0;  // counted from 0
  static void load() {
    tansy::tansy_init(audio::kSampleRate);
    ASSERT_EQ(tansy::sid_load(tune_.data(), static_cast<std::int32_t>(tune_.size()), subtune_), 0);
  }

  // Plays the loaded tune with its end until the end is told; the stream.
  std::vector<std::int16_t> play(std::int64_t length, std::int64_t fade = 0) {
    audio::setTuneEnd(length, 0, fade);
    const audio::AudioUnit unit = audio::openOutput();
    EXPECT_NE(unit, audio::kNoDevice);
    audio::startOutput(unit);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!audio::tuneEnded() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(audio::tuneEnded()) << "the end never came";
    audio::stopOutput(unit);
    audio::closeOutput(unit);
    std::ifstream in(file_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  // The same tune's first `length` samples (faded as asked) and silence,
  // resampled in the device's blocks: what the device must have been given.
  static std::vector<std::int16_t> reference(std::int64_t length, std::int64_t fade, std::size_t count) {
    load();
    audio::Resampler resampler;
    resampler.open(kPal, audio::kDeviceRate, 1, 1024);
    struct Left {
      std::int64_t at, length, span;
    } left{0, length, audio::fadeSpan(length, fade)};
    std::vector<float> block(1024);
    std::vector<std::int16_t> out;
    while (out.size() < count) {
      resampler.pull(
          block.data(), 1024,
          [](void* context, std::int16_t* b, std::int32_t n) {
            auto& l = *static_cast<Left*>(context);
            const auto tune = static_cast<std::int32_t>(std::clamp<std::int64_t>(l.length - l.at, 0, n));
            if (tune > 0) tansy::sid_generate(b, tune);
            for (std::int32_t i = 0; i < n; ++i, ++l.at)
              b[i] = i < tune
                         ? static_cast<std::int16_t>(static_cast<float>(b[i]) * audio::fadeGain(l.at, l.length, l.span))
                         : std::int16_t{0};
          },
          &left);
      for (float v : block) out.push_back(audio::toSample(v, 1.0f));
    }
    out.resize(count);
    return out;
  }

  // Checks that `stream` is silence, then `expected` from its start to the end.
  static void expectStream(const std::vector<std::int16_t>& stream, const std::vector<std::int16_t>& expected) {
    std::size_t last = expected.size();
    while (last > 0 && expected[last - 1] == 0) --last;
    ASSERT_GT(last, 0u) << "the tune was never heard";
    std::size_t start = 0;
    while (start < stream.size() && stream[start] == 0) ++start;
    std::size_t lead = 0;
    while (expected[lead] == 0) ++lead;
    ASSERT_GE(start, lead);
    start -= lead;
    ASSERT_GE(stream.size(), start + last) << "the end was told before the tune's last sound reached the device";
    for (std::size_t i = start; i < stream.size(); ++i)
      ASSERT_EQ(stream[i], expected[i - start]) << "device sample " << i - start << " of " << last << " sounding";
  }

  std::string file_;
};

TEST_F(EndOnDevice, PlaysExactlyTheTunesSamplesThenSilence) {
  for (const Length& l : kLengths) {
    SCOPED_TRACE(l.seconds);
    load();
    const std::vector<std::int16_t> stream = play(l.samples);
    EXPECT_EQ(audio::tuneSamplesPlayed(), l.samples);
    expectStream(stream, reference(l.samples, 0, stream.size()));
    // One sample more or less would be heard in the stream's tail.
    EXPECT_NE(reference(l.samples + 1, 0, stream.size()), reference(l.samples, 0, stream.size()));
  }
}

TEST_F(EndOnDevice, FadesOverTheLastSamples) {
  load();
  const std::int64_t length = 22392, fade = 44784;  // 0.5 s with a 1 s fade: it fades over its second half
  const std::vector<std::int16_t> stream = play(length, fade);
  expectStream(stream, reference(length, fade, stream.size()));
  EXPECT_NE(reference(length, fade, stream.size()), reference(length, 0, stream.size()));
}

#ifdef WAVEMOOR_SHARED_COLLECTION
// A game's sound effects: subtune 6 of Wonderboy is one second long by the
// collection's database (0:01), the first of its run of one-second effects.
TEST_F(EndOnDevice, TheShortestSubtuneOfACollectionTuneIsHeard) {
  std::ifstream in(WAVEMOOR_SHARED_COLLECTION "/C64Music/GAMES/S-Z/Wonderboy.sid", std::ios::binary);
  if (!in) GTEST_SKIP() << "no shared collection";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string file = bytes.str();
  tune_.assign(file.begin(), file.end());
  subtune_ = 5;
  load();
  const std::int64_t length = audio::samplesIn(1.0, kPal);
  const std::vector<std::int16_t> stream = play(length);
  EXPECT_EQ(audio::tuneSamplesPlayed(), 44784);
  expectStream(stream, reference(length, 0, stream.size()));
  std::size_t first = 0, last = stream.size(), loud = 0;
  while (first < last && stream[first] == 0) ++first;
  while (last > first && stream[last - 1] == 0) --last;
  int peak = 0;
  for (std::size_t i = first; i < last; ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(stream[i])));
    loud += std::abs(static_cast<int>(stream[i])) >= 328 ? 1 : 0;  // within 40 dB of full scale
  }
  std::printf(
      "Wonderboy #6: %zu device samples from the first sound to the last (%.4f s at 48000 Hz), "
      "peak %d, %zu samples within 40 dB of full scale\n",
      last - first, static_cast<double>(last - first) / 48000.0, peak, loud);
  EXPECT_GT(peak, 328) << "audible";
}
#endif

}  // namespace
