// The one rule for every writer of the user's settings file (the playlists,
// the preferences, the collection folder): a file that cannot be read in
// full is copied to "<file>.bad-<date>" before anything writes it, since a
// write keeps only what could be read. "In full" means: it parses as a
// settings file, all of it is UTF-8 text, every line is a section, a
// comment or a key with its value, and its playlists are taken in as they
// stand. A file is copied once per run whatever number of writes follow.
#pragma once

#include <QString>
#include <QVariant>

namespace wavemoor::settings_file {

// The user's settings file ("~/.config/Wavemoor/Wavemoor.conf").
QString fileName();

// Run before writing `file`: copies it aside where needed. False (with the
// reason) when a copy was needed and could not be made: nothing may write the
// file then. `copy` gets the copy's name when one was made now.
bool keepUnreadable(const QString& file, QString* why = nullptr, QString* copy = nullptr);

// Stores one value in the user's settings file through keepUnreadable(); a
// value already stored as it is is not written again. False when not written.
bool store(const QString& key, const QVariant& value);

}  // namespace wavemoor::settings_file
