// The player's built-in knowledge of its tunes: the chart, the playing times,
// and the rules that turn a tune path into a name, a playing time and an author.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace wavemoor::library {

const QHash<QString, int>& topRankings();   // 101 entries, ranks 1..101
const QHash<QString, int>& trackLengths();  // 100 entries, seconds

inline constexpr int kUnrankedRank = 999;
inline constexpr double kDefaultLength = 180.0;  // a tune the table does not know; the player and the renderer

QString tuneName(const QString& path);     // last component less its last extension
QString displayName(const QString& path);  // tune name with "_" shown as " "
int rankForFile(const QString& path);      // kUnrankedRank when not in the chart
double durationForFile(const QString& path);
// The header's author (as headerText()), reading at most 126 bytes; none when
// the file cannot be read or is no tune (its header is refused: sid_header.h).
std::optional<QString> tuneAuthor(const QString& path);
QString authorFromFile(const QString& path);  // tuneAuthor(), "" where none

}  // namespace wavemoor::library
