// Named playlists kept in the user's settings, written whole after every change.
//
// Two players may share one settings file (two sessions of the same user whose
// runtime folders differ, so the one-player hand-over does not see the other).
// The store therefore never writes blindly: each save takes a lock beside the
// settings file, reads what is stored now, and when another writer changed it
// since this store's load or last save, merges the two (see save()). The file
// itself is written atomically by QSettings (temporary file, then rename).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace wavemoor {

struct Playlist {
  QString name;
  QStringList paths;
  QList<int> subtunes;  // empty, or one per path: the entry's subtune counted from 1, 0 = none
};
// The controller keeps records by reference and compares them by identity.
using PlaylistPtr = std::shared_ptr<Playlist>;

// Same name, same paths, same subtunes (an empty subtune list equals all zeros).
bool samePlaylist(const Playlist& a, const Playlist& b);

// What a save did.
struct SaveResult {
  bool saved = false;
  // Why the playlists were not saved, in a listener's words ("the settings
  // file is read-only: …"); empty when saved.
  QString problem;
  // True when another writer had changed the stored playlists and the list
  // below holds the merge; the caller shows it.
  bool merged = false;
  // The playlists as stored now: the caller's records (updated in place where
  // another writer changed them and this player did not), in the caller's
  // order, then the ones only the other writer has. Unchanged on failure.
  QList<PlaylistPtr> playlists;

  explicit operator bool() const { return saved; }
};

// A save in two halves, so that the writing can leave the window's thread:
// the request holds the values to store, taken from the records on the
// thread that owns them; the outcome holds what was stored, to be put back
// into the records on that thread.
struct SaveRequest {
  QList<PlaylistPtr> records;  // identities only: the writing half never reads them
  QList<Playlist> values;      // each record's value when the request was made
};

struct SaveOutcome {
  bool saved = false;
  QString problem;
  bool merged = false;
  struct Entry {
    PlaylistPtr record;                 // the caller's, or a new one for a playlist only another writer has
    Playlist value;                     // as stored
    std::optional<Playlist> requested;  // the value asked for; none for another writer's playlist
  };
  QList<Entry> entries;
};

class PlaylistStore {
 public:
  static constexpr const char* kKey = "WavemoorPlaylists";

  // QSettings with organisation and application "Wavemoor" (honours XDG_CONFIG_HOME).
  PlaylistStore();
  ~PlaylistStore();

  // Loads every playlist whose name can be read; entries that cannot be read
  // (a path holding a NUL byte, a list of another type) are skipped, and a
  // playlist stored without paths loads empty. When anything was skipped or
  // changed on the way in (a file that does not parse, bytes that are not
  // UTF-8, the playlists' section twice, a subtune list that does not fit),
  // the file is copied aside before the first save replaces it.
  QList<PlaylistPtr> load();

  // Writes the list under the settings lock and flushes it to disk.
  //
  // When the stored playlists changed since this store's load or last save,
  // the two are merged first, matching playlists by name (and by position
  // among playlists of the same name):
  //  - a playlist only the other writer added is kept;
  //  - one the other writer changed and this player did not takes its
  //    stored form; one both changed keeps this player's form plus the paths
  //    the other added;
  //  - one the other writer deleted stays deleted unless this player changed
  //    it; one this player deleted stays deleted unless the other changed it.
  // A rename is a delete and an add, so both names can survive; no playlist
  // is lost without being in the file.
  //
  // Fails (with the reason) when the lock cannot be had within a few seconds
  // or the file cannot be written; the list is then unchanged, and the next
  // save tries again.
  SaveResult save(const QList<PlaylistPtr>& playlists);

  // save() in its halves. request() and finish() run on the thread that owns
  // the records; write() on any thread, one write at a time, and never while
  // load() runs. finish() leaves a record the owner changed after the request
  // as it is (the next save merges it).
  static SaveRequest request(const QList<PlaylistPtr>& playlists);
  SaveOutcome write(const SaveRequest& request);
  static SaveResult finish(const SaveOutcome& outcome, const QList<PlaylistPtr>& requested);

  // The settings file the store reads and writes.
  QString fileName() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wavemoor
