#include "collection/scan.h"

#include <dirent.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <set>
#include <utility>
#include <vector>

#include "library/songlengths.h"
#include "library/tune_file.h"

namespace wavemoor::collection {

namespace {

constexpr int kBatch = 2000;         // files written per transaction
constexpr int kProgressEvery = 256;  // files between two progress reports
constexpr int kMaxDepth = 64;        // folders deeper than this are not walked

struct Found {
  std::string native;  // full path as the file system names it
  QString relative;
};

bool isSidName(const char* name) {
  const std::size_t n = std::strlen(name);
  return n > 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 's' && (name[n - 2] | 0x20) == 'i' &&
         (name[n - 1] | 0x20) == 'd';
}

qint64 mtimeMs(const struct stat& st) {
  return static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

class Walker {
 public:
  Walker(ScanSummary& summary, const std::function<void(const ScanProgress&)>& progress,
         const std::atomic<bool>* cancel)
      : summary_(summary), progress_(progress), cancel_(cancel) {}

  std::vector<Found> files;

  void walk(const std::string& root) { folder(root, QString(), 0); }

 private:
  void problem(const QString& what, const char* reason) {
    if (summary_.problems.size() < kMaxProblems)
      summary_.problems << what + QStringLiteral(": ") + QLatin1String(reason);
  }

  void folder(const std::string& native, const QString& relative, int depth) {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) return;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) return;
    // A folder reached twice (a symbolic link back up the tree) is walked once.
    if (!visited_.insert({st.st_dev, st.st_ino}).second) return;
    if (depth > kMaxDepth) return problem(relative, "folders nested too deep");
    DIR* dir = ::opendir(native.c_str());
    if (!dir) return problem(relative.isEmpty() ? QStringLiteral(".") : relative, std::strerror(errno));
    std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
    while (const dirent* e = ::readdir(dir)) {
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      bool isFolder = e->d_type == DT_DIR;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat target {};
        isFolder = ::stat((native + '/' + name).c_str(), &target) == 0 && S_ISDIR(target.st_mode);
      }
      if (isFolder || isSidName(name)) entries.emplace_back(name, isFolder);
    }
    ::closedir(dir);
    for (const auto& [name, isFolder] : entries) {
      const QString decoded = QFile::decodeName(name.c_str());
      const QString rel = relative.isEmpty() ? decoded : relative + QLatin1Char('/') + decoded;
      // The index keeps text paths; a name that does not survive the trip
      // through text could not be opened again from the list.
      if (QFile::encodeName(decoded).toStdString() != name) {
        problem(rel, "the file name is not valid text in this locale");
        continue;
      }
      if (isFolder) {
        folder(native + '/' + name, rel, depth + 1);
      } else {
        files.push_back({native + '/' + name, rel});
        if (progress_ && files.size() % kProgressEvery == 0) progress_({0, static_cast<int>(files.size())});
      }
    }
  }

