#include "collection/index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QMetaType>
#include <QSqlDriver>
#include <QVariant>
#include <atomic>

#include <sqlite3.h>

namespace wavemoor::collection {

namespace {

// "WvCl": marks a cache written by this program.
constexpr int kApplicationId = 0x5776436C;

std::atomic<int> gConnections{0};

const char* const kSchema[] = {
    "CREATE TABLE tunes("
    " id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL, mtime INTEGER NOT NULL,"
    " md5 TEXT NOT NULL, title TEXT NOT NULL, author TEXT NOT NULL, released TEXT NOT NULL,"
    " year INTEGER NOT NULL, rsid INTEGER NOT NULL, subtunes INTEGER NOT NULL, start_song INTEGER NOT NULL,"
    " chips INTEGER NOT NULL, models TEXT NOT NULL, clock TEXT NOT NULL, play_zero INTEGER NOT NULL)",
    // The three sort orders, so that a search walks them and stops at its limit.
    "CREATE INDEX tunes_by_title ON tunes(title COLLATE NOCASE, path)",
    "CREATE INDEX tunes_by_author ON tunes(author = '', author COLLATE NOCASE, title COLLATE NOCASE)",
    "CREATE INDEX tunes_by_year ON tunes(year = 0, year, title COLLATE NOCASE)",
    "CREATE VIRTUAL TABLE tunes_fts USING fts5(title, author, released, path,"
    " content='tunes', content_rowid='id', tokenize='unicode61 remove_diacritics 2', prefix='1 2')",
    "CREATE TRIGGER tunes_ai AFTER INSERT ON tunes BEGIN"
    " INSERT INTO tunes_fts(rowid, title, author, released, path)"
    " VALUES (new.id, new.title, new.author, new.released, new.path); END",
    "CREATE TRIGGER tunes_ad AFTER DELETE ON tunes BEGIN"
    " INSERT INTO tunes_fts(tunes_fts, rowid, title, author, released, path)"
    " VALUES ('delete', old.id, old.title, old.author, old.released, old.path); END",
    "CREATE TRIGGER tunes_au AFTER UPDATE ON tunes BEGIN"
    " INSERT INTO tunes_fts(tunes_fts, rowid, title, author, released, path)"
    " VALUES ('delete', old.id, old.title, old.author, old.released, old.path);"
    " INSERT INTO tunes_fts(rowid, title, author, released, path)"
    " VALUES (new.id, new.title, new.author, new.released, new.path); END",
};

constexpr const char* kColumns =
    "t.path, t.size, t.mtime, t.md5, t.title, t.author, t.released, t.year, t.rsid, t.subtunes,"
    " t.start_song, t.chips, t.models, t.clock, t.play_zero";

IndexedTune rowOf(const QSqlQuery& q) {
  IndexedTune t;
  t.path = q.value(0).toString();
  t.size = q.value(1).toLongLong();
  t.mtime = q.value(2).toLongLong();
  t.md5 = q.value(3).toString().toLatin1();
  t.header.title = q.value(4).toString();
  t.header.author = q.value(5).toString();
  t.header.released = q.value(6).toString();
  t.year = q.value(7).toInt();
  t.header.rsid = q.value(8).toInt() != 0;
  t.header.subtunes = q.value(9).toInt();
  t.header.startSong = q.value(10).toInt();
  t.header.chips = q.value(11).toInt();
  t.header.models = q.value(12).toString();
  t.header.clock = q.value(13).toString();
  t.header.playZero = q.value(14).toInt() != 0;
  return t;
}

sqlite3* handleOf(const QSqlDatabase& db) {
  const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(v.constData());
}

// What a failed statement says of the cache, from SQLite's own (extended)
// code of the connection's last error where there is one.
Index::Trouble troubleOf(const QSqlError& error, const QSqlDatabase& db) {
  bool number = false;
  int code = error.nativeErrorCode().toInt(&number);
  if (sqlite3* handle = handleOf(db); handle != nullptr && sqlite3_extended_errcode(handle) != SQLITE_OK) {
    code = sqlite3_extended_errcode(handle);
    number = true;
  }
  if (!number || code == SQLITE_OK) return error.isValid() ? Index::Trouble::Damaged : Index::Trouble::None;
  switch (code & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN: return Index::Trouble::Full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Index::Trouble::Busy;
    case SQLITE_IOERR:
      // A write the file system refused; a read that fails is a damaged cache.
      return code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_FSYNC || code == SQLITE_IOERR_TRUNCATE ||
                     code == SQLITE_IOERR_SHMSIZE
                 ? Index::Trouble::Full
                 : Index::Trouble::Damaged;
    default: return Index::Trouble::Damaged;
  }
}

void removeCacheFiles(const QString& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(file + QLatin1String(suffix));
}

}  // namespace

QString ftsQuery(const QString& words) {
  QStringList terms;
  QSet<QString> seen;
  // Split where the index's tokenizer splits: anything not a letter or digit.
  QString word;
  auto flush = [&] {
    if (word.isEmpty()) return;
    word.truncate(kSearchWordLength);
    const QString folded = word.toCaseFolded();
    if (terms.size() >= kSearchWords || seen.contains(folded)) {
      word.clear();
      return;
    }
    seen.insert(folded);
    QString quoted = word;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    terms << QLatin1Char('"') + quoted + QLatin1String("\"*");
    word.clear();
  };
  for (const QChar c : words) {
    if (c.isLetterOrNumber() || c.isMark())
      word += c;
    else
      flush();
  }
  flush();
  return terms.join(QLatin1Char(' '));
}

Index::Index() : connection_(QStringLiteral("wavemoor-collection-%1").arg(gConnections.fetch_add(1))) {}

Index::~Index() { close(); }

void Index::close() {
  if (!QSqlDatabase::contains(connection_)) return;
  {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

namespace {
// An index in memory that a second connection (the scan's worker) can reach.
bool isMemoryLocation(const QString& location) { return location.startsWith(QLatin1String("file:wavemoor-memory-")); }
}  // namespace

bool Index::openFile(const QString& file) {
  close();
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  db.setDatabaseName(file);
  db.setConnectOptions(isMemoryLocation(file) ? QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000")
                                              : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
  if (!db.open()) {
    lastError_ = db.lastError().text();
    return false;
  }
  if (isMemoryLocation(file)) {
    // Connections sharing one cache lock whole tables against each other;
    // reading without those locks lets the window search while the scan writes.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA read_uncommitted = 1"));
  }
  return true;
}

// Under the write lock, so that two players opening a new cache at once
// create its tables once: an empty file gets the tables, ours is checked.
Index::Check Index::check() {
  QSqlDatabase db = QSqlDatabase::database(connection_);
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
    lastError_ = q.lastError().text();
    // Busy past the timeout, or a read-only file: not ours to delete.
    const QString code = q.lastError().nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("8") || code == QLatin1String("6") ? Check::Unusable
                                                                                                  : Check::Rebuild;
  }
  const auto result = [&](Check c) {
    if (c == Check::Ours) {
      if (!q.exec(QStringLiteral("COMMIT"))) {
        lastError_ = q.lastError().text();
        c = Check::Unusable;
      }
    } else {
      q.exec(QStringLiteral("ROLLBACK"));
    }
    return c;
  };
  if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) return result(Check::Rebuild);
  const int app = q.value(0).toInt();
  if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return result(Check::Rebuild);
  const int version = q.value(0).toInt();
  if (app == 0 && version == 0) {
    // Nothing written yet: a new, empty file is ours to fill; anything else is foreign.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next() || q.value(0).toInt() != 0)
      return result(Check::Rebuild);
    q.finish();
    return result(createSchema(q) ? Check::Ours : Check::Unusable);
  }
  if (app != kApplicationId || version != kSchemaVersion) return result(Check::Rebuild);
  if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok"))
    return result(Check::Rebuild);
  q.finish();
  if (!q.exec(QStringLiteral("SELECT count(*) FROM tunes_fts WHERE tunes_fts MATCH 'x'")))
    return result(Check::Rebuild);
  q.finish();
  return result(Check::Ours);
}

bool Index::createSchema(QSqlQuery& q) {
  for (const char* statement : kSchema)
    if (!q.exec(QLatin1String(statement))) {
      lastError_ = q.lastError().text();
      return false;
    }
  return q.exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId)) &&
         q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
}

