/*
 * Runs one library operation per call: open the store, do the work, report on the caller's
 * streams. Export and import return an exit status, while followScan() returns nothing and reports
 * only on `err`. Following a scan goes from the library to the playlists: path changes found by
 * the scan and by MD5 are gathered into one set of rewrites, which is then applied to the saved
 * playlists.
 */
#include "app/library_command.h"

#include <QDir>
#include <QSaveFile>
#include <QTextStream>

#include "collection/collection.h"
#include "collection/index.h"
#include "collection/library_store.h"
#include "collection/scan.h"
#include "playlists/playlist_moves.h"
#include "playlists/playlist_store.h"

namespace wavemoor::app {

namespace {
// A notice from the store is passed on but does not count as a failure; only a failed open makes
// the callers give up.
bool openStore(collection::LibraryStore& store, const QString& library, QTextStream& err) {
  QString error;
  if (!store.open(library, &error)) {
    err << "wavemoor: the library cannot be opened: " << error << "\n";
    return false;
  }
  if (!store.notice().isEmpty()) err << "wavemoor: " << store.notice() << "\n";
  return true;
}
}  // namespace

int exportLibrary(const QString& library, const QString& file, QTextStream& out, QTextStream& err) {
  collection::LibraryStore store;
  if (!openStore(store, library, err)) return 1;
  // Whole or not at all: a temporary file renamed over the target.
  QSaveFile target(file);
  // The chain stops at the first failure, so commit() is reached only after a complete write;
  // otherwise the old file stays as it was. write() returns -1 on failure, hence the test for a
  // negative number.
  if (!target.open(QIODevice::WriteOnly) || target.write(store.exportJson()) < 0 || !target.commit()) {
    err << "wavemoor: " << QDir::toNativeSeparators(file) << ": cannot be written: " << target.errorString() << "\n";
    return 1;
  }
  out << "library written to " << QDir::toNativeSeparators(file) << "\n";
  return 0;
}

int importLibrary(const QString& library, const QString& file, QTextStream& out, QTextStream& err) {
  collection::LibraryStore store;
  if (!openStore(store, library, err)) return 1;
  const collection::ImportResult r = store.importFile(file);
  if (!r.imported) {
    err << "wavemoor: " << QDir::toNativeSeparators(file) << ": not imported, the library is unchanged: " << r.refused
        << "\n";
    return 1;
  }
  out << QStringLiteral("imported %1 marks, %2 play counts, %3 plays of the history, %4 queued tunes\n")
             .arg(r.marks)
             .arg(r.plays)
             .arg(r.history)
             .arg(r.queued);
  return 0;
}

void followScan(const QString& library, const collection::ScanSummary& summary, const QString& root, QTextStream& err) {
  // A cancelled scan or a missing root gives no full picture of where the tunes are, so nothing is
  // moved on its word.
  if (summary.cancelled || summary.rootMissing) return;
  collection::LibraryStore store;
  if (!openStore(store, library, err)) return;
  collection::FollowResult followed = collection::followScan(store, summary, root);
  // Tunes kept by paths where no file is (a library from another machine)
  // find their place in this collection by MD5.
  collection::Index index;
  // Skipped after an error in the first step. An index that does not open is no error: the moves
  // already found still count.
  if (followed.error.isEmpty() && index.open(collection::cacheFileFor(root))) {
    const collection::FollowResult relinked = collection::relinkByMd5(store, index, root);
    followed.error = relinked.error;
    followed.rewrites.insert(relinked.rewrites);
  }
  // The message does not end the function; rewrites already gathered still go to the playlists.
  if (!followed.error.isEmpty()) err << "wavemoor: the library cannot be written: " << followed.error << "\n";
  if (followed.rewrites.isEmpty()) return;
  PlaylistStore playlists;
  const QList<PlaylistPtr> records = playlists.load();
  const int entries = followMovedTunes(records, followed.rewrites);
  // Playlists are saved only when an entry changed. The notice comes after the save, so a failed
  // one never claims that entries followed.
  if (entries > 0) {
    const SaveResult saved = playlists.save(records);
    if (!saved) {
      err << "wavemoor: the playlists cannot be saved: " << saved.problem << "\n";
      return;
    }
    err << "wavemoor: " << followedNotice(entries) << "\n";
  }
}

}  // namespace wavemoor::app
