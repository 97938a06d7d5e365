// The collection as a source of the track list, beside "All Tracks" and the
// playlists: its search results on show, and the commands that choose it.
#include "playback/collection_browser.h"
#include "playback/controller.h"
#include "playback/transport_rules.h"

void RIDUrozirWindow::setCollectionFiles(const QStringList& files, const QHash<QString, QString>& titles) {
  collectionFiles_ = files;
  collectionTitles_ = titles;
  if (!collectionOnShow_ || currentPlaylist_ != nullptr) return;
  const QString playing = playingPathOnShow();
  refreshDisplayFiles();
  showListChangedUnder(playing);
  reloadTable();
}

void RIDUrozirWindow::selectCollection() {
  const QString playing = playingPathOnShow();
  currentPlaylist_ = nullptr;
  collectionOnShow_ = true;
  refreshDisplayFiles();
  showListChangedUnder(playing);
  reloadTable();
  setWindowTitle(wavemoor::playback::windowTitleFor(QStringLiteral("Collection")));
  if (collection_) {
    if (collection_->root().isEmpty())
      collection_->chooseFolder();
    else
      collection_->showPanel();
  }
}

void RIDUrozirWindow::chooseCollectionFolder() {
  if (collection_) collection_->chooseFolder();
}
