/*
 * Reads a text database of playing times into a hash map keyed by MD5 digest, and computes the
 * digests used to look tunes up in it. Loading goes through the bounded file reader and hands the
 * whole text to parse(), which walks it line by line and relies on small strict parsers for the
 * digest and for each length. A line that fails either parser is counted and left out without
 * stopping the rest.
 */
#include "library/songlengths.h"

#include <QCryptographicHash>
#include <QFile>
#include <cstring>

#include "library/tune_file.h"

namespace wavemoor::library {

namespace {

// A database larger than this is not one (the full collection's is ~5 MiB).
constexpr std::size_t kDatabaseLimit = 64u << 20;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes exactly 32 hex digits in either case. On failure `out` may already be partly written, so
// it counts only when the result is true.
bool parseMd5(const char* p, const char* end, Md5& out) {
  if (end - p != 32) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = hexDigit(p[2 * i]), lo = hexDigit(p[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

Md5 md5OfBytes(const std::uint8_t* data, std::size_t size) {
  const QByteArray digest = QCryptographicHash::hash(
      QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), QCryptographicHash::Md5);
  Md5 m{};
  std::memcpy(m.data(), digest.constData(), m.size());
  return m;
}

bool md5OfFile(const QString& path, Md5& out) {
  std::vector<std::uint8_t> bytes;
  // One byte past the engine's bound tells a whole tune from a cut-off read.
  if (!readFileBounded(QFile::encodeName(path).toStdString(), kTuneFileLimit + 1, bytes)) return false;
  if (bytes.size() > kTuneFileLimit) return false;
  out = md5OfBytes(bytes.data(), bytes.size());
  return true;
}

QByteArray md5Hex(const Md5& md5) {
  return QByteArray(reinterpret_cast<const char*>(md5.data()), static_cast<qsizetype>(md5.size())).toHex();
}

// "1:02.500" gives 1 minute and 2 seconds, 62000 ms, and then 500 ms from the fraction: 62500.
std::int32_t parseLengthMs(const char* p, const char* end) {
  std::int64_t minutes = 0;
  int digits = 0;
  while (p < end && *p >= '0' && *p <= '9' && digits < 5) minutes = minutes * 10 + (*p++ - '0'), ++digits;
  if (digits == 0 || p == end || *p++ != ':') return -1;
  // Seconds are exactly two digits from 00 to 59, so "1:5" and "1:60" are both refused.
  if (end - p < 2 || p[0] < '0' || p[0] > '5' || p[1] < '0' || p[1] > '9') return -1;
  std::int64_t ms = (minutes * 60 + (p[0] - '0') * 10 + (p[1] - '0')) * 1000;
  p += 2;
  if (p < end && *p == '.') {
    ++p;
    // The scale gives each digit its place: ".5" adds 500 ms and ".05" adds 50. A fourth digit is
    // left unread and fails the end test below.
    int scale = 100, fraction = 0;
    while (p < end && *p >= '0' && *p <= '9' && fraction < 3) ms += (*p++ - '0') * scale, scale /= 10, ++fraction;
    if (fraction == 0) return -1;
  }
  // Older databases mark lengths with attributes such as "(G)" or "(M)".
  if (p < end && *p == '(') {
    const char* close = static_cast<const char*>(std::memchr(p, ')', static_cast<std::size_t>(end - p)));
    if (!close) return -1;
    p = close + 1;
  }
  // Whatever is left over, such as text after the closing bracket, makes the whole word invalid.
  return p == end ? static_cast<std::int32_t>(ms) : -1;
}

QString lengthText(std::int32_t ms) {
  const std::int32_t s = ms / 1000;
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::size_t SongLengths::Md5Hash::operator()(const Md5& m) const noexcept {
  std::size_t h;  // MD5 digests are evenly spread already
  // The first bytes of the digest serve as the hash; the map still compares all 16 bytes to tell
  // keys apart.
  std::memcpy(&h, m.data(), sizeof h);
  return h;
}

bool SongLengths::load(const QString& path, QString* error) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!readFileBounded(QFile::encodeName(path).toStdString(), kDatabaseLimit, bytes, &reason)) {
    if (error) *error = QString::fromStdString(reason);
    return false;
  }
  // parse() adds to what is already held, so a second load merges into the first.
  parse(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  return true;
}

void SongLengths::parse(const QByteArray& text) {
  entries_.reserve(entries_.size() + static_cast<std::size_t>(text.size() / 80));
  const char* p = text.constData();
  const char* const end = p + text.size();
  std::vector<std::int32_t> lengths;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!eol) eol = end;
    const char* line = p;
    const char* lineEnd = eol;
    // For a last line without a newline this steps beyond `end`, which ends the loop.
    p = eol + 1;
    while (line < lineEnd && isSpace(*line)) ++line;
    while (lineEnd > line && isSpace(lineEnd[-1])) --lineEnd;
    if (line == lineEnd || *line == ';' || *line == '[') continue;  // blank, comment, section

    const char* eq = static_cast<const char*>(std::memchr(line, '=', static_cast<std::size_t>(lineEnd - line)));
    Md5 md5{};
    // The digest must touch the '=': a space between them makes 33 characters, and the line is
    // skipped.
    if (!eq || !parseMd5(line, eq, md5)) {
      ++skipped_;
      continue;
    }
    lengths.clear();
    bool good = true;
    // A length's position is its subtune number, so one bad word drops the whole line; leaving out
    // just that word would shift the later subtunes.
    for (const char* q = eq + 1; q < lineEnd && good;) {
      while (q < lineEnd && isSpace(*q)) ++q;
      const char* w = q;
      while (q < lineEnd && !isSpace(*q)) ++q;
      if (w == q) break;
      const std::int32_t ms = parseLengthMs(w, q);
      if (ms < 0)
        good = false;
      else
        lengths.push_back(ms);
    }
    if (!good || lengths.empty()) {
      ++skipped_;
      continue;
    }
    // Copied, since the buffer is reused for the next line. A digest seen again takes the later
    // line's lengths.
    entries_[md5] = lengths;
  }
}

// The pointer leads into the map, so it must not outlive this object.
const std::vector<std::int32_t>* SongLengths::lengths(const Md5& md5) const {
  const auto it = entries_.find(md5);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace wavemoor::library
