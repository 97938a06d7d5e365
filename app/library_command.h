// The listener's library from the command line: export and import as JSON,
// and, after `--scan`, the library and the playlists following moved tunes.
#pragma once

#include <QString>

class QTextStream;

namespace wavemoor::collection {
struct ScanSummary;
}

namespace wavemoor::app {

// `wavemoor --export-library FILE` / `--import-library FILE` on the library
// file `library`: the exit status (0 done, 1 refused or not written) with
// one line on `out` or `err`.
int exportLibrary(const QString& library, const QString& file, QTextStream& out, QTextStream& err);
int importLibrary(const QString& library, const QString& file, QTextStream& out, QTextStream& err);

// After a scan of the collection at `root`: moved tunes' favourites,
// ratings, plays, queue and playlist entries follow them, and so do tunes the
// library knows at paths where no file is (imported from another machine),
// by MD5; the notice goes to `err`.
void followScan(const QString& library, const collection::ScanSummary& summary, const QString& root, QTextStream& err);

}  // namespace wavemoor::app
