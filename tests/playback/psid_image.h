// Small PSID tune images made in the test: an init routine that sets one
// sawtooth voice sounding and returns, and a play routine that counts its
// calls in RAM and returns, so a test can tell how many frames have run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/psid_image.h"

namespace wavemoor::testing {

inline constexpr std::uint16_t kInitAddress = 0x1000;
inline constexpr std::uint16_t kPlayAddress = 0x1020;
// The play routine's call count, 16 bits, low byte first.
inline constexpr std::uint16_t kFrameCounter = 0xC000;

inline std::vector<std::uint8_t> psidImage(const std::string& title, const std::string& author) {
  const std::uint8_t init[] = {
      0xA9, 0x0F, 0x8D, 0x18, 0xD4,  // LDA #$0F  STA $D418   full volume
      0xA9, 0xF0, 0x8D, 0x06, 0xD4,  // LDA #$F0  STA $D406   sustain at the top
      0xA9, 0x10, 0x8D, 0x01, 0xD4,  // LDA #$10  STA $D401   voice 1 frequency
      0xA9, 0x21, 0x8D, 0x04, 0xD4,  // LDA #$21  STA $D404   sawtooth, gate on
      0x60,                          // RTS
  };
  const std::uint8_t play[] = {
      0xEE, 0x00, 0xC0,  // INC $C000
      0xD0, 0x03,        // BNE done
      0xEE, 0x01, 0xC0,  // INC $C001
      0x60,              // done: RTS
  };
  PsidSpec fields;
  fields.load = fields.init = kInitAddress;
  fields.play = kPlayAddress;
  fields.flags = 0;
  fields.title = title;
  fields.author = author;
  fields.released = "2024 Wavemoor tests";
  fields.code.assign(std::begin(init), std::end(init));
  fields.code.resize(kPlayAddress - kInitAddress, 0);
  fields.code.insert(fields.code.end(), std::begin(play), std::end(play));
  return buildPsid(fields);
}

inline bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace wavemoor::testing
