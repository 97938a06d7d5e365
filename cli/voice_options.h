// The renderer's voice options: which voices to mute, counted from 1 chip by
// chip (voice 4 is the second chip's first voice).
#pragma once

#include <cstdint>
#include <string>

namespace wavemoor::render {

// "1,5" → mute mask bits 0 and 4 (tansy::voice_mute). Each entry is a voice
// number 1 … `voices`; an empty list, an empty entry or anything else
// returns false with the reason in `error`.
bool parseVoiceList(const std::string& text, std::int32_t voices, std::uint32_t& mask, std::string& error);

}  // namespace wavemoor::render
