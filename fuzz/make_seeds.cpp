// Writes small hand-made tune files into a folder, as fuzzing seeds beside the
// shipped tunes: each takes another way through the loader and the driver
// (frame or CIA timing, a play address or an interrupt vector, one to three
// chips, both models, the load address in the data, the KERNAL switched out).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/psid_image.h"

namespace {

struct Seed {
  const char* name;
  const char* magic;   // "PSID" or "RSID"
  std::uint16_t load;  // header load address; 0: the data's first two bytes give it
  std::uint16_t init;
  std::uint16_t play;  // 0: the tune installs an interrupt handler
  std::uint8_t subtunes;
  std::uint32_t speed;      // bit n: subtune n is CIA-timed
  std::uint8_t flags;       // bits 4-5: 0x10 6581, 0x20 8580
  std::uint8_t sid2, sid3;  // further chips' address bytes
  std::uint16_t origin;     // where the code lands
  std::vector<std::uint8_t> code;
};

// The init part every seed shares: volume, filter, and three voices with
// different waveforms, sync and ring modulation, so the chips do real work.
std::vector<std::uint8_t> voices(std::uint8_t base) {
  std::vector<std::uint8_t> c;
  const auto poke = [&c, base](std::uint8_t reg, std::uint8_t value) {
    c.insert(c.end(), {0xA9, value, 0x8D, reg, base});  // LDA #value  STA $base:reg
  };
  poke(0x18, 0x1F);                                                        // volume, low-pass
  poke(0x17, 0xF7);                                                        // resonance, all voices filtered
  poke(0x16, 0x40);                                                        // cutoff
  poke(0x05, 0x09), poke(0x06, 0xF3), poke(0x01, 0x11), poke(0x04, 0x41);  // pulse
  poke(0x03, 0x08);
  poke(0x0C, 0x22), poke(0x0D, 0x88), poke(0x08, 0x22), poke(0x0B, 0x17);  // triangle, sync, ring
  poke(0x13, 0x00), poke(0x14, 0xF0), poke(0x0F, 0x45), poke(0x12, 0x81);  // noise
  return c;
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// INC $D416 (cutoff sweep), then the routine's exit.
std::vector<std::uint8_t> playBody(std::uint8_t base, std::vector<std::uint8_t> exit) {
  return concat({0xEE, 0x16, base, 0xAD, 0x1B, base}, exit);  // INC $..16  LDA $..1B (oscillator 3)
}

const std::vector<std::uint8_t> kRts = {0x60};
const std::vector<std::uint8_t> kRti = {0x40};
const std::vector<std::uint8_t> kRomExit = {0x4C, 0x31, 0xEA};  // JMP $EA31

std::vector<std::uint8_t> fileOf(const Seed& s) {
  wavemoor::testing::PsidSpec fields;
  fields.magic = s.magic;
  fields.load = s.origin;
  fields.loadInHeader = s.load != 0;
  fields.init = s.init;
  fields.play = s.play;
  fields.subtunes = s.subtunes;
  fields.speed = s.speed;
  fields.flags = s.flags;
  fields.sid2 = s.sid2;
  fields.sid3 = s.sid3;
  fields.title = std::string("Seed ") + s.name;
  fields.code = s.code;
  return wavemoor::testing::buildPsid(fields);
}

// Code at $1000: init (voices, then `extra`, then RTS) and the play routine at $1080.
std::vector<std::uint8_t> program(std::uint8_t base, const std::vector<std::uint8_t>& extra,
                                  const std::vector<std::uint8_t>& play) {
  std::vector<std::uint8_t> c = concat(concat(voices(base), extra), kRts);
  c.resize(0x80, 0xEA);
  return concat(c, play);
}

// Puts `vector` into the word at `address`: LDA #lo STA address, LDA #hi STA address+1.
std::vector<std::uint8_t> setVector(std::uint16_t address, std::uint16_t vector) {
  return {0xA9,
          static_cast<std::uint8_t>(vector),
          0x8D,
          static_cast<std::uint8_t>(address),
          static_cast<std::uint8_t>(address >> 8),
          0xA9,
          static_cast<std::uint8_t>(vector >> 8),
          0x8D,
          static_cast<std::uint8_t>(address + 1),
          static_cast<std::uint8_t>((address + 1) >> 8)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::vector<std::uint8_t> timer = {0xA9, 0x80, 0x8D, 0x04, 0xDC, 0xA9, 0x20, 0x8D, 0x05, 0xDC};
  const std::vector<std::uint8_t> kernalOut = {0xA9, 0x35, 0x85, 0x01};  // LDA #$35  STA $01
  const Seed seeds[] = {
      {"frame", "PSID", 0x1000, 0x1000, 0x1080, 3, 0, 0x20, 0, 0, 0x1000, program(0xD4, {}, playBody(0xD4, kRts))},
      {"cia-bit", "PSID", 0x1000, 0x1000, 0x1080, 2, 1, 0x10, 0, 0, 0x1000, program(0xD4, {}, playBody(0xD4, kRts))},
      {"cia-timer", "PSID", 0, 0, 0x1080, 1, 0, 0x10, 0, 0, 0x1000, program(0xD4, timer, playBody(0xD4, kRts))},
      {"two-chips", "PSID", 0x1000, 0x1000, 0x1080, 1, 0, 0x20, 0x42, 0, 0x1000,
       program(0xD4, voices(0xD4), playBody(0xD4, kRts))},
      {"three-chips", "PSID", 0x1000, 0x1000, 0x1080, 1, 0, 0x10, 0x42, 0xE0, 0x1000,
       program(0xD4, {}, playBody(0xD4, kRts))},
      {"irq-ram-vector", "RSID", 0x1000, 0x1000, 0, 1, 0, 0x20, 0, 0, 0x1000,
       program(0xD4, setVector(0x0314, 0x1080), playBody(0xD4, kRomExit))},
      {"irq-hardware-vector", "RSID", 0x1000, 0x1000, 0, 1, 0, 0x20, 0, 0, 0x1000,
       program(0xD4, concat(kernalOut, setVector(0xFFFE, 0x1080)), playBody(0xD4, kRti))},
      {"play-under-kernal", "PSID", 0xE000, 0xE000, 0xE080, 1, 0, 0x20, 0, 0, 0xE000,
       program(0xD4, {}, playBody(0xD4, kRts))},
      // Longer than the engine's 64 KiB, with data running past $FFFF.
      {"past-the-end", "PSID", 0x1000, 0x1000, 0x1080, 1, 0, 0x20, 0, 0, 0x1000,
       concat(program(0xD4, {}, playBody(0xD4, kRts)), std::vector<std::uint8_t>(66000, 0xEA))},
  };
  for (const Seed& s : seeds) {
    const std::string path = folder + "/seed-" + s.name + ".sid";
    const std::vector<std::uint8_t> bytes = fileOf(s);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}
