// The catalogue, the track library and the tune files the user opens.
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <cstdio>

#include "library/catalogue.h"
#include "library/file_names.h"
#include "library/track_library.h"
#include "library/tune_length.h"
#include "playback/controller.h"
#include "playback/transport_rules.h"

namespace library = wavemoor::library;

const QHash<QString, int>& RIDUrozirWindow::topRankings() { return library::topRankings(); }

const QHash<QString, int>& RIDUrozirWindow::trackLengths() { return library::trackLengths(); }

double RIDUrozirWindow::durationForFile(const QString& path) const { return library::tuneLength(path, 1); }

QString RIDUrozirWindow::authorFromFile(const QString& path) const { return library::authorFromFile(path); }

void RIDUrozirWindow::loadSIDFiles() {
  sidFiles_ = QStringList();
  const library::TuneFolderCandidates candidates =
      candidates_ != nullptr ? *candidates_ : library::defaultTuneFolderCandidates();
  const QString folder = library::findTuneFolder(candidates);
  if (!folder.isEmpty()) sidFiles_.append(library::listTuneFolder(folder));
  // Names Qt cannot turn back into the file's bytes are not listed; say so.
  const QString leftOut = library::leftOutNote(library::undecodableTuneNames(folder), folder);
  if (!leftOut.isEmpty()) std::fputs(qPrintable(leftOut + QLatin1Char('\n')), stderr);
  sortFiles();
  refreshDisplayFiles();
  reloadTable();
}

void RIDUrozirWindow::sortFiles() { library::sortFiles(sidFiles_, sortMode_); }

void RIDUrozirWindow::refreshDisplayFiles() {
  if (currentPlaylist_ != nullptr) {
    displayFiles_ = currentPlaylist_->paths;
    displayIsLibrary_ = false;
  } else if (collectionOnShow_) {
    displayFiles_ = collectionFiles_;
    displayIsLibrary_ = false;
  } else {
    displayFiles_ = QStringList();
    displayIsLibrary_ = true;
  }
}

void RIDUrozirWindow::sortChanged(int selectedSegment) {
  const QString playing = playingPathOnShow();
  sortMode_ = selectedSegment;
  sortFiles();
  refreshDisplayFiles();
  // The playing tune keeps its marker at its new row; a tune no longer on
  // show leaves the index as it was.
  const int row = wavemoor::playback::relocate(playing, displayFiles());
  if (row >= 0) currentIndex_ = row;
  reloadTable();
}

void RIDUrozirWindow::openFile() {
  auto* dialog = new QFileDialog(window_, QStringLiteral("Open SID Files"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilter(QStringLiteral("*.sid"));
  // The toolkit's own dialog, in the window's dark colours.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setPalette(window_->palette());
  // Only a confirmed choice reaches addFiles; a cancelled dialog changes nothing.
  connect(dialog, &QFileDialog::filesSelected, this, &RIDUrozirWindow::addFiles);
  dialog->open();
}

void RIDUrozirWindow::addFiles(const QStringList& paths) {
  const qsizetype before = sidFiles_.size();
  QStringList absolute;
  absolute.reserve(paths.size());
  for (const QString& chosen : paths) {
    // A path longer than the system allows names no file: it never becomes a row.
    if (const qsizetype bytes = QFile::encodeName(chosen).size(); bytes >= PATH_MAX) {
      std::fprintf(stderr, "wavemoor: a path of %lld bytes left out: longer than the system allows\n",
                   static_cast<long long>(bytes));
      continue;
    }
    absolute.append(QFileInfo(chosen).absoluteFilePath());
  }
  wavemoor::library::appendNewPaths(sidFiles_, absolute);
  refreshDisplayFiles();
  reloadTable();
  if (sidFiles_.size() == before) return;
  // The first new tune plays when it is on show (no playlist selected).
  const QString first = sidFiles_.at(before);
  const int row = wavemoor::playback::relocate(first, displayFiles());
  if (row < 0) return;
  currentIndex_ = row;
  playSIDFile(first);
}
