// The listener's library: favourites, ratings, play counts and history, the
// queue and the tunes the last rescan added, in a SQLite database of its own
// beside the collection's index.
//
// Unlike the index, nothing here can be read again from the files, so the
// database is never rebuilt: it carries a schema version, every write is one
// transaction, an older schema is copied aside before it is upgraded, and a
// file that fails its integrity check at open is kept aside under a dated
// name before a new one is started (notice() says so). A file of a newer
// schema is left alone and refused.
//
// Every tune is keyed by its path and the MD5 of its file, so that its data
// can follow it when a rescan finds it at a new path. A LibraryStore belongs
// to the thread that opened it (a Qt SQL connection does); two stores, also
// of two players, may share one file: one writes at a time, the other waits
// and retries.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "collection/tune_moves.h"

namespace wavemoor::collection {

// Bumped with every change of the tables; an older file is upgraded in place
// after a copy, a newer one refused.
inline constexpr int kLibrarySchemaVersion = 1;
inline constexpr int kRecentKept = 500;          // plays kept in the history
inline constexpr double kCountedSeconds = 30.0;  // a play this long counts (or the whole of a shorter tune)
inline constexpr int kMaxRating = 5;

// A tune, or one of its subtunes, as the library keys it.
struct TuneRef {
  QString path;     // absolute, '/'-separated, as the player opens it
  QByteArray md5;   // hex, of the whole file; empty when unknown
  int subtune = 0;  // counted from 1; 0 = the tune as a whole
  bool operator==(const TuneRef& o) const { return path == o.path && subtune == o.subtune && md5 == o.md5; }
};

struct TuneMark {
  TuneRef tune;
  bool favourite = false;
  int rating = 0;      // 1..5, 0 = none
  qint64 changed = 0;  // milliseconds since the epoch of the last change
};

struct PlayCount {
  TuneRef tune;
  int count = 0;
  qint64 lastPlayed = 0;  // milliseconds since the epoch
};

struct PlayEntry {
  TuneRef tune;
  qint64 playedAt = 0;
};

// Whether a play of `played` seconds counts: 30 s, or the whole of a tune
// shorter than that (`length` in seconds; 0 or less when unknown).
bool playCounts(double played, double length);

// One change, as the write-behind writer batches them.
struct LibraryChange {
  enum class Kind { Favourite, Rating, Play, Queue, NewTunes };
  Kind kind = Kind::Favourite;
  TuneRef tune;
  int value = 0;              // favourite 0/1, rating 0..5
  qint64 when = 0;            // the play's time, the change's time
  std::vector<TuneRef> list;  // the whole queue, or the new tunes
};

// What following moved tunes did.
struct FollowResult {
  // Old absolute path to new: for the playlists, whose stored form is paths.
  QHash<QString, QString> rewrites;
  int marks = 0;   // favourite and rating rows moved
  int plays = 0;   // play-count and history rows moved
  int queued = 0;  // queue entries moved
  bool written = false;
  QString error;
};

struct ImportResult {
  bool imported = false;
  QString refused;  // why nothing was imported; empty when imported
  int marks = 0, plays = 0, history = 0, queued = 0;
};

// The largest export file an import reads.
inline constexpr qint64 kMaxImportBytes = qint64{64} << 20;
// The export's format version; an import refuses a later one.
inline constexpr int kExportVersion = 1;

// The library's file: in the user's cache folder beside the collection's index.
QString defaultLibraryFile();

struct ScanSummary;

class LibraryStore {
 public:
  LibraryStore();
  ~LibraryStore();
  LibraryStore(const LibraryStore&) = delete;
  LibraryStore& operator=(const LibraryStore&) = delete;

