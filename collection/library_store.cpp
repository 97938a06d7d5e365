/*
 * Keeps favourites, ratings, play counts, recent plays, the play queue and newly found tunes in
 * one SQLite file that several processes may share. open() must succeed first: it inspects the
 * file, then creates, upgrades or sets it aside as needed, and only then sets open_, which writes
 * require. Single changes travel as LibraryChange values through apply(), which runs them in one
 * transaction between beginWrite() and commitWrite(). The list readers share the rows() helper and
 * refOf(). followScan() and relinkByMd5() work out which files moved and hand that to
 * followMoves(), which rewrites the stored paths. Failures leave their reason in lastError_ or in
 * the returned result.
 */
#include "collection/library_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <QSet>
#include <atomic>

#include "collection/index.h"
#include "collection/scan.h"

namespace wavemoor::collection {

namespace {

// "WvLb": marks a library written by this program.
constexpr int kApplicationId = 0x57764C62;
// With the busy timeout of 3000 ms set in openConnection(), a write gives up after about 9
// seconds.
constexpr int kWriteAttempts = 3;  // each waits out the busy timeout before the next

// Numbers the connection names. Atomic, so stores made on different threads still get different
// numbers.
std::atomic<int> gConnections{0};

// Run in this order inside one transaction, a table before its indexes. A change here concerns new
// files only: existing ones need a higher kLibrarySchemaVersion and a matching step in kUpgrades.
// The two partial indexes on marks repeat the WHERE conditions of favourites() and topRated(),
// without which SQLite could not use them there.
const char* const kSchema[] = {
    // Favourite and rating of a tune (subtune 0) or one subtune; a row with
    // neither is removed.
    "CREATE TABLE marks(path TEXT NOT NULL, subtune INTEGER NOT NULL, md5 TEXT NOT NULL,"
    " favourite INTEGER NOT NULL, rating INTEGER NOT NULL, changed INTEGER NOT NULL, PRIMARY KEY(path, subtune))",
    "CREATE INDEX marks_favourites ON marks(changed DESC) WHERE favourite = 1",
    "CREATE INDEX marks_rated ON marks(rating DESC, changed DESC) WHERE rating > 0",
    "CREATE TABLE play_counts(path TEXT NOT NULL, subtune INTEGER NOT NULL, md5 TEXT NOT NULL,"
    " count INTEGER NOT NULL, last_played INTEGER NOT NULL, PRIMARY KEY(path, subtune))",
    "CREATE INDEX play_counts_most ON play_counts(count DESC, last_played DESC)",
    // The latest plays, one row each; trimmed to the newest few hundred.
    "CREATE TABLE history(id INTEGER PRIMARY KEY, path TEXT NOT NULL, subtune INTEGER NOT NULL,"
    " md5 TEXT NOT NULL, played_at INTEGER NOT NULL)",
    "CREATE INDEX history_newest ON history(played_at DESC, id DESC)",
    "CREATE INDEX history_path ON history(path)",
    "CREATE TABLE queue(position INTEGER PRIMARY KEY, path TEXT NOT NULL, subtune INTEGER NOT NULL,"
    " md5 TEXT NOT NULL)",
    "CREATE TABLE new_tunes(path TEXT NOT NULL, subtune INTEGER NOT NULL, md5 TEXT NOT NULL,"
    " PRIMARY KEY(path, subtune))",
    "CREATE TABLE facts(key TEXT PRIMARY KEY, value)",
};

// Upgrade steps: entry i takes schema i+1 to i+2. None yet.
const std::vector<std::vector<const char*>> kUpgrades = {};

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Never a null string: Qt binds that as NULL, and the columns want text, if empty.
QString text(const QByteArray& bytes) { return bytes.isEmpty() ? QStringLiteral("") : QString::fromLatin1(bytes); }

// SQLite's result codes for a file that is not a database or is torn.
bool isDamage(const QSqlError& e) {
  // The answer decides the fate of the file: open() renames a damaged one aside, but leaves it in
  // place after any other error, such as a lock or a missing permission.
  const QString code = e.nativeErrorCode();
  return code == QLatin1String("11") || code == QLatin1String("26");
}
bool isBusy(const QSqlError& e) {
  // 5 is SQLITE_BUSY and 6 is SQLITE_LOCKED, the errors worth another attempt in beginWrite() and
  // commitWrite().
  const QString code = e.nativeErrorCode();
  return code == QLatin1String("5") || code == QLatin1String("6");
}

// The numbers are column positions in the SELECT, and q must already stand on a row.
TuneRef refOf(const QSqlQuery& q, int path, int md5, int subtune) {
  return TuneRef{q.value(path).toString(), q.value(md5).toString().toLatin1(), q.value(subtune).toInt()};
}

}  // namespace

// Decides whether a play is long enough to be counted. A tune of 10 seconds, if that is below
// kCountedSeconds, counts from 9.5 seconds on. With an unknown length (0) only the kCountedSeconds
// rule applies.
bool playCounts(double played, double length) {
  if (played >= kCountedSeconds) return true;
  // The whole of a shorter tune, give or take the progress timer's step.
  return length > 0 && length < kCountedSeconds && played >= length - 0.5;
}

QString defaultLibraryFile() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (folder.isEmpty()) folder = QDir::tempPath() + QStringLiteral("/wavemoor-cache");
  return folder + QStringLiteral("/library.sqlite");
}

