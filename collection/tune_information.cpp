/*
 * Collects what is known of one tune and lays it out as text. describeTune asks the index first
 * and reads the file itself only when the index has no answer; informationText then formats the
 * result without changing it. Between the two calls the caller sets subtune, subtunePlaying and
 * unplayable, which describeTune leaves at their defaults.
 */
#include "collection/tune_information.h"

#include <QDir>
#include <QFile>

#include "collection/collection.h"
#include "collection/index.h"
#include "library/catalogue.h"
#include "library/songlengths.h"
#include "library/tune_file.h"
#include "library/tune_length.h"

namespace wavemoor::collection {

TuneInformation describeTune(const QString& path, const QString& root, const Index* index,
                             const CollectionTexts* texts) {
  TuneInformation info;
  info.path = path;
  // The closing slash keeps a sibling folder out: with root "/music/sid", "/music/sid2/a.sid" does
  // not match. It also makes path.mid() below yield "a.sid" for "/music/sid/a.sid", the relative
  // form the scan stores as key.
  const QString prefix = root.isEmpty() ? QString() : QDir::cleanPath(root) + QLatin1Char('/');
  IndexedTune indexed;
  if (!prefix.isEmpty() && path.startsWith(prefix) && index && index->find(path.mid(prefix.size()), indexed)) {
    info.collectionPath = QLatin1Char('/') + indexed.path;
    // True without opening the file here: the scan puts a tune in the index only after its header
    // has parsed.
    info.readable = true;
    info.header = indexed.header;
    if (texts) {
      info.lengths = texts->lengthsOf(indexed);
      if (const library::StilEntry* e = texts->stilOf(indexed)) info.stil = e->text();
    }
    // Covers both a call without texts and texts that have no lengths for this tune.
    if (info.lengths.empty()) info.lengths = library::databaseLengths(path);
    return info;
  }
  std::vector<std::uint8_t> bytes;
  info.readable = wavemoor::readFileBounded(QFile::encodeName(path).toStdString(), wavemoor::kTuneFileLimit, bytes) &&
                  parseTuneHeader(bytes, info.header);
  if (info.readable) info.lengths = library::databaseLengths(path);
  return info;
}

QString informationText(const TuneInformation& info) {
  QStringList lines;
  const auto line = [&lines](const char* label, const QString& value) {
    lines << QLatin1String(label) + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("-") : value);
  };
  // What stops the tune comes first: it explains a dimmed row or a failed start.
  if (!info.unplayable.isEmpty()) line("Can't be played", info.unplayable);
  // The header holds only defaults here, so its lines are left out.
  if (!info.readable) {
    line("Path", QDir::toNativeSeparators(info.path));
    lines << QStringLiteral("The file cannot be read as a tune.");
    return lines.join(QLatin1Char('\n'));
  }
  const TuneHeader& h = info.header;
  line("Title", h.title);
  line("Author", h.author);
  line("Released", h.released);
  line("Format", h.rsid ? QStringLiteral("RSID (real C64 interrupts)") : QStringLiteral("PSID"));
  line("Chips", QStringLiteral("%1 (%2)").arg(h.chips).arg(h.models));
  line("Clock", h.clock);
  QStringList subtunes;
  for (int i = 1; i <= h.subtunes; ++i) {
    // Lengths count from 0 and subtunes from 1: subtune 3 needs three entries and takes
    // lengths[2]. A list shorter than the subtune count falls back for the rest, where
    // tuneLength's 180 becomes 180000 ms.
    const bool known = static_cast<std::size_t>(i) <= info.lengths.size();
    const QString length =
        known ? library::lengthText(info.lengths[static_cast<std::size_t>(i - 1)])
              : library::lengthText(static_cast<std::int32_t>(library::tuneLength(info.path, i) * 1000.0)) +
                    QStringLiteral(" (not in the song-length database)");
    QString marks;
    if (i == h.startSong) marks += QStringLiteral(" (start)");
    // A subtune of 0 matches no row, as i starts at 1; the start song can carry both marks.
    if (i == info.subtune)
      marks += info.subtunePlaying ? QStringLiteral(" (playing)") : QStringLiteral(" (this entry)");
    subtunes << QStringLiteral("  %1%2  %3").arg(i).arg(marks, length);
  }
  line("Subtunes", QString::number(h.subtunes));
  lines += subtunes;
  line("Path", QDir::toNativeSeparators(info.path));
  if (!info.collectionPath.isEmpty()) line("In the collection", info.collectionPath);
  if (!info.stil.isEmpty()) lines << QString() << info.stil;
  return lines.join(QLatin1Char('\n'));
}

}  // namespace wavemoor::collection
