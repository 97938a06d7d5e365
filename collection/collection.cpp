/*
 * Resolves the chosen folder to a collection root, derives the cache path from it and runs the
 * command-line scan and search. A requested scan comes first and fills the index; a search then
 * loads the text databases under the root, queries the index and prints one line per tune. Results
 * go to one stream, notices and failures to the other, and a cache found damaged during a search
 * is emptied and refilled before the rows are printed.
 */
#include "collection/collection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include "collection/scan.h"
#include "library/catalogue.h"

namespace wavemoor::collection {

namespace {
constexpr int kAllResults = 1 << 30;

QString oneLine(QString text) {
  for (QChar& c : text)
    if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
  return text;
}
}  // namespace

QString collectionRoot(const QString& chosen) {
  const QDir dir(chosen);
  const QString inner = dir.filePath(QStringLiteral("C64Music"));
  // A DOCUMENTS folder marks the chosen folder as the root itself, even with a C64Music inside.
  // Otherwise /music holding C64Music gives /music/C64Music.
  if (QFileInfo(inner).isDir() && !QFileInfo(dir.filePath(QStringLiteral("DOCUMENTS"))).isDir())
    return QDir::cleanPath(QFileInfo(inner).absoluteFilePath());
  return QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
}

QString cacheFileFor(const QString& root) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (folder.isEmpty()) folder = QDir::tempPath() + QStringLiteral("/wavemoor-cache");
  // The key hashes the path's text, so root should come from collectionRoot: another spelling of
  // the same folder would get another cache.
  const QByteArray key = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  return folder + QStringLiteral("/collection-") + QString::fromLatin1(key) + QStringLiteral(".sqlite");
}

void CollectionTexts::load(const QString& root) {
  const QDir docs(QDir(root).filePath(QStringLiteral("DOCUMENTS")));
  haveLengths = lengths.load(docs.filePath(QStringLiteral("Songlengths.md5")));
  haveStil = stil.load(docs.filePath(QStringLiteral("STIL.txt")));
}

std::vector<std::int32_t> CollectionTexts::lengthsOf(const IndexedTune& tune) const {
  const QByteArray raw = QByteArray::fromHex(tune.md5);
  // An MD5 digest is 16 bytes; an empty or cut-off text decodes to fewer and counts as unknown.
  if (raw.size() != 16) return {};
  library::Md5 md5{};
  std::copy(raw.cbegin(), raw.cend(), md5.begin());
  const auto* l = lengths.lengths(md5);
  return l ? *l : std::vector<std::int32_t>{};
}

double CollectionTexts::lengthOf(const IndexedTune& tune, int subtune) const {
  const auto l = lengthsOf(tune);
  // Subtunes count from 1 and the list from 0: with 61000 and 5500 stored, subtune 2 gives 5.5
  // seconds. An entry of 0 or less counts as unknown and falls through.
  if (subtune >= 1 && static_cast<std::size_t>(subtune) <= l.size() && l[static_cast<std::size_t>(subtune - 1)] > 0)
    return l[static_cast<std::size_t>(subtune - 1)] / 1000.0;
  // The catalogue knows one playing time per file: that of its first subtune.
  return subtune <= 1 ? library::durationForFile(tune.path) : library::kDefaultLength;
}

const library::StilEntry* CollectionTexts::stilOf(const IndexedTune& tune) const {
  return stil.entry(QLatin1Char('/') + tune.path);
}

QString searchLine(const IndexedTune& tune, const CollectionTexts& texts) {
  // Adding 0.5 before the cast rounds to the nearest millisecond, so a product of 61233.9999 still
  // becomes 61234.
  const auto ms = static_cast<std::int32_t>(texts.lengthOf(tune, 1) * 1000.0 + 0.5);
  return QStringList{oneLine(tune.path), oneLine(tune.header.title), oneLine(tune.header.author),
                     oneLine(tune.header.released), library::lengthText(ms)}
      .join(QLatin1Char('\t'));
}

int runHeadless(const QString& chosen, bool scan, const QStringList& searchWords, QTextStream& out, QTextStream& err,
                const std::function<void(const ScanSummary&, const QString& root)>& afterScan) {
  const QString root = collectionRoot(chosen);
  Index index;
  QString error;
  if (!index.open(cacheFileFor(root), &error)) {
    err << "wavemoor: the collection's index cannot be opened: " << error << "\n";
    return 1;
  }
  if (!index.notice().isEmpty()) err << "wavemoor: " << index.notice() << "\n";
  if (scan) {
    ScanSummary s = scanCollection(index, root);
    // The second scan replaces the whole summary, so the first one's error no longer counts. If
    // the move to memory fails, the first summary stands and is judged below.
    if (s.cacheFull && index.moveToMemory(s.error)) {
      // What the cache took is given back; the scan goes on in memory.
      err << "wavemoor: " << index.notice() << "\n";
      s = scanCollection(index, root);
    }
    for (const QString& p : s.problems) err << "wavemoor: " << p << "\n";
    if (s.rootMissing) {
      err << "wavemoor: " << QDir::toNativeSeparators(root) << ": collection folder not found\n";
      return 1;
    }
    out << summaryLine(s, index.count()) << "\n";
    // Problems with single files were only printed above; an error fails the run, after the
    // summary but before afterScan can act on an incomplete scan.
    if (!s.error.isEmpty()) return 1;
    if (afterScan) afterScan(s, root);
  }
  if (!searchWords.isEmpty()) {
    // No scan to check the cache first: the search checks it itself (no
    // window waits here), and a damaged one is emptied and filled anew.
    if (QString problem; !scan && !index.verify(&problem)) {
      err << "wavemoor: the collection's cache is damaged (" << problem << "); it is built anew\n";
      index.reset();
    }
    if (!scan && index.count() == 0) {
      // Nothing indexed yet (or the cache was rebuilt): index first, quietly.
      const ScanSummary s = scanCollection(index, root);
      if (afterScan && !s.rootMissing && s.error.isEmpty()) afterScan(s, root);
      if (s.rootMissing) {
        err << "wavemoor: " << QDir::toNativeSeparators(root) << ": collection folder not found\n";
        return 1;
      }
    }
    CollectionTexts texts;
    texts.load(root);
    const QString words = searchWords.join(QLatin1Char(' '));
    std::vector<IndexedTune> found = index.search(words, SortBy::Title, kAllResults);
    // A failed read can leave a short or empty list that looks like a normal answer, so the
    // trouble state decides. The second search replaces the list, so rows from the first are not
    // printed twice.
    if (index.lastTrouble() == Index::Trouble::Damaged) {
      // A cache that fails a read is emptied, filled anew and asked again.
      err << "wavemoor: the collection's cache fails to read (" << index.lastError() << "); it is built anew\n";
      if (index.reset()) scanCollection(index, root);
      found = index.search(words, SortBy::Title, kAllResults);
    }
    for (const IndexedTune& t : found) out << searchLine(t, texts) << "\n";
  }
  out.flush();
  err.flush();
  return 0;
}

}  // namespace wavemoor::collection