// Qt keeps connections in one table by name, and adding a name again replaces the earlier
// connection, so each store needs its own.
LibraryStore::LibraryStore() : connection_(QStringLiteral("wavemoor-library-%1").arg(gConnections.fetch_add(1))) {}

LibraryStore::~LibraryStore() { close(); }

// May be called at any time, also twice or before any open(): without a registered connection it
// only clears open_.
void LibraryStore::close() {
  open_ = false;
  if (!QSqlDatabase::contains(connection_)) return;
  {
    // The handle lives in its own block because removeDatabase() must not run while a QSqlDatabase
    // for that name still exists. The false keeps Qt from opening a closed connection just to
    // close it.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

// Drops any earlier connection first, as the name is used again. Success leaves open_ false: the
// file has not been inspected yet.
bool LibraryStore::openConnection(const QString& file) {
  close();
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  db.setDatabaseName(file);
  // Another player's write holds the lock for milliseconds; wait for it.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
  // SQLite does not read the contents while opening, so a file that is no database usually gets
  // past this point and is recognised by the first query in open().
  if (!db.open()) {
    lastError_ = db.lastError().text();
    return false;
  }
  return true;
}

// Builds names such as library.sqlite.damaged-STAMP, with the local time to the second as the
// stamp.
QString LibraryStore::backupName(const QString& what) const {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString name = QStringLiteral("%1.%2-%3").arg(file_, what, stamp);
  // A second copy within the same second gets -2, the next -3, so an earlier backup is not
  // overwritten.
  for (int n = 2; QFileInfo::exists(name); ++n) name = QStringLiteral("%1.%2-%3-%4").arg(file_, what, stamp).arg(n);
  return name;
}

// Inspects the file without changing it, acts on the state found, and switches to the write-ahead
// log last. After a true result notice_ may still have something to tell: that a library was set
// aside or upgraded.
bool LibraryStore::open(const QString& file, QString* error, IntegrityCheck check) {
  notice_.clear();
  keptAside_.clear();
  lastError_.clear();
  file_ = file;
  // The common way out on failure: closing the connection also ends a transaction still open on
  // it.
  const auto fail = [&](const QString& reason) {
    close();
    lastError_ = reason;
    if (error) *error = reason;
    return false;
  };
  const QString folder = QFileInfo(file).absolutePath();
  // SQLite creates a missing file, but not a missing folder.
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("the folder %1 cannot be made").arg(folder));

  enum class State { New, Ours, Older, Newer, Damaged, Unusable };
  // Only reads, so a foreign or newer file is not altered by being looked at. Its query is gone
  // when it returns, which lets close() remove the connection afterwards.
  const auto inspect = [&](int& version) {
    QSqlQuery q(QSqlDatabase::database(connection_));
    const auto failed = [&] {
      lastError_ = q.lastError().text();
      return isDamage(q.lastError()) ? State::Damaged : State::Unusable;
    };
    // The first statement that needs the file's contents, so a file that is not a database fails
    // here.
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) return failed();
    const int app = q.value(0).toInt();
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return failed();
    version = q.value(0).toInt();
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next()) return failed();
    const int objects = q.value(0).toInt();
    // A file just created reads 0 for both numbers and holds no tables. The object count matters:
    // another program's database may well have left both numbers at 0.
    if (app == 0 && version == 0 && objects == 0) return State::New;
    // Treated like damage so that the file is moved aside and kept instead of being written into.
    if (app != kApplicationId) {
      lastError_ = QStringLiteral("it is not a library of this program");
      return State::Damaged;
    }
    // Comes before the integrity check, so a newer file is refused without the cost of reading it
    // all.
    if (version > kLibrarySchemaVersion) return State::Newer;
    if (version < 1) {
      // Ours, but never finished (the mark and the version are set together).
      lastError_ = QStringLiteral("it has no schema version");
      return State::Damaged;
    }
    // Skip saves only the integrity check, which reads the whole file; the tests of mark and
    // version above are made either way.
    if (check == IntegrityCheck::Skip) return version < kLibrarySchemaVersion ? State::Older : State::Ours;
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()) return failed();
    // A sound file gives the single row "ok". Otherwise the first row describes a problem and
    // becomes the reason shown in the notice.
    if (q.value(0).toString() != QLatin1String("ok")) {
      lastError_ = q.value(0).toString();
      return State::Damaged;
    }
    return version < kLibrarySchemaVersion ? State::Older : State::Ours;
  };

  if (!openConnection(file)) return fail(lastError_);
  int version = 0;
  State state = inspect(version);
  if (state == State::Damaged) {
    // Never deleted: renamed aside with its log, and a new file started.
    const QString reason = lastError_;
    // The connection must be gone before the rename: some systems do not rename an open file, and
    // SQLite would go on writing to the moved one.
    close();
    const QString kept = backupName(QStringLiteral("damaged"));
    // The main file goes first. If that fails, nothing has been moved and the library stays whole
    // where it is.
    if (!QFile::rename(file, kept))
      return fail(QStringLiteral("the library %1 is damaged (%2) and cannot be moved aside").arg(file, reason));
    // SQLite finds the log by the database's name plus the suffix. Moved along, it still belongs
    // to the kept file; left behind, it would lie beside the new library of the old name.
    for (const char* suffix : {"-wal", "-shm"})
      if (QFileInfo::exists(file + QLatin1String(suffix)))
        QFile::rename(file + QLatin1String(suffix), kept + QLatin1String(suffix));
    keptAside_ = kept;
    notice_ = QStringLiteral(
                  "The library (favourites, ratings, plays and the queue) could not be read (%1). "
                  "It is kept as %2, and a new, empty library was started.")
                  .arg(reason, QDir::toNativeSeparators(kept));
    if (!openConnection(file)) return fail(lastError_);
    // The path is free now, so SQLite starts an empty file there and this normally gives
    // State::New.
    state = inspect(version);
  }
  switch (state) {
    case State::Unusable: return fail(lastError_);
    case State::Damaged: return fail(QStringLiteral("the new library cannot be read: %1").arg(lastError_));
    case State::Newer:
      return fail(QStringLiteral("the library %1 was written by a later version of Wavemoor (schema %2; "
                                 "this one knows up to %3); it is left as it is")
                      .arg(QDir::toNativeSeparators(file))
                      .arg(version)
                      .arg(kLibrarySchemaVersion));
    case State::New: {
      // Under the write lock, so that two players starting at once create
      // the tables once.
      if (!beginWrite()) return fail(lastError_);
      QSqlQuery q(QSqlDatabase::database(connection_));
      // Counted again because inspect() ran without the lock: another process may have created the
      // tables in between.
      if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next()) return fail(q.lastError().text());
      const bool empty = q.value(0).toInt() == 0;
      // Ends the SELECT, so that no open statement stands in the way of the following ones or of
      // the commit.
      q.finish();
      if (empty) {
        for (const char* statement : kSchema)
          if (!q.exec(QLatin1String(statement))) {
            const QString reason = q.lastError().text();
            QSqlDatabase::database(connection_).rollback();
            return fail(reason);
          }
        // Both numbers are stored in the file itself and belong to the transaction, so a crash
        // before the commit leaves neither tables nor mark.
        q.exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
        q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kLibrarySchemaVersion));
      }
      if (!commitWrite()) return fail(lastError_);
      if (!empty) {
        // Another player made it first: check it as any other.
        state = inspect(version);
        if (state != State::Ours) return fail(lastError_);
      }
      break;
    }
    case State::Older:
      if (!upgrade(version)) return fail(lastError_);
      break;
    case State::Ours: break;
  }
  // Only once the file is known to be ours (a foreign or damaged one is not
  // written at all): the write-ahead log, so readers go on while one writer
  // writes; a write cut short (a crash, kill -9) is rolled back at the next open.
  QSqlQuery q(QSqlDatabase::database(connection_));
  // The journal mode cannot be changed inside a transaction, so this has to follow the commit. The
  // file remembers it, while synchronous applies to this connection only. NORMAL with a
  // write-ahead log may lose the last commits in a power cut, but does not damage the file.
  q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
  // Last of all, so apply() and followMoves() refuse to write until every step above has passed.
  open_ = true;
  return true;
}

