// Saving the playlists and showing what became of the save: the store's
// reason when it failed (in the strip above the list, with "Save Again"), and
// the merged list when another player had stored playlists meanwhile.
#include <QLabel>
#include <QVBoxLayout>

#include "playback/controller.h"
#include "playback/transport_rules.h"
#include "ui/save_banner.h"

void RIDUrozirWindow::installSaveBanner() {
  if (scrollView_ == nullptr) return;
  saveBanner_ = new wavemoor::ui::SaveBanner(scrollView_);
  // Above the list, in the list area's own layout: the list moves down while
  // the strip shows.
  if (auto* layout = qobject_cast<QVBoxLayout*>(scrollView_->layout()))
    layout->insertWidget(0, saveBanner_);
  connect(saveBanner_, &wavemoor::ui::SaveBanner::retryRequested, this, &RIDUrozirWindow::savePlaylists);
}

void RIDUrozirWindow::savePlaylists() {
  if (store_ == nullptr) return;
  showSaveResult(store_->save(playlists_));
}

void RIDUrozirWindow::showSaveResult(const wavemoor::SaveResult& result) {
  if (!result.saved) {
    if (saveBanner_ != nullptr) saveBanner_->showProblem(result.problem);
    return;
  }
  if (saveBanner_ != nullptr) saveBanner_->hide();
  if (!result.merged) return;

  // Another player stored playlists since this one read them: the list on
  // show becomes the merge, and a playlist the other deleted stops showing.
  const QString playing = playingPathOnShow();
  playlists_ = result.playlists;
  if (currentPlaylist_ != nullptr && !playlists_.contains(currentPlaylist_)) {
    currentPlaylist_ = nullptr;
    setWindowTitle(wavemoor::playback::kWindowTitle);
  }
  refreshDisplayFiles();
  showListChangedUnder(playing);
  reloadTable();
}
