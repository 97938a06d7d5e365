// What each row of the track list shows, and the table's mouse actions.
#include <QListView>
#include <QMenu>

#include "library/catalogue.h"
#include "playback/controller.h"
#include "playback/transport_rules.h"

int RIDUrozirWindow::trackRowCount() const { return static_cast<int>(displayFiles().size()); }

wavemoor::ui::TrackRow RIDUrozirWindow::trackRow(int row) const {
  const QStringList& files = displayFiles();
  if (wavemoor::playback::rowOnShow(row, static_cast<int>(files.size())) < 0) return {};
  const QString& path = files.at(row);
  // Collection rows show the header's title, the order the search sorts by.
  const QString indexed = collectionOnShow_ && currentPlaylist_ == nullptr ? collectionTitles_.value(path) : QString();
  const QString name = indexed.isEmpty() ? wavemoor::library::displayName(path) : indexed;
  wavemoor::ui::TrackRow shown;
  // Numbers count rows of the chart order; a playlist keeps its own order.
  const bool numbered = sortMode_ == 0 && displayIsLibrary_;
  // Read anew each time, never cached; none for a file that is no tune, which
  // shows its name and why, without an author or a place in the chart.
  const std::optional<QString> author = wavemoor::library::tuneAuthor(path);
  shown.title = numbered && author ? wavemoor::playback::numberedTitle(row, name) : name;
  shown.author = author.value_or(QString());
  shown.playing = row == currentIndex_ && isPlaying_;
  shown.unplayable = rowUnplayableReason(path);
  return shown;
}

void RIDUrozirWindow::tableDoubleClick(int clickedRow) {
  const QStringList& files = displayFiles();
  if (wavemoor::playback::rowOnShow(clickedRow, static_cast<int>(files.size())) < 0) return;
  const QString path = files.at(clickedRow);
  currentIndex_ = clickedRow;
  playSIDFile(path);
}

void RIDUrozirWindow::contextMenuRequested(const QPoint& pos) {
  const QModelIndex index = tableView_->indexAt(pos);
  clickedRow_ = index.isValid() ? index.row() : -1;
  widgets_.contextMenu->popup(tableView_->viewport()->mapToGlobal(pos));
}
