// The track library's rules as plain functions: where the shipped tunes are,
// which files count as tunes, and the two sort orders.
#pragma once

#include <QString>
#include <QStringList>

namespace wavemoor::library {

// The three places a "sids" folder is looked for, in this order.
struct TuneFolderCandidates {
  QString resourceDir;    // <prefix>/share/wavemoor, relative to the executable
  QString executableDir;  // the folder holding the executable
  QString workingDir;     // the process's working folder
};
TuneFolderCandidates defaultTuneFolderCandidates();  // needs a QCoreApplication

// The first candidate whose "sids" is an existing folder, or "" for none.
QString findTuneFolder(const TuneFolderCandidates& candidates);

// Full paths of the folder's entries (one level) whose extension, lower-cased,
// is "sid", in listing order. Only regular files and links to them count: a
// sub-folder, FIFO or device named x.sid is no tune. A missing or unreadable
// folder gives none.
QStringList listTuneFolder(const QString& folder);

// In place: sortMode 0 = by chart rank (unranked last), otherwise A-Z by
// display name, locale-aware and case-insensitive.
void sortFiles(QStringList& files, int sortMode);

// Appends to `files`, in order, each of `paths` it does not hold yet (a path
// given twice joins once). Checks membership in a set, so adding tens of
// thousands of files costs linear time. Returns how many joined.
qsizetype appendNewPaths(QStringList& files, const QStringList& paths);

}  // namespace wavemoor::library
