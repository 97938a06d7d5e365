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
inline constexpr int kSchemaVersion = 1;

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

  QHash<QString, FileStamp> stamps() const;  // every indexed path with its size and time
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
  mutable QString lastError_;
  bool inMemory_ = false;
};

}  // namespace wavemoor::collection
