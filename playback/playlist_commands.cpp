// The "Playlist" button's menu, the track list's context menu and the
// commands behind them. A menu item names its playlist by its position in
// `playlists`; every change to a playlist is saved at once.
#include <QCursor>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

#include "playback/controller.h"
#include "playback/transport_rules.h"
#include "ui/new_playlist_dialog.h"

namespace playback = wavemoor::playback;

namespace {

// Menu texts show names as they stand: "&" would otherwise mark a mnemonic.
QString menuText(const QString& text) {
  QString escaped = text;
  return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A menu holds at most this many playlists directly; more go into submenus
// of this many each ("Playlists 1-25", ...), so the menu never runs off the
// screen and every playlist and "Delete Playlist..." stay in reach.
constexpr int kPlaylistsPerMenu = 25;

// The menu for the playlist at `tag` among `count`: `menu` itself when they
// all fit, else its group's submenu, made when first asked for.
QMenu* menuForTag(QMenu* menu, int tag, int count) {
  if (count <= kPlaylistsPerMenu) return menu;
  const int first = tag / kPlaylistsPerMenu * kPlaylistsPerMenu;
  const QString title =
      QStringLiteral("Playlists %1\u2013%2").arg(first + 1).arg(std::min(count, first + kPlaylistsPerMenu));
  const QList<QAction*> items = menu->actions();
  if (!items.isEmpty() && items.last()->menu() != nullptr && items.last()->text() == title) return items.last()->menu();
  return menu->addMenu(title);
}

}  // namespace

QMenu* RIDUrozirWindow::buildPlaylistMenu(QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("Playlists"), parent);

  QAction* all = menu->addAction(QStringLiteral("All Tracks"), this, &RIDUrozirWindow::selectAllTracks);
  all->setCheckable(true);
  all->setChecked(currentPlaylist_ == nullptr && !collectionOnShow_);
  QAction* collection = menu->addAction(QStringLiteral("Collection"), this, &RIDUrozirWindow::selectCollection);
  collection->setCheckable(true);
  collection->setChecked(currentPlaylist_ == nullptr && collectionOnShow_);
  menu->addSeparator();
  menu->addAction(QStringLiteral("New Playlist..."), this, &RIDUrozirWindow::createNewPlaylist);
  menu->addAction(QStringLiteral("Import Playlist..."), this, &RIDUrozirWindow::importPlaylist);

  if (!playlists_.isEmpty()) {
    menu->addSeparator();
    const auto count = static_cast<int>(playlists_.size());
    for (int tag = 0; tag < count; ++tag) {
      const wavemoor::PlaylistPtr& list = playlists_.at(tag);
      QAction* item = menuForTag(menu, tag, count)
                          ->addAction(menuText(playback::playlistItemTitle(list->name, list->paths.size())));
      item->setData(tag);
      item->setCheckable(true);
      item->setChecked(list == currentPlaylist_);
      connect(item, &QAction::triggered, this, [this, tag] { selectPlaylist(tag); });
    }
    menu->addSeparator();
    // An item without an action of its own, opening the "Delete" submenu (a
    // submenu's title is its item's text here).
    QMenu* remove = menu->addMenu(QStringLiteral("Delete Playlist..."));
    remove->setObjectName(QStringLiteral("Delete"));
    for (int tag = 0; tag < count; ++tag) {
      QAction* item = menuForTag(remove, tag, count)->addAction(menuText(playlists_.at(tag)->name));
      item->setData(tag);
      connect(item, &QAction::triggered, this, [this, tag] { deletePlaylist(tag); });
    }
    QMenu* exporting = menu->addMenu(QStringLiteral("Export Playlist..."));
    exporting->setObjectName(QStringLiteral("Export"));
    for (int tag = 0; tag < count; ++tag) {
      QAction* item = menuForTag(exporting, tag, count)->addAction(menuText(playlists_.at(tag)->name));
      item->setData(tag);
      connect(item, &QAction::triggered, this, [this, tag] { exportPlaylist(tag); });
    }
  }
  connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
    for (QAction* item : menu->actions()) item->setEnabled(validateMenuItem(item));
  });
  return menu;
}

