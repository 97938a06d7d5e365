/*
 * Parses the tune-information list into a hash of entries keyed by collection path, each a series
 * of text sections. parse() keeps a pointer to the entry being filled: a path line sets it, a
 * blank or '#' line clears it, a subtune marker opens a new section and other lines are added to
 * the latest section.
 */
#include "library/stil.h"

#include <QFile>
#include <cstring>

#include "library/tune_file.h"

namespace wavemoor::library {

namespace {
constexpr std::size_t kStilLimit = 64u << 20;  // the full list is about 3 MiB

// "(#12)" -> 12; 0 when the line is no subtune marker.
int subtuneMarker(const char* p, const char* end) {
  // 0 means "no marker", so a line "(#0)" is kept as ordinary text.
  if (end - p < 4 || p[0] != '(' || p[1] != '#' || end[-1] != ')') return 0;
  int n = 0;
  for (const char* q = p + 2; q < end - 1; ++q) {
    // The bound is tested before multiplying, so n reaches at most 1000009 and cannot overflow.
    if (*q < '0' || *q > '9' || n > 100000) return 0;
    n = n * 10 + (*q - '0');
  }
  return n;
}
}  // namespace

QString StilEntry::text() const {
  QString all;
  for (const StilSection& s : sections) {
    if (!all.isEmpty()) all += QLatin1Char('\n');
    if (s.subtune > 0) all += QStringLiteral("(#%1)\n").arg(s.subtune);
    all += s.text;
  }
  return all;
}

bool Stil::load(const QString& path, QString* error) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!readFileBounded(QFile::encodeName(path).toStdString(), kStilLimit, bytes, &reason)) {
    if (error) *error = QString::fromStdString(reason);
    return false;
  }
  parse(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  return true;
}

void Stil::parse(const QByteArray& latin1) {
  const char* p = latin1.constData();
  const char* const end = p + latin1.size();
  StilEntry* current = nullptr;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!eol) eol = end;
    const char* line = p;
    const char* lineEnd = eol;
    p = eol + 1;
    while (lineEnd > line && (lineEnd[-1] == '\r' || lineEnd[-1] == ' ' || lineEnd[-1] == '\t')) --lineEnd;
    if (line == lineEnd) {
      current = nullptr;  // a blank line closes the block
      continue;
    }
    if (*line == '#') {
      current = nullptr;
      continue;
    }
    if (*line == '/') {
      // Inserting may move the hash's entries, which is harmless to `current` because it is set
      // anew right after. A path met again starts over with the later block.
      StilEntry& e = entries_[QString::fromLatin1(line, lineEnd - line)];
      e.sections.clear();
      // The whole-tune section, there from the start so that back() below has something to return.
      e.sections.push_back({});
      current = &e;
      continue;
    }
    if (!current) {
      ++skipped_;  // text outside any block: nothing it could belong to
      continue;
    }
    if (const int n = subtuneMarker(line, lineEnd); n > 0) {
      // Drops the opening section if it got no text, so a block that begins with "(#1)" has no
      // empty section before it.
      if (current->sections.size() == 1 && current->sections.front().text.isEmpty()) current->sections.clear();
      current->sections.push_back({n, {}});
      continue;
    }
    QString& text = current->sections.back().text;
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QString::fromLatin1(line, lineEnd - line);
  }
}

// The pointer leads into the hash, and a later parse() may invalidate it.
const StilEntry* Stil::entry(const QString& collectionPath) const {
  const auto it = entries_.constFind(collectionPath);
  return it == entries_.cend() ? nullptr : &*it;
}

}  // namespace wavemoor::library