// Copies the file first, then runs the steps and the new version number in one transaction, so a
// failed step leaves the library at its old version.
bool LibraryStore::upgrade(int from) {
  QSqlQuery q(QSqlDatabase::database(connection_));
  // The main file whole before it is copied.
  q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  // Releases the checkpoint's result row, so the statement is finished before the file is copied.
  q.finish();
  const QString copy = backupName(QStringLiteral("v%1").arg(from));
  // Copies the main file alone, which is why the log had to be written back into it. QFile::copy()
  // does not overwrite, and backupName() has picked a name that is free.
  if (!QFile::copy(file_, copy)) {
    lastError_ = QStringLiteral("the library cannot be copied to %1 before its upgrade").arg(copy);
    return false;
  }
  if (!beginWrite()) return false;
  // From schema 1 to 3, for example, v runs over 1 and 2 and uses entries 0 and 1 of kUpgrades.
  for (int v = from; v < kLibrarySchemaVersion; ++v) {
    const std::size_t step = static_cast<std::size_t>(v - 1);
    if (step < kUpgrades.size())
      for (const char* statement : kUpgrades[step])
        if (!q.exec(QLatin1String(statement))) {
          lastError_ = q.lastError().text();
          QSqlDatabase::database(connection_).rollback();
          return false;
        }
  }
  q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kLibrarySchemaVersion));
  notice_ =
      QStringLiteral("The library was upgraded; the file as it was is kept as %1.").arg(QDir::toNativeSeparators(copy));
  return commitWrite();
}

