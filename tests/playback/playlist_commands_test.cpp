// The playlist menus and commands on the real controller, with the settings
// in a temporary folder.
#include <QAction>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include "controller_fixture.h"
#include "playlists/playlist_store.h"
#include "ui/new_playlist_dialog.h"
#include "ui/save_banner.h"

namespace wavemoor::testing {
namespace {

// What a menu shows: item texts, "-" for a separator, "[x]" before a checked item.
QStringList shown(const QMenu* menu) {
  QStringList out;
  for (const QAction* item : menu->actions()) {
    if (item->isSeparator()) {
      out << QStringLiteral("-");
      continue;
    }
    // Qt shows "&&" in an item's text as one "&", so the doubling is undone here to compare what
    // the user reads.
    QString text = item->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (item->isChecked()) text.prepend(QStringLiteral("[x] "));
    out << text;
  }
  return out;
}

QList<int> tags(const QMenu* menu) {
  QList<int> out;
  // Only items that stand for a playlist carry data, its position in the list. Separators and
  // commands have none and are left out.
  for (const QAction* item : menu->actions())
    if (item->data().isValid()) out << item->data().toInt();
  return out;
}

// Compares the raw item text, so a name with an ampersand would have to be given with "&&". The
// first match wins, and no match gives nullptr.
QAction* itemNamed(const QMenu* menu, const QString& text) {
  for (QAction* item : menu->actions())
    if (item->text() == text) return item;
  return nullptr;
}

// The helpers act through the player's own commands, so each playlist they make takes the same
// path as one made by the user, saving included.
class PlaylistTest : public ControllerTest {
 protected:
  // The dialog is found as a child of the main window. A closed one stays a child until its
  // deferred deletion has run, so tests call flushDeletes() before they expect nullptr here.
  ui::NewPlaylistDialog* openDialog() {
    const QList<ui::NewPlaylistDialog*> dialogs = player().window()->findChildren<ui::NewPlaylistDialog*>();
    return dialogs.isEmpty() ? nullptr : dialogs.last();
  }

  // "New Playlist..." with `name` typed and "Create" pressed.
  void create(const QString& name) {
    player().createNewPlaylist();
    ui::NewPlaylistDialog* dialog = openDialog();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>()->setText(name);
    dialog->accept();
    flushDeletes();
  }

  void selectRow(int row) {
    QListView* view = player().tableView();
    // ClearAndSelect drops the earlier selection, so one row is selected at most. The clicked row
    // is a separate thing and is not touched.
    view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
  }

  // Imports `list`: the list is read on its thread, the playlist made when
  // the read comes back. Returns the notice.
  QString import(const QString& list) {
    // The spy is in place before the import starts, so the signal can't be missed.
    QSignalSpy imported(&player(), &RIDUrozirWindow::playlistImported);
    // The count right after the call must be the old one. A player that read the file inside the
    // call would already have added the playlist.
    const qsizetype before = player().playlists().size();
    player().importPlaylistFile(list);
    EXPECT_EQ(player().playlists().size(), before) << "read on the window's thread";
    EXPECT_TRUE(imported.wait(20000)) << "the list was never read";
    // Also guards at(0) below, which must not run on an empty spy.
    if (imported.count() != 1) return QStringLiteral("no notice");
    EXPECT_EQ(imported.at(0).at(0).toString(), list);
    return imported.at(0).at(1).toString();
  }

  // What the settings file holds once the saves in progress have ended.
  QList<PlaylistPtr> stored() {
    // Saves run in the background, so loading without this wait could read the file as it was
    // before the last change.
    player().finishSaves();
    return PlaylistStore().load();
  }