bool Index::open(const QString& file, QString* error) {
  notice_.clear();
  inMemory_ = false;
  lastError_.clear();
  location_ = file;
  if (isMemoryLocation(file)) {
    // A second connection to an index in memory: already made, never rebuilt.
    inMemory_ = true;
    if (openFile(file)) return true;
    if (error) *error = lastError_;
    return false;
  }
  QDir().mkpath(QFileInfo(file).absolutePath());
  Check state = Check::Unusable;
  if (openFile(file)) {
    // The write-ahead log: a second player reads while this one writes.
    QSqlQuery(QSqlDatabase::database(connection_)).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    state = check();
    if (state == Check::Rebuild) {
      // Damaged, foreign or of another version: it holds nothing that cannot be rebuilt.
      close();
      removeCacheFiles(file);
      if (openFile(file)) {
        QSqlQuery(QSqlDatabase::database(connection_)).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        state = check();
        if (state == Check::Ours)
          notice_ = QStringLiteral("the collection's cache could not be used and is built anew");
      }
    }
  }
  if (state == Check::Ours) {
    // No waiting for the disk: a cache torn by a crash fails its check at the
    // next start and is rebuilt, since it holds nothing that cannot be.
    QSqlQuery(QSqlDatabase::database(connection_)).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // The log shrinks back after each checkpoint, rather than keeping the
    // largest size a scan ever gave it.
    QSqlQuery(QSqlDatabase::database(connection_)).exec(QStringLiteral("PRAGMA journal_size_limit=4194304"));
    return true;
  }

  const QString reason = lastError_.isEmpty() ? QStringLiteral("cannot be written") : lastError_;
  close();
  // Shared-cache memory, so that the scan's worker thread can fill it.
  location_ = QStringLiteral("file:wavemoor-memory-%1?mode=memory&cache=shared").arg(connection_);
  bool memory = openFile(location_);
  if (memory) {
    QSqlQuery q(QSqlDatabase::database(connection_));
    memory = createSchema(q);
  }
  if (!memory) {
    if (error) *error = reason;
    return false;
  }
  inMemory_ = true;
  notice_ = QStringLiteral("the collection's cache %1 cannot be used (%2); indexing in memory for this run")
                .arg(QDir::toNativeSeparators(file), reason);
  return true;
}