// Must be paired with commitWrite() or a rollback on the same connection, because SQLite does not
// nest transactions.
bool LibraryStore::beginWrite() {
  QSqlQuery q(QSqlDatabase::database(connection_));
  // BEGIN IMMEDIATE takes the write lock at once: two writers queue here
  // (each waiting out the busy timeout), never halfway through a write.
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
    lastError_ = q.lastError().text();
    // Only a lock can pass with time; a full disk or a read-only file would fail the same way
    // again.
    if (!isBusy(q.lastError())) return false;
  }
  lastError_ = QStringLiteral("another player holds the library: %1").arg(lastError_);
  return false;
}

// A COMMIT refused as busy leaves the transaction open, so it can simply be tried again.
bool LibraryStore::commitWrite() {
  QSqlQuery q(QSqlDatabase::database(connection_));
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    if (q.exec(QStringLiteral("COMMIT"))) return true;
    lastError_ = q.lastError().text();
    if (!isBusy(q.lastError())) break;
  }
  // Without this the transaction would stay open, and the next BEGIN would fail. The error text
  // was saved above because this statement overwrites the query's own.
  q.exec(QStringLiteral("ROLLBACK"));
  return false;
}

// Like the four methods after it, wraps one change for apply(), so single changes and batches
// follow the same path.
bool LibraryStore::setFavourite(const TuneRef& tune, bool favourite, qint64 when) {
  return apply({LibraryChange{LibraryChange::Kind::Favourite, tune, favourite ? 1 : 0, when, {}}});
}

bool LibraryStore::setRating(const TuneRef& tune, int rating, qint64 when) {
  return apply({LibraryChange{LibraryChange::Kind::Rating, tune, rating, when, {}}});
}

bool LibraryStore::recordPlay(const TuneRef& tune, qint64 when) {
  return apply({LibraryChange{LibraryChange::Kind::Play, tune, 0, when, {}}});
}

bool LibraryStore::saveQueue(const std::vector<TuneRef>& queue) {
  return apply({LibraryChange{LibraryChange::Kind::Queue, {}, 0, 0, queue}});
}

bool LibraryStore::setNewTunes(const std::vector<TuneRef>& tunes, qint64 when) {
  return apply({LibraryChange{LibraryChange::Kind::NewTunes, {}, 0, when, tunes}});
}