void RIDUrozirWindow::showPlaylistMenu() {
  QPushButton* button = widgets_.playlistButton;
  QMenu* menu = buildPlaylistMenu(window_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Hanging from the button's lower-left corner.
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void RIDUrozirWindow::selectAllTracks() {
  const QString playing = playingPathOnShow();
  currentPlaylist_ = nullptr;
  collectionOnShow_ = false;
  refreshDisplayFiles();
  showListChangedUnder(playing);
  reloadTable();
  setWindowTitle(playback::kWindowTitle);
}

void RIDUrozirWindow::selectPlaylist(int tag) {
  if (!playback::isValidTag(tag, playlists_.size())) return;
  currentPlaylist_ = playlists_.at(tag);
  collectionOnShow_ = false;
  refreshDisplayFiles();
  // A tune that plays goes on playing, but it is no row of this list.
  state_->setRow(-1);
  reloadTable();
  setWindowTitle(playback::windowTitleFor(currentPlaylist_->name));
}

void RIDUrozirWindow::deletePlaylist(int tag) {
  if (!playback::isValidTag(tag, playlists_.size())) return;
  if (playlists_.at(tag) == currentPlaylist_) {
    const QString playing = playingPathOnShow();
    currentPlaylist_ = nullptr;
    refreshDisplayFiles();
    showListChangedUnder(playing);
  }
  playlists_.removeAt(tag);
  savePlaylists();
  reloadTable();
}

void RIDUrozirWindow::createNewPlaylist() {
  auto* dialog = new wavemoor::ui::NewPlaylistDialog(window_);
  dialog->setPalette(window_->palette());  // the window's dark look
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    QString name = dialog->name();
    if (name.isEmpty()) name = playback::kDefaultPlaylistName;
    // The selected rows, top to bottom, as they are when "Create" is pressed.
    QList<int> rows;
    if (tableView_ != nullptr && tableView_->selectionModel() != nullptr) {
      for (const QModelIndex& index : tableView_->selectionModel()->selectedIndexes()) rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const QStringList& files = displayFiles();
    auto created = std::make_shared<wavemoor::Playlist>();
    created->name = name;
    QList<int> subtunes;
    for (int row : rows) {
      if (playback::rowOnShow(row, static_cast<int>(files.size())) < 0) continue;
      created->paths.append(files.at(row));
      subtunes.append(entrySubtune(row));
    }
    // Subtunes are kept only when some entry names one.
    if (std::any_of(subtunes.cbegin(), subtunes.cend(), [](int s) { return s != 0; })) created->subtunes = subtunes;
    playlists_.append(created);
    savePlaylists();
  });
  dialog->open();
}

QMenu* RIDUrozirWindow::buildAddToMenu(const QString& path, QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("Add to"), parent);
  const auto count = static_cast<int>(playlists_.size());
  for (int tag = 0; tag < count; ++tag) {
    QAction* item = menuForTag(menu, tag, count)->addAction(menuText(playlists_.at(tag)->name));
    item->setData(tag);
    item->setProperty("path", path);
    connect(item, &QAction::triggered, this, [this, tag, path] { addTrackToPlaylist(tag, path); });
  }
  return menu;
}

void RIDUrozirWindow::addToPlaylistContext() {
  const QStringList& files = displayFiles();
  if (playback::rowOnShow(clickedRow_, static_cast<int>(files.size())) < 0) return;
  const QString path = files.at(clickedRow_);
  if (playlists_.isEmpty()) {
    createNewPlaylist();
    return;
  }
  QMenu* menu = buildAddToMenu(path, window_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(QCursor::pos());
}

void RIDUrozirWindow::addTrackToPlaylist(int tag, const QString& path) { addEntryToPlaylist(tag, path, 0); }

void RIDUrozirWindow::removeFromPlaylistContext() {
  if (currentPlaylist_ == nullptr) return;
  const QStringList& files = displayFiles();
  if (playback::rowOnShow(clickedRow_, static_cast<int>(files.size())) < 0) return;
  const QString path = files.at(clickedRow_);
  const QString playing = playingPathOnShow();
  removeEntriesOf(path);
  savePlaylists();
  refreshDisplayFiles();
  showListChangedUnder(playing);
  reloadTable();
}

bool RIDUrozirWindow::validateMenuItem(const QAction* item) const {
  // Removing only makes sense from a playlist on show.
  if (item != nullptr && item == widgets_.removeFromPlaylistAction) return currentPlaylist_ != nullptr;
  return true;
}
