// The controller's life: creation, the end of the process, and the small
// helpers every subsystem shares (reloading the table, the window title).
#include "playback/controller.h"

#include <QWidget>

#include "playback/collection_browser.h"
#include "playback/seek.h"
#include "playback/transport_rules.h"
#include "ui/track_list_model.h"

RIDUrozirWindow::RIDUrozirWindow(QObject* parent) : QObject(parent) {}

RIDUrozirWindow::~RIDUrozirWindow() {
  // A list being read hands nothing over once this object is gone.
  for (auto& [id, read] : listReads_) read.join();
  finishSaves();
  // Closing the device joins the audio thread before the engine and the
  // window go away.
  cleanupAudio();
  saveWindowGeometry();
  collection_.reset();  // its scan ends before the window goes
  delete window_;
}

void RIDUrozirWindow::setDisplayFiles(const QStringList& files) {
  displayFiles_ = files;
  displayIsLibrary_ = false;
}

void RIDUrozirWindow::setTuneFolderCandidates(const wavemoor::library::TuneFolderCandidates& candidates) {
  candidates_ = std::make_unique<wavemoor::library::TuneFolderCandidates>(candidates);
}

void RIDUrozirWindow::reloadTable() {
  if (widgets_.trackModel == nullptr) return;
  // A model reset clears the view's selection: it is put back by path.
  restoringSelection_ = true;
  widgets_.trackModel->reload();
  restoringSelection_ = false;
  restoreSelection();
}

void RIDUrozirWindow::setWindowTitle(const QString& title) {
  if (window_ != nullptr) window_->setWindowTitle(title);
}

QString RIDUrozirWindow::playingPathOnShow() const {
  const QStringList& files = displayFiles();
  const int row = wavemoor::playback::rowOnShow(currentIndex_, static_cast<int>(files.size()));
  return row < 0 ? QString() : files.at(row);
}

void RIDUrozirWindow::showListChangedUnder(const QString& playingPath) {
  // The list on show was rebuilt under the playing tune: follow its path to
  // its new row, or mark no row when it is gone.
  currentIndex_ = wavemoor::playback::relocate(playingPath, displayFiles());
}
