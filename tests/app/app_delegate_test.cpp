/*
 * Runs a whole AppDelegate, with its real window, menu bar and optional tray item, and checks what
 * the user can reach from them. A test prepares any tune files first, calls launch() once, then
 * triggers the shared QActions, sends keys or calls the delegate, and reads the result from the
 * controller. Quit requests only raise a counter in the fixture, so a test goes on after them.
 * Settings are emptied before each test, and the delegate is destroyed after it while the tune
 * files still exist.
 */
#include "app/app_delegate.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "playback/controller.h"
#include "ui/about_window.h"
#include "ui/frame_layout.h"
#include "ui/main_window.h"

namespace wavemoor::app {
namespace {

class AppDelegateTest : public ::testing::Test {
 protected:
  // Uses the organisation and application name that PlaylistStore documents, so playlists stored
  // by one test are not loaded by the next. This has to happen before launch().
  void SetUp() override {
    QSettings settings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor"));
    settings.clear();
    // Writes the emptied settings out now, so that whatever the delegate opens later starts from
    // the cleared state.
    settings.sync();
  }

  void TearDown() override {
    // The delegate goes first, while the counter its quit callback writes to and the tune
    // directory are still there.
    delegate.reset();
    // The about window is reached through a free function and not through the delegate. Left
    // visible, it could turn up in the next test's window list.
    if (QWidget* about = ui::aboutWindow()) about->hide();
    // No event loop runs between tests, so objects given to deleteLater() would linger. A null
    // receiver delivers the pending deletions for every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Start-up is called by hand instead of coming from a running application. Files are opened
  // during this call, so they must exist beforehand; subtune 0 means none was asked for.
  void launch(bool tray, const QStringList& files = {}, int subtune = 0) {
    delegate = std::make_unique<AppDelegate>(AppDelegate::Options{tray, files, [this] { ++quits; }, false, subtune});
    delegate->applicationDidFinishLaunching();
  }

  // Two copies of a shipped tune under names of their own, so both are new.
  QStringList twoTunes() {
    // Sorted by name, so the same shipped tune is copied on each run.
    const QStringList shipped =
        QDir(QStringLiteral(WAVEMOOR_SIDS_DIR)).entryList({QStringLiteral("*.sid")}, QDir::Files, QDir::Name);
    EXPECT_FALSE(shipped.isEmpty()) << "no tunes in " WAVEMOOR_SIDS_DIR;
    // A function that returns a value cannot use ASSERT, and EXPECT lets it run on, so this return
    // keeps first() from being called on an empty list.
    if (shipped.isEmpty()) return {};
    const QString source = QDir(QStringLiteral(WAVEMOOR_SIDS_DIR)).filePath(shipped.first());
    QStringList copies;
    for (const char* name : {"First_Tune.sid", "Second_Tune.sid"}) {
      const QString copy = tunes.filePath(QString::fromLatin1(name));
      QFile::copy(source, copy);
      copies << copy;
    }
    return copies;
  }

  // This and commands() dereference the delegate, so they are valid only after launch().
  QWidget* window() const { return delegate->controller()->window(); }
  const RIDUrozirWindow::Commands& commands() const { return delegate->controller()->commands(); }

  std::unique_ptr<AppDelegate> delegate;
  int quits = 0;
  QTemporaryDir tunes;
};

// One expected menu entry. An empty key sequence is a check too: the action must then have no
// shortcut.
struct Item {
  const char* text;  // nullptr: a separator
  QKeySequence keys;
};

// Compares each menu with a table by position. Entries after the listed ones are allowed, since
// the File and Window menus carry more that other tests cover.
TEST_F(AppDelegateTest, TheMenuBarOffersEveryCommandWithItsShortcut) {
  launch(false);
  QMenuBar* bar = delegate->menuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(qobject_cast<QMainWindow*>(window())->menuBar(), bar);

  const ShellCommands& shell = delegate->shellCommands();
  const RIDUrozirWindow::Commands& c = commands();
  const QKeySequence none;
  const struct {
    const char* title;
    std::vector<Item> items;
    std::vector<QAction*> targets;  // the action behind each item, separators skipped
  } menus[] = {
      {"Wavemoor",
       {{"About Wavemoor", none},
        {nullptr, none},
        {"Hide Wavemoor", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"Hide Others", none},
        {"Show All", none},
        {nullptr, none},
        {"Quit Wavemoor", QKeySequence(Qt::CTRL | Qt::Key_Q)}},
       {c.showInfo, shell.hide, shell.hideOthers, shell.showAll, shell.quit}},
      {"File", {{"Open SID File...", QKeySequence(Qt::CTRL | Qt::Key_O)}}, {c.openFile}},
      {"Playback",
       {{"Play/Pause", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"Next Track", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Previous Track", QKeySequence(Qt::CTRL | Qt::Key_B)},
        {nullptr, none},
        {"Stop", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
       {c.playPause, c.nextTrack, c.prevTrack, c.stop}},
      {"Window", {{"Minimize", QKeySequence(Qt::CTRL | Qt::Key_M)}, {"Zoom", none}}, {shell.minimize, shell.zoom}},
  };

  const QList<QAction*> titles = bar->actions();
  // Must stop the test on a mismatch, because the loop indexes both titles and the table up to 3.
  ASSERT_EQ(titles.size(), 4);
  for (int m = 0; m < 4; ++m) {
    QMenu* menu = titles[m]->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QString::fromLatin1(menus[m].title));
    const QList<QAction*> actions = menu->actions();
    // At least, not exactly: File lists one item here but has four actions. Stopping on a
    // shortfall keeps the index below in range.
    ASSERT_GE(actions.size(), qsizetype(menus[m].items.size())) << menus[m].title;
    std::vector<QAction*> targets;
    for (size_t i = 0; i < menus[m].items.size(); ++i) {
      const Item& item = menus[m].items[i];
      QAction* action = actions[qsizetype(i)];
      if (!item.text) {
        EXPECT_TRUE(action->isSeparator()) << menus[m].title << " " << i;
        continue;
      }
      EXPECT_EQ(action->text(), QString::fromLatin1(item.text));
      EXPECT_EQ(action->shortcut(), item.keys) << item.text;
      EXPECT_TRUE(action->isEnabled()) << item.text;
      targets.push_back(action);
    }
    // Compares pointers, which shows that the menu holds the very actions the controller and shell
    // expose, not look-alikes with the same text. Playback has five rows, one a separator, so four
    // pointers are compared.
    EXPECT_EQ(targets, menus[m].targets) << menus[m].title;
  }
}

// Follows the export action through a start and a stop of playback: disabled, enabled, disabled
// again. Double-clicking row 0 relies on a launch without files still listing a tune.
TEST_F(AppDelegateTest, TheFileMenuExportsTheTuneOnShow) {
  launch(false);
  QMenu* file = delegate->menuBar()->actions().at(1)->menu();
  ASSERT_NE(file, nullptr);
  // Open, the two collection commands, Export.
  ASSERT_EQ(file->actions().size(), 4);
  EXPECT_EQ(file->actions().at(1)->text(), QStringLiteral("Choose Collection Folder..."));
  QAction* exporting = file->actions().at(3);
  EXPECT_EQ(exporting->text(), QStringLiteral("Export..."));
  EXPECT_EQ(exporting->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_FALSE(exporting->isEnabled()) << "no tune on show";
  delegate->controller()->tableDoubleClick(0);
  ASSERT_TRUE(delegate->controller()->isPlaying());
  EXPECT_TRUE(exporting->isEnabled());
  delegate->controller()->stopPlayback();
  EXPECT_FALSE(exporting->isEnabled());
}

TEST_F(AppDelegateTest, TheWindowMenuListsTheOpenWindows) {
  launch(false);
  QMenu* windowMenu = delegate->menuBar()->actions().at(3)->menu();
  // The menu is never opened here, so its aboutToShow signal is emitted by hand to bring the
  // window entries up to date. Actions are fetched anew on each call, and the first three are
  // skipped because they precede the window titles.
  auto listed = [windowMenu] {
    emit windowMenu->aboutToShow();
    QStringList titles;
    const QList<QAction*> actions = windowMenu->actions();
    for (qsizetype i = 3; i < actions.size(); ++i) titles << actions[i]->text();
    return titles;
  };
  EXPECT_EQ(listed(), QStringList({QStringLiteral("Wavemoor")}));
  commands().showInfo->trigger();
  // Order counts: the about window comes first although it was opened second.
  EXPECT_EQ(listed(), QStringList({QStringLiteral("About Wavemoor"), QStringLiteral("Wavemoor")}));
  ui::aboutWindow()->close();
  EXPECT_EQ(listed(), QStringList({QStringLiteral("Wavemoor")}));
}

TEST_F(AppDelegateTest, StopIsShiftControlSAndControlSAloneDoesNothing) {
  launch(false, twoTunes());
  ASSERT_TRUE(delegate->controller()->isPlaying());
  // Qt matches a window's shortcuts only while that window is active, so without this wait the key
  // clicks could go unnoticed.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  // Watches the shared action itself, which separates a shortcut that never fired from a stop that
  // had no effect.
  QSignalSpy stops(commands().stop, &QAction::triggered);
  QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(stops.count(), 0);
  EXPECT_TRUE(delegate->controller()->isPlaying());
  QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(stops.count(), 1);
  EXPECT_FALSE(delegate->controller()->isPlaying());
  // Play/Pause with nothing playing starts nothing.
  QTest::keyClick(window(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(delegate->controller()->isPlaying());
}

TEST_F(AppDelegateTest, TheMenuBarLeavesTheContentItsSizeAndLayout) {
  launch(false, twoTunes());
  const ui::MainWindowWidgets& w = delegate->controller()->widgets();
  QApplication::processEvents();  // nothing waits for the next turn of the loop
  EXPECT_EQ(w.content->size(), QSize(500, 680));
  // The menu bar's height is added on top of the content's minimum of 450, so the bar takes
  // nothing from the content.
  EXPECT_EQ(window()->minimumSize(), QSize(400, 450 + delegate->menuBar()->height()));
  // Playing: the list ends above the player bar, under the top bar.
  ASSERT_TRUE(w.playerBar->isVisible());
  const QRectF list = ui::frameOf(w.scrollView);
  // The list starts at 215 and is 415 high, so it ends at 630 and leaves the lowest 50 of the
  // content's 680 for the player bar.
  EXPECT_EQ(list, QRectF(0, 215, 500, 415));
}

TEST_F(AppDelegateTest, TheTrayMenuSharesTheCommandsAndShowsNoShortcuts) {
  launch(true);
  QSystemTrayIcon* tray = delegate->statusItem();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->isVisible());
  EXPECT_FALSE(tray->icon().isNull());
  EXPECT_EQ(tray->contextMenu(), delegate->statusMenu());

  const ShellCommands& shell = delegate->shellCommands();
  const RIDUrozirWindow::Commands& c = commands();
  const struct {
    const char* text;  // nullptr: a separator
    QAction* action;
  } items[] = {
      {"Show Wavemoor", shell.showWindow},
      {nullptr, nullptr},
      // clang-format off
      {"Play/Pause", c.playPause},         {"Next Track", c.nextTrack},
      {"Previous Track", c.prevTrack},     {"Stop", c.stop},
      {nullptr, nullptr},                  {"Quit", shell.trayQuit},
      // clang-format on
  };
  const QList<QAction*> actions = tray->contextMenu()->actions();
  // An exact count here, unlike the menu bar test: an extra tray entry fails, and items[i] stays
  // in range.
  ASSERT_EQ(actions.size(), qsizetype(std::size(items)));
  for (qsizetype i = 0; i < actions.size(); ++i) {
    if (!items[i].text) {
      EXPECT_TRUE(actions[i]->isSeparator()) << i;
      continue;
    }
    EXPECT_EQ(actions[i], items[i].action) << items[i].text;
    EXPECT_EQ(actions[i]->text(), QString::fromLatin1(items[i].text));
    // The playback actions are shared with the menu bar and do have shortcuts, so for them the
    // second half must hold: the shortcut exists but is hidden in context menus.
    EXPECT_TRUE(actions[i]->shortcut().isEmpty() || !actions[i]->isShortcutVisibleInContextMenu()) << items[i].text;
  }
  // The tray has a quit action of its own, labelled "Quit" where the menu bar says "Quit
  // Wavemoor"; it must reach the same callback, exactly once.
  shell.trayQuit->trigger();
  EXPECT_EQ(quits, 1);
}

// With no tray item there would be no way back to a closed window, so closing it has to ask for
// quitting.
TEST_F(AppDelegateTest, WithoutATrayThereIsNoTrayItemAndClosingTheWindowQuits) {
  launch(false);
  EXPECT_EQ(delegate->statusItem(), nullptr);
  window()->close();
  EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTest, WithATrayClosingKeepsPlayingAndShowWavemoorBringsTheSameWindowBack) {
  launch(true, twoTunes());
  QWidget* before = window();
  ASSERT_TRUE(delegate->controller()->isPlaying());
  const QString title = before->windowTitle();
  EXPECT_TRUE(title.startsWith(QStringLiteral("Wavemoor - ")));

  before->close();
  EXPECT_FALSE(before->isVisible());
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(delegate->controller()->isPlaying());
  // Of the two added tunes the first plays, so a row follows it and the next-track command has
  // somewhere to go.
  const int row = delegate->controller()->currentIndex();
  commands().nextTrack->trigger();  // the tray's commands act on the closed window's player
  EXPECT_EQ(delegate->controller()->currentIndex(), row + 1);

  delegate->shellCommands().showWindow->trigger();
  // Pointer equality shows that the window was only hidden and not built again, which is why the
  // player's state survives.
  EXPECT_EQ(window(), before);
  EXPECT_TRUE(before->isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(before));
  EXPECT_TRUE(delegate->controller()->isPlaying());
  EXPECT_EQ(delegate->controller()->currentIndex(), row + 1);
}

// Needs the tray, since hiding without one minimises instead. The about window serves as the
// second window that tells "others" from "all".
TEST_F(AppDelegateTest, HideAndShowActOnTheProgramsWindows) {
  launch(true);
  commands().showInfo->trigger();
  QWidget* about = ui::aboutWindow();
  ASSERT_TRUE(about->isVisible());

  delegate->shellCommands().hideOthers->trigger();
  EXPECT_TRUE(window()->isVisible());
  EXPECT_FALSE(about->isVisible());
  delegate->shellCommands().showAll->trigger();
  EXPECT_TRUE(about->isVisible());

  delegate->shellCommands().hide->trigger();
  EXPECT_FALSE(window()->isVisible());
  EXPECT_FALSE(about->isVisible());
  // Despite its singular name, this command also brings back the about window that hide took away.
  delegate->shellCommands().showWindow->trigger();
  EXPECT_TRUE(window()->isVisible());
  EXPECT_TRUE(about->isVisible());
}

TEST_F(AppDelegateTest, WithoutATrayHideMinimisesSoTheWindowsStayWithinReach) {
  launch(false);
  delegate->shellCommands().hide->trigger();
  // Qt counts a minimised window as visible, so both checks are needed to tell minimised from
  // hidden.
  EXPECT_TRUE(window()->isVisible());
  EXPECT_TRUE(window()->isMinimized());
  delegate->showWindow();
  EXPECT_FALSE(window()->isMinimized());
}

TEST_F(AppDelegateTest, FilesFromTheCommandLineAreAddedAndTheFirstPlays) {
  const QStringList files = twoTunes();
  launch(false, files);
  RIDUrozirWindow* player = delegate->controller();
  const QStringList& shown = player->displayFiles();
  ASSERT_GE(shown.size(), 2);
  EXPECT_EQ(shown.mid(shown.size() - 2), files);
  EXPECT_TRUE(player->isPlaying());
  // Playback starts at the first added file, not the last: with 10 rows shown, the two files are
  // rows 8 and 9, and row 8 plays.
  EXPECT_EQ(player->currentIndex(), int(shown.size()) - 2);
  EXPECT_TRUE(player->playerBar()->isVisible());

  // A known file from a later launch adds nothing, and it plays.
  const qsizetype rows = shown.size();
  player->stopPlayback();
  delegate->openFiles({files[1]});
  EXPECT_EQ(player->displayFiles().size(), rows);
  EXPECT_TRUE(player->isPlaying());
  // The second file was appended last, so its existing row is rows - 1. Landing there shows that
  // the known file was found again.
  EXPECT_EQ(player->currentIndex(), int(rows) - 1);
  // A file that cannot be read starts nothing and changes nothing.
  player->stopPlayback();
  delegate->openFiles({tunes.filePath(QStringLiteral("missing.sid"))});
  EXPECT_FALSE(player->isPlaying());
}

TEST_F(AppDelegateTest, TheSubtuneAskedForStartsTheFirstFileWhenItPlays) {
  // A tune of three subtunes under a name of its own, so it is new.
  const QString suite = tunes.filePath(QStringLiteral("Suite.sid"));
  ASSERT_TRUE(
      QFile::copy(QDir(QStringLiteral(WAVEMOOR_SIDS_DIR)).filePath(QStringLiteral("Lowland_Suite.sid")), suite));
  // Only the first of these is opened at launch. The second stays unknown to the player until the
  // last case in the table, which depends on that.
  const QStringList others = twoTunes();
  launch(false, {suite, others[0]}, 2);
  RIDUrozirWindow* player = delegate->controller();
  ASSERT_TRUE(player->isPlaying());
  EXPECT_EQ(player->playingPath(), suite);
  EXPECT_EQ(player->currentSubtune(), 2);
  // The cases build on this count: 3 is the highest valid subtune, while 9 is out of range and
  // falls back to 1.
  ASSERT_EQ(player->subtuneCount(), 3);

  struct Case {
    const char* what;
    QStringList files;
    int subtune;
    QString plays;
    int playsSubtune;
  };
  const Case cases[] = {
      {"a known file, as a later launch hands it over", {suite}, 3, suite, 3},
      {"a subtune the tune lacks", {suite}, 9, suite, 1},
      {"no subtune asked for", {suite}, 0, suite, 1},
      // The subtune is the first file's: a new second file that plays keeps its own start.
      {"the first file known, a new second one plays", {others[0], others[1]}, 2, others[1], 1},
  };
  for (const Case& c : cases) {
    // Stopped before each case, so that playing afterwards can only come from openFiles().
    player->stopPlayback();
    delegate->openFiles(c.files, c.subtune);
    ASSERT_TRUE(player->isPlaying()) << c.what;
    EXPECT_EQ(player->playingPath(), c.plays) << c.what;
    EXPECT_EQ(player->currentSubtune(), c.playsSubtune) << c.what;
  }

  // A playlist on show that lacks the tune: it plays all the same, at its subtune, no row marked.
  player->setPlaylists({std::make_shared<Playlist>(Playlist{QStringLiteral("Empty"), {}, {}})});
  player->selectPlaylist(0);
  ASSERT_TRUE(player->displayFiles().isEmpty());
  const QString copy = tunes.filePath(QStringLiteral("Copy.sid"));  // a new file too
  ASSERT_TRUE(QFile::copy(suite, copy));
  // Covers both paths: suite is already known to the player, while the copy has a name it has not
  // met.
  for (const QString& file : {suite, copy}) {
    player->stopPlayback();
    delegate->openFiles({file}, 2);
    ASSERT_TRUE(player->isPlaying()) << file.toStdString();
    EXPECT_EQ(player->playingPath(), file);
    EXPECT_EQ(player->currentSubtune(), 2);
    // -1 stands for no current row: the tune plays although the list on show does not contain it.
    EXPECT_EQ(player->currentIndex(), -1);
  }
}

}  // namespace
}  // namespace wavemoor::app