// Carries out one change inside the transaction apply() has begun. It neither commits nor rolls
// back: on false, the caller must undo what the earlier statements of this change did.
bool LibraryStore::applyOne(const LibraryChange& c) {
  QSqlQuery q(QSqlDatabase::database(connection_));
  const auto run = [&] {
    if (q.exec()) return true;
    lastError_ = q.lastError().text();
    return false;
  };
  // A time of 0 or less means now; followScan() passes 0 for this.
  const qint64 when = c.when > 0 ? c.when : nowMs();
  const auto bindTune = [&](const TuneRef& t) {
    q.addBindValue(t.path);
    q.addBindValue(t.subtune);
    q.addBindValue(text(t.md5));
  };
  // Keeps the rule that a row in marks has a favourite or a rating. Taking the favourite off a
  // tune rated 4 keeps the row; taking it off an unrated one removes it.
  const auto dropEmptyMark = [&] {
    q.prepare(QStringLiteral("DELETE FROM marks WHERE path = ? AND subtune = ? AND favourite = 0 AND rating = 0"));
    q.addBindValue(c.tune.path);
    q.addBindValue(c.tune.subtune);
    return run();
  };
  // A known MD5 is kept when a change comes without one.
  constexpr const char* kKeepMd5 = "md5 = CASE WHEN excluded.md5 <> '' THEN excluded.md5 ELSE md5 END";
  switch (c.kind) {
    case LibraryChange::Kind::Favourite:
      // The fixed 0 is the rating of a new row only. On a conflict the update does not name the
      // rating, so an existing one survives.
      q.prepare(QStringLiteral("INSERT INTO marks(path, subtune, md5, favourite, rating, changed) VALUES (?,?,?,?,0,?)"
                               " ON CONFLICT(path, subtune) DO UPDATE SET favourite = excluded.favourite,"
                               " changed = excluded.changed, %1")
                    .arg(QLatin1String(kKeepMd5)));
      bindTune(c.tune);
      q.addBindValue(c.value != 0 ? 1 : 0);
      q.addBindValue(when);
      return run() && dropEmptyMark();
    case LibraryChange::Kind::Rating:
      // 0 is let through and means no rating; dropEmptyMark() then removes the row unless it is a
      // favourite.
      if (c.value < 0 || c.value > kMaxRating) {
        lastError_ = QStringLiteral("a rating is 1 to %1, or none").arg(kMaxRating);
        return false;
      }
      // The mirror of the case above: a new row starts as no favourite, and an existing favourite
      // is not touched.
      q.prepare(QStringLiteral("INSERT INTO marks(path, subtune, md5, favourite, rating, changed) VALUES (?,?,?,0,?,?)"
                               " ON CONFLICT(path, subtune) DO UPDATE SET rating = excluded.rating,"
                               " changed = excluded.changed, %1")
                    .arg(QLatin1String(kKeepMd5)));
      bindTune(c.tune);
      q.addBindValue(c.value);
      q.addBindValue(when);
      return run() && dropEmptyMark();
    case LibraryChange::Kind::Play:
      // The first play inserts a count of 1, later ones add 1. max() keeps the latest time when
      // plays arrive out of order, as in a batch.
      q.prepare(QStringLiteral("INSERT INTO play_counts(path, subtune, md5, count, last_played) VALUES (?,?,?,1,?)"
                               " ON CONFLICT(path, subtune) DO UPDATE SET count = count + 1,"
                               " last_played = max(last_played, excluded.last_played), %1")
                    .arg(QLatin1String(kKeepMd5)));
      bindTune(c.tune);
      q.addBindValue(when);
      if (!run()) return false;
      // The same play once more as a row of its own: play_counts holds the totals, history the
      // sequence. apply() trims the history afterwards.
      q.prepare(QStringLiteral("INSERT INTO history(path, subtune, md5, played_at) VALUES (?,?,?,?)"));
      bindTune(c.tune);
      q.addBindValue(when);
      return run();
    case LibraryChange::Kind::Queue:
    case LibraryChange::Kind::NewTunes: {
      const bool queue = c.kind == LibraryChange::Kind::Queue;
      // Both lists are replaced as a whole, so c.list must be complete; an empty one clears the
      // table.
      if (!q.exec(QLatin1String(queue ? "DELETE FROM queue" : "DELETE FROM new_tunes"))) {
        lastError_ = q.lastError().text();
        return false;
      }
      // The queue is keyed by position, so a tune may stand in it several times. new_tunes is
      // keyed by path and subtune: OR IGNORE keeps the first of two equal entries instead of
      // failing the change.
      q.prepare(QLatin1String(queue ? "INSERT INTO queue(position, path, subtune, md5) VALUES (?,?,?,?)"
                                    : "INSERT OR IGNORE INTO new_tunes(path, subtune, md5) VALUES (?,?,?)"));
      int position = 0;
      for (const TuneRef& t : c.list) {
        // Bound before the tune because position is the first column of the queue's INSERT.
        if (queue) q.addBindValue(position++);
        bindTune(t);
        if (!run()) return false;
      }
      if (queue) return true;
      // Remembers when the list was made, for newTunesSince(). OR REPLACE keeps a single row under
      // this key.
      q.prepare(QStringLiteral("INSERT OR REPLACE INTO facts(key, value) VALUES ('new_tunes_since', ?)"));
      q.addBindValue(when);
      return run();
    }
  }
  return false;
}

