/*
 * Judges a tune from the first bytes of its file. Apart from hasTuneHeader, each query parses them
 * afresh through readHeader, whose empty result means the header was taken; h is read only then,
 * and a refused header gives a fixed fallback or, in unplayableReason, the reader's reason.
 */
#include "library/playability.h"

#include "library/sid_header.h"

namespace wavemoor::library {
namespace {

// Flags bit 1 of an RSID tune: the tune is a C64 BASIC program.
constexpr int kBasicFlag = 0x02;
constexpr std::uint8_t kOpcodeBrk = 0x00;

std::string readHeader(QByteArrayView header, SidHeader& h, qint64 fileSize = 0) {
  return readSidHeader(reinterpret_cast<const std::uint8_t*>(header.data()), static_cast<std::size_t>(header.size()), h,
                       fileSize > 0 ? static_cast<std::uint64_t>(fileSize) : 0);
}

}  // namespace

std::uint32_t headerPlayAddress(QByteArrayView header) {
  SidHeader h;
  return readHeader(header, h).empty() ? h.playAddress : 0;
}

int headerStartSong(QByteArrayView header) {
  SidHeader h;
  return readHeader(header, h).empty() ? h.startSong : 0;
}

bool hasTuneHeader(QByteArrayView header) {
  // Must come first, as first(4) needs at least 4 bytes.
  if (header.size() < kTuneHeaderBytes) return false;
  const QByteArrayView magic = header.first(4);
  return magic == QByteArrayView("PSID") || magic == QByteArrayView("RSID");
}

int headerSubtunes(QByteArrayView header) {
  SidHeader h;
  return readHeader(header, h).empty() ? h.subtunes : 1;
}

QString unplayableReason(QByteArrayView header, const AfterInit* afterInit, qint64 fileSize) {
  SidHeader h;
  if (const std::string why = readHeader(header, h, fileSize); !why.empty()) return QString::fromStdString(why);
  if (h.rsid && (h.flags & kBasicFlag) != 0) return QStringLiteral("a BASIC program, which needs the C64's BASIC ROM");
  // A vector of 0x1080 with 0x00 found there counts as silent; with 0xEE there the tune passes. A
  // header play address other than 0 skips this test.
  if (afterInit != nullptr && !afterInit->interrupts && h.playAddress == 0 &&
      (afterInit->playAddress == 0 || afterInit->firstOpcode == kOpcodeBrk))
    return QStringLiteral("silent: no play address, and its init routine sets no interrupt handler");
  return {};
}

}  // namespace wavemoor::library
