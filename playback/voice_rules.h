// What a click on a voice's toggle does to the mute mask (bit per voice,
// chip * 3 + voice, set = left out of the mix).
#pragma once

#include <cstdint>

namespace wavemoor::playback {

// A plain click: that voice in or out.
std::uint32_t toggledVoice(std::uint32_t muted, int voice);

// A solo click: only that voice heard; on the voice that is already heard
// alone, every voice of the tune (`voices` of them) heard again.
std::uint32_t soloedVoice(std::uint32_t muted, int voice, int voices);

// The stereo width as the settings keep it, 0 … 256 (full width when unset or out of range).
int storedWidth(int value);

}  // namespace wavemoor::playback