bool Index::fail(const QSqlQuery& q) const {
  lastError_ = q.lastError().text();
  lastTrouble_ = troubleOf(q.lastError(), QSqlDatabase::database(connection_, false));
  return false;
}

bool Index::verify(QString* problem) {
  QSqlQuery q(QSqlDatabase::database(connection_));
  q.setForwardOnly(true);
  QString found;
  if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
    fail(q);
    found = lastError_;
  } else if (!q.next() || q.value(0).toString() != QLatin1String("ok")) {
    found = q.isValid() ? q.value(0).toString() : QStringLiteral("the integrity check gave no answer");
  }
  q.finish();
  // The full-text index against the rows it indexes (rank 1: with their content).
  if (found.isEmpty() &&
      !q.exec(QStringLiteral("INSERT INTO tunes_fts(tunes_fts, rank) VALUES('integrity-check', 1)"))) {
    fail(q);
    found = QStringLiteral("the full-text index: ") + lastError_;
  }
  if (found.isEmpty()) return true;
  lastTrouble_ = Trouble::Damaged;
  lastError_ = found;
  if (problem) *problem = found;
  return false;
}

bool Index::reset() {
  QSqlDatabase db = QSqlDatabase::database(connection_);
  sqlite3* handle = handleOf(db);
  if (handle == nullptr) {
    lastError_ = QStringLiteral("no SQLite connection");
    return false;
  }
  db.rollback();
  // The schema read first (whatever it says), so that the log stays in WAL
  // mode; then SQLite's own reset of a database, which reads none of the
  // damaged pages.
  QSqlQuery(db).exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
  int unused = 0;
  sqlite3_db_config(handle, SQLITE_DBCONFIG_RESET_DATABASE, 1, &unused);
  const int rc = sqlite3_exec(handle, "VACUUM", nullptr, nullptr, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_RESET_DATABASE, 0, &unused);
  if (rc != SQLITE_OK) {
    lastError_ = QString::fromUtf8(sqlite3_errmsg(handle));
    return false;
  }
  QSqlQuery q(db);
  if (!db.transaction()) return false;
  if (!createSchema(q)) {
    db.rollback();
    return false;
  }
  return db.commit();
}