  // Opens the file, creating it and its folder as needed. A damaged or
  // foreign file is renamed aside ("library.sqlite.damaged-20261218-2345") and
  // a new one started; notice() then says so in a listener's words. False
  // (with the reason) when the file cannot be opened or created, or is of a
  // newer schema; nothing is changed then.
  //
  // The integrity check reads the whole file (about 0.25 s at 53,446 marked
  // tunes and 100,000 plays): a player runs it once, off the window's thread
  // (the writer's worker opens first). A second connection of the same
  // player, once that one is open, may skip it (`IntegrityCheck::Skip`); the
  // schema's mark and version are checked either way.
  enum class IntegrityCheck { Full, Skip };
  bool open(const QString& file, QString* error = nullptr, IntegrityCheck check = IntegrityCheck::Full);
  bool isOpen() const { return open_; }
  QString file() const { return file_; }
  QString notice() const { return notice_; }
  QString lastError() const { return lastError_; }
  // The file a damaged one was kept as, empty when none was.
  QString keptAside() const { return keptAside_; }

  // Writes, each one transaction (waiting for another writer up to a few
  // seconds, then failing with the reason; nothing half-written).
  bool setFavourite(const TuneRef& tune, bool favourite, qint64 when = 0);
  bool setRating(const TuneRef& tune, int rating, qint64 when = 0);
  bool recordPlay(const TuneRef& tune, qint64 when);
  bool saveQueue(const std::vector<TuneRef>& queue);
  bool setNewTunes(const std::vector<TuneRef>& tunes, qint64 when);
  bool apply(const std::vector<LibraryChange>& changes);

  // After a rescan: moves the data of each moved tune to its new path (path
  // and MD5), and gives changed files (same path, new MD5) their new MD5,
  // keeping their data. One transaction.
  FollowResult followMoves(const std::vector<TuneMove>& moves, const std::vector<PathMd5>& changed = {});

  // Reads. Each view walks an index and stops at its limit.
  std::optional<TuneMark> mark(const QString& path, int subtune = 0) const;
  std::optional<PlayCount> plays(const QString& path, int subtune = 0) const;
  std::vector<TuneMark> favourites(int limit) const;                     // newest mark first
  std::vector<TuneMark> topRated(int limit) const;                       // best first, then newest
  std::vector<PlayEntry> recentlyPlayed(int limit = kRecentKept) const;  // newest first
  std::vector<PlayCount> mostPlayed(int limit) const;                    // most first, then latest
  std::vector<TuneRef> queue() const;
  // Every tune (path and MD5) the library holds anything of.
  std::vector<PathMd5> knownTunes() const;
  std::vector<TuneRef> newTunes(int limit) const;
  qint64 newTunesSince() const;  // when the last rescan that added tunes ran; 0 = never

  // The whole library as JSON (a format version, then marks, play counts,
  // history and queue), and back: an import is checked whole first and
  // refused with a reason (not JSON, too large, of a later version, an entry
  // that does not read) without changing anything; else it merges in one
  // transaction (its marks win, counts and times take the larger, its
  // history joins this one, its queue replaces this one when it has one).
  QByteArray exportJson() const;
  ImportResult importJson(const QByteArray& json);
  ImportResult importFile(const QString& file);

 private:
  bool openConnection(const QString& file);
  void close();
  bool beginWrite();
  bool commitWrite();
  bool applyOne(const LibraryChange& change);
  bool upgrade(int from);
  QString backupName(const QString& what) const;

  QString connection_;
  QString file_;
  QString notice_;
  QString keptAside_;
  mutable QString lastError_;
  bool open_ = false;
};

// After a rescan of the collection at `root`: the data of moved tunes follow
// them, changed files take their new MD5 and keep their data, and the tunes
// the scan added (not counting moved ones) become the new tunes, unless it
// added none or was the first scan (where every tune is new). Off the
// window's thread.
FollowResult followScan(LibraryStore& store, const ScanSummary& summary, const QString& root);

class Index;

// Tunes the library knows by a path where no file is (a library imported
// from another machine, whose collection lay elsewhere) follow their MD5 to
// the collection at `root`, when the index holds that MD5 at exactly one
// path. Off the window's thread: it reads the whole index.
FollowResult relinkByMd5(LibraryStore& store, const Index& index, const QString& root);

}  // namespace wavemoor::collection
