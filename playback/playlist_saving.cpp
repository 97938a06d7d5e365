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
  if (auto* layout = qobject_cast<QVBoxLayout*>(scrollView_->layout())) layout->insertWidget(0, saveBanner_);
  connect(saveBanner_, &wavemoor::ui::SaveBanner::retryRequested, this, &RIDUrozirWindow::savePlaylists);
}

void RIDUrozirWindow::savePlaylists() {
  if (store_ == nullptr) return;
  if (saving_) {
    saveAgain_ = true;  // the list as it is then is saved when this save ends
    return;
  }
  startSave();
}

// The file work (reading, merging, writing a settings file of any size)
// leaves the window's thread; the values to write are taken here.
void RIDUrozirWindow::startSave() {
  saving_ = true;
  saveAgain_ = false;
  const int generation = ++saveGeneration_;
  saveRequested_ = playlists_;
  wavemoor::PlaylistStore* store = store_.get();
  saveThread_ = std::thread([this, store, generation, request = wavemoor::PlaylistStore::request(playlists_)] {
    saveOutcome_ = store->write(request);
    QMetaObject::invokeMethod(
        this, [this, generation] { completeSave(generation); }, Qt::QueuedConnection);
  });
}

void RIDUrozirWindow::completeSave(int generation) {
  if (!saving_ || generation != saveGeneration_) return;  // finished already by finishSaves
  saveThread_.join();
  saving_ = false;
  const wavemoor::SaveResult result = wavemoor::PlaylistStore::finish(saveOutcome_, saveRequested_);
  saveOutcome_ = {};
  showSaveResult(result);
  if (saveAgain_) startSave();
}

void RIDUrozirWindow::finishSaves() {
  while (saving_) completeSave(saveGeneration_);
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
  // Playlists added or deleted here while the save ran stay so.
  const QString playing = playingPathOnShow();
  QList<wavemoor::PlaylistPtr> now;
  for (const wavemoor::PlaylistPtr& p : result.playlists)
    if (!saveRequested_.contains(p) || playlists_.contains(p)) now.append(p);
  for (const wavemoor::PlaylistPtr& p : playlists_)
    if (!saveRequested_.contains(p)) now.append(p);
  playlists_ = now;
  if (currentPlaylist_ != nullptr && !playlists_.contains(currentPlaylist_)) {
    currentPlaylist_ = nullptr;
    setWindowTitle(wavemoor::playback::kWindowTitle);
  }
  refreshDisplayFiles();
  showListChangedUnder(playing);
  reloadTable();
}
