#include "audio/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wavemoor::audio {
namespace {

// Signed 16-bit in, single-precision float out (the volume and the rounding
// come after), high quality, on the calling thread only.
soxr_t makeConverter(double inRate, double outRate, int channels) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t s = soxr_create(inRate, outRate, static_cast<unsigned>(channels), &error, &io, &quality, &runtime);
  if (error != nullptr) {
    soxr_delete(s);
    return nullptr;
  }
  return s;
}

void silence(void*, std::int16_t* buffer, std::int32_t frames) {
  std::fill(buffer, buffer + frames * 2, std::int16_t{0});  // room for stereo: the block holds it
}

// Pulls of the priming: enough for the converter's buffers to reach the
// size the steady state needs.
constexpr int kPrimingPulls = 96;
constexpr std::int32_t kPrimingScale = 4;
// A bound on one pull's rounds of converting and making input (a few suffice).
constexpr int kMostTurns = 256;

}  // namespace

Resampler::~Resampler() { close(); }

bool Resampler::open(double inRate, double outRate, int channels, std::int32_t maxFrames, bool primed) {
  close();
  channels_ = channels;
  ratio_ = inRate / outRate;
  block_ = static_cast<std::int32_t>(std::ceil(maxFrames * ratio_)) + 64;
  input_.assign(static_cast<std::size_t>(block_) * 2, 0);
  inAt_ = inHave_ = 0;
  soxr_ = makeConverter(inRate, outRate, channels);
  if (soxr_ == nullptr) return false;
  if (!primed) return true;
  // Pulls of many sizes up to four times the device's: the converter's
  // queues, which grow when they fill to a new height, grow here to more
  // than the steady state holds.
  std::vector<float> scratch(static_cast<std::size_t>(kPrimingScale * maxFrames) * static_cast<std::size_t>(channels));
  for (int i = 0; i < kPrimingPulls; ++i) {
    const std::int32_t frames = std::max<std::int32_t>(1, maxFrames * (1 + (i * 7) % (4 * kPrimingScale)) / 4);
    pull(scratch.data(), std::min(frames, kPrimingScale * maxFrames), silence, nullptr);
  }
  return true;
}

void Resampler::close() {
  if (soxr_ != nullptr) soxr_delete(soxr_);
  soxr_ = nullptr;
}

void Resampler::pull(float* out, std::int32_t frames, Source source, void* context) {
  std::int32_t produced = 0;
  // What the converter holds is drawn first; new input is made only when it
  // gives no more, and only about what the rest of this pull needs, so that
  // nothing piles up inside it from pull to pull (its queues, and the
  // delay, stay bounded).
  for (int turns = 0; produced < frames && soxr_ != nullptr && turns < kMostTurns; ++turns) {
    std::size_t taken = 0;
    std::size_t made = 0;
    soxr_process(soxr_, input_.data() + static_cast<std::ptrdiff_t>(inAt_) * channels_,
                 static_cast<std::size_t>(inHave_ - inAt_), &taken,
                 out + static_cast<std::ptrdiff_t>(produced) * channels_, static_cast<std::size_t>(frames - produced),
                 &made);
    inAt_ += static_cast<std::int32_t>(taken);
    produced += static_cast<std::int32_t>(made);
    if (made == 0 && inAt_ == inHave_) {
      const auto wanted = static_cast<std::int32_t>(std::ceil((frames - produced) * ratio_));
      inHave_ = std::clamp(wanted, 1, block_);
      inAt_ = 0;
      source(context, input_.data(), inHave_);
    }
  }
  std::fill(out + static_cast<std::ptrdiff_t>(produced) * channels_,
            out + static_cast<std::ptrdiff_t>(frames) * channels_, 0.0f);
}

double Resampler::heldBack() const {
  if (soxr_ == nullptr) return 0.0;
  return soxr_delay(soxr_) + static_cast<double>(inHave_ - inAt_) / ratio_;
}

std::vector<float> Resampler::convert(const std::int16_t* in, std::int64_t frames, int channels, double inRate,
                                      double outRate) {
  const auto room = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * outRate / inRate)) + 16;
  std::vector<float> out(room * static_cast<std::size_t>(channels));
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t made = 0;
  const soxr_error_t error =
      soxr_oneshot(inRate, outRate, static_cast<unsigned>(channels), in, static_cast<std::size_t>(frames), nullptr,
                   out.data(), room, &made, &io, &quality, &runtime);
  if (error != nullptr) made = 0;
  out.resize(made * static_cast<std::size_t>(channels));
  return out;
}

std::int16_t toSample(float value, float volume) {
  const float v = std::nearbyint(value * 32768.0f * volume);
  return static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace wavemoor::audio
