// The collection in the player: the folder kept under its own settings key,
// the scan on its worker thread, the search results as the list's source,
// a double click playing a result, results going into playlists as plain
// paths, the tune-information view, and cancelling a scan.
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QDialog>
#include <QListView>
#include <QPushButton>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include "collection/collection.h"
#include "playback/collection_browser.h"
#include "playback/controller_fixture.h"
#include "ui/collection_panel.h"

namespace wavemoor::testing {
namespace {

class CollectionSourceTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    root_ = dir_.filePath(QStringLiteral("Music/C64Music"));
    for (const auto& [path, title, author] :
         {std::tuple{"MUSICIANS/H/Hubbard_Rob/Monty.sid", "Monty on the Run", "Rob Hubbard"},
          std::tuple{"MUSICIANS/H/Hubbard_Rob/Sanxion.sid", "Sanxion", "Rob Hubbard"},
          std::tuple{"GAMES/S-Z/Zoids.sid", "Zoids", "Jens Bj\xf6rnhager"}}) {
      const QString file = root_ + QLatin1Char('/') + QLatin1String(path);
      QDir().mkpath(QFileInfo(file).absolutePath());
      EXPECT_TRUE(writeFile(file.toStdString(), psidImage(title, author)));
    }
  }

  // Waits for the scan on its worker thread and the search that follows it,
  // failing instead of hanging.
  void waitForScan() {
    playback::CollectionBrowser* c = player().collection();
    ASSERT_TRUE(QTest::qWaitFor([c] { return !c->scanning() && !c->searching(); }, 20000))
        << "the scan did not finish within 20 s";
  }

  // Waits for the results of the newest search, which runs on its own thread.
  void waitForResults() {
    playback::CollectionBrowser* c = player().collection();
    ASSERT_TRUE(QTest::qWaitFor([c] { return !c->searching(); }, 20000)) << "the search did not finish within 20 s";
  }

  QString root_;
};

TEST_F(CollectionSourceTest, SearchResultsAreTheListAndPlay) {
  RIDUrozirWindow& p = player();
  p.collection()->openFolder(dir_.filePath(QStringLiteral("Music")));  // the folder above C64Music
  waitForScan();
  EXPECT_EQ(p.collection()->root(), root_);
  EXPECT_EQ(p.collection()->lastScan().added, 3);

  // Kept under its own key; the playlists' key untouched.
  QSettings settings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor"));
  EXPECT_EQ(settings.value(QLatin1String(collection::kFolderKey)).toString(), dir_.filePath(QStringLiteral("Music")));
  EXPECT_FALSE(settings.childGroups().contains(QLatin1String(collection::kFolderKey)));

  p.selectCollection();
  ASSERT_TRUE(p.collectionOnShow());
  EXPECT_EQ(p.trackRowCount(), 3);
  // Typing narrows the list as it goes.
  p.collection()->panel()->searchField()->setText(QStringLiteral("hub"));
  waitForResults();
  ASSERT_EQ(p.trackRowCount(), 2);
  EXPECT_EQ(p.collection()->panel()->resultsLabel()->text(), QStringLiteral("2 tunes"));
  EXPECT_EQ(p.displayFiles().first(), root_ + QStringLiteral("/MUSICIANS/H/Hubbard_Rob/Monty.sid"));
  EXPECT_EQ(p.trackRow(0).title, QStringLiteral("Monty on the Run"));  // the header's title, no chart number

  play(1);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.currentIndex(), 1);
  EXPECT_EQ(p.titleLabel()->text(), QStringLiteral("Sanxion"));

  // A Latin-1 author shows as written, in the list and in the information view.
  p.collection()->search(QStringLiteral("bjornhager"));
  waitForResults();
  ASSERT_EQ(p.trackRowCount(), 1);
  EXPECT_EQ(p.trackRow(0).author, QStringLiteral(u"Jens Bj\u00f6rnhager"));
  p.collection()->showInformation(p.displayFiles().first());
  const QString info = p.collection()->panel()->information()->toPlainText();
  EXPECT_TRUE(info.contains(QStringLiteral(u"Author: Jens Bj\u00f6rnhager"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("In the collection: /GAMES/S-Z/Zoids.sid"))) << info.toStdString();

  // Into a playlist as a plain path; "All Tracks" is the library again.
  p.setPlaylists({std::make_shared<Playlist>(Playlist{QStringLiteral("Mine"), {}, {}})});
  p.addTrackToPlaylist(0, p.displayFiles().first());
  EXPECT_EQ(p.playlists().first()->paths, QStringList{root_ + QStringLiteral("/GAMES/S-Z/Zoids.sid")});
  p.selectAllTracks();
  EXPECT_FALSE(p.collectionOnShow());
  EXPECT_EQ(p.trackRowCount(), kTunes);
}

