#include "library/playability.h"

namespace wavemoor::library {
namespace {

// Header offsets (big-endian words).
constexpr qsizetype kVersion = 4;
constexpr qsizetype kPlayAddress = 12;
constexpr qsizetype kStartSong = 16;
constexpr qsizetype kFlagsLow = 119;
// Flags bit 1 of an RSID tune: the tune is a C64 BASIC program.
constexpr std::uint8_t kBasicFlag = 0x02;
constexpr std::uint8_t kOpcodeBrk = 0x00;

std::uint32_t word(QByteArrayView header, qsizetype at) {
  if (header.size() < at + 2) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(header[at]) * 256u +
                                    static_cast<std::uint8_t>(header[at + 1]));
}

}  // namespace

std::uint32_t headerPlayAddress(QByteArrayView header) { return word(header, kPlayAddress); }

int headerStartSong(QByteArrayView header) { return static_cast<int>(word(header, kStartSong)); }

bool hasTuneHeader(QByteArrayView header) {
  if (header.size() < kTuneHeaderBytes) return false;
  const QByteArrayView magic = header.first(4);
  return magic == QByteArrayView("PSID") || magic == QByteArrayView("RSID");
}

QString unplayableReason(QByteArrayView header, const AfterInit* afterInit) {
  if (header.size() < kTuneHeaderBytes) return QStringLiteral("the file is too short to be a tune");
  if (!hasTuneHeader(header)) return QStringLiteral("not a PSID or RSID tune");
  const bool rsid = header.first(4) == QByteArrayView("RSID");
  const bool hasFlags = word(header, kVersion) >= 2;
  if (rsid && hasFlags && (static_cast<std::uint8_t>(header[kFlagsLow]) & kBasicFlag) != 0)
    return QStringLiteral("a BASIC program, which needs the C64's BASIC ROM");
  if (afterInit != nullptr && !afterInit->interrupts && headerPlayAddress(header) == 0 &&
      (afterInit->playAddress == 0 || afterInit->firstOpcode == kOpcodeBrk))
    return QStringLiteral("silent: no play address, and its init routine sets no interrupt handler");
  return {};
}

}  // namespace wavemoor::library