  ScanSummary& summary_;
  const std::function<void(const ScanProgress&)>& progress_;
  const std::atomic<bool>* cancel_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

QString summaryLine(const ScanSummary& s, int indexed) {
  if (s.rootMissing) return QStringLiteral("collection folder not found; the index keeps its %1 tunes").arg(indexed);
  QString line =
      QStringLiteral("%1 tunes indexed: %2 found, %3 new, %4 changed, %5 unchanged, %6 removed, %7 unreadable, %8 s")
          .arg(indexed)
          .arg(s.found)
          .arg(s.added)
          .arg(s.updated)
          .arg(s.unchanged)
          .arg(s.removed)
          .arg(s.failed)
          .arg(s.seconds, 0, 'f', 2);
  if (s.cancelled) line += QStringLiteral(" (cancelled)");
  if (!s.rebuilt.isEmpty()) line += QStringLiteral(" (the cache was damaged and is built anew: %1)").arg(s.rebuilt);
  if (!s.error.isEmpty()) line += QStringLiteral(" (index not written: %1)").arg(s.error);
  return line;
}

ScanSummary scanCollection(Index& index, const QString& root, const std::function<void(const ScanProgress&)>& progress,
                           const std::atomic<bool>* cancel) {
  ScanSummary summary;
  QElapsedTimer clock;
  clock.start();
  const std::string nativeRoot = QFile::encodeName(root).toStdString();
  struct stat rootStat {};
  if (::stat(nativeRoot.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) {
    summary.rootMissing = true;
    return summary;
  }

  Walker walker(summary, progress, cancel);
  walker.walk(nativeRoot);
  summary.found = static_cast<int>(walker.files.size());
  const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
  if (stopped()) {
    summary.cancelled = true;  // the walk was cut short: nothing is known to be gone
    return summary;
  }

  // The full check of the cache, here on the scan's thread: a cache that
  // fails it, or that fails a read or a write below, is emptied and filled
  // anew from the files, once per scan.
  bool rebuilt = false;
  const auto rebuild = [&](const QString& problem) {
    if (rebuilt || !index.reset()) {
      summary.error = problem;
      return false;
    }
    rebuilt = true;
    summary.rebuilt = problem;
    return true;
  };
  QString problem;
  if (!index.verify(&problem) && !rebuild(problem)) return summary;

  int done = 0;
  const qsizetype walkProblems = summary.problems.size();
  for (bool again = true; again;) {
    again = false;
    while (summary.problems.size() > walkProblems) summary.problems.removeLast();
    bool read = false;
    QHash<QString, FileStamp> known = index.stamps(&read);
    if (!read) {
      if (!rebuild(index.lastError())) break;
      known.clear();
    }
    summary.added = summary.updated = summary.unchanged = summary.removed = summary.failed = 0;
    summary.appeared.clear();  // for the library, as the counts: this walk's alone
    summary.vanished.clear();
    summary.changed.clear();
    summary.indexWasEmpty = known.isEmpty();
    done = 0;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(wavemoor::kTuneFileLimit + 1);
    int inBatch = 0;
    bool writing = index.begin();
    // A write that fails: a damaged cache is rebuilt and the pass run again;
    // a full disk (or busy cache) ends the writing, its log given back.
    const auto failed = [&] {
      const QString why = index.lastError();
      const Index::Trouble trouble = index.lastTrouble();
      index.rollback();
      writing = false;
      if (trouble == Index::Trouble::Damaged && rebuild(why)) {
        again = true;
        return;
      }
      summary.error = why;
      summary.cacheFull = trouble == Index::Trouble::Full;
      index.releaseLog();
    };
    const auto flush = [&] {
      if (writing && !index.commit()) return failed();
      writing = index.begin();
      inBatch = 0;
    };
    for (const Found& f : walker.files) {
      if (stopped()) {
        summary.cancelled = true;
        break;
      }
      ++done;
      if (progress && done % kProgressEvery == 0) progress({done, summary.found});
      const auto seen = known.constFind(f.relative);
      struct stat st {};
      if (::stat(f.native.c_str(), &st) != 0) {
        if (summary.problems.size() < kMaxProblems)
          summary.problems << f.relative + QStringLiteral(": ") + QLatin1String(std::strerror(errno));
        ++summary.failed;
        continue;  // vanished since the walk; dropped below with the rest not seen
      }
      if (seen != known.cend() && seen->size == st.st_size && seen->mtime == mtimeMs(st)) {
        ++summary.unchanged;
        known.erase(seen);
        continue;
      }
      const bool wasKnown = seen != known.cend();
      if (wasKnown) known.erase(seen);

      std::string reason;
      IndexedTune tune;
      if (!wavemoor::readFileBounded(f.native, wavemoor::kTuneFileLimit + 1, bytes, &reason)) {
      } else {
        parseTuneHeader(bytes, tune.header, &reason, static_cast<std::uint64_t>(st.st_size));
      }
      if (!reason.empty()) {
        if (summary.problems.size() < kMaxProblems)
          summary.problems << f.relative + QStringLiteral(": ") + QString::fromStdString(reason);
        ++summary.failed;
        if (wasKnown) {
          if (!index.remove(f.relative)) {
            failed();
            break;
          }
          ++summary.removed;
        }
        continue;
      }
      tune.path = f.relative;
      tune.size = st.st_size;
      tune.mtime = mtimeMs(st);
      // A file over 64 KiB whose data still fit in memory (loaded below its
      // own data offset) has no whole-file MD5 without reading all of it.
      if (bytes.size() <= wavemoor::kTuneFileLimit)
        tune.md5 = library::md5Hex(library::md5OfBytes(bytes.data(), bytes.size()));
      tune.year = releaseYear(tune.header.released);
      if (!index.put(tune)) {
        failed();
        break;
      }
      ++(wasKnown ? summary.updated : summary.added);
      (wasKnown ? summary.changed : summary.appeared).push_back({tune.path, tune.md5});  // for the library
      if (++inBatch >= kBatch) {
        flush();
        if (!writing) break;
      }
    }
    if (again || !summary.error.isEmpty()) continue;
    // Tunes no longer there drop out, but only after a whole walk: a cancelled
    // scan has not seen every file.
    if (!summary.cancelled) {
      for (auto it = known.cbegin(); it != known.cend(); ++it) {
        IndexedTune gone;  // its MD5, for the library to follow it
        if (index.find(it.key(), gone)) summary.vanished.push_back({gone.path, gone.md5});
        if (!index.remove(it.key())) {
          failed();
          break;
        }
        ++summary.removed;
      }
    }
    if (again || !summary.error.isEmpty()) continue;
    if (writing && !index.commit()) failed();
  }
  summary.moves = pairMoves(summary.vanished, summary.appeared);  // for the library
  if (progress) progress({done, summary.found});
  summary.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  return summary;
}

}  // namespace wavemoor::collection