TEST_F(CollectionSourceTest, TheKeptFolderOpensAtStartAndACancelledScanKeepsTheIndex) {
  player().collection()->openFolder(root_);
  waitForScan();
  start();  // a new start reads the folder from the settings
  ASSERT_EQ(player().collection()->root(), root_);
  // What the cache holds is searchable before the rescan has finished.
  player().collection()->search(QStringLiteral("sanxion"));
  waitForResults();
  EXPECT_EQ(player().collection()->results().size(), 1);
  player().collection()->cancelScan();
  waitForScan();
  player().collection()->search(QString());
  waitForResults();
  EXPECT_EQ(player().collection()->results().size(), 3);
}

// Typing and pasting never wait for the index: each change of the field asks
// for a search on the search's thread and returns; the list shows the newest
// words' results only, and never those of words replaced meanwhile.
TEST_F(CollectionSourceTest, SearchesRunOffTheWindowsThreadAndTheNewestWins) {
  RIDUrozirWindow& p = player();
  p.collection()->openFolder(root_);
  waitForScan();
  p.selectCollection();
  ASSERT_EQ(p.trackRowCount(), 3);
  QSignalSpy shown(p.collection(), &playback::CollectionBrowser::resultsShown);
  QLineEdit* field = p.collection()->panel()->searchField();

  field->setText(QStringLiteral("hub"));
  EXPECT_TRUE(p.collection()->searching());
  EXPECT_EQ(p.trackRowCount(), 3) << "the search ran on the window's thread";
  // A paste of 5,000 short words, then more typing.
  field->setText(QStringLiteral("a ").repeated(5000));
  field->setText(QStringLiteral("sanx"));
  field->setText(QStringLiteral("sanxion"));
  waitForResults();
  QCoreApplication::sendPostedEvents();  // any older search's results, had they been sent
  EXPECT_EQ(shown.count(), 1);
  ASSERT_EQ(p.trackRowCount(), 1);
  EXPECT_EQ(p.trackRow(0).title, QStringLiteral("Sanxion"));
  EXPECT_EQ(p.collection()->panel()->resultsLabel()->text(), QStringLiteral("1 tunes"));

  // Quitting with a search asked for: it ends with the player.
  field->setText(QStringLiteral("a ").repeated(5000));
  player_.reset();
}

// Another folder chosen while a scan runs: the first scan's end, already
// queued, is dropped; it neither ends the new scan (waiting on its thread)
// nor reports the first scan's summary.
TEST_F(CollectionSourceTest, AnotherFolderDuringAScanDropsTheFirstScansEnd) {
  // The second folder: enough tunes that its scan is still at work when the
  // first scan's end comes up.
  const QString second = dir_.filePath(QStringLiteral("Second/C64Music"));
  constexpr int kSecondTunes = 300;
  QDir().mkpath(second + QStringLiteral("/MUSICIANS/M"));
  for (int i = 0; i < kSecondTunes; ++i) {
    const QString file = second + QStringLiteral("/MUSICIANS/M/Tune_%1.sid").arg(i);
    ASSERT_TRUE(writeFile(file.toStdString(), psidImage("Tune " + std::to_string(i), "Someone")));
  }
  RIDUrozirWindow& p = player();
  QSignalSpy finished(p.collection(), &playback::CollectionBrowser::scanFinished);
  p.collection()->openFolder(root_);
  ASSERT_TRUE(p.collection()->scanning());
  p.collection()->openFolder(second);  // stops the first scan, whose end is queued
  ASSERT_TRUE(p.collection()->scanning());
  QCoreApplication::sendPostedEvents();  // the first scan's end comes up first
  waitForScan();
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(p.collection()->lastScan().cancelled);
  EXPECT_EQ(p.collection()->lastScan().added, kSecondTunes);
  EXPECT_EQ(p.collection()->root(), second);
}

