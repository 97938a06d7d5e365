// The end of the playing tune, counted on the audio thread in engine
// samples: the callback gives the device the tune's samples up to its last
// one and silence after, fades the last ones when asked, and once that last
// sample has left the converter and reached the device it raises a flag the
// window's thread reads (tuneEnded). Atomics only: no lock, no allocation.
//
// The main thread sets the end while no callback runs (before a device
// starts, after it stopped); the count belongs to the tune, not the device,
// so a device opened anew mid-tune (stereo on or off) goes on counting.
#pragma once

#include <cstdint>

namespace wavemoor::audio {

// The tune ends after `length` engine samples and its last `fade` samples
// fade (0: a hard cut); `played` of them have been heard already (a seek).
// A negative length: no end, the tune plays on.
void setTuneEnd(std::int64_t length, std::int64_t played = 0, std::int64_t fade = 0);

// A new fade length for the tune that plays (any thread): heard from the
// next buffer, at its point of the curve.
void setTuneFade(std::int64_t fade);

// The tune that plays ends `samples` from the sample it is at, fading over
// them (the sleep timer's end; any thread).
void endWithin(std::int64_t samples);

// Whether the tune's last sample has reached the device (the window's thread).
bool tuneEnded();

// Engine samples of the tune given to the device since the tune started.
std::int64_t tuneSamplesPlayed();

namespace detail {
// The audio thread: of the `frames` the device asks for next, how many are
// still the tune's (the rest is silence); counts them as played. `from` is
// set to the tune's sample the first of them is.
std::int32_t takeTuneSamples(std::int32_t frames, std::int64_t& from);
// Applies the fade to `frames` frames of `channels` interleaved samples that
// start at the tune's sample `from`.
void applyFade(std::int16_t* samples, std::int32_t frames, std::int32_t channels, std::int64_t from);
// Whether every tune sample has been taken.
bool allTaken();
// The audio thread: the last sample has reached the device.
void markEnded();
}  // namespace detail

}  // namespace wavemoor::audio
