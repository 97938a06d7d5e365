// Playlists out and in as M3U/M3U8: UTF-8 text, one tune per line, an
// "#EXTINF:<seconds>,<author> - <title>" line before each written tune.
// Paths inside the list's folder (or below or beside it) are written
// relative to that folder, so a list moved with its tunes keeps working;
// relative paths read are resolved against the list's folder.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace wavemoor::m3u {

// One tune as written: its file and what the #EXTINF line says of it.
struct Entry {
  QString path;  // absolute
  QString title;
  QString author;    // may be empty
  int seconds = -1;  // -1: unknown
};

// The list's text for `entries`, with paths relative to `listFolder` where
// that is shorter than going up to the root.
QByteArray write(const QList<Entry>& entries, const QString& listFolder);

// Writes the list atomically (nothing is replaced when writing fails).
bool save(const QString& listPath, const QList<Entry>& entries, QString* error);

// What reading a list found: the tunes that exist, in order, and one line
// of text per thing skipped (an unknown line, a missing file, a URL).
struct ReadResult {
  QStringList paths;  // absolute, clean
  QStringList problems;
};

// Each entry is checked as a dropped file is: a regular file whose first
// bytes are a PSID/RSID header (anything else, a device, the list itself, a
// file that is no tune, is left out and reported). A line longer than
// kLineLimit characters names no file (the longest path, 4,096 bytes, is at
// most 12,288 characters even as a file URL with every byte escaped) and is
// skipped; a notice quotes at most kQuotedLength characters of a line.
inline constexpr qsizetype kLineLimit = 16384;
inline constexpr qsizetype kQuotedLength = 80;
ReadResult parse(const QByteArray& text, const QString& listFolder);

// Reads the list at `listPath`; a list that cannot be read at all gives no
// paths, and the reason in `error`. The list is read up to `limit` bytes.
inline constexpr qint64 kListLimit = 8 * 1024 * 1024;
bool load(const QString& listPath, ReadResult& result, QString* error);

}  // namespace wavemoor::m3u
