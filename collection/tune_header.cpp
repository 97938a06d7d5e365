/*
 * Turns the leading bytes of a tune file into the fields the index keeps, and picks a year out of
 * the release text. parseTuneHeader leaves the checking to library::readSidHeader and copies its
 * fields only when that returns no reason to refuse; text and choice turn raw fields and flag bits
 * into strings.
 */
#include "collection/tune_header.h"

#include <QByteArrayView>

#include "library/header_text.h"
#include "library/sid_header.h"

namespace wavemoor::collection {

namespace {

// Takes a fixed 32 bytes, so `raw` must point at a field at least that long.
QString text(const char* raw) { return library::headerText(QByteArrayView(raw, 32)); }

// Two bits of the flags word: 1 = first choice, 2 = second, 3 = both, 0 = unknown.
QString choice(int bits, const char* first, const char* second) {
  switch (bits & 3) {
    case 1: return QLatin1String(first);
    case 2: return QLatin1String(second);
    case 3: return QStringLiteral("%1/%2").arg(QLatin1String(first), QLatin1String(second));
    default: return QStringLiteral("unknown");
  }
}

}  // namespace

bool parseTuneHeader(const std::vector<std::uint8_t>& b, TuneHeader& out, std::string* why, std::uint64_t fileSize) {
  // Cleared first, so a refused header leaves defaults and not an earlier tune's values.
  out = {};
  library::SidHeader h;
  const std::string reason = library::readSidHeader(b.data(), b.size(), h, fileSize);
  if (why != nullptr) *why = reason;
  if (!reason.empty()) return false;
  out.rsid = h.rsid;
  out.version = h.version;
  out.subtunes = h.subtunes;
  out.startSong = h.startSong;
  out.playZero = h.playAddress == 0;
  out.title = text(h.title);
  out.author = text(h.author);
  out.released = text(h.released);
  // With flags 0x24 and two chips, shifting by 2 leaves 1, PAL; by 4 leaves 2, 8580; by 6 leaves
  // 0, so models becomes "8580, 8580".
  out.clock = choice(h.flags >> 2, "PAL", "NTSC");
  out.models = choice(h.flags >> 4, "6581", "8580");
  out.chips = h.chips;
  // A further chip's model bits of 0 mean "the same as the first".
  for (int chip = 2, shift = 6; chip <= h.chips; ++chip, shift += 2)
    out.models += QStringLiteral(", ") + ((h.flags >> shift & 3) ? choice(h.flags >> shift, "6581", "8580")
                                                                 : choice(h.flags >> 4, "6581", "8580"));
  return true;
}

int releaseYear(const QString& released) {
  const qsizetype n = released.size();
  for (qsizetype i = 0; i + 4 <= n; ++i) {
    // Without this, "31987" would give 1987 from its tail.
    if (i > 0 && released.at(i - 1).isDigit()) continue;
    int year = 0;
    qsizetype j = i;
    for (; j < i + 4 && released.at(j).isDigit(); ++j) year = year * 10 + released.at(j).digitValue();
    if (j == i + 4 && (j == n || !released.at(j).isDigit()) && year >= 1970 && year <= 2099) return year;
  }
  return 0;
}

}  // namespace wavemoor::collection
