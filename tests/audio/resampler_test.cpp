// The resampler between the engine's true rate and a device's: tones of
// known frequency made as engine samples, pulled in device-sized blocks as
// the audio callback pulls them, and measured in the spectrum.
#include "audio/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace audio = wavemoor::audio;

namespace {

constexpr double kPalRate = 985248.0 / 22.0;    // 44784 Hz
constexpr double kNtscRate = 1022727.0 / 22.0;  // 46487.6 Hz
constexpr std::int32_t kBlock = 1024;           // the device's buffer
constexpr std::size_t kFft = 65536;

struct Tone {
  double hz;
  double rate;
  double amplitude;  // of full scale
  std::int64_t at = 0;
};

void toneSamples(void* context, std::int16_t* buffer, std::int32_t frames) {
  auto& t = *static_cast<Tone*>(context);
  for (std::int32_t i = 0; i < frames; ++i, ++t.at)
    buffer[i] = static_cast<std::int16_t>(std::lround(
        32767.0 * t.amplitude * std::sin(2.0 * std::numbers::pi * t.hz * static_cast<double>(t.at) / t.rate)));
}

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wn = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, wn *= w) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

struct Spectrum {
  double peakHz = 0;        // interpolated
  double levelDb = 0;       // of the whole segment's RMS against a full-scale sine
  double worstOtherDb = 0;  // the strongest bin away from the tone, against the tone's peak
  double peakDbFs = 0;      // the strongest bin against a full-scale tone's
};

// A 7-term Blackman-Harris window: side lobes 180 dB down, so that what is
// left beside the tone is the resampler's, not the window's.
Spectrum analyse(const std::vector<float>& x, double rate) {
  constexpr double c[] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                          0.01081174209837, 0.00077658482522, 0.00001388721735};
  std::vector<std::complex<double>> a(kFft);
  double power = 0;
  for (std::size_t i = 0; i < kFft; ++i) {
    double w = 0;
    for (int k = 0; k < 7; ++k)
      w += (k % 2 ? -1 : 1) * c[k] * std::cos(2.0 * std::numbers::pi * k * static_cast<double>(i) / kFft);
    a[i] = w * x[i];
    power += double{x[i]} * x[i];
  }
  fft(a);
  std::vector<double> mag(kFft / 2);
  for (std::size_t i = 0; i < mag.size(); ++i) mag[i] = std::abs(a[i]) + 1e-300;
  const std::size_t k = static_cast<std::size_t>(std::max_element(mag.begin() + 1, mag.end() - 1) - mag.begin());
  const double l = std::log(mag[k - 1]), m = std::log(mag[k]), r = std::log(mag[k + 1]);
  Spectrum s;
  s.peakHz = (static_cast<double>(k) + 0.5 * (l - r) / (l - 2 * m + r)) * rate / kFft;
  s.levelDb = 10.0 * std::log10(power / kFft / 0.5);
  double worst = 0;
  for (std::size_t i = 1; i < mag.size(); ++i)
    if (i + 10 < k || i > k + 10) worst = std::max(worst, mag[i]);
  s.worstOtherDb = 20.0 * std::log10(worst / mag[k]);
  s.peakDbFs = 20.0 * std::log10(mag[k] / (c[0] * kFft / 2.0));
  return s;
}

// Pulled as the device pulls: block after block, the start (the converter's
// settling) left out.
std::vector<float> pulled(Tone tone, double outRate) {
  audio::Resampler r;
  EXPECT_TRUE(r.open(tone.rate, outRate, 1, kBlock));
  std::vector<float> out;
  std::vector<float> block(kBlock);
  while (out.size() < kFft + 8192) {
    r.pull(block.data(), kBlock, toneSamples, &tone);
    out.insert(out.end(), block.begin(), block.end());
  }
  return {out.begin() + 8192, out.end()};
}

