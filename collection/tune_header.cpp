#include "collection/tune_header.h"

#include <QByteArrayView>

#include "library/header_text.h"

namespace wavemoor::collection {

namespace {

// The smallest file the player's loader takes: a whole header (124 bytes).
constexpr std::size_t kSmallestTune = 124;

int be16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] << 8 | b[at + 1]; }

QString text(const std::vector<std::uint8_t>& b, std::size_t at) {
  return library::headerText(QByteArrayView(reinterpret_cast<const char*>(b.data()) + at, 32));
}

// Two bits of the flags word: 1 = first choice, 2 = second, 3 = both, 0 = unknown.
QString choice(int bits, const char* first, const char* second) {
  switch (bits & 3) {
    case 1: return QLatin1String(first);
    case 2: return QLatin1String(second);
    case 3: return QStringLiteral("%1/%2").arg(QLatin1String(first), QLatin1String(second));
    default: return QStringLiteral("unknown");
  }
}

// A further chip's address byte: $42-$FE (even) names $D420-$DFE0.
bool chipAddress(std::uint8_t a) { return a >= 0x42 && (a < 0x80 || a >= 0xE0) && (a & 1) == 0; }

}  // namespace

bool parseTuneHeader(const std::vector<std::uint8_t>& b, TuneHeader& out) {
  out = {};
  if (b.size() < kSmallestTune) return false;
  const bool psid = b[0] == 'P' && b[1] == 'S' && b[2] == 'I' && b[3] == 'D';
  const bool rsid = b[0] == 'R' && b[1] == 'S' && b[2] == 'I' && b[3] == 'D';
  if (!psid && !rsid) return false;
  out.rsid = rsid;
  out.version = be16(b, 4);
  out.subtunes = be16(b, 14);
  out.startSong = be16(b, 16);
  out.playZero = be16(b, 12) == 0;
  out.title = text(b, 0x16);
  out.author = text(b, 0x36);
  out.released = text(b, 0x56);

  int flags = 0;
  std::uint8_t sid2 = 0, sid3 = 0;
  if (out.version >= 2) {
    flags = be16(b, 0x76);
    if (out.version >= 3 && chipAddress(b[0x7A])) sid2 = b[0x7A];
    if (out.version >= 4 && chipAddress(b[0x7B]) && b[0x7B] != sid2) sid3 = b[0x7B];
  }
  out.clock = choice(flags >> 2, "PAL", "NTSC");
  out.models = choice(flags >> 4, "6581", "8580");
  out.chips = 1;
  if (sid2) {
    ++out.chips;
    // A second chip's model bits of 0 mean "the same as the first".
    out.models += QStringLiteral(", ") +
                  ((flags >> 6 & 3) ? choice(flags >> 6, "6581", "8580") : choice(flags >> 4, "6581", "8580"));
  }
  if (sid3) {
    ++out.chips;
    out.models += QStringLiteral(", ") +
                  ((flags >> 8 & 3) ? choice(flags >> 8, "6581", "8580") : choice(flags >> 4, "6581", "8580"));
  }
  return true;
}

int releaseYear(const QString& released) {
  const qsizetype n = released.size();
  for (qsizetype i = 0; i + 4 <= n; ++i) {
    if (i > 0 && released.at(i - 1).isDigit()) continue;
    int year = 0;
    qsizetype j = i;
    for (; j < i + 4 && released.at(j).isDigit(); ++j) year = year * 10 + released.at(j).digitValue();
    if (j == i + 4 && (j == n || !released.at(j).isDigit()) && year >= 1970 && year <= 2099) return year;
  }
  return 0;
}

}  // namespace wavemoor::collection