// All changes or none: the first one that fails rolls back those before it. An empty list begins
// and commits an empty transaction.
bool LibraryStore::apply(const std::vector<LibraryChange>& changes) {
  if (!open_) {
    // After a failed open() its reason is still here and says more than the general text.
    lastError_ = lastError_.isEmpty() ? QStringLiteral("the library is not open") : lastError_;
    return false;
  }
  if (!beginWrite()) return false;
  bool played = false;
  for (const LibraryChange& c : changes) {
    if (!applyOne(c)) {
      const QString reason = lastError_;
      QSqlDatabase::database(connection_).rollback();
      lastError_ = reason;
      return false;
    }
    played = played || c.kind == LibraryChange::Kind::Play;
  }
  // Trimmed once after the batch, not after every play. The order is that of recentlyPlayed(), so
  // the rows kept are the ones it would list first.
  if (played) {
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(
        QStringLiteral("DELETE FROM history WHERE id NOT IN"
                       " (SELECT id FROM history ORDER BY played_at DESC, id DESC LIMIT ?)"));
    q.addBindValue(kRecentKept);
    if (!q.exec()) {
      lastError_ = q.lastError().text();
      QSqlDatabase::database(connection_).rollback();
      return false;
    }
  }
  return commitWrite();
}

// Rewrites paths and MD5s in all five tables that name tunes, in one transaction, so no table can
// point to the old place while another has the new one. Paths must be in the form the tables
// store; followScan() and relinkByMd5() put the collection's folder in front.
FollowResult LibraryStore::followMoves(const std::vector<TuneMove>& moves, const std::vector<PathMd5>& changed) {
  FollowResult result;
  // Nothing to do counts as written, even with the library closed, and takes no lock.
  if (moves.empty() && changed.empty()) {
    result.written = true;
    return result;
  }
  if (!open_ || !beginWrite()) {
    result.error = open_ ? lastError_ : QStringLiteral("the library is not open");
    return result;
  }
  QSqlDatabase db = QSqlDatabase::database(connection_);
  // One prepared statement per table, bound per move. A row already at the
  // new path (marked before the rescan found the move) gives way to the
  // moved tune's.
  struct Table {
    const char* move;
    const char* md5;
    // Where to add up the moved rows; null for tables whose number is not reported.
    int* count;
  };
  // OR REPLACE stands only where path and subtune form the primary key and a move could collide.
  // history and queue have keys of their own and may hold a path many times.
  const Table tables[] = {
      {"UPDATE OR REPLACE marks SET path = ?, md5 = ? WHERE path = ?", "UPDATE marks SET md5 = ? WHERE path = ?",
       &result.marks},
      {"UPDATE OR REPLACE play_counts SET path = ?, md5 = ? WHERE path = ?",
       "UPDATE play_counts SET md5 = ? WHERE path = ?", &result.plays},
      {"UPDATE history SET path = ?, md5 = ? WHERE path = ?", "UPDATE history SET md5 = ? WHERE path = ?", nullptr},
      {"UPDATE queue SET path = ?, md5 = ? WHERE path = ?", "UPDATE queue SET md5 = ? WHERE path = ?", &result.queued},
      {"UPDATE OR REPLACE new_tunes SET path = ?, md5 = ? WHERE path = ?",
       "UPDATE new_tunes SET md5 = ? WHERE path = ?", nullptr},
  };
  for (const Table& t : tables) {
    QSqlQuery q(db);
    q.prepare(QLatin1String(t.move));
    for (const TuneMove& m : moves) {
      q.addBindValue(m.to);
      q.addBindValue(text(m.md5));
      q.addBindValue(m.from);
      if (!q.exec()) {
        result.error = q.lastError().text();
        db.rollback();
        return result;
      }
      // Counts rows, not tunes: a moved file with marks on three subtunes adds 3.
      if (t.count) *t.count += q.numRowsAffected();
    }
    q.prepare(QLatin1String(t.md5));
    // For files changed in place: the path stays and only the stored MD5 follows the new contents.
    for (const PathMd5& c : changed) {
      q.addBindValue(text(c.md5));
      q.addBindValue(c.path);
      if (!q.exec()) {
        result.error = q.lastError().text();
        db.rollback();
        return result;
      }
    }
  }
  if (!commitWrite()) {
    result.error = lastError_;
    // The rollback in commitWrite() undid the updates already added up, so the numbers must not
    // report them.
    result.marks = result.plays = result.queued = 0;
    return result;
  }
  // Filled only after the commit, so it never names a path change that the library did not keep.
  for (const TuneMove& m : moves) result.rewrites.insert(m.from, m.to);
  result.written = true;
  return result;
}

