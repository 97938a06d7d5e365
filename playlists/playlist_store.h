// Named playlists kept in the user's settings, written whole after every change.
//
// The store writes what it holds: every save replaces the whole stored list
// with the caller's list, atomically (QSettings writes a temporary file and
// renames it under a lock), and merges nothing from the file. Two players
// saving at once would therefore keep only the later list; the application
// prevents that by running one instance, a second launch handing its files
// to the first.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace wavemoor {

struct Playlist {
  QString name;
  QStringList paths;
  QList<int> subtunes;  // empty, or one per path: the entry's subtune counted from 1, 0 = none
};
// The controller keeps records by reference and compares them by identity.
using PlaylistPtr = std::shared_ptr<Playlist>;

class PlaylistStore {
 public:
  static constexpr const char* kKey = "WavemoorPlaylists";

  // QSettings with organisation and application "Wavemoor" (honours XDG_CONFIG_HOME).
  PlaylistStore();
  ~PlaylistStore();

  // Loads every element of the stored shape; elements of another shape are
  // skipped. A file that cannot be parsed, or held skipped elements, is copied
  // aside before the first save replaces it (one line on standard error).
  QList<PlaylistPtr> load();

  // Writes the whole list and flushes it to disk. False (and one line on
  // standard error) when the settings could not be written.
  bool save(const QList<PlaylistPtr>& playlists);

  // The settings file the store reads and writes.
  QString fileName() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wavemoor