bool Index::moveToMemory(const QString& reason) {
  if (inMemory_) return true;
  const QString file = location_;
  close();
  location_ = QStringLiteral("file:wavemoor-memory-%1?mode=memory&cache=shared").arg(connection_);
  if (!openFile(location_)) return false;
  QSqlDatabase db = QSqlDatabase::database(connection_);
  QSqlQuery q(db);
  if (!createSchema(q)) return false;
  // What the cache holds is kept, so that the next scan reads only the rest;
  // whatever of it cannot be read is read again from the files.
  q.prepare(QStringLiteral("ATTACH DATABASE ? AS cached"));
  q.addBindValue(file);
  if (q.exec()) {
    q.exec(QStringLiteral("INSERT INTO tunes SELECT * FROM cached.tunes"));
    q.exec(QStringLiteral("DETACH DATABASE cached"));
  }
  removeCacheFiles(file);
  inMemory_ = true;
  notice_ = QStringLiteral("the collection's cache %1 cannot be written (%2); indexing in memory for this run")
                .arg(QDir::toNativeSeparators(file), reason);
  return true;
}

void Index::releaseLog() {
  QSqlQuery(QSqlDatabase::database(connection_)).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

QHash<QString, FileStamp> Index::stamps(bool* ok) const {
  QHash<QString, FileStamp> all;
  QSqlQuery q(QSqlDatabase::database(connection_));
  q.setForwardOnly(true);
  if (ok) *ok = false;
  bool read = q.exec(QStringLiteral("SELECT path, size, mtime FROM tunes"));
  while (read && q.next())
    all.insert(q.value(0).toString(), FileStamp{q.value(1).toLongLong(), q.value(2).toLongLong()});
  read = read && !q.lastError().isValid();
  if (!read) fail(q);
  if (ok) *ok = read;
  return all;
}

bool Index::begin() { return QSqlDatabase::database(connection_).transaction(); }
bool Index::commit() {
  QSqlDatabase db = QSqlDatabase::database(connection_);
  // The statement itself, so that its error keeps SQLite's code.
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("COMMIT"))) return true;
  fail(q);
  db.rollback();
  return false;
}
void Index::rollback() { QSqlDatabase::database(connection_).rollback(); }

bool Index::put(const IndexedTune& t) {
  QSqlQuery q(QSqlDatabase::database(connection_));
  // Every value bound, never spliced into the statement.
  q.prepare(QStringLiteral(
      "INSERT INTO tunes(path, size, mtime, md5, title, author, released, year, rsid, subtunes, start_song,"
      " chips, models, clock, play_zero) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
      " ON CONFLICT(path) DO UPDATE SET size=excluded.size, mtime=excluded.mtime, md5=excluded.md5,"
      " title=excluded.title, author=excluded.author, released=excluded.released, year=excluded.year,"
      " rsid=excluded.rsid, subtunes=excluded.subtunes, start_song=excluded.start_song, chips=excluded.chips,"
      " models=excluded.models, clock=excluded.clock, play_zero=excluded.play_zero"));
  const TuneHeader& h = t.header;
  for (const QVariant& v :
       {QVariant(t.path), QVariant(t.size), QVariant(t.mtime), QVariant(QString::fromLatin1(t.md5)), QVariant(h.title),
        QVariant(h.author), QVariant(h.released), QVariant(t.year), QVariant(h.rsid ? 1 : 0), QVariant(h.subtunes),
        QVariant(h.startSong), QVariant(h.chips), QVariant(h.models), QVariant(h.clock), QVariant(h.playZero ? 1 : 0)})
    // A null QString binds as NULL; the columns want text, if empty.
    q.addBindValue(v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QStringLiteral("")) : v);
  if (q.exec()) return true;
  return fail(q);
}

