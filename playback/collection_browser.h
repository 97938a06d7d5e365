// The controller's glue for the listener's collection: the chosen folder (kept
// in the settings under its own key), its index opened on the window's thread
// for looking up single tunes, the scan on a worker thread (progress and
// cancel), the search on a thread of its own whose results become the main
// list's "Collection" source, and the tune-information view of the tune on show.
#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

#include "collection/collection.h"
#include "collection/index.h"
#include "collection/scan.h"
#include "playback/collection_search.h"

class QThread;
class QTimer;
class RIDUrozirWindow;

namespace wavemoor::ui {
class CollectionPanel;
}

namespace wavemoor::playback {

// Rows a search puts into the list at most; the status line says when there are more.
inline constexpr int kCollectionRowsShown = 2000;

class CollectionBrowser : public QObject {
  Q_OBJECT

 public:
  explicit CollectionBrowser(RIDUrozirWindow* player);
  ~CollectionBrowser() override;  // cancels the scan and waits for its thread

  // The folder kept in the settings, if any: its index opened, a rescan started.
  void start();
  // Keeps `chosen` as the collection folder, opens its index and scans it.
  void openFolder(const QString& chosen);
  void chooseFolder();  // a window-modal folder dialog, then openFolder
  void showPanel();

  void search(const QString& words);
  void setSort(int sort);  // 0 A-Z, 1 composer, 2 year
  void rescan();
  void cancelScan();
  // The tune-information view: `path` with the subtune on show (0 = none in
  // particular; `playing` when the player plays it) and, where the engine
  // cannot play the tune, the reason.
  void showInformation(const QString& path, int subtune = 0, bool playing = false);
  // The tune on show: the selected row of the list (its current row when
  // that is among the selected), else the tune in the player bar with the
  // subtune that plays; the view is emptied when there is neither.
  void showTuneOnShow();
  // The rows selected in the list, top to bottom, into a playlist chosen
  // from a menu (or a new one), as plain paths.
  void addSelectionToPlaylist();
  QStringList selectedPaths() const;

  bool scanning() const { return scan_ != nullptr; }
  // A search asked for has not yet shown its results (they come at a later
  // turn of the event loop, and resultsShown() says so).
  bool searching() const { return search_ != nullptr && search_->latest() != shownSearch_; }
  QString root() const { return root_; }
  const QStringList& results() const { return results_; }
  ui::CollectionPanel* panel() const { return panel_; }
  const collection::ScanSummary& lastScan() const { return lastScan_; }

 signals:
  void scanFinished();
  void resultsShown();

 private:
  // What a scan's worker hands to this thread under the lock; the worker
  // only posts a call carrying the scan's serial, so every shared value
  // passes through here.
  struct Handover {
    std::mutex lock;
    collection::ScanProgress progress;
    collection::ScanSummary summary;
    std::shared_ptr<const collection::CollectionTexts> texts;
  };
  // Called on this (the window's) thread, queued by the scan's worker. A
  // scan stopped since (another folder chosen, quitting) is old news.
  void deliverProgress(int serial, const std::shared_ptr<Handover>& handover);
  void deliverDone(int serial, const std::shared_ptr<Handover>& handover);
  void scanDone(const collection::ScanSummary& summary,
                const std::shared_ptr<const collection::CollectionTexts>& texts);
  void refreshResults();
  void showResults(const CollectionSearch::Results& results);
  void stopScan();
  // The list's selection or the player changed: the view follows at the next
  // turn of the event loop (once, however many changes came), while it is open.
  void followTuneOnShow();

  RIDUrozirWindow* player_;
  ui::CollectionPanel* panel_;
  QString root_;
  std::unique_ptr<collection::Index> index_;
  std::shared_ptr<const collection::CollectionTexts> texts_;
  QThread* scan_ = nullptr;
  std::shared_ptr<std::atomic<bool>> cancel_;
  int scanSerial_ = 0;  // tells the current scan's hand-overs from those of one stopped since
  collection::ScanSummary lastScan_;
  QString words_;
  collection::SortBy sort_ = collection::SortBy::Title;
  QStringList results_;
  QTimer* follow_ = nullptr;
  std::unique_ptr<CollectionSearch> search_;
  int shownSearch_ = 0;      // the serial of the search whose results are on show
  int indexGeneration_ = 0;  // a new index, or a scan ended: the search's connection opens afresh
};

}  // namespace wavemoor::playback
