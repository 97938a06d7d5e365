#include "playlists/m3u.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include "library/atomic_file.h"
#include "library/tune_file.h"

namespace wavemoor::m3u {
namespace {

// An #EXTINF title must stay on its line.
QString oneLine(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// A line as a notice quotes it: its start, and how long it is where cut.
QString quoted(const QString& line) {
  if (line.size() <= kQuotedLength) return line;
  return line.left(kQuotedLength) + QStringLiteral("... (%1 characters)").arg(line.size());
}

// Why the entry is no tune, read as a dropped file is: a regular file
// opened without blocking, with the PSID/RSID magic in its first bytes.
// Empty when it is one.
QString whyNoTune(const QString& path) {
  std::vector<std::uint8_t> head;
  std::string reason;
  if (!readFileBounded(QFile::encodeName(path).toStdString(), 4, head, &reason)) return QString::fromStdString(reason);
  const bool magic =
      head.size() == 4 && (head[0] == 'P' || head[0] == 'R') && head[1] == 'S' && head[2] == 'I' && head[3] == 'D';
  return magic ? QString() : QStringLiteral("not a SID tune");
}

QString pathLine(const QString& path, const QDir& folder) {
  const QString clean = QDir::cleanPath(path);
  QString relative = folder.relativeFilePath(clean);
  // Going up to the root and down again says no more than the absolute path.
  const bool upToRoot = relative.startsWith(QStringLiteral("../")) &&
                        relative.count(QStringLiteral("../")) >= folder.absolutePath().count(QLatin1Char('/'));
  if (QDir::isAbsolutePath(relative) || upToRoot) return clean;
  // A file whose name starts with "#" would read as a comment.
  if (relative.startsWith(QLatin1Char('#'))) relative.prepend(QStringLiteral("./"));
  return relative;
}

}  // namespace

QByteArray write(const QList<Entry>& entries, const QString& listFolder) {
  const QDir folder(listFolder);
  QString text = QStringLiteral("#EXTM3U\n");
  for (const Entry& entry : entries) {
    const QString shown = entry.author.isEmpty() ? entry.title : entry.author + QStringLiteral(" - ") + entry.title;
    text += QStringLiteral("#EXTINF:%1,%2\n").arg(entry.seconds).arg(oneLine(shown));
    text += pathLine(entry.path, folder) + QLatin1Char('\n');
  }
  return text.toUtf8();
}

bool save(const QString& listPath, const QList<Entry>& entries, QString* error) {
  return writeFileAtomically(listPath, write(entries, QFileInfo(listPath).absolutePath()), error);
}

ReadResult parse(const QByteArray& bytes, const QString& listFolder) {
  ReadResult result;
  QByteArray data = bytes;
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(data);
  if (utf8.hasError()) {
    // Older lists were often written in Latin-1; every byte is a character there.
    text = QString::fromLatin1(data);
    result.problems << QStringLiteral("the list is not UTF-8 text; it was read as Latin-1");
  }
  const QDir folder(listFolder);
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines.at(i);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString lineNo = QStringLiteral("line %1: ").arg(i + 1);
    if (line.trimmed().isEmpty()) continue;
    if (line.size() > kLineLimit) {
      result.problems << lineNo + QStringLiteral("too long for a file name, ignored: ") + quoted(line);
      continue;
    }
    if (line.startsWith(QLatin1Char('#'))) {
      // #EXTM3U, #EXTINF, the other #EXT... directives, #PLAYLIST and
      // comments ("# ...") name no tune; other "#" lines are unknown.
      const bool known = line.startsWith(QStringLiteral("#EXT")) || line.startsWith(QStringLiteral("#PLAYLIST:")) ||
                         line.startsWith(QStringLiteral("# ")) || line == QStringLiteral("#");
      if (!known) result.problems << lineNo + QStringLiteral("unknown line ignored: ") + quoted(line);
      continue;
    }
    QString path = line;
    if (line.contains(QStringLiteral("://"))) {
      const QUrl url(line);
      if (!url.isLocalFile()) {
        result.problems << lineNo + QStringLiteral("not a local file, ignored: ") + quoted(line);
        continue;
      }
      path = url.toLocalFile();
    }
    if (!QDir::isAbsolutePath(path)) path = folder.filePath(path);
    path = QDir::cleanPath(path);
    if (!QFileInfo::exists(path)) {
      result.problems << lineNo + QStringLiteral("missing file: ") + quoted(path);
      continue;
    }
    if (const QString why = whyNoTune(path); !why.isEmpty()) {
      result.problems << lineNo + QStringLiteral("left out (%1): ").arg(why) + quoted(path);
      continue;
    }
    result.paths << path;
  }
  return result;
}

bool load(const QString& listPath, ReadResult& result, QString* error) {
  result = {};
  QFile file(listPath);
  if (!QFileInfo(listPath).isFile() || !file.open(QIODevice::ReadOnly)) {
    if (error != nullptr) *error = QFileInfo(listPath).isDir() ? QStringLiteral("is a folder") : file.errorString();
    return false;
  }
  if (file.size() > kListLimit) {
    if (error != nullptr) *error = QStringLiteral("larger than %1 MiB, not a playlist").arg(kListLimit >> 20);
    return false;
  }
  result = parse(file.read(kListLimit), QFileInfo(listPath).absolutePath());
  return true;
}

}  // namespace wavemoor::m3u
