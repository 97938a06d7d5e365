// The track list's manners: its selection kept by path across every reload,
// the playing row scrolled into view, and the keys (Enter, Space, Delete,
// Ctrl+F) with the playlist entries they touch.
#include <QAction>
#include <QCursor>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "playback/collection_browser.h"
#include "playback/controller.h"
#include "ui/collection_panel.h"
#include "playback/transport_rules.h"

namespace playback = wavemoor::playback;

namespace {

// The rows come back ascending and each once, whatever order they were selected in; without a view
// or a selection model the list is empty.
QList<int> selectedRows(const QListView* view) {
  QList<int> rows;
  if (view == nullptr || view->selectionModel() == nullptr) return rows;
  for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace

void RIDUrozirWindow::wireSubtunesAndKeys() {
  moveOnTimer_ = new QTimer(this);
  moveOnTimer_->setSingleShot(true);
  moveOnTimer_->setInterval(playback::kMoveOnPauseMs);
  connect(moveOnTimer_, &QTimer::timeout, this, &RIDUrozirWindow::moveOnAfterFailedStart);

  barExtras_ = wavemoor::ui::buildPlayerBarExtras(widgets_);
  // The buttons trigger the menu actions instead of calling the slots, so a disabled action does
  // nothing from the bar either.
  connect(barExtras_.prevSubtuneBtn, &QPushButton::clicked, commands_.prevSubtune, &QAction::trigger);
  connect(barExtras_.nextSubtuneBtn, &QPushButton::clicked, commands_.nextSubtune, &QAction::trigger);
  connect(barExtras_.voicesBtn, &QPushButton::clicked, commands_.showVoices, &QAction::trigger);
  // The bar's own menu: the tune that plays, with its subtune, into a playlist.
  playerBar_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(playerBar_, &QWidget::customContextMenuRequested, commands_.addPlaying, &QAction::trigger);

  // This listens to the selection model the table has now. Giving the view another model replaces
  // that object, and the connection would have to be made again.
  connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { rememberSelection(); });

  auto key = [this](QWidget* on, const QKeySequence& keys, Qt::ShortcutContext context, auto slot) {
    auto* shortcut = new QShortcut(keys, on);
    shortcut->setContext(context);
    connect(shortcut, &QShortcut::activated, this, slot);
  };
  // Return is the main key and Enter the keypad's. The widget context keeps both, and Delete, to
  // the table while it has the focus, so typing in a search field neither plays nor removes a
  // tune.
  key(tableView_, QKeySequence(Qt::Key_Return), Qt::WidgetShortcut, &RIDUrozirWindow::playSelection);
  key(tableView_, QKeySequence(Qt::Key_Enter), Qt::WidgetShortcut, &RIDUrozirWindow::playSelection);
  key(tableView_, QKeySequence(QKeySequence::Delete), Qt::WidgetShortcut,
      &RIDUrozirWindow::removeSelectionFromPlaylist);
  // Space anywhere in the window, except where a text field takes it as a character.
  key(window_, QKeySequence(Qt::Key_Space), Qt::WindowShortcut, &RIDUrozirWindow::togglePlayPause);
  // The commands the application gives shortcuts to also work from the window itself.
  window_->addActions({commands_.nextSubtune, commands_.prevSubtune, commands_.focusSearch});
}

void RIDUrozirWindow::rememberSelection() {
  // The selection made by restoreSelection must not be remembered in turn: with A and B remembered
  // and only A on show, B would be forgotten.
  if (restoringSelection_) return;
  const QStringList& files = displayFiles();
  selectedPaths_.clear();
  for (int row : selectedRows(tableView_))
    if (playback::rowOnShow(row, static_cast<int>(files.size())) >= 0) selectedPaths_.append(files.at(row));
}

// Rows are matched by path, so a path listed twice gets both its rows selected. Paths without a
// row now stay remembered for a later list.
void RIDUrozirWindow::restoreSelection() {
  if (tableView_ == nullptr || tableView_->selectionModel() == nullptr || selectedPaths_.isEmpty()) return;
  restoringSelection_ = true;
  QItemSelectionModel* selection = tableView_->selectionModel();
  const QStringList& files = displayFiles();
  QItemSelection rows;
  for (int row = 0; row < files.size(); ++row) {
    if (!selectedPaths_.contains(files.at(row))) continue;
    const QModelIndex index = tableView_->model()->index(row, 0);
    rows.select(index, index);
  }
  selection->select(rows, QItemSelectionModel::ClearAndSelect);
  // The current row moves to the topmost match so that the arrow keys go on from there; NoUpdate
  // leaves the selection just made untouched.
  if (!rows.isEmpty()) selection->setCurrentIndex(rows.first().topLeft(), QItemSelectionModel::NoUpdate);
  restoringSelection_ = false;
}

void RIDUrozirWindow::scrollToPlaying() {
  const int row = playback::rowOnShow(state_->row(), trackRowCount());
  if (tableView_ == nullptr || row < 0) return;
  tableView_->scrollTo(tableView_->model()->index(row, 0));
}

// Of several selected rows the topmost plays, by the same way as a double click.
void RIDUrozirWindow::playSelection() {
  const QList<int> rows = selectedRows(tableView_);
  if (!rows.isEmpty()) tableDoubleClick(rows.first());
}

void RIDUrozirWindow::removeSelectionFromPlaylist() {
  if (currentPlaylist_ == nullptr) return;
  const QStringList& files = displayFiles();
  QStringList paths;
  for (int row : selectedRows(tableView_))
    if (playback::rowOnShow(row, static_cast<int>(files.size())) >= 0) paths.append(files.at(row));
  if (paths.isEmpty()) return;
  // Read before the entries go, while the playing row still fits the list on show.
  const QString playing = playingPathOnShow();
  for (const QString& path : paths) removeEntriesOf(path);
  // A save that finds another player's changes replaces playlists_ and may clear currentPlaylist_,
  // so the removals come first and the pointer is not used afterwards.
  savePlaylists();
  refreshDisplayFiles();
  showListChangedUnder(playing);
  reloadTable();
}

void RIDUrozirWindow::removeEntriesOf(const QString& path) {
  // Every entry of the path goes, as "Remove from Playlist" does; the
  // subtunes stay one per path.
  wavemoor::Playlist& list = *currentPlaylist_;
  // Going backwards, a removal shifts only entries already seen. The subtunes may be the shorter
  // list: removing A from paths A B A with subtunes 0 2 leaves B with 2.
  for (qsizetype i = list.paths.size() - 1; i >= 0; --i) {
    if (list.paths.at(i) != path) continue;
    list.paths.removeAt(i);
    if (i < list.subtunes.size()) list.subtunes.removeAt(i);
  }
}

void RIDUrozirWindow::focusSearch() {
  // The search field: the window's own where it has one, else the
  // collection window's.
  QLineEdit* field = window_ != nullptr ? window_->findChild<QLineEdit*>(QStringLiteral("searchField")) : nullptr;
  if (field == nullptr && collection_ != nullptr && collection_->panel() != nullptr) {
    // The panel is shown first, as a hidden field cannot take the keyboard focus.
    collection_->showPanel();
    field = collection_->panel()->searchField();
  }
  if (field != nullptr) {
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
  }
}

void RIDUrozirWindow::addEntryToPlaylist(int tag, const QString& path, int subtune) {
  if (!playback::isValidTag(tag, playlists_.size()) || path.isEmpty()) return;
  wavemoor::Playlist& list = *playlists_.at(tag);
  // An entry is a duplicate only when path and subtune both match; a missing subtune counts as 0,
  // so one path may stand in the list with several subtunes.
  for (qsizetype i = 0; i < list.paths.size(); ++i)
    if (list.paths.at(i) == path && list.subtunes.value(i, 0) == subtune) return;
  // Subtunes are stored only once some entry names one.
  if (subtune != 0)
    while (list.subtunes.size() < list.paths.size()) list.subtunes.append(0);
  // The path goes in after the padding, which counts the old entries: A and B without subtunes,
  // then C with 3, gives 0 0 3.
  list.paths.append(path);
  if (subtune != 0 || !list.subtunes.isEmpty()) list.subtunes.append(subtune);
  savePlaylists();
}

void RIDUrozirWindow::addPlayingToPlaylist() {
  if (!state_->playing() || state_->tunePath().isEmpty()) return;
  const QString path = state_->tunePath();
  // A tune with a single subtune is stored as 0, so it does not make the playlist start keeping
  // subtunes.
  const int subtune = state_->subtuneCount() > 1 ? state_->subtune() : 0;
  if (playlists_.isEmpty()) {
    // No playlist yet: one is made for it.
    playlists_.append(std::make_shared<wavemoor::Playlist>(wavemoor::Playlist{playback::kDefaultPlaylistName, {}, {}}));
    addEntryToPlaylist(0, path, subtune);
    return;
  }
  auto* menu = new QMenu(QStringLiteral("Add to"), window_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (int tag = 0; tag < playlists_.size(); ++tag) {
    QString name = playlists_.at(tag)->name;
    // A menu reads a single ampersand as a shortcut mark, so it is doubled to be shown; name is a
    // copy, and the playlist keeps its own.
    QAction* item = menu->addAction(name.replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Path and subtune are captured by value: the entry is the tune that played when the menu
    // opened, even if another has started since.
    connect(item, &QAction::triggered, this, [this, tag, path, subtune] { addEntryToPlaylist(tag, path, subtune); });
  }
  // popup returns at once, so the menu lives on the heap and deletes itself when it closes.
  menu->popup(QCursor::pos());
}