TEST_F(CollectionSourceTest, TheInformationViewShowsTheTuneOnShow) {
  // Beside the three tunes: a suite of three subtunes, and a BASIC program the engine cannot play.
  const QString suite = root_ + QStringLiteral("/MUSICIANS/C/Composer/Suite.sid");
  const QString basic = root_ + QStringLiteral("/DEMOS/Basic.sid");
  std::vector<std::uint8_t> suiteBytes = psidImage("Suite", "A Composer");
  suiteBytes[15] = 3;
  std::vector<std::uint8_t> basicBytes = psidImage("Basic", "Someone");
  basicBytes[0] = 'R';
  basicBytes[10] = basicBytes[11] = 0;  // init address 0: run as BASIC
  basicBytes[12] = basicBytes[13] = 0;
  basicBytes[119] |= 0x02;
  QDir().mkpath(QFileInfo(suite).absolutePath());
  QDir().mkpath(QFileInfo(basic).absolutePath());
  ASSERT_TRUE(writeFile(suite.toStdString(), suiteBytes));
  ASSERT_TRUE(writeFile(basic.toStdString(), basicBytes));

  RIDUrozirWindow& p = player();
  p.collection()->openFolder(root_);
  waitForScan();
  p.selectCollection();
  ui::CollectionPanel* panel = p.collection()->panel();
  QItemSelectionModel* selection = p.tableView()->selectionModel();
  const auto shown = [&] {
    QCoreApplication::processEvents();
    return panel->information()->toPlainText();
  };
  const auto select = [&](const QString& path) {
    const QModelIndex index = p.tableView()->model()->index(int(p.displayFiles().indexOf(path)), 0);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  };
  panel->hide();

  // Nothing selected, nothing playing: the placeholder.
  p.collection()->showPanel();
  EXPECT_EQ(shown(), QString());
  panel->hide();

  // The window opens on the playing tune and its playing subtune.
  p.playTune(suite, 2);
  ASSERT_EQ(p.currentSubtune(), 2);
  p.collection()->showPanel();
  QString text = shown();
  EXPECT_TRUE(text.contains(QStringLiteral("Title: Suite"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("  2 (playing)  "))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Can't be played"))) << text.toStdString();
  // ... and follows a new subtune while open.
  p.nextSubtune();
  EXPECT_TRUE(shown().contains(QStringLiteral("  3 (playing)  ")));
  panel->hide();

  // A selected row wins over the playing tune; a tune the engine cannot play says why.
  select(basic);
  p.collection()->showPanel();
  text = shown();
  EXPECT_TRUE(text.contains(QStringLiteral("Title: Basic"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Can't be played: a BASIC program"))) << text.toStdString();
  // The selection moves: the view follows; once it is empty, the playing tune is back.
  select(root_ + QStringLiteral("/MUSICIANS/H/Hubbard_Rob/Sanxion.sid"));
  EXPECT_TRUE(shown().contains(QStringLiteral("Title: Sanxion")));
  selection->clearSelection();
  EXPECT_TRUE(shown().contains(QStringLiteral("Title: Suite")));

  // A tune whose start failed shows the player bar's reason.
  p.stopPlayback();
  ASSERT_TRUE(QFile::remove(suite));
  p.playTune(suite, 1);
  text = shown();
  EXPECT_TRUE(text.contains(QStringLiteral("Can't be played: ") + p.failedReason())) << text.toStdString();
  EXPECT_FALSE(p.failedReason().isEmpty());
}

TEST_F(CollectionSourceTest, EverySelectedResultGoesIntoThePlaylistAsAPlainPath) {
  RIDUrozirWindow& p = player();
  p.collection()->openFolder(root_);
  waitForScan();
  p.selectCollection();
  ASSERT_EQ(p.trackRowCount(), 3);
  QPushButton* add = p.collection()->panel()->addToPlaylistButton();
  EXPECT_FALSE(add->isEnabled());  // nothing selected

  // Picked from the bottom up, they go in the list's order.
  QItemSelectionModel* selection = p.tableView()->selectionModel();
  QAbstractItemModel* rows = p.tableView()->model();
  selection->select(rows->index(2, 0), QItemSelectionModel::ClearAndSelect);
  selection->select(rows->index(0, 0), QItemSelectionModel::Select);
  EXPECT_TRUE(add->isEnabled());
  const QStringList chosen{p.displayFiles().at(0), p.displayFiles().at(2)};

  // No playlist yet: the new playlist's dialog, taking the selection.
  p.collection()->addSelectionToPlaylist();
  auto* dialog = p.window()->findChild<QDialog*>();
  ASSERT_NE(dialog, nullptr);
  dialog->accept();
  ASSERT_EQ(p.playlists().size(), 1);
  EXPECT_EQ(p.playlists().first()->paths, chosen);

  // With one: a menu of the playlists; the paths go in plain, each once.
  p.setPlaylists({std::make_shared<Playlist>(Playlist{QStringLiteral("Mine"), {p.displayFiles().at(2)}, {}})});
  p.collection()->addSelectionToPlaylist();
  QMenu* menu = p.collection()->panel()->findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  ASSERT_GE(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Mine"));
  EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("New Playlist..."));
  menu->actions().first()->trigger();
  EXPECT_EQ(p.playlists().first()->paths, QStringList({p.displayFiles().at(2), p.displayFiles().at(0)}));
  EXPECT_TRUE(p.playlists().first()->subtunes.isEmpty());
}

}  // namespace
}  // namespace wavemoor::testing
