// The output device: one SDL audio device per played tune, pulling signed
// 16-bit samples (mono, or stereo when asked for) from the engine on SDL's
// audio thread. The engine's samples have the machine's true rate (44784 Hz
// for PAL); the device runs at its own (48000 Hz asked for), and libsoxr
// converts between them.
//
// The audio thread touches only the engine (through sid_generate_voices),
// the atomics below and the scope rings.
// The main thread replaces engine state only while no device exists: a device
// is opened after the tune is loaded and closed (its thread joined) before the
// next load. Pausing stops the pull and leaves the engine alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/volume.h"

namespace wavemoor::audio {

// Output volume, 0.0 to 1.0: written by the volume slider on the main thread,
// read once per buffer by the render callback.
extern std::atomic<float> gVolume;

// The listener's view inside the chips, written on the main thread and read
// once per buffer by the engine's render callback: the voices left out of
// the mix (tansy::voice_mute's bits), the stereo width (0 … 256, for a device
// opened in stereo), and whether the callback publishes every voice's
// samples and the mix to gScopes (audio/voice_scope.h).
extern std::atomic<std::uint32_t> gVoiceMute;
extern std::atomic<std::int32_t> gStereoWidth;
extern std::atomic<bool> gScopesOn;

// The rate the engine is set up for (tansy_init): samples of 22 cycles.
// Their true rate is tansy::sid_sample_rate().
inline constexpr int kSampleRate = 44100;
// The rate asked of the device; SDL may give another (the device's own),
// which the resampler then serves.
inline constexpr int kDeviceRate = 48000;

// The open engine device's rates: the engine's true one and the device's.
struct DeviceStream {
  double engineRate = 0.0;
  std::int32_t deviceRate = 0;
};
DeviceStream deviceStream();

// An open output device; kNoDevice when none exists.
using AudioUnit = std::uint32_t;
inline constexpr AudioUnit kNoDevice = 0;

// Fills `count` samples in place; the engine's sid_generate unless a test
// gives another source.
using SampleSource = void (*)(std::int16_t* buffer, std::int32_t count);

// SDL's callback: renders `bytes` bytes of samples from the source given at
// open (its userdata) straight into SDL's buffer, then scales them by gVolume
// read once. No allocation, no lock.
void renderCallback(void* userdata, std::uint8_t* stream, int bytes);

// Opens the default output device, paused, with the render callback attached.
// Returns kNoDevice when no device can be opened; the first such failure in
// the process writes one line with SDL's reason to standard error.
// Without a source the device plays the engine at its true rate, resampled
// to the device's, through the mute mask and, with `stereo`, as two
// channels (chip 1 left, chip 2 right); otherwise mono. A test's source
// fills device samples at 44100 Hz itself.
AudioUnit openOutput(SampleSource source = nullptr, bool stereo = false);

// The engine's render callback (userdata: the stream set up at open): mono
// or interleaved stereo, the mute mask and width taken from the atomics
// above, the scopes fed at the engine's rate when they are on, the samples
// resampled to the device's rate and the volume applied. No allocation, no
// lock.
void renderEngineCallback(void* userdata, std::uint8_t* stream, int bytes);

// Starts the pull (unpause).
void startOutput(AudioUnit unit);

// Stops the pull; returns once no callback runs any more.
void stopOutput(AudioUnit unit);

// Stops the device and releases it; SDL joins its audio thread.
void closeOutput(AudioUnit unit);

}  // namespace wavemoor::audio
