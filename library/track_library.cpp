#include "library/track_library.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <vector>

#include "library/catalogue.h"

namespace wavemoor::library {

namespace {

// "sid", "SID" and "Sid" all count; a leading dot starts a hidden name, not an
// extension, the same rule tuneName() uses.
bool hasTuneExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot > 0 && fileName.size() - dot == 4 &&
         QStringView(fileName).mid(dot + 1).compare(QLatin1String("sid"), Qt::CaseInsensitive) == 0;
}

// Orders `files` by a key computed once per path; equal keys keep their order.
template <typename Key, typename Less>
void sortByKey(QStringList& files, const std::vector<Key>& keys, Less less) {
  std::vector<qsizetype> order(static_cast<std::size_t>(files.size()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    return less(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
  });
  QStringList sorted;
  sorted.reserve(files.size());
  for (qsizetype i : order) sorted.append(files.at(i));
  files.swap(sorted);
}

}  // namespace

TuneFolderCandidates defaultTuneFolderCandidates() {
  const QString exeDir = QCoreApplication::applicationDirPath();
  return {QDir::cleanPath(exeDir + QLatin1String("/../share/wavemoor")), exeDir, QDir::currentPath()};
}

QString findTuneFolder(const TuneFolderCandidates& candidates) {
  for (const QString& base : {candidates.resourceDir, candidates.executableDir, candidates.workingDir}) {
    if (base.isEmpty()) continue;  // an unknown place, not the working folder
    const QString folder = QDir(base).filePath(QStringLiteral("sids"));
    if (QFileInfo(folder).isDir()) return folder;
  }
  return {};
}

QStringList listTuneFolder(const QString& folder) {
  QStringList paths;
  if (folder.isEmpty()) return paths;
  // Regular files (and links to them) only: a sub-folder, FIFO or device named
  // x.sid is not a tune. Unsorted: the order the file system gives.
  QDirIterator it(folder, QDir::Files | QDir::Hidden);
  const QDir dir(folder);
  while (it.hasNext()) {
    it.next();
    const QString name = it.fileName();
    if (!hasTuneExtension(name)) continue;
    const QString path = dir.filePath(name);
    // The filter lets a link to a device through, so the entry's target is
    // looked at once more: a regular file only. A name that is not valid in
    // the file-name encoding does not survive decoding either; such a path
    // names no file and is not listed.
    if (!QFileInfo(path).isFile()) continue;
    paths.append(path);
  }
  return paths;
}

qsizetype appendNewPaths(QStringList& files, const QStringList& paths) {
  QSet<QString> held(files.begin(), files.end());
  const qsizetype before = files.size();
  for (const QString& path : paths) {
    if (held.contains(path)) continue;
    held.insert(path);
    files.append(path);
  }
  return files.size() - before;
}

void sortFiles(QStringList& files, int sortMode) {
  if (sortMode == 0) {
    std::vector<int> ranks;
    ranks.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& path : files) ranks.push_back(rankForFile(path));
    sortByKey(files, ranks, std::less<int>());
    return;
  }
  QCollator collator;  // the system locale
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // compare(), not sortKey(): in the C locale Qt's sort keys ignore the case setting.
  std::vector<QString> names;
  names.reserve(static_cast<std::size_t>(files.size()));
  for (const QString& path : files) names.push_back(displayName(path));
  sortByKey(files, names, [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

}  // namespace wavemoor::library