std::optional<TuneMark> LibraryStore::mark(const QString& path, int subtune) const {
  QSqlQuery q(QSqlDatabase::database(connection_));
  q.prepare(
      QStringLiteral("SELECT path, md5, subtune, favourite, rating, changed FROM marks"
                     " WHERE path = ? AND subtune = ?"));
  q.addBindValue(path);
  q.addBindValue(subtune);
  // No such row and a failed query look the same to the caller: both give nullopt.
  if (!q.exec() || !q.next()) return std::nullopt;
  return TuneMark{refOf(q, 0, 1, 2), q.value(3).toInt() != 0, q.value(4).toInt(), q.value(5).toLongLong()};
}

std::optional<PlayCount> LibraryStore::plays(const QString& path, int subtune) const {
  QSqlQuery q(QSqlDatabase::database(connection_));
  q.prepare(
      QStringLiteral("SELECT path, md5, subtune, count, last_played FROM play_counts"
                     " WHERE path = ? AND subtune = ?"));
  q.addBindValue(path);
  q.addBindValue(subtune);
  if (!q.exec() || !q.next()) return std::nullopt;
  return PlayCount{refOf(q, 0, 1, 2), q.value(3).toInt(), q.value(4).toLongLong()};
}

namespace {
// Runs one SELECT and turns its rows into values with make. A negative limit means that the
// statement has no placeholder to bind. On failure the result is empty and error is set; success
// does not clear an older error.
template <typename Row, typename Make>
std::vector<Row> rows(const QString& connection, const char* sql, int limit, QString& error, Make make) {
  std::vector<Row> out;
  QSqlQuery q(QSqlDatabase::database(connection));
  q.setForwardOnly(true);
  q.prepare(QLatin1String(sql));
  if (limit >= 0) q.addBindValue(limit);
  if (!q.exec()) {
    error = q.lastError().text();
    return out;
  }
  while (q.next()) out.push_back(make(q));
  return out;
}

// Expects the columns in the order path, md5, subtune, favourite, rating, changed, so the
// statements using it must keep to that order.
TuneMark markOf(const QSqlQuery& q) {
  return TuneMark{refOf(q, 0, 1, 2), q.value(3).toInt() != 0, q.value(4).toInt(), q.value(5).toLongLong()};
}
}  // namespace

std::vector<TuneMark> LibraryStore::favourites(int limit) const {
  return rows<TuneMark>(connection_,
                        "SELECT path, md5, subtune, favourite, rating, changed FROM marks WHERE favourite = 1"
                        " ORDER BY changed DESC LIMIT ?",
                        limit, lastError_, markOf);
}

std::vector<TuneMark> LibraryStore::topRated(int limit) const {
  return rows<TuneMark>(connection_,
                        "SELECT path, md5, subtune, favourite, rating, changed FROM marks WHERE rating > 0"
                        " ORDER BY rating DESC, changed DESC LIMIT ?",
                        limit, lastError_, markOf);
}

// Plays with the same millisecond are ordered by id, the later inserted one first.
std::vector<PlayEntry> LibraryStore::recentlyPlayed(int limit) const {
  return rows<PlayEntry>(connection_,
                         "SELECT path, md5, subtune, played_at FROM history ORDER BY played_at DESC, id DESC LIMIT ?",
                         limit, lastError_, [](const QSqlQuery& q) {
                           return PlayEntry{refOf(q, 0, 1, 2), q.value(3).toLongLong()};
                         });
}

std::vector<PlayCount> LibraryStore::mostPlayed(int limit) const {
  return rows<PlayCount>(
      connection_,
      "SELECT path, md5, subtune, count, last_played FROM play_counts ORDER BY count DESC, last_played DESC LIMIT ?",
      limit, lastError_, [](const QSqlQuery& q) {
        return PlayCount{refOf(q, 0, 1, 2), q.value(3).toInt(), q.value(4).toLongLong()};
      });
}

std::vector<TuneRef> LibraryStore::queue() const {
  return rows<TuneRef>(connection_, "SELECT path, md5, subtune FROM queue ORDER BY position", -1, lastError_,
                       [](const QSqlQuery& q) { return refOf(q, 0, 1, 2); });
}

std::vector<TuneRef> LibraryStore::newTunes(int limit) const {
  return rows<TuneRef>(connection_, "SELECT path, md5, subtune FROM new_tunes ORDER BY path LIMIT ?", limit, lastError_,
                       [](const QSqlQuery& q) { return refOf(q, 0, 1, 2); });
}

