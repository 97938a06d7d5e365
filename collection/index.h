// The collection's index: one row per tune file, in SQLite (through Qt SQL)
// with a full-text index over title, author, released and path.
//
// The index is a cache: everything in it can be read again from the files.
// A cache that is damaged, written by another program or by another version
// of the schema is deleted and built anew, never trusted. An Index belongs to
// the thread that opened it (a Qt SQL connection does); two Index objects,
// also of two processes, may share one cache file: SQLite's write-ahead log
// lets readers go on while one writer writes.
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

#include "collection/tune_header.h"

class QSqlQuery;

namespace wavemoor::collection {

// Bumped with every change of the tables below: an older cache is rebuilt.
inline constexpr int kSchemaVersion = 2;

struct IndexedTune {
  QString path;  // relative to the collection, '/'-separated ("MUSICIANS/H/Hubbard_Rob/Commando.sid")
  qint64 size = 0;
  qint64 mtime = 0;  // milliseconds since the epoch
  QByteArray md5;    // hex, of the whole file
  TuneHeader header;
  int year = 0;  // from the released text; 0 when none
};

struct FileStamp {
  qint64 size = 0;
  qint64 mtime = 0;
};

enum class SortBy { Title, Author, Year };

// The full-text query for words a listener typed: every word must match the
// start of a word of title, author, released or path. Each word is quoted as
// an FTS string (quotes doubled), so no typed text is ever FTS syntax.
// Empty when no word is left.
//
// Bounded, so that a pasted page of text costs what a short search does: a
// word given twice (in any case) counts once, only the first kSearchWords
// different words count, and each counts with its first kSearchWordLength
// characters.
inline constexpr int kSearchWords = 8;
inline constexpr int kSearchWordLength = 32;
QString ftsQuery(const QString& words);

class Index {
 public:
  Index();
  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // Opens the cache file, creating its folder and tables as needed. A cache
  // that cannot be used is deleted and created anew; where the file cannot be
  // written at all, the index lives in memory for this run and notice() says
  // why. False only when not even that works.
  bool open(const QString& file, QString* error = nullptr);
  QString notice() const { return notice_; }
  // What another Index opens to reach the same index: the cache file, or
  // for an index in memory a name only this process knows.
  QString location() const { return location_; }
  bool inMemory() const { return inMemory_; }

  // Every indexed path with its size and time; `ok` false when they could not be read.
  QHash<QString, FileStamp> stamps(bool* ok = nullptr) const;
  bool begin();
  bool commit();
  void rollback();
  bool put(const IndexedTune& tune);
  bool remove(const QString& path);
  int count() const;
  bool find(const QString& path, IndexedTune& out) const;

  // Tunes whose title, author, released or path match every word (all tunes
  // when there is no word), sorted, at most `limit`.
  std::vector<IndexedTune> search(const QString& words, SortBy sort, int limit) const;
  // The same search for a list: path and title of each match only (the
  // other fields left empty), which is what a keystroke needs.
  std::vector<IndexedTune> searchTitles(const QString& words, SortBy sort, int limit) const;
  // How many tunes match (all tunes when there is no word).
  int countMatches(const QString& words) const;

  QString lastError() const { return lastError_; }

  // What the last failed statement says of the cache.
  enum class Trouble {
    None,
    Full,     // the disk or the database is full, or the file turned read-only
    Busy,     // another writer holds the cache: a later try may pass
    Damaged,  // any other error: what the cache holds cannot be trusted
  };
  Trouble lastTrouble() const { return lastTrouble_; }

  // The full check of what the cache holds: every page and index of the
  // tables (SQLite's integrity check) and the full-text index against the
  // rows it indexes. Reads the whole cache (about half a second for 53,000
  // tunes), so it runs with the scan, never where a window waits. False with
  // the first problem found.
  bool verify(QString* problem = nullptr);
  // Empties the cache in place, however damaged, and makes its tables anew;
  // other connections to it stay open and see the empty index. False when
  // even that fails.
  bool reset();
  // Leaves a cache that cannot be written (a full disk): its tunes are copied
  // into an index in memory for the rest of the run and the cache file, with
  // what the failed writes left in its log, is deleted. False when not even
  // memory can be had; an index in memory already stays as it is.
  bool moveToMemory(const QString& reason);
  // Gives back to the disk what the log holds once a write failed.
  void releaseLog();

 private:
  enum class Check { Ours, Rebuild, Unusable };
  bool openFile(const QString& file);
  Check check();
  bool createSchema(QSqlQuery& q);
  std::vector<IndexedTune> query(const QString& words, SortBy sort, int limit, bool titlesOnly) const;
  void close();

  QString connection_;
  QString notice_;
  QString location_;
  bool fail(const QSqlQuery& q) const;
  bool openMemory();

  mutable QString lastError_;
  mutable Trouble lastTrouble_ = Trouble::None;
  bool inMemory_ = false;
};

}  // namespace wavemoor::collection
