#include "audio/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "audio/resampler.h"
#include "audio/tune_end.h"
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

// The engine's stream to the device: the engine at its true rate, the
// resampler to the device's. Set up on the main thread while no device
// exists; the audio thread's from the device's start to its close.
struct EngineStream {
  std::int32_t channels = 1;
  Resampler resampler;
  std::vector<float> converted;  // one device buffer, at the device's rate
  std::int32_t deviceRate = 0;
  double engineRate = 0.0;
  float volume = 0.8f;  // this buffer's, for the scopes' mix trace
  bool scopes = false;
  tansy::VoiceOutput how;
  // The tune's end: device frames still to give once its last sample is
  // taken (what the converter holds back; -1 before), and whether they
  // have all been given.
  std::int32_t drainLeft = -1;
  bool drained = false;
};
EngineStream stream;
// A callback called without a stream (tests): mono, the engine's own samples.
EngineStream plain;

// The engine's samples at its own rate, for the resampler (or, without one,
// straight for the device), feeding the scopes on the way.
void engineSamples(void* context, std::int16_t* samples, std::int32_t frames) {
  auto& s = *static_cast<EngineStream*>(context);
  const std::int32_t channels = s.channels;
  for (std::int32_t done = 0; done < frames;) {
    const std::int32_t n = std::min(kTapBlock, frames - done);
    std::int16_t* out = samples + done * channels;
    // The tune's samples up to its last one, faded where it fades; silence after.
    std::int64_t from = 0;
    const std::int32_t tune = detail::takeTuneSamples(n, from);
    if (tune > 0) tansy::sid_generate_voices(out, tune, s.how);
    detail::applyFade(out, tune, channels, from);
    if (tune < n) {
      std::fill(out + tune * channels, out + n * channels, std::int16_t{0});
      if (s.scopes)
        for (auto& tap : tapScratch) std::fill(tap + tune, tap + n, std::int16_t{0});
    }
    if (s.scopes) {
      // The mix trace: what is heard, both sides averaged in stereo.
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int16_t mix = channels == 2 ? static_cast<std::int16_t>((out[2 * i] + out[2 * i + 1]) / 2) : out[i];
        mixScratch[i] = scaleSample(mix, s.volume);
      }
      const std::int16_t* rings[ScopeRing::kChannels];
      for (int v = 0; v < tansy::kVoices; ++v) rings[v] = tapScratch[v];
      rings[ScopeRing::kMix] = mixScratch;
      gScopes.write(rings, n);
    }
    done += n;
  }
}

}  // namespace

void renderEngineCallback(void* userdata, std::uint8_t* stream, int bytes) {
  auto& s = userdata != nullptr ? *static_cast<EngineStream*>(userdata) : plain;
  const std::int32_t channels = s.channels;
  // SDL's buffer is aligned for its samples, as in renderCallback.
  assert(reinterpret_cast<std::uintptr_t>(stream) % alignof(std::int16_t) == 0);
  auto* samples = static_cast<std::int16_t*>(static_cast<void*>(stream));
  const std::int32_t frames = bytes / static_cast<int>(sizeof(std::int16_t)) / channels;
  // The engine's mute mask is handed over here, on the thread that renders.
  tansy::voice_mute = gVoiceMute.load(std::memory_order_relaxed);
  s.scopes = gScopesOn.load(std::memory_order_relaxed);
  s.how.stereo = channels == 2;
  s.how.width = gStereoWidth.load(std::memory_order_relaxed);
  for (int v = 0; v < tansy::kVoices; ++v) s.how.taps[v] = s.scopes ? tapScratch[v] : nullptr;
  const float volume = s.volume = gVolume.load(std::memory_order_relaxed);
  // The buffer given last has been taken by the device: when it held the
  // tune's last sound, the tune has ended.
  if (s.drained) detail::markEnded();
  if (!s.resampler.isOpen()) {
    // No converter: the engine's samples as they are, at the device's rate.
    engineSamples(&s, samples, frames);
    for (std::int32_t i = 0; i < frames * channels; ++i) samples[i] = scaleSample(samples[i], volume);
  } else {
    const auto piece = static_cast<std::int32_t>(s.converted.size()) / channels;
    for (std::int32_t done = 0; done < frames;) {
      const std::int32_t n = std::min(piece, frames - done);
      s.resampler.pull(s.converted.data(), n, engineSamples, &s);
      std::int16_t* out = samples + done * channels;
      for (std::int32_t i = 0; i < n * channels; ++i)
        out[i] = toSample(s.converted[static_cast<std::size_t>(i)], volume);
      done += n;
    }
  }
  // Once the last sample is taken, the converter still holds the tune's
  // last moments: they go out in the next buffers before the end is told.
  if (!s.drained && detail::allTaken()) {
    if (s.drainLeft < 0)
      s.drainLeft = s.resampler.isOpen() ? static_cast<std::int32_t>(std::ceil(s.resampler.heldBack())) : 0;
    else
      s.drainLeft -= frames;
    s.drained = s.drainLeft <= 0;
  }
}

AudioUnit openOutput(SampleSource source, bool stereo) {
  if (!initAudioSubsystem()) {
    warnNoDeviceOnce();
    return kNoDevice;
  }
  SDL_AudioSpec wanted{};
  wanted.format = AUDIO_S16SYS;
  const bool engineStereo = source == nullptr && stereo;
  wanted.channels = engineStereo ? 2 : 1;
  wanted.samples = kBufferSamples;
  int allowed = 0;
  if (source != nullptr) {
    // A test's source gives device samples: the device takes them at 44100 Hz.
    wanted.freq = kSampleRate;
    wanted.callback = renderCallback;
    wanted.userdata = reinterpret_cast<void*>(source);
  } else {
    // The engine's samples are resampled to whatever rate the device runs
    // at, so SDL is told to take the device's own rather than convert.
    wanted.freq = kDeviceRate;
    wanted.callback = renderEngineCallback;
    wanted.userdata = &stream;
    allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
  }
  SDL_AudioSpec obtained{};
  // Otherwise no changes: when the device wants another format, SDL converts
  // behind the callback, which always sees S16 in the channels asked for.
  // SDL opens every device paused, so the stream below is set up before the
  // first callback.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowed);
  if (device == 0) {
    warnNoDeviceOnce();
    return kNoDevice;
  }
  if (source == nullptr) {
    stream.channels = wanted.channels;
    stream.deviceRate = obtained.freq;
    stream.engineRate = tansy::sid_sample_rate();
    stream.drainLeft = -1;
    stream.drained = false;
    const std::int32_t buffer = std::max<std::int32_t>(obtained.samples, kBufferSamples);
    stream.converted.assign(static_cast<std::size_t>(buffer) * static_cast<std::size_t>(stream.channels), 0.0f);
    if (!stream.resampler.open(stream.engineRate, obtained.freq, stream.channels, buffer))
      std::fprintf(stderr, "wavemoor: no resampler, the tune plays at the device's rate\n");
  }
  return device;
}

DeviceStream deviceStream() { return {stream.engineRate, stream.deviceRate}; }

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
