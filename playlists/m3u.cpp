#include "playlists/m3u.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

namespace wavemoor::m3u {
namespace {

// An #EXTINF title must stay on its line.
QString oneLine(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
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
  QSaveFile file(listPath);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error != nullptr) *error = file.errorString();
    return false;
  }
  file.write(write(entries, QFileInfo(listPath).absolutePath()));
  if (!file.commit()) {
    if (error != nullptr) *error = file.errorString();
    return false;
  }
  return true;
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
    if (line.startsWith(QLatin1Char('#'))) {
      // #EXTM3U, #EXTINF, the other #EXT... directives, #PLAYLIST and
      // comments ("# ...") name no tune; other "#" lines are unknown.
      const bool known = line.startsWith(QStringLiteral("#EXT")) || line.startsWith(QStringLiteral("#PLAYLIST:")) ||
                         line.startsWith(QStringLiteral("# ")) || line == QStringLiteral("#");
      if (!known) result.problems << lineNo + QStringLiteral("unknown line ignored: ") + line;
      continue;
    }
    QString path = line;
    if (line.contains(QStringLiteral("://"))) {
      const QUrl url(line);
      if (!url.isLocalFile()) {
        result.problems << lineNo + QStringLiteral("not a local file, ignored: ") + line;
        continue;
      }
      path = url.toLocalFile();
    }
    if (!QDir::isAbsolutePath(path)) path = folder.filePath(path);
    path = QDir::cleanPath(path);
    if (!QFileInfo(path).isFile()) {
      result.problems << lineNo + QStringLiteral("missing file: ") + path;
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
