#include "playback/collection_browser.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "collection/tune_information.h"
#include "playback/controller.h"
#include "playlists/settings_file.h"
#include "ui/collection_panel.h"

namespace wavemoor::playback {

namespace {

QSettings settings() { return QSettings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor")); }

}  // namespace

CollectionBrowser::CollectionBrowser(RIDUrozirWindow* player) : player_(player), panel_(new ui::CollectionPanel) {
  // The results come back to this thread by a queued call; one that arrives
  // after a newer search was asked for is dropped there.
  search_ = std::make_unique<CollectionSearch>([this](CollectionSearch::Results results) {
    QMetaObject::invokeMethod(
        this, [this, found = std::move(results)] { showResults(found); }, Qt::QueuedConnection);
  });
  connect(panel_->searchField(), &QLineEdit::textChanged, this, &CollectionBrowser::search);
  connect(panel_->sortChoice(), &QComboBox::currentIndexChanged, this, &CollectionBrowser::setSort);
  connect(panel_->cancelButton(), &QPushButton::clicked, this, &CollectionBrowser::cancelScan);
  connect(panel_->rescanButton(), &QPushButton::clicked, this, &CollectionBrowser::rescan);
  connect(panel_->chooseButton(), &QPushButton::clicked, this, &CollectionBrowser::chooseFolder);
  connect(panel_->addToPlaylistButton(), &QPushButton::clicked, this, &CollectionBrowser::addSelectionToPlaylist);
  panel_->folderLabel()->setText(QStringLiteral("No collection folder chosen."));
  // The tune on show follows the list's selection and the player bar.
  follow_ = new QTimer(this);
  follow_->setSingleShot(true);
  follow_->setInterval(0);
  connect(follow_, &QTimer::timeout, this, [this] {
    if (panel_->isVisible()) showTuneOnShow();
  });
  connect(panel_, &ui::CollectionPanel::shown, this, &CollectionBrowser::showTuneOnShow);
  if (QListView* list = player_->tableView(); list && list->selectionModel()) {
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, &CollectionBrowser::followTuneOnShow);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CollectionBrowser::followTuneOnShow);
    // "Add to Playlist..." takes the selected rows: there must be some.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, list] { panel_->addToPlaylistButton()->setEnabled(list->selectionModel()->hasSelection()); });
  }
  panel_->addToPlaylistButton()->setEnabled(false);
  panel_->addToPlaylistButton()->setToolTip(QStringLiteral("Add the tunes selected in the list to a playlist"));
  // A start (also one that failed, or a new subtune) and a stop.
  connect(player_, &RIDUrozirWindow::playbackChanged, this, &CollectionBrowser::followTuneOnShow);
  connect(player_, &RIDUrozirWindow::tuneStarted, this, &CollectionBrowser::followTuneOnShow);
}

void CollectionBrowser::followTuneOnShow() { follow_->start(); }

CollectionBrowser::~CollectionBrowser() {
  search_.reset();  // waits for the search in progress
  stopScan();
  delete panel_;
}

void CollectionBrowser::stopScan() {
  if (!scan_) return;
  cancel_->store(true);
  scan_->wait();
  delete scan_;
  scan_ = nullptr;
}

void CollectionBrowser::start() {
  const QString folder = settings().value(QLatin1String(collection::kFolderKey)).toString();
  if (!folder.isEmpty()) openFolder(folder);
}

void CollectionBrowser::chooseFolder() {
  auto* dialog = new QFileDialog(player_->window(), QStringLiteral("Choose Collection Folder"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
    openFolder(folder);
    showPanel();
  });
  dialog->open();
}

void CollectionBrowser::showPanel() {
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
}

void CollectionBrowser::openFolder(const QString& chosen) {
  stopScan();
  const QString folder = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
  wavemoor::settings_file::store(QLatin1String(collection::kFolderKey), folder);
  root_ = collection::collectionRoot(folder);
  panel_->folderLabel()->setText(QDir::toNativeSeparators(root_));
  index_ = std::make_unique<collection::Index>();
  ++indexGeneration_;
  QString error;
  if (!index_->open(collection::cacheFileFor(root_), &error)) {
    index_.reset();
    panel_->showScan(false, QStringLiteral("The collection's index cannot be opened: %1").arg(error));
    return;
  }
  // What the cache holds is searchable at once; the rescan brings it up to date.
  refreshResults();
  rescan();
}

