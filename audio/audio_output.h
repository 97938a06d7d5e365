// The output device: one SDL audio device per played tune, pulling mono
// signed 16-bit samples at 44100 Hz from the engine on SDL's audio thread.
//
// The audio thread touches only the engine (through sid_generate) and gVolume.
// The main thread replaces engine state only while no device exists: a device
// is opened after the tune is loaded and closed (its thread joined) before the
// next load. Pausing stops the pull and leaves the engine alone.
#pragma once

#include <atomic>
#include <cstdint>

namespace wavemoor::audio {

// Output volume, 0.0 to 1.0: written by the volume slider on the main thread,
// read once per buffer by the render callback.
extern std::atomic<float> gVolume;

inline constexpr int kSampleRate = 44100;

// An open output device; kNoDevice when none exists.
using AudioUnit = std::uint32_t;
inline constexpr AudioUnit kNoDevice = 0;

// Fills `count` samples in place; the engine's sid_generate unless a test
// gives another source.
using SampleSource = void (*)(std::int16_t* buffer, std::int32_t count);

// One sample scaled by the volume: the single-precision product, truncated
// toward zero.
inline std::int16_t scaleSample(std::int16_t sample, float volume) {
  return static_cast<std::int16_t>(static_cast<float>(sample) * volume);
}

// SDL's callback: renders `bytes` bytes of samples from the source given at
// open (its userdata) straight into SDL's buffer, then scales them by gVolume
// read once. No allocation, no lock.
void renderCallback(void* userdata, std::uint8_t* stream, int bytes);

// Opens the default output device, paused, with the render callback attached.
// Returns kNoDevice when no device can be opened; the first such failure in
// the process writes one line with SDL's reason to standard error.
AudioUnit openOutput(SampleSource source = nullptr);

// Starts the pull (unpause).
void startOutput(AudioUnit unit);

// Stops the pull; returns once no callback runs any more.
void stopOutput(AudioUnit unit);

// Stops the device and releases it; SDL joins its audio thread.
void closeOutput(AudioUnit unit);

}  // namespace wavemoor::audio
