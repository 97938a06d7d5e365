#include "audio/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>

#include "audio/voice_scope.h"
#include "engine/tansy.h"
#include "engine/voices.h"

namespace wavemoor::audio {

std::atomic<float> gVolume{0.8f};
std::atomic<std::uint32_t> gVoiceMute{0};
std::atomic<std::int32_t> gStereoWidth{tansy::kFullWidth};
std::atomic<bool> gScopesOn{false};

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
  // SDL hands over a buffer of mono AUDIO_S16SYS samples, aligned for them
  // (it allocates its audio buffers with SIMD alignment).
  assert(reinterpret_cast<std::uintptr_t>(stream) % alignof(std::int16_t) == 0);
  auto* samples = static_cast<std::int16_t*>(static_cast<void*>(stream));
  const std::int32_t count = bytes / static_cast<int>(sizeof(std::int16_t));
  auto source = reinterpret_cast<SampleSource>(userdata);
  source(samples, count);
  const float volume = gVolume.load(std::memory_order_relaxed);
  for (std::int32_t i = 0; i < count; ++i) samples[i] = scaleSample(samples[i], volume);
}

namespace {

// The callback's scratch: audio thread only, one device at a time.
constexpr std::int32_t kTapBlock = 1024;
std::int16_t tapScratch[tansy::kVoices][kTapBlock];
std::int16_t mixScratch[kTapBlock];

}  // namespace

void renderEngineCallback(void* userdata, std::uint8_t* stream, int bytes) {
  const std::int32_t channels = userdata != nullptr ? 2 : 1;
  // SDL's buffer is aligned for its samples, as in renderCallback.
  assert(reinterpret_cast<std::uintptr_t>(stream) % alignof(std::int16_t) == 0);
  auto* samples = static_cast<std::int16_t*>(static_cast<void*>(stream));
  const std::int32_t frames = bytes / static_cast<int>(sizeof(std::int16_t)) / channels;
  // The engine's mute mask is handed over here, on the thread that renders.
  tansy::voice_mute = gVoiceMute.load(std::memory_order_relaxed);
  const bool scopes = gScopesOn.load(std::memory_order_relaxed);
  tansy::VoiceOutput how;
  how.stereo = channels == 2;
  how.width = gStereoWidth.load(std::memory_order_relaxed);
  if (scopes)
    for (int v = 0; v < tansy::kVoices; ++v) how.taps[v] = tapScratch[v];
  const float volume = gVolume.load(std::memory_order_relaxed);
  for (std::int32_t done = 0; done < frames;) {
    const std::int32_t n = std::min(kTapBlock, frames - done);
    std::int16_t* out = samples + done * channels;
    tansy::sid_generate_voices(out, n, how);
    for (std::int32_t i = 0; i < n * channels; ++i) out[i] = scaleSample(out[i], volume);
    if (scopes) {
      // The mix trace: what is heard, both sides averaged in stereo.
      for (std::int32_t i = 0; i < n; ++i)
        mixScratch[i] = channels == 2 ? static_cast<std::int16_t>((out[2 * i] + out[2 * i + 1]) / 2) : out[i];
      const std::int16_t* rings[ScopeRing::kChannels];
      for (int v = 0; v < tansy::kVoices; ++v) rings[v] = tapScratch[v];
      rings[ScopeRing::kMix] = mixScratch;
      gScopes.write(rings, n);
    }
    done += n;
  }
}

AudioUnit openOutput(SampleSource source, bool stereo) {
  if (!initAudioSubsystem()) {
    warnNoDeviceOnce();
    return kNoDevice;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  const bool engineStereo = source == nullptr && stereo;
  wanted.channels = engineStereo ? 2 : 1;
  wanted.samples = kBufferSamples;
  if (source != nullptr) {
    wanted.callback = renderCallback;
    wanted.userdata = reinterpret_cast<void*>(source);
  } else {
    wanted.callback = renderEngineCallback;
    wanted.userdata = engineStereo ? reinterpret_cast<void*>(&gStereoWidth) : nullptr;  // non-null: stereo
  }
  SDL_AudioSpec obtained{};
  // No allowed changes: when the device wants another rate or format, SDL
  // converts behind the callback, which always sees 44100 Hz S16 in the
  // channels asked for.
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