void CollectionBrowser::rescan() {
  if (!index_ || scan_) return;
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  const int serial = ++scanSerial_;
  const auto handover = std::make_shared<Handover>();
  const QString root = root_;
  // The worker opens its own connection to the same index (a cache file, or
  // the shared memory of an index that could not be cached).
  const QString cache = index_->location();
  const std::shared_ptr<std::atomic<bool>> cancel = cancel_;
  panel_->showScan(true, QStringLiteral("Scanning..."));
  scan_ = QThread::create([this, root, cache, cancel, serial, handover] {
    collection::Index index;
    collection::ScanSummary summary;
    if (!index.open(cache, &summary.error)) {
      summary.error = summary.error.isEmpty() ? QStringLiteral("the index cannot be opened") : summary.error;
    } else {
      summary = collection::scanCollection(
          index, root,
          [this, serial, handover](const collection::ScanProgress& p) {
            {
              const std::lock_guard guard(handover->lock);
              handover->progress = p;
            }
            QMetaObject::invokeMethod(
                this, [this, serial, handover] { deliverProgress(serial, handover); }, Qt::QueuedConnection);
          },
          cancel.get());
    }
    auto texts = std::make_shared<collection::CollectionTexts>();
    if (!cancel->load()) texts->load(root);
    {
      const std::lock_guard guard(handover->lock);
      handover->summary = summary;
      handover->texts = texts;
    }
    QMetaObject::invokeMethod(
        this, [this, serial, handover] { deliverDone(serial, handover); }, Qt::QueuedConnection);
  });
  scan_->start(QThread::LowPriority);
}

void CollectionBrowser::cancelScan() {
  if (cancel_) cancel_->store(true);
}

void CollectionBrowser::deliverProgress(int serial, const std::shared_ptr<Handover>& handover) {
  if (!scan_ || serial != scanSerial_) return;
  collection::ScanProgress p;
  {
    const std::lock_guard guard(handover->lock);
    p = handover->progress;
  }
  const int done = p.done, found = p.found;
  panel_->showScan(true, done == 0 ? QStringLiteral("Looking for tunes: %1 found").arg(found)
                                   : QStringLiteral("Scanning: %1 of %2").arg(done).arg(found));
}

void CollectionBrowser::deliverDone(int serial, const std::shared_ptr<Handover>& handover) {
  // Only the scan that runs now may end it: the thread waited for below is its own.
  if (!scan_ || serial != scanSerial_) return;
  collection::ScanSummary summary;
  std::shared_ptr<const collection::CollectionTexts> texts;
  {
    const std::lock_guard guard(handover->lock);
    summary = handover->summary;
    texts = handover->texts;
  }
  scanDone(summary, texts);
}

void CollectionBrowser::scanDone(const collection::ScanSummary& summary,
                                 const std::shared_ptr<const collection::CollectionTexts>& texts) {
  if (scan_) {
    scan_->wait();
    delete scan_;
    scan_ = nullptr;
  }
  // A cache whose disk is full: the index goes on in memory from what the
  // cache held, and the scan reads the rest.
  if (summary.cacheFull && index_ && !index_->inMemory() && index_->moveToMemory(summary.error)) {
    ++indexGeneration_;  // the searches' connection goes to the index in memory
    rescan();
    return;
  }
  lastScan_ = summary;
  ++indexGeneration_;
  if (!summary.cancelled && texts && (texts->haveLengths || texts->haveStil || !texts_)) texts_ = texts;
  QString text = summary.rootMissing ? QStringLiteral(
                                           "The collection folder is not there (an unmounted disk?); "
                                           "the index keeps what it knew.")
                                     : collection::summaryLine(summary, index_ ? index_->count() : 0);
  if (index_ && !index_->notice().isEmpty()) text += QStringLiteral("\n") + index_->notice();
  panel_->showScan(false, text);
  refreshResults();
  emit scanFinished();
}

void CollectionBrowser::search(const QString& words) {
  words_ = words;
  refreshResults();
}

void CollectionBrowser::setSort(int sort) {
  sort_ = sort == 1 ? collection::SortBy::Author : sort == 2 ? collection::SortBy::Year : collection::SortBy::Title;
  refreshResults();
}

