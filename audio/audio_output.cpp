#include "audio/audio_output.h"

#include <SDL.h>

#include <cstdio>

#include "engine/tansy.h"

namespace wavemoor::audio {

std::atomic<float> gVolume{0.8f};

namespace {

// 1024 samples at 44100 Hz: about 23 ms between pulls, short enough that a
// volume change is heard at once, long enough for a busy desktop.
constexpr Uint16 kBufferSamples = 1024;

// Main thread only: the device is opened and closed there.
bool warnedNoDevice = false;

void warnNoDeviceOnce() {
  if (warnedNoDevice) return;
  warnedNoDevice = true;
  std::fprintf(stderr, "wavemoor: no audio output, playing silently: %s\n", SDL_GetError());
}

bool initAudioSubsystem() {
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
  // SDL would otherwise catch SIGINT and SIGTERM and turn them into a quit
  // event that nobody reads, so Ctrl+C would no longer end the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

void renderCallback(void* userdata, std::uint8_t* stream, int bytes) {
  // SDL hands over a buffer of mono AUDIO_S16SYS samples, aligned for them.
  auto* samples = reinterpret_cast<std::int16_t*>(stream);
  const std::int32_t count = bytes / static_cast<int>(sizeof(std::int16_t));
  auto source = reinterpret_cast<SampleSource>(userdata);
  source(samples, count);
  const float volume = gVolume.load(std::memory_order_relaxed);
  for (std::int32_t i = 0; i < count; ++i) samples[i] = scaleSample(samples[i], volume);
}

AudioUnit openOutput(SampleSource source) {
  if (!initAudioSubsystem()) {
    warnNoDeviceOnce();
    return kNoDevice;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = renderCallback;
  wanted.userdata = reinterpret_cast<void*>(source != nullptr ? source : &tansy::sid_generate);
  SDL_AudioSpec obtained{};
  // No allowed changes: when the device wants another rate or format, SDL
  // converts behind the callback, which always sees 44100 Hz mono S16.
  // SDL opens every device paused.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) warnNoDeviceOnce();
  return device;
}

void startOutput(AudioUnit unit) {
  if (unit == kNoDevice) return;
  SDL_PauseAudioDevice(unit, 0);
}

void stopOutput(AudioUnit unit) {
  if (unit == kNoDevice) return;
  SDL_PauseAudioDevice(unit, 1);
  // The audio thread runs the callback holding the device lock; taking it once
  // means a callback that was running when the pause was set has returned.
  SDL_LockAudioDevice(unit);
  SDL_UnlockAudioDevice(unit);
}

void closeOutput(AudioUnit unit) {
  if (unit == kNoDevice) return;
  SDL_CloseAudioDevice(unit);
}

}  // namespace wavemoor::audio
