// The bridge between the engine's true sample rate (the machine's clock over
// the cycles per sample: 44784 Hz for PAL, 46487.6 Hz for NTSC) and the rate
// of the device or the file that takes the sound, through libsoxr at high
// quality: flat within 0.01 dB up to 91 % of the lower Nyquist frequency
// (20.1 kHz at 44100 Hz), images and aliases more than 120 dB down.
//
// Made and primed on the thread that opens the device; pull() then runs on
// the audio thread without allocating once the converter's buffers have
// grown to the block size, which the priming at open does. A file's
// conversion (the renderer) is not primed, so that it starts at the file's
// first sample, as another resampler's would.
#pragma once

#include <cstdint>
#include <vector>

struct soxr;

namespace wavemoor::audio {

class Resampler {
 public:
  // Fills `frames` frames of interleaved signed 16-bit samples in place.
  using Source = void (*)(void* context, std::int16_t* buffer, std::int32_t frames);

  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Prepares the conversion from `inRate` to `outRate` for `channels` (1 or
  // 2) interleaved channels, for pulls of up to `maxFrames` frames. False
  // when libsoxr refuses (then pull() gives silence). `primed`: the
  // converter's buffers are grown at once by pulls of silence, for a real-time
  // thread that must not allocate; the sound then starts after what the
  // converter holds back (about 20 ms). A file's conversion starts at once.
  bool open(double inRate, double outRate, int channels, std::int32_t maxFrames, bool primed = true);
  void close();
  bool isOpen() const { return soxr_ != nullptr; }

  // Fills `out` with `frames` frames at the output rate (samples scaled to
  // ±1.0), asking `source` for input in pieces of at most the block size.
  void pull(float* out, std::int32_t frames, Source source, void* context);

  // The whole of `in` converted, with the converter's tail flushed at the
  // end: for files (the renderer, the export). `frames` input frames.
  static std::vector<float> convert(const std::int16_t* in, std::int64_t frames, int channels, double inRate,
                                    double outRate);

  std::int32_t blockFrames() const { return block_; }
  // Output frames' worth of sound taken in but not yet given out: the
  // converter's delay and the input waiting for it.
  double heldBack() const;

 private:
  soxr* soxr_ = nullptr;
  int channels_ = 1;
  std::int32_t block_ = 0;
  std::vector<std::int16_t> input_;  // block_ frames of the source's samples
  std::int32_t inAt_ = 0;            // the first of them not yet taken by the converter
  std::int32_t inHave_ = 0;          // how many of them there are
  double ratio_ = 1.0;               // input frames per output frame
};

// One float sample (±1.0 full scale) scaled by the volume and rounded to the
// nearest 16-bit value, clipped at the limits.
std::int16_t toSample(float value, float volume);

}  // namespace wavemoor::audio