bool Index::remove(const QString& path) {
  QSqlQuery q(QSqlDatabase::database(connection_));
  q.prepare(QStringLiteral("DELETE FROM tunes WHERE path = ?"));
  q.addBindValue(path);
  if (q.exec()) return true;
  return fail(q);
}

int Index::count() const {
  QSqlQuery q(QSqlDatabase::database(connection_));
  return q.exec(QStringLiteral("SELECT count(*) FROM tunes")) && q.next() ? q.value(0).toInt() : 0;
}

bool Index::find(const QString& path, IndexedTune& out) const {
  QSqlQuery q(QSqlDatabase::database(connection_));
  q.prepare(QStringLiteral("SELECT %1 FROM tunes t WHERE t.path = ?").arg(QLatin1String(kColumns)));
  q.addBindValue(path);
  if (!q.exec() || !q.next()) return false;
  out = rowOf(q);
  return true;
}

int Index::countMatches(const QString& words) const {
  const QString match = ftsQuery(words);
  if (match.isEmpty()) return count();
  QSqlQuery q(QSqlDatabase::database(connection_));
  q.prepare(QStringLiteral("SELECT count(*) FROM tunes_fts WHERE tunes_fts MATCH ?"));
  q.addBindValue(match);
  return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

std::vector<IndexedTune> Index::search(const QString& words, SortBy sort, int limit) const {
  return query(words, sort, limit, false);
}

std::vector<IndexedTune> Index::searchTitles(const QString& words, SortBy sort, int limit) const {
  return query(words, sort, limit, true);
}

std::vector<IndexedTune> Index::query(const QString& words, SortBy sort, int limit, bool titlesOnly) const {
  std::vector<IndexedTune> found;
  lastTrouble_ = Trouble::None;
  const QString match = ftsQuery(words);
  const char* order = sort == SortBy::Author ? "t.author = '', t.author COLLATE NOCASE, t.title COLLATE NOCASE"
                      : sort == SortBy::Year ? "t.year = 0, t.year, t.title COLLATE NOCASE"
                                             : "t.title COLLATE NOCASE, t.path";
  QString sql = QStringLiteral("SELECT %1 FROM tunes t").arg(QLatin1String(titlesOnly ? "t.path, t.title" : kColumns));
  if (!match.isEmpty()) sql += QStringLiteral(" JOIN tunes_fts ON tunes_fts.rowid = t.id WHERE tunes_fts MATCH ?");
  sql += QStringLiteral(" ORDER BY %1 LIMIT ?").arg(QLatin1String(order));
  QSqlQuery q(QSqlDatabase::database(connection_));
  q.setForwardOnly(true);
  q.prepare(sql);
  if (!match.isEmpty()) q.addBindValue(match);
  q.addBindValue(limit);
  if (!q.exec()) {
    fail(q);
    return found;
  }
  if (titlesOnly) {
    while (q.next()) {
      IndexedTune t;
      t.path = q.value(0).toString();
      t.header.title = q.value(1).toString();
      found.push_back(std::move(t));
    }
  } else {
    while (q.next()) found.push_back(rowOf(q));
  }
  // A page that fails to read ends the rows early: the cache says so.
  if (q.lastError().isValid()) fail(q);
  return found;
}

}  // namespace wavemoor::collection