  // Three playlists: Favourites {Wizball, Commando, Last Ninja 2}, Empty {}, Loose {a file outside "sids"}.
  void makeThree() {
    // The positions 0, 1 and 2 follow from the order of creation, and the tests use them as tags.
    // Favourites is not in alphabetical order, so a sort that touched it would show.
    RIDUrozirWindow& p = player();
    create(QStringLiteral("Favourites"));
    create(QStringLiteral("Empty"));
    create(QStringLiteral("Loose"));
    p.addTrackToPlaylist(0, sid("Wizball.sid"));
    p.addTrackToPlaylist(0, sid("Commando.sid"));
    p.addTrackToPlaylist(0, sid("Last_Ninja_2.sid"));
    p.addTrackToPlaylist(2, looseTune(QStringLiteral("Elsewhere.sid")));
  }
};

TEST_F(PlaylistTest, MenuWithoutPlaylistsOffersAllTracksAndNew) {
  // Built without a parent, so the test owns the menu and must delete it.
  std::unique_ptr<QMenu> menu(player().buildPlaylistMenu(nullptr));
  EXPECT_EQ(menu->title(), "Playlists");
  EXPECT_EQ(shown(menu.get()),
            (QStringList{"[x] All Tracks", "Collection", "-", "New Playlist...", "Import Playlist..."}));
  for (const QAction* item : menu->actions()) EXPECT_TRUE(item->shortcut().isEmpty());
}

TEST_F(PlaylistTest, MenuListsEveryPlaylistWithItsSizeAndADeleteSubmenu) {
  makeThree();
  RIDUrozirWindow& p = player();
  p.selectPlaylist(0);
  std::unique_ptr<QMenu> menu(p.buildPlaylistMenu(nullptr));
  EXPECT_EQ(shown(menu.get()), (QStringList{"All Tracks", "Collection", "-", "New Playlist...", "Import Playlist...",
                                            "-", "[x] Favourites (3)", "Empty (0)", "Loose (1)", "-",
                                            "Delete Playlist...", "Export Playlist..."}));
  // A tag is the playlist's position. The delete submenu repeats the same positions, so both kinds
  // of item address the list in the same way.
  EXPECT_EQ(tags(menu.get()), (QList<int>{0, 1, 2}));
  const QMenu* remove = itemNamed(menu.get(), QStringLiteral("Delete Playlist..."))->menu();
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(shown(remove), (QStringList{"Favourites", "Empty", "Loose"}));
  EXPECT_EQ(tags(remove), (QList<int>{0, 1, 2}));
  const QMenu* exporting = itemNamed(menu.get(), QStringLiteral("Export Playlist..."))->menu();
  ASSERT_NE(exporting, nullptr);
  EXPECT_EQ(shown(exporting), (QStringList{"Favourites", "Empty", "Loose"}));

  // The items act: choosing "Empty", then deleting "Loose" from the submenu.
  itemNamed(menu.get(), QStringLiteral("Empty (0)"))->trigger();
  // Compared by pointer: the playlist on show is the very object in the list, not a copy with the
  // same name.
  EXPECT_EQ(p.currentPlaylist(), p.playlists().at(1));
  // Deleting the last position leaves 0 and 1 valid in this already built menu. Deleting an
  // earlier one would make its later tags stale.
  itemNamed(remove, QStringLiteral("Loose"))->trigger();
  EXPECT_EQ(p.playlists().size(), 2);
  itemNamed(menu.get(), QStringLiteral("All Tracks"))->trigger();
  EXPECT_EQ(p.currentPlaylist(), nullptr);
}

// Hundreds of playlists: the menu keeps a screen's height, each playlist is
// one submenu away, and "Delete Playlist..." stays at the top level.
TEST_F(PlaylistTest, AMenuOfManyPlaylistsGroupsThemInSubmenus) {
  RIDUrozirWindow& p = player();
  QList<PlaylistPtr> many;
  // 301 is one more than 12 full groups of 25, so a 13th group with a single playlist is needed.
  for (int i = 0; i < 301; ++i)
    many.append(std::make_shared<Playlist>(Playlist{QStringLiteral("List %1").arg(i), {}, {}}));
  p.setPlaylists(many);
  // Collects the tags one level down, in menu order, and checks each submenu's size on the way.
  // Items without a submenu are passed over.
  const auto leaves = [](const QMenu* menu) {
    QList<int> out;
    for (const QAction* item : menu->actions()) {
      if (item->menu() != nullptr) {
        EXPECT_LE(item->menu()->actions().size(), 25);
        for (const QAction* inner : item->menu()->actions()) out << inner->data().toInt();
      }
    }
    return out;
  };
  QList<int> all;
  for (int i = 0; i < 301; ++i) all << i;

  std::unique_ptr<QMenu> menu(p.buildPlaylistMenu(nullptr));
  // The small menu has nine entries besides its playlists, separators included; with 13 groups
  // that makes 22.
  EXPECT_LE(menu->actions().size(), 25);
  QAction* removeItem = itemNamed(menu.get(), QStringLiteral("Delete Playlist..."));
  ASSERT_NE(removeItem, nullptr);
  // QMenu::addAction does not take ownership of an existing action, so the items still belong to
  // the first menu. This one is declared later and therefore goes first.
  QMenu groups;  // the playlist groups alone, without the submenus of commands
  for (QAction* item : menu->actions())
    if (item->menu() != nullptr && item->text().startsWith(QStringLiteral("Playlists "))) groups.addAction(item);
  ASSERT_FALSE(groups.actions().isEmpty());
  EXPECT_EQ(groups.actions().first()->text().toStdString(), "Playlists 1\u201325");
  EXPECT_EQ(groups.actions().size(), 13);
  // Equality with 0 to 300 proves three things at once: no playlist is missing, none appears
  // twice, and the order is kept across the groups.
  EXPECT_EQ(leaves(&groups), all);
  const QList<int> removeTags = leaves(removeItem->menu());
  EXPECT_EQ(removeTags, all);
  EXPECT_EQ(removeItem->menu()->actions().size(), 13);

  std::unique_ptr<QMenu> addTo(p.buildAddToMenu(sid("Wizball.sid"), nullptr));
  EXPECT_EQ(addTo->actions().size(), 13);
  EXPECT_EQ(leaves(addTo.get()), all);

  // Every command submenu is grouped too.
  for (QAction* item : menu->actions())
    if (item->menu() != nullptr && item->text().endsWith(QStringLiteral("..."))) {
      // "New Playlist..." and "Import Playlist..." also end in dots but open no submenu, so the
      // null check leaves them out.
      EXPECT_EQ(item->menu()->actions().size(), 13) << item->text().toStdString();
    }

  // The last group's item works.
  QMenu* lastGroup = groups.actions().last()->menu();
  ASSERT_NE(lastGroup, nullptr);
  // The 13th group begins at position 300 and holds just that playlist, which shows that tags
  // count through the groups and do not restart in each.
  lastGroup->actions().last()->trigger();
  EXPECT_EQ(p.currentPlaylist(), many.last());
}

TEST_F(PlaylistTest, PlaylistButtonPopsTheMenuUpBelowIt) {
  // The click must return with the menu still open. A menu run with its own event loop would hold
  // the test here.
  player().widgets().playlistButton->click();
  QMenu* menu = nullptr;
  for (QMenu* m : player().window()->findChildren<QMenu*>())
    if (m->title() == "Playlists") menu = m;
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  QPushButton* button = player().widgets().playlistButton;
  // The menu's top left corner belongs on the button's bottom left corner, and mapToGlobal turns
  // that point into the screen coordinates that a popup's pos() uses.
  EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
  menu->close();
}

// An empty name is replaced by the default, and the default is not made unique. Two playlists may
// share a name, so code must tell them apart by position or pointer.
TEST_F(PlaylistTest, CreatingWithAnEmptyNameGivesMyPlaylistEachTime) {
  RIDUrozirWindow& p = player();
  create(QString());
  create(QString());
  ASSERT_EQ(p.playlists().size(), 2);
  EXPECT_EQ(p.playlists().at(0)->name, "My Playlist");
  EXPECT_EQ(p.playlists().at(1)->name, "My Playlist");
  EXPECT_TRUE(p.playlists().at(0)->paths.isEmpty());
  EXPECT_EQ(p.currentPlaylist(), nullptr);  // what is on show does not change
  EXPECT_EQ(p.displayFiles().size(), kTunes);
  const QList<PlaylistPtr> saved = stored();
  ASSERT_EQ(saved.size(), 2);
  EXPECT_EQ(saved.at(1)->name, "My Playlist");
}

TEST_F(PlaylistTest, NewPlaylistTakesTheSelectedRow) {
  RIDUrozirWindow& p = player();
  // Row 2 of the library is Wizball. The selection, not the clicked row, supplies the new
  // playlist's tunes.
  selectRow(2);
  create(QStringLiteral("  "));  // spaces are a name as it stands
  // Without this the second playlist would take Wizball as well, since creating a playlist is not
  // expected to clear the selection.
  p.tableView()->clearSelection();
  create(QStringLiteral("Nothing"));
  ASSERT_EQ(p.playlists().size(), 2);
  EXPECT_EQ(p.playlists().at(0)->name, "  ");
  EXPECT_EQ(p.playlists().at(0)->paths, QStringList{sid("Wizball.sid")});
  EXPECT_TRUE(p.playlists().at(1)->paths.isEmpty());
  std::unique_ptr<QMenu> menu(p.buildPlaylistMenu(nullptr));
  EXPECT_TRUE(shown(menu.get()).contains("Nothing (0)"));
}

TEST_F(PlaylistTest, CancellingTheDialogCreatesNothing) {
  player().createNewPlaylist();
  ui::NewPlaylistDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  // The rejected dialog has to be really gone, or openDialog() below would still find it.
  flushDeletes();
  EXPECT_TRUE(player().playlists().isEmpty());
  EXPECT_EQ(openDialog(), nullptr);
}

TEST_F(PlaylistTest, AddToPlaylistWithoutPlaylistsOpensTheNamingDialog) {
  RIDUrozirWindow& p = player();
  // Sets the clicked row only and leaves the selection empty, which is why the playlist made below
  // holds no tune.
  p.setClickedRow(1);
  p.widgets().addToPlaylistAction->trigger();
  ui::NewPlaylistDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->accept();
  flushDeletes();
  ASSERT_EQ(p.playlists().size(), 1);
  // Its tunes come from the selection, which need not hold the clicked row.
  EXPECT_TRUE(p.playlists().at(0)->paths.isEmpty());
}

TEST_F(PlaylistTest, AddToMenuOffersEveryPlaylistForTheClickedTune) {
  makeThree();
  RIDUrozirWindow& p = player();
  // The tune is fixed when the menu is built, so its items need only the playlist's position.
  std::unique_ptr<QMenu> menu(p.buildAddToMenu(sid("My_Own_Tune.sid"), nullptr));
  EXPECT_EQ(menu->title(), "Add to");
  EXPECT_EQ(shown(menu.get()), (QStringList{"Favourites", "Empty", "Loose"}));
  EXPECT_EQ(tags(menu.get()), (QList<int>{0, 1, 2}));
  itemNamed(menu.get(), QStringLiteral("Empty"))->trigger();
  EXPECT_EQ(p.playlists().at(1)->paths, QStringList{sid("My_Own_Tune.sid")});

  p.setClickedRow(0);
  // The same command that opened the naming dialog with no playlists now pops up a menu, because
  // there is something to choose from.
  p.addToPlaylistContext();
  QMenu* popped = nullptr;
  for (QMenu* m : p.window()->findChildren<QMenu*>())
    if (m->title() == "Add to") popped = m;
  ASSERT_NE(popped, nullptr);
  EXPECT_TRUE(popped->isVisible());
  EXPECT_EQ(openDialog(), nullptr);
  popped->close();
}

TEST_F(PlaylistTest, AddingATuneTwiceKeepsOneCopyAndSavesOnce) {
  RIDUrozirWindow& p = player();
  create(QStringLiteral("Mine"));
  p.addTrackToPlaylist(0, sid("Commando.sid"));
  // stored() also waits for the first save to end, so that save can't bring the file back after it
  // is removed below.
  EXPECT_EQ(stored().at(0)->paths, QStringList{sid("Commando.sid")});
  const QString file = PlaylistStore().fileName();
  // With the file gone, a save would create it anew, so its absence after the second add shows
  // that no save took place.
  ASSERT_TRUE(QFile::remove(file));
  p.addTrackToPlaylist(0, sid("Commando.sid"));
  EXPECT_EQ(p.playlists().at(0)->paths, QStringList{sid("Commando.sid")});
  EXPECT_FALSE(QFile::exists(file)) << "nothing changed, yet the playlists were saved";
}

TEST_F(PlaylistTest, InvalidTagsAndClicksOutsideTheRowsDoNothing) {
  makeThree();
  RIDUrozirWindow& p = player();
  // With three playlists the valid tags are 0 to 2: -1 lies just before them, 3 just after, and
  // 1000 far outside.
  for (int tag : {-1, 3, 1000}) {
    p.selectPlaylist(tag);
    p.deletePlaylist(tag);
    p.addTrackToPlaylist(tag, sid("Commando.sid"));
  }
  // The tag is valid here but the path is empty, and an empty path must not become an entry.
  p.addTrackToPlaylist(1, QString());
  EXPECT_EQ(p.currentPlaylist(), nullptr);
  EXPECT_EQ(p.playlists().size(), 3);
  EXPECT_TRUE(p.playlists().at(1)->paths.isEmpty());
  // -1 stands for no row and kTunes is one past the last. Neither may open a menu for a tune or
  // the naming dialog, although playlists exist.
  for (int row : {-1, kTunes}) {
    p.setClickedRow(row);
    p.addToPlaylistContext();
    p.removeFromPlaylistContext();
  }
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_EQ(p.playlists().at(0)->paths.size(), 3);
}

TEST_F(PlaylistTest, RemoveIsOfferedOnlyOnAPlaylistAndActsAtOnce) {
  makeThree();
  RIDUrozirWindow& p = player();
  QAction* remove = p.widgets().removeFromPlaylistAction;
  QAction* add = p.widgets().addToPlaylistAction;
  QMenu* context = p.widgets().contextMenu;
  // Emitting the signal runs the code that sets the items' state, without a menu on the screen.
  emit context->aboutToShow();
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_TRUE(add->isEnabled());
  p.setClickedRow(0);
  p.removeFromPlaylistContext();  // all tunes on show: nothing to remove from
  EXPECT_EQ(p.displayFiles().size(), kTunes);

  p.selectPlaylist(0);
  emit context->aboutToShow();
  EXPECT_TRUE(remove->isEnabled());
  // Row 1 of Favourites is Commando. Its removal needs no confirmation, shows in the list and is
  // saved at once.
  p.setClickedRow(1);
  remove->trigger();
  EXPECT_EQ(p.displayFiles(), (QStringList{sid("Wizball.sid"), sid("Last_Ninja_2.sid")}));
  EXPECT_EQ(stored().at(0)->paths, p.displayFiles());
}

TEST_F(PlaylistTest, ContextMenuActsOnTheRowUnderThePointer) {
  makeThree();
  RIDUrozirWindow& p = player();
  QListView* view = p.tableView();
  const QRect second = view->visualRect(view->model()->index(1, 0));
  // The view reports the pointer in viewport coordinates, the same as visualRect() gives, so the
  // centre of the second row leads to row 1.
  emit view->customContextMenuRequested(second.center());
  EXPECT_EQ(p.clickedRow(), 1);
  EXPECT_TRUE(p.widgets().contextMenu->isVisible());
  EXPECT_FALSE(p.widgets().removeFromPlaylistAction->isEnabled());
  p.widgets().contextMenu->close();
  // Two pixels above the viewport's lower edge lies below the few rows, so no row is hit. The
  // clicked row must then become -1 and not keep the 1 from before.
  emit view->customContextMenuRequested(QPoint(5, view->viewport()->height() - 2));
  EXPECT_EQ(p.clickedRow(), -1);
  p.widgets().contextMenu->close();
}

TEST_F(PlaylistTest, ChoosingAPlaylistLeavesTheTuneWithNoRowMarked) {
  makeThree();
  RIDUrozirWindow& p = player();
  p.tableDoubleClick(0);
  p.selectPlaylist(0);
  EXPECT_TRUE(p.isPlaying());
  // Commando is in Favourites too, at row 1, yet choosing the playlist does not look it up: the
  // tune was started from another list.
  EXPECT_EQ(p.currentIndex(), -1);
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor - Favourites");
  EXPECT_EQ(p.trackRow(0).title, "Wizball");  // no numbers on a playlist
  for (int r = 0; r < p.trackRowCount(); ++r) EXPECT_FALSE(p.trackRow(r).playing);
  // From -1, the next row is 0, so the chosen playlist starts at its top.
  p.nextTrack();
  EXPECT_EQ(p.currentIndex(), 0);
  EXPECT_EQ(p.titleLabel()->text(), "Wizball");

  p.selectPlaylist(0);
  p.setPlaybackMode(2);
  // Mode 2 gives row 0 here as well.
  p.nextTrack();
  EXPECT_EQ(p.currentIndex(), 0);
}

TEST_F(PlaylistTest, SortingUnderAPlaylistSortsTheLibraryOnly) {
  makeThree();
  RIDUrozirWindow& p = player();
  p.selectPlaylist(0);
  // The library stands as Commando, Last Ninja 2, Wizball, My Own Tune, so this sort swaps its
  // last two. The effect stays hidden until all tracks are on show again, while the playlist keeps
  // the order in which its tunes were added.
  p.sortChanged(1);
  EXPECT_EQ(p.displayFiles(), (QStringList{sid("Wizball.sid"), sid("Commando.sid"), sid("Last_Ninja_2.sid")}));
  p.selectAllTracks();
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor");
  EXPECT_EQ(p.displayFiles(),
            (QStringList{sid("Commando.sid"), sid("Last_Ninja_2.sid"), sid("My_Own_Tune.sid"), sid("Wizball.sid")}));
}

// After the list on show changes under the playing tune, the index follows the
// tune's path, or marks no row when the tune is not on show any more.
TEST_F(PlaylistTest, IndexFollowsThePlayingTuneWhenTheListChanges) {
  makeThree();
  RIDUrozirWindow& p = player();
  p.selectPlaylist(0);
  // Row 2 plays and row 0 is then removed, so the index has to fall to 1. Left at 2, it would
  // point past the end of the two remaining rows.
  p.tableDoubleClick(2);  // Last Ninja 2
  p.setClickedRow(0);
  p.removeFromPlaylistContext();  // Wizball goes, Last Ninja 2 moves up
  EXPECT_EQ(p.currentIndex(), 1);
  EXPECT_TRUE(p.trackRow(1).playing);

  p.selectAllTracks();
  // The same number by chance: row 1 in the shortened playlist and row 1 in the library. Unlike
  // choosing a playlist, going back to all tracks looks the path up.
  EXPECT_EQ(p.currentIndex(), 1);  // row of Last Ninja 2 among all tunes
  EXPECT_TRUE(p.trackRow(1).playing);

  p.selectPlaylist(0);
  p.tableDoubleClick(0);  // Commando
  // Deleting the playlist on show falls back to all tracks, where Commando is row 0.
  p.deletePlaylist(0);    // the playlist on show
  EXPECT_EQ(p.currentPlaylist(), nullptr);
  EXPECT_EQ(p.displayFiles().size(), kTunes);
  EXPECT_EQ(p.currentIndex(), 0);
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor - Commando");  // left as it was

  // A tune that is not among all tunes, or was removed, leaves no row marked.
  p.selectPlaylist(1);  // Loose, now at position 1
  p.tableDoubleClick(0);
  p.selectAllTracks();
  EXPECT_EQ(p.currentIndex(), -1);
  p.selectPlaylist(1);
  p.tableDoubleClick(0);
  p.setClickedRow(0);
  p.removeFromPlaylistContext();
  EXPECT_EQ(p.currentIndex(), -1);
  EXPECT_EQ(p.trackRowCount(), 0);
  // Removing the playing tune empties the list but does not stop the sound; only the row mark
  // goes.
  EXPECT_TRUE(p.isPlaying());
}

TEST_F(PlaylistTest, DeletingAnotherPlaylistRenumbersAndKeepsTheView) {
  makeThree();
  RIDUrozirWindow& p = player();
  p.selectPlaylist(2);
  // Holding the pointer lets the test follow the playlist itself while its position changes from 2
  // to 1.
  const PlaylistPtr loose = p.playlists().at(2);
  p.deletePlaylist(0);
  EXPECT_EQ(p.currentPlaylist(), loose);
  EXPECT_EQ(p.playlists().indexOf(loose), 1);
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor - Loose");
  // The menu is built again because its tags are positions, and the deletion has moved them.
  std::unique_ptr<QMenu> menu(p.buildPlaylistMenu(nullptr));
  EXPECT_EQ(tags(menu.get()), (QList<int>{0, 1}));
  EXPECT_TRUE(shown(menu.get()).contains("[x] Loose (1)"));
  const QList<PlaylistPtr> saved = stored();
  ASSERT_EQ(saved.size(), 2);
  EXPECT_EQ(saved.at(0)->name, "Empty");
  // Position 0 twice: the first call removes Empty, Loose moves up, and the second removes Loose.
  // The empty list must be saved too, or a restart would bring the last playlist back.
  p.deletePlaylist(0);
  p.deletePlaylist(0);
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(PlaylistTest, ARestartLoadsEveryPlaylistWithNoneSelected) {
  makeThree();
  player().selectPlaylist(0);
  start();
  // The player is fetched only after start(), so that the checks read the restarted one.
  RIDUrozirWindow& p = player();
  ASSERT_EQ(p.playlists().size(), 3);
  EXPECT_EQ(p.playlists().at(0)->name, "Favourites");
  EXPECT_EQ(p.playlists().at(0)->paths,
            (QStringList{sid("Wizball.sid"), sid("Commando.sid"), sid("Last_Ninja_2.sid")}));
  EXPECT_TRUE(p.playlists().at(1)->paths.isEmpty());
  // The tune lies outside the library's folder, so its path must be stored with the playlist and
  // can't be rebuilt from the library.
  EXPECT_EQ(p.playlists().at(2)->paths, QStringList{dir_.filePath(QStringLiteral("Elsewhere.sid"))});
  EXPECT_EQ(p.currentPlaylist(), nullptr);
  EXPECT_EQ(p.displayFiles().size(), kTunes);
  EXPECT_EQ(p.window()->windowTitle(), "Wavemoor");
}

TEST_F(PlaylistTest, NamesShowInMenusAsTheyStand) {
  RIDUrozirWindow& p = player();
  // Qt takes a single "&" in an item's text as the mark of a shortcut letter and hides it, so the
  // menu has to double it.
  create(QStringLiteral("Rock & Roll"));
  std::unique_ptr<QMenu> menu(p.buildPlaylistMenu(nullptr));
  EXPECT_TRUE(shown(menu.get()).contains("Rock & Roll (0)"));
}

TEST_F(PlaylistTest, PlaylistsGoOutAsM3uAndComeBackIn) {
  makeThree();
  RIDUrozirWindow& p = player();
  const QString list = dir_.filePath(QStringLiteral("Favourites, exported.m3u8"));
  // An empty result means success; a failure returns its reason as text.
  EXPECT_EQ(p.exportPlaylistFile(0, list), QString());
  QFile written(list);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // Tunes are written relative to the list's own folder, so the list and "sids" can be moved
  // together. Each tune takes two lines: length in seconds with author and title, then the path.
  EXPECT_EQ(QString::fromUtf8(written.readAll()),
            QStringLiteral("#EXTM3U\n#EXTINF:60,Another Composer - Wizball\nsids/Wizball.sid\n"
                           "#EXTINF:235,Test Composer - Commando\nsids/Commando.sid\n"
                           "#EXTINF:267,Test Composer - Last Ninja 2\nsids/Last_Ninja_2.sid\n"));
  written.close();

  // Back in, as a new playlist named after the file, saved at once.
  EXPECT_EQ(import(list), QString());
  ASSERT_EQ(p.playlists().size(), 4);
  EXPECT_EQ(p.playlists().at(3)->name, QStringLiteral("Favourites, exported"));
  // The relative paths are resolved against the list's folder and end up equal to the original
  // ones.
  EXPECT_EQ(p.playlists().at(3)->paths, p.playlists().at(0)->paths);
  EXPECT_EQ(stored().size(), 4);

  // A missing tune is left out and named in the notice; an unreadable list makes no playlist.
  ASSERT_TRUE(QFile::remove(sid("Commando.sid")));
  const QString notice = import(list);
  EXPECT_TRUE(notice.contains(QStringLiteral("holds 2 tunes"))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral("line 5: missing file: ") + sid("Commando.sid"))) << notice.toStdString();
  EXPECT_EQ(p.playlists().at(4)->paths.size(), 2);
  EXPECT_FALSE(import(dir_.filePath(QStringLiteral("none.m3u"))).isEmpty());
  EXPECT_FALSE(p.exportPlaylistFile(0, dir_.filePath(QStringLiteral("no/folder/x.m3u"))).isEmpty());
  // Three made at the start and two imported. The unreadable list and the failed export add
  // nothing.
  EXPECT_EQ(p.playlists().size(), 5);

  // A line of any length is quoted elided in the notice.
  const QString longLine = dir_.filePath(QStringLiteral("long line.m3u"));
  {
    // The inner block ends the QFile's life, which flushes and closes it before the import reads
    // it.
    QFile file(longLine);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100'000, 'x') + "\n");
  }
  const QString quoted = import(longLine);
  EXPECT_TRUE(quoted.startsWith(QStringLiteral("The playlist \"long line\" holds 0 tunes"))) << quoted.toStdString();
  EXPECT_TRUE(quoted.contains(QStringLiteral("line 1"))) << quoted.toStdString();
  // The line has 100,000 characters, so a notice that quoted it whole would fail by far.
  EXPECT_LT(quoted.size(), 1000);

  // Quitting while a list is read: the read ends with the player, and hands nothing over.
  p.importPlaylistFile(list);
  // The player is destroyed with the read possibly still going on, so p must not be used after
  // this. Running the posted events next would deliver anything the reader had left for the
  // destroyed player.
  player_.reset();
  QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace wavemoor::testing

namespace wavemoor::testing {
namespace {

// The settings folder replaced by a plain file: no save can succeed until it
// is put right. Undone by the test.
class SaveTroubleTest : public PlaylistTest {
 protected:
  void blockSettingsFolder() {
    // The path is kept because unblocking needs it later. A plain file in the folder's place stops
    // even root from writing below it, which permissions alone would not do.
    folder_ = QFileInfo(PlaylistStore().fileName()).absolutePath();
    ASSERT_TRUE(QDir(folder_).removeRecursively());
    // Opening for writing creates the empty file, and the destructor closes it at the end of the
    // function.
    QFile blocker(folder_);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  void unblockSettingsFolder() { ASSERT_TRUE(QFile::remove(folder_)); }
  QString folder_;
};

TEST_F(SaveTroubleTest, AFailedSaveShowsWhyInTheWindowAndTheNextChangeRetries) {
  RIDUrozirWindow& p = player();
  // The strip exists from the start and is only hidden, so the checks can use it without a save
  // having failed.
  ASSERT_NE(p.saveBanner(), nullptr);
  EXPECT_FALSE(p.saveBanner()->isVisibleTo(p.window()));
  blockSettingsFolder();

  ::testing::internal::CaptureStderr();
  create(QStringLiteral("Kept"));
  // The outcome of a save is known only when its thread has ended, so the strip is checked after
  // this wait.
  p.finishSaves();
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(p.saveBanner()->isVisibleTo(p.window()));
  const QString said = p.saveBanner()->textLabel()->text();
  EXPECT_TRUE(said.startsWith(QStringLiteral("Playlists not saved: "))) << said.toStdString();
  EXPECT_TRUE(said.contains(folder_ + QStringLiteral(" is a file where a folder should be"))) << said.toStdString();
  EXPECT_TRUE(p.saveBanner()->retryButton()->isVisibleTo(p.window()));
  ASSERT_EQ(p.playlists().size(), 1) << "the window keeps the playlist";

  // Still failing: the strip stays. Then the folder is put right and "Save Again" stores it.
  ::testing::internal::CaptureStderr();
  // The folder is still blocked, so this second attempt fails for the same reason and must not
  // hide the strip.
  p.saveBanner()->retryButton()->click();
  p.finishSaves();
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(p.saveBanner()->isVisibleTo(p.window()));
  unblockSettingsFolder();
  p.saveBanner()->retryButton()->click();
  p.finishSaves();
  EXPECT_FALSE(p.saveBanner()->isVisibleTo(p.window()));
  // Reads back what the button stored: the playlist made while saving was impossible, with no
  // further change needed to write it.
  const QList<PlaylistPtr> saved = stored();
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved.at(0)->name, "Kept");
}

// A save waits for the settings lock on its own thread: the window goes on,
// a change made meanwhile is saved when that save ends.
TEST_F(PlaylistTest, ASaveWaitingForTheLockLeavesTheWindowFree) {
  RIDUrozirWindow& p = player();
  const QString file = PlaylistStore().fileName();
  // Nothing has been saved yet, so the folder may not exist, and a lock file can't be created in a
  // missing folder.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  // The name has to match the lock that a save takes, or nothing would be held up.
  QLockFile held(file + QStringLiteral(".playlists-lock"));
  ASSERT_TRUE(held.lock());
  create(QStringLiteral("A"));
  // This change comes while the save for "A" is still waiting, so it depends on a later save to
  // reach the file.
  create(QStringLiteral("B"));
  EXPECT_EQ(p.playlists().size(), 2);
  EXPECT_FALSE(p.saveBanner()->isVisibleTo(p.window())) << "the save has not given up: it waits";
  // Must come before stored(), which waits for the saves on this thread while they wait for this
  // very lock.
  held.unlock();
  const QList<PlaylistPtr> saved = stored();  // waits for the saves
  ASSERT_EQ(saved.size(), 2);
  EXPECT_EQ(saved.at(1)->name, "B");
  EXPECT_FALSE(p.saveBanner()->isVisibleTo(p.window()));
}

// Another player on the same settings file stored a playlist meanwhile: the
// next save keeps it and the window shows it.
TEST_F(PlaylistTest, APlaylistAnotherPlayerStoredJoinsTheList) {
  RIDUrozirWindow& p = player();
  create(QStringLiteral("Mine"));
  // The other store must find "Mine" in the file. If it loaded earlier, its list would lack that
  // playlist.
  p.finishSaves();
  {
    // A second store on the same file plays the other player: it loads, appends and saves without
    // telling this window.
    PlaylistStore other;
    QList<PlaylistPtr> lists = other.load();
    lists.append(std::make_shared<Playlist>(Playlist{QStringLiteral("Theirs"), {sid("Wizball.sid")}, {}}));
    ASSERT_TRUE(other.save(lists));
  }
  // A change is needed, because the other player's playlist is picked up by a save. The save must
  // write both this new tune and "Theirs".
  p.addTrackToPlaylist(0, sid("Commando.sid"));
  p.finishSaves();
  // The window's list is checked after the wait, since the found playlist joins it when the save
  // comes back.
  ASSERT_EQ(p.playlists().size(), 2);
  EXPECT_EQ(p.playlists().at(1)->name, "Theirs");
  std::unique_ptr<QMenu> menu(p.buildPlaylistMenu(nullptr));
  EXPECT_TRUE(shown(menu.get()).contains(QStringLiteral("Theirs (1)")));
  const QList<PlaylistPtr> saved = stored();
  ASSERT_EQ(saved.size(), 2);
  EXPECT_EQ(saved.at(0)->paths, QStringList{sid("Commando.sid")});
}

// A settings file the player may read but not write. As root every file is
// writable, so there the test runs itself again as the unprivileged "nobody".
TEST_F(PlaylistTest, AReadOnlySettingsFileShowsNotSavedInTheWindow) {
  if (::geteuid() == 0) {
    QProcess child;
    child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec, so it keeps to plain system calls. The groups go
    // first: once the user id has changed, the process may no longer change them. Exit code 97
    // tells the parent that the change was refused, which becomes a skip and not a failure.
    child.setChildProcessModifier([] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(97);
    });
    // The filter selects this same test. The child no longer runs as root, so it passes over this
    // branch and does not start another child.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=*AReadOnlySettingsFileShowsNotSavedInTheWindow")});
    ASSERT_TRUE(child.waitForFinished(60000));
    if (child.exitCode() == 97) GTEST_SKIP() << "cannot change to the unprivileged user";
    // The checks fail in another process, so its output is attached here to show which one it was.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData();
    return;
  }
  const QString file = PlaylistStore().fileName();
  create(QStringLiteral("Before"));
  // The file must exist before its permissions can change, so the first playlist is fully saved.
  player().finishSaves();
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
  ::testing::internal::CaptureStderr();
  create(QStringLiteral("New"));
  RIDUrozirWindow& p = player();
  p.finishSaves();
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(p.saveBanner()->isVisibleTo(p.window()));
  EXPECT_EQ(p.saveBanner()->textLabel()->text().toStdString(),
            "Playlists not saved: the settings file " + file.toStdString() +
                " is read-only. Your changes stay in this window; the next change tries again.");
  // A failed save takes nothing back: "New" stays in the window beside "Before".
  EXPECT_EQ(p.playlists().size(), 2);
  ::chmod(QFile::encodeName(file).constData(), 0644);
  // The file is writable again, so the same button now succeeds and both playlists reach it.
  p.saveBanner()->retryButton()->click();
  p.finishSaves();
  EXPECT_FALSE(p.saveBanner()->isVisibleTo(p.window()));
  EXPECT_EQ(stored().size(), 2);
}

}  // namespace
}  // namespace wavemoor::testing