void CollectionBrowser::refreshResults() {
  if (!index_) {
    // No index: nothing to search, and no older search's results may follow.
    CollectionSearch::Results none;
    none.serial = search_->drop();
    showResults(none);
    return;
  }
  search_->request({index_->location(), indexGeneration_, words_, sort_, kCollectionRowsShown});
}

void CollectionBrowser::showResults(const CollectionSearch::Results& found) {
  // A newer search is on its way: these words are no longer the field's.
  if (found.serial != search_->latest()) return;
  shownSearch_ = found.serial;
  results_.clear();
  QHash<QString, QString> titles;
  const QString prefix = root_ + QLatin1Char('/');
  for (const collection::IndexedTune& t : found.tunes) {
    results_ << prefix + t.path;
    titles.insert(results_.last(), t.header.title);
  }
  player_->setCollectionFiles(results_, titles);
  panel_->resultsLabel()->setText(found.matches > results_.size()
                                      ? QStringLiteral("%1 of %2 tunes shown").arg(results_.size()).arg(found.matches)
                                      : QStringLiteral("%1 tunes").arg(results_.size()));
  emit resultsShown();
}

void CollectionBrowser::showInformation(const QString& path, int subtune, bool playing) {
  collection::TuneInformation info = collection::describeTune(path, root_, index_.get(), texts_.get());
  info.subtune = subtune;
  info.subtunePlaying = playing;
  // The tune in the bar that failed to start says why; any other tune gives
  // the reason the list dims it for.
  const bool inBar = path == player_->playingPath();
  info.unplayable =
      inBar && !player_->failedReason().isEmpty() ? player_->failedReason() : player_->rowUnplayableReason(path);
  QString text = collection::informationText(info);
  // The tune that plays: the models and the machine it plays on.
  if (inBar && player_->isPlaying() && !player_->machineInUse().isEmpty())
    text += QStringLiteral("\nPlays on: ") + player_->machineInUse();
  panel_->information()->setPlainText(text);
}

void CollectionBrowser::showTuneOnShow() {
  const QStringList& files = player_->displayFiles();
  int row = -1;
  if (QListView* list = player_->tableView(); list && list->selectionModel()) {
    const QItemSelectionModel* selection = list->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current)) {
      row = current.row();
    } else {
      for (const QModelIndex& index : selection->selectedIndexes())
        if (row < 0 || index.row() < row) row = index.row();
    }
  }
  QString path;
  int subtune = 0;
  if (row >= 0 && row < files.size()) {
    path = files.at(row);
    subtune = player_->entrySubtune(row);
  } else {
    path = player_->playingPath();
  }
  if (path.isEmpty()) {
    panel_->information()->clear();  // the placeholder says what to do
    return;
  }
  const bool plays = player_->isPlaying() && path == player_->playingPath();
  showInformation(path, plays ? player_->currentSubtune() : subtune, plays);
}

QStringList CollectionBrowser::selectedPaths() const {
  QList<int> rows;
  if (QListView* list = player_->tableView(); list && list->selectionModel())
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) rows << index.row();
  // In the list's order, however the rows were picked.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const QStringList& files = player_->displayFiles();
  QStringList paths;
  for (int row : rows)
    if (row >= 0 && row < files.size()) paths << files.at(row);
  return paths;
}

void CollectionBrowser::addSelectionToPlaylist() {
  const QStringList chosen = selectedPaths();
  if (chosen.isEmpty()) return;
  // No playlist yet: the new playlist's dialog, which takes the selected rows.
  if (player_->playlists().isEmpty()) {
    player_->createNewPlaylist();
    return;
  }
  auto* menu = new QMenu(panel_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (int tag = 0; tag < player_->playlists().size(); ++tag) {
    QString name = player_->playlists().at(tag)->name;
    QAction* item = menu->addAction(name.replace(QLatin1Char('&'), QStringLiteral("&&")));
    connect(item, &QAction::triggered, this, [this, tag, chosen] {
      // Playlists keep plain paths, as every other entry.
      for (const QString& path : chosen) player_->addTrackToPlaylist(tag, path);
    });
  }
  menu->addSeparator();
  menu->addAction(QStringLiteral("New Playlist..."), player_, &RIDUrozirWindow::createNewPlaylist);
  QPushButton* button = panel_->addToPlaylistButton();
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

}  // namespace wavemoor::playback