// The tones through the passband to 20 kHz, from both machines' rates to the
// devices' usual ones: frequency kept, level kept, nothing else in the spectrum.
TEST(Resampler, KeepsFrequencyAndLevelAndAddsNothingUpTo20kHz) {
  struct Case {
    double rate, outRate, hz;
  };
  const Case cases[] = {{kPalRate, 48000, 1000.3},  {kPalRate, 48000, 3001.7},  {kPalRate, 48000, 19990.0},
                        {kPalRate, 44100, 440.0},   {kPalRate, 44100, 19990.0}, {kNtscRate, 48000, 7123.4},
                        {kNtscRate, 44100, 15000.0}};
  for (const Case& c : cases) {
    const double amplitude = 0.5;
    const Spectrum s = analyse(pulled({c.hz, c.rate, amplitude}, c.outRate), c.outRate);
    SCOPED_TRACE(testing::Message() << c.rate << " Hz -> " << c.outRate << " Hz, tone " << c.hz << " Hz");
    EXPECT_NEAR(s.peakHz, c.hz, c.hz * 1e-4);
    EXPECT_NEAR(s.levelDb, 20.0 * std::log10(amplitude), 0.1);
    EXPECT_LT(s.worstOtherDb, -100.0);
  }
}

// A tone above the device's Nyquist frequency (PAL's samples reach 22392 Hz,
// a 44100 Hz device only 22050) does not fold back into what is heard.
TEST(Resampler, LeavesNoAliasOfToneAboveTheDevicesNyquist) {
  // What is left is the input's own 16-bit noise, spread thin; no bin of it
  // comes near the tone.
  const Spectrum s = analyse(pulled({22300.0, kPalRate, 0.5}, 44100), 44100);
  EXPECT_LT(s.peakDbFs, 20.0 * std::log10(0.5) - 100.0);
}

// A whole file at once: the same tone, the length following the rates.
TEST(Resampler, ConvertsWholeFilesToTheLengthOfTheRates) {
  Tone tone{2000.0, kPalRate, 0.5};
  std::vector<std::int16_t> in(static_cast<std::size_t>(kPalRate) * 2);
  toneSamples(&tone, in.data(), static_cast<std::int32_t>(in.size()));
  const std::vector<float> out =
      audio::Resampler::convert(in.data(), static_cast<std::int64_t>(in.size()), 1, kPalRate, 48000);
  EXPECT_NEAR(static_cast<double>(out.size()), 96000.0, 2.0);
  const Spectrum s = analyse({out.begin() + 4096, out.begin() + 4096 + kFft}, 48000);
  EXPECT_NEAR(s.peakHz, 2000.0, 0.2);
  EXPECT_LT(s.worstOtherDb, -100.0);
}

// Minutes of device pulls: what the converter holds stays as it was after
// the first pulls, so neither the delay nor the converter's queues (which
// would have to grow on the audio thread) creep up.
TEST(Resampler, HoldsBackNoMoreAsTheTunePlaysOn) {
  for (const double rate : {kPalRate, kNtscRate}) {
    for (const double device : {44100.0, 48000.0}) {
      Tone tone{440.0, rate, 0.5};
      audio::Resampler r;
      ASSERT_TRUE(r.open(rate, device, 1, kBlock));
      std::vector<float> block(kBlock);
      double settled = 0, most = 0;
      for (int i = 0; i < 6000; ++i) {  // over two minutes
        r.pull(block.data(), kBlock, toneSamples, &tone);
        if (i == 100) settled = r.heldBack();
        if (i > 100) most = std::max(most, r.heldBack());
      }
      EXPECT_LE(most, settled + kBlock) << rate << " Hz -> " << device << " Hz";
      EXPECT_LT(most, 4.0 * kBlock);
    }
  }
}

TEST(Resampler, RoundsScaledSamplesAndClipsAtTheLimits) {
  EXPECT_EQ(audio::toSample(0.5f, 1.0f), 16384);
  EXPECT_EQ(audio::toSample(-0.5f, 0.5f), -8192);
  EXPECT_EQ(audio::toSample(1.5f, 1.0f), 32767);
  EXPECT_EQ(audio::toSample(-1.5f, 1.0f), -32768);
  EXPECT_EQ(audio::toSample(0.3f, 0.0f), 0);
}

}  // namespace
