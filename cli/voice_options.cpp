/*
 * Turns a comma-separated voice list into a bit mask, written to the caller's variable only once
 * the whole list has parsed.
 */
#include "cli/voice_options.h"

namespace wavemoor::render {

bool parseVoiceList(const std::string& text, std::int32_t voices, std::uint32_t& mask, std::string& error) {
  std::uint32_t bits = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    const std::string entry = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    long number = 0;
    // Two characters at most keep the number from overflowing.
    bool digits = !entry.empty() && entry.size() <= 2;
    for (const char ch : entry) {
      if (ch < '0' || ch > '9')
        digits = false;
      else
        number = number * 10 + (ch - '0');
    }
    if (!digits || number < 1 || number > voices) {
      error = "no voice \"" + entry + "\": voices are 1 to " + std::to_string(voices);
      return false;
    }
    bits |= 1u << (number - 1);
    if (comma == std::string::npos) break;
    // After a trailing comma this equals the text's size, so the next entry is empty and refused.
    at = comma + 1;
  }
  mask = bits;
  return true;
}

}  // namespace wavemoor::render
