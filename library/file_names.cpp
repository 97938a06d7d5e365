/*
 * Finds .sid entries whose names Qt cannot round-trip and words the notice about them. The folder
 * is read with readdir because the raw bytes are needed, both for the test in decodesExactly and
 * for the marks set by markedName.
 */
#include "library/file_names.h"

#include <dirent.h>

#include <QFile>
#include <QStringDecoder>

namespace wavemoor::library {

bool decodesExactly(const QByteArray& bytes) { return QFile::encodeName(QFile::decodeName(bytes)) == bytes; }

QString markedName(const QByteArray& bytes) {
  QString out;
  qsizetype i = 0;
  while (i < bytes.size()) {
    // The longest run from here that decodes cleanly, else one marked byte.
    qsizetype end = i;
    // For "Caf\xE9.sid" the run shrinks from 8 bytes to 3 and yields "Caf"; no run from index 3
    // decodes, so that byte is marked, and ".sid" follows whole.
    for (qsizetype n = bytes.size(); n > i; --n) {
      // Stateless makes a sequence cut off at the run's end an error instead of being held for a
      // next call.
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString run = utf8(bytes.mid(i, n - i));
      if (!utf8.hasError()) {
        out += run;
        end = n;
        break;
      }
    }
    if (end > i) {
      i = end;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes.at(i));
    out += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    ++i;
  }
  return out;
}

QStringList undecodableTuneNames(const QString& folder) {
  QStringList names;
  if (folder.isEmpty()) return names;
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    // At least 5 bytes means something stands before the extension.
    if (name.size() < 5 || name.right(4).toLower() != ".sid" || decodesExactly(name)) continue;
    names.append(markedName(name));
  }
  ::closedir(dir);
  return names;
}

QString leftOutNote(const QStringList& names, const QString& where) {
  if (names.isEmpty()) return {};
  const QString which = names.size() <= 3 ? names.join(QStringLiteral(", "))
                                          : names.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(", ...");
  // The outer arg call fills its places in one pass, so a "%1" inside a file name stays as it is.
  return QStringLiteral("wavemoor: %1 left out of %2: %3 not valid UTF-8, so the player cannot open %4 (%5)")
      .arg(names.size() == 1 ? QStringLiteral("1 tune file is") : QStringLiteral("%1 tune files are").arg(names.size()),
           where, names.size() == 1 ? QStringLiteral("its name is") : QStringLiteral("their names are"),
           names.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"), which);
}

}  // namespace wavemoor::library
