// PSID/RSID images built in tests: a 124-byte version-2 header (big-endian
// words), the two bytes at the data offset that the loader always skips (the
// load address, low byte first, when the header's load address is 0), then
// the tune's code and data. Every test and benchmark that needs a tune file
// builds it here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace wavemoor::testing {

struct PsidSpec {
  std::string magic = "PSID";   // or "RSID"
  std::uint16_t load = 0x1000;  // where the code lands
  bool loadInHeader = true;     // false: header load address 0, the data gives it
  std::uint16_t init = 0x1000;
  std::uint16_t play = 0x1003;  // 0: the tune installs its own interrupt handler
  std::uint8_t subtunes = 1;
  std::uint32_t speed = 0;    // bit n: subtune n is CIA-timed
  std::uint8_t flags = 0x20;  // bits 4-5: chip model (0x10 6581, 0x20 8580)
  std::uint8_t sid2 = 0;      // address bytes of the second and third chip
  std::uint8_t sid3 = 0;
  std::string title{};  // header texts: raw bytes, at most 32 each
  std::string author{};
  std::string released{};
  std::vector<std::uint8_t> code{};  // the data section after the two skipped bytes
};

inline std::vector<std::uint8_t> buildPsid(const PsidSpec& s) {
  std::vector<std::uint8_t> f(124, 0);
  const auto word = [&f](std::size_t at, std::uint32_t v) {
    f[at] = static_cast<std::uint8_t>(v >> 8);
    f[at + 1] = static_cast<std::uint8_t>(v);
  };
  const auto text = [&f](std::size_t at, const std::string& v) {
    std::copy_n(v.begin(), std::min<std::size_t>(v.size(), 32), f.begin() + static_cast<std::ptrdiff_t>(at));
  };
  std::copy_n(s.magic.begin(), std::min<std::size_t>(s.magic.size(), 4), f.begin());
  word(4, 2);    // version
  word(6, 124);  // data offset
  word(8, s.loadInHeader ? s.load : 0);
  word(10, s.init);
  word(12, s.play);
  word(14, s.subtunes);
  word(16, 1);  // start subtune
  word(18, s.speed >> 16);
  word(20, s.speed & 0xFFFF);
  text(22, s.title);
  text(54, s.author);
  text(86, s.released);
  f[119] = s.flags;
  f[122] = s.sid2;
  f[123] = s.sid3;
  f.push_back(static_cast<std::uint8_t>(s.load));
  f.push_back(static_cast<std::uint8_t>(s.load >> 8));
  f.insert(f.end(), s.code.begin(), s.code.end());
  return f;
}

}  // namespace wavemoor::testing