// One entry per path from four tables, in which the same tune may have an MD5 in one and an empty
// text in another. Empty text sorts before any other, so max() picks a known MD5 if there is one.
std::vector<PathMd5> LibraryStore::knownTunes() const {
  return rows<PathMd5>(connection_,
                       "SELECT path, max(md5) FROM (SELECT path, md5 FROM marks UNION ALL SELECT path, md5 FROM"
                       " play_counts UNION ALL SELECT path, md5 FROM history UNION ALL SELECT path, md5 FROM queue)"
                       " GROUP BY path",
                       -1, lastError_, [](const QSqlQuery& q) {
                         return PathMd5{q.value(0).toString(), q.value(1).toString().toLatin1()};
                       });
}

// 0 when no list was ever stored, and also when the query fails.
qint64 LibraryStore::newTunesSince() const {
  QSqlQuery q(QSqlDatabase::database(connection_));
  return q.exec(QStringLiteral("SELECT value FROM facts WHERE key = 'new_tunes_since'")) && q.next()
             ? q.value(0).toLongLong()
             : 0;
}

// Applies a scan's findings to the library: first moves and changed contents, then the list of new
// tunes. The scan's paths are relative to the collection while the library stores them with the
// folder in front, so "H/x.sid" under "/music" becomes "/music/H/x.sid".
FollowResult followScan(LibraryStore& store, const ScanSummary& summary, const QString& root) {
  const QString base = QDir::cleanPath(root) + QLatin1Char('/');
  std::vector<TuneMove> moves;
  moves.reserve(summary.moves.size());
  QSet<QString> movedTo;
  for (const TuneMove& m : summary.moves) {
    moves.push_back({base + m.from, base + m.to, m.md5});
    // Kept relative, as the paths in summary.appeared are, so the two can be compared below.
    movedTo.insert(m.to);
  }
  std::vector<PathMd5> changed;
  changed.reserve(summary.changed.size());
  for (const PathMd5& c : summary.changed) changed.push_back({base + c.path, c.md5});
  FollowResult result = store.followMoves(moves, changed);
  // When the index was empty before the scan, every file would look new, so the list is left alone
  // then, as it is after a cancelled scan.
  if (!result.written || summary.indexWasEmpty || summary.cancelled) return result;
  std::vector<TuneRef> added;
  // A moved file can also show up as one that appeared; it is not new to the listener.
  for (const PathMd5& a : summary.appeared)
    if (!movedTo.contains(a.path)) added.push_back({base + a.path, a.md5, 0});
  // A scan without new files keeps the earlier list and its time. If storing fails, written stays
  // true because the moves are already committed; only error tells of it.
  if (!added.empty() && !store.setNewTunes(added, 0)) result.error = store.lastError();
  return result;
}

// Finds library entries whose file is gone and looks for the same contents elsewhere in the index,
// for moves that no scan reported. An entry is relinked only when exactly one indexed file has its
// MD5.
FollowResult relinkByMd5(LibraryStore& store, const Index& index, const QString& root) {
  std::vector<PathMd5> lost;
  // Entries without an MD5 are passed over, as nothing would identify their file elsewhere.
  for (PathMd5& t : store.knownTunes())
    if (!t.md5.isEmpty() && !QFileInfo::exists(t.path)) lost.push_back(std::move(t));
  if (lost.empty()) {
    FollowResult none;
    none.written = true;
    return none;
  }
  QHash<QByteArray, QString> byMd5;
  QSet<QByteArray> twice;  // several copies: which one was meant cannot be known
  // No words match all tunes, and 1 << 30 (1,073,741,824) serves as no limit, so this walks the
  // whole index.
  for (const IndexedTune& t : index.search(QString(), SortBy::Title, 1 << 30)) {
    if (t.md5.isEmpty()) continue;
    // Has to come before the insert, after which the MD5 would always be found. The path the
    // insert overwrites is of no use anyway, since an MD5 in twice is skipped below.
    if (byMd5.contains(t.md5)) twice.insert(t.md5);
    byMd5.insert(t.md5, t.path);
  }
  const QString base = QDir::cleanPath(root) + QLatin1Char('/');
  std::vector<TuneMove> moves;
  for (const PathMd5& t : lost) {
    const auto it = byMd5.constFind(t.md5);
    if (it == byMd5.cend() || twice.contains(t.md5)) continue;
    const QString to = base + *it;
    if (to != t.path) moves.push_back({t.path, to, t.md5});
  }
  // With no match found moves is empty, and followMoves() reports success without writing.
  return store.followMoves(moves);
}

}  // namespace wavemoor::collection
