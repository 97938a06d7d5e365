/*
 * Builds the menu bar and the tray menu from actions that mostly exist already, so one object can
 * sit in both and a changed text or enabled state shows in each. prepareCommands gives the
 * controller's actions their texts and keys; buildMenuBar adds keys for the shell's actions, lays
 * out the menus and ties the Window menu to listOpenWindows, which refills it from openWindows.
 * Adding an existing action to a menu does not make the menu its owner.
 */
#include "app/menus.h"

#include "app/classic_rules.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>

namespace wavemoor::app {
namespace {

void setShortcut(QAction* action, const QKeySequence& keys) {
  action->setShortcut(keys);
  // Menu shortcuts work from every window of the program, as on a desktop
  // with one menu bar for the whole application.
  action->setShortcutContext(Qt::ApplicationShortcut);
}

// The Window menu's list of open windows, made anew each time it opens.
void listOpenWindows(QMenu* menu, QAction* listStart) {
  // This list is a snapshot, so removing actions from the menu below does not shift the indices.
  // listStart must be in the menu: indexOf would otherwise give -1 and the loop would start at 0,
  // clearing the fixed items too. With minimize, zoom and the separator at 0 to 2, removal starts
  // at 3.
  const QList<QAction*> actions = menu->actions();
  for (qsizetype i = actions.indexOf(listStart) + 1; i < actions.size(); ++i) {
    menu->removeAction(actions[i]);
    // removeAction only detaches the item. Its deletion waits for the event loop, so an item whose
    // signal is still being delivered stays valid.
    actions[i]->deleteLater();
  }
  const QList<QWidget*> windows = openWindows();
  listStart->setVisible(!windows.isEmpty());
  for (QWidget* window : windows) {
    QAction* item = menu->addAction(window->windowTitle());
    item->setCheckable(true);
    // activeWindow is null while another program has the focus, and then no item is checked.
    item->setChecked(window == QApplication::activeWindow());
    // The window is the connection's context object, so once it is destroyed a leftover item does
    // nothing instead of calling into a dead pointer.
    QObject::connect(item, &QAction::triggered, window, [window] {
      if (window->isMinimized()) window->showNormal();
      window->show();
      window->raise();
      window->activateWindow();
    });
  }
}

}  // namespace

void prepareCommands(const RIDUrozirWindow::Commands& commands) {
  commands.showInfo->setText(QStringLiteral("About Wavemoor"));
  commands.openFile->setText(QStringLiteral("Open SID File..."));
  commands.playPause->setText(QStringLiteral("Play/Pause"));
  commands.nextTrack->setText(QStringLiteral("Next Track"));
  commands.prevTrack->setText(QStringLiteral("Previous Track"));
  commands.stop->setText(QStringLiteral("Stop"));
  setShortcut(commands.openFile, QKeySequence(Qt::CTRL | Qt::Key_O));
  setShortcut(commands.playPause, QKeySequence(Qt::CTRL | Qt::Key_P));
  setShortcut(commands.nextTrack, QKeySequence(Qt::CTRL | Qt::Key_N));
  setShortcut(commands.prevTrack, QKeySequence(Qt::CTRL | Qt::Key_B));
  setShortcut(commands.stop, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  if (commands.showVoices != nullptr) setShortcut(commands.showVoices, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  setShortcut(commands.nextSubtune, QKeySequence(Qt::CTRL | Qt::Key_Right));
  setShortcut(commands.prevSubtune, QKeySequence(Qt::CTRL | Qt::Key_Left));
  // Find is the platform's own search key, while the other shortcuts here are fixed combinations.
  setShortcut(commands.focusSearch, QKeySequence(QKeySequence::Find));
  // The tray menu shares these actions but shows no shortcuts.
  for (QAction* action : {commands.playPause, commands.nextTrack, commands.prevTrack, commands.stop}) {
    action->setShortcutVisibleInContextMenu(false);
  }
}

QMenuBar* buildMenuBar(const RIDUrozirWindow::Commands& commands, const ShellCommands& shell, QWidget* parent) {
  // setShortcut dereferences its action, so these three must be set although ShellCommands
  // defaults them to null.
  setShortcut(shell.hide, QKeySequence(Qt::CTRL | Qt::Key_H));
  setShortcut(shell.quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
  setShortcut(shell.minimize, QKeySequence(Qt::CTRL | Qt::Key_M));

  auto* bar = new QMenuBar(parent);
  bar->setObjectName(QStringLiteral("menuBar"));
  // On a desktop with a global menu bar the menus go there.
  bar->setNativeMenuBar(true);

  QMenu* app = bar->addMenu(QStringLiteral("Wavemoor"));
  app->addAction(commands.showInfo);
  app->addSeparator();
  app->addAction(shell.hide);
  app->addAction(shell.hideOthers);
  app->addAction(shell.showAll);
  app->addSeparator();
  app->addAction(shell.quit);

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  file->addAction(commands.openFile);
  if (commands.chooseCollection) file->addAction(commands.chooseCollection);
  if (commands.showCollection) file->addAction(commands.showCollection);

  QMenu* playback = bar->addMenu(QStringLiteral("Playback"));
  playback->addAction(commands.playPause);
  playback->addAction(commands.nextTrack);
  playback->addAction(commands.prevTrack);
  playback->addSeparator();
  playback->addAction(commands.stop);
  playback->addSeparator();
  playback->addAction(commands.showVoices);
  playback->addSeparator();
  playback->addAction(commands.nextSubtune);
  playback->addAction(commands.prevSubtune);
  playback->addAction(commands.playEverySubtune);
  playback->addAction(commands.startAtStartSong);
  playback->addSeparator();
  playback->addAction(commands.addPlaying);
  playback->addSeparator();
  if (commands.stopAfterThisTune != nullptr) playback->addAction(commands.stopAfterThisTune);
  if (commands.repeatList != nullptr) playback->addAction(commands.repeatList);
  if (!commands.sleepTimers.isEmpty())
    playback->addMenu(QStringLiteral("Sleep Timer"))->addActions(commands.sleepTimers);
  if (!commands.fadeOuts.isEmpty())
    playback->addMenu(QStringLiteral("Fade Out at the End"))->addActions(commands.fadeOuts);
  playback->addAction(makeClassicRulesAction(bar));
  // The tune models appear only along with the SID models: an empty sidModels drops the whole
  // submenu, even when tuneModels has entries.
  if (!commands.sidModels.isEmpty()) {
    QMenu* model = playback->addMenu(QStringLiteral("SID Model"));
    model->addActions(commands.sidModels);
    model->addSeparator();
    model->addActions(commands.tuneModels);
  }

  QMenu* window = bar->addMenu(QStringLiteral("Window"));
  window->addAction(shell.minimize);
  window->addAction(shell.zoom);
  // This separator marks where the changing part begins. Fixed items must be added before it,
  // since whatever follows is deleted at the next refill.
  QAction* listStart = window->addSeparator();
  QObject::connect(window, &QMenu::aboutToShow, window, [window, listStart] { listOpenWindows(window, listStart); });
  listOpenWindows(window, listStart);
  return bar;
}

// The menu is made without a parent, so the caller has to delete it; the shared actions survive
// that.
QMenu* buildStatusMenu(const RIDUrozirWindow::Commands& commands, const ShellCommands& shell) {
  auto* menu = new QMenu;
  menu->setObjectName(QStringLiteral("statusMenu"));
  menu->addAction(shell.showWindow);
  menu->addSeparator();
  menu->addAction(commands.playPause);
  menu->addAction(commands.nextTrack);
  menu->addAction(commands.prevTrack);
  menu->addAction(commands.stop);
  menu->addSeparator();
  menu->addAction(shell.trayQuit);
  return menu;
}

QList<QWidget*> openWindows() {
  QList<QWidget*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = widget->windowType();
    // Popups, tool windows and tooltips are top-level widgets too, but have other types. A
    // minimised window still counts as visible.
    if ((type == Qt::Window || type == Qt::Dialog) && widget->isVisible() && !widget->windowTitle().isEmpty()) {
      windows << widget;
    }
  }
  // Titles are compared by the user's locale. Windows with equal titles come in no fixed order, as
  // std::sort is not stable.
  std::sort(windows.begin(), windows.end(), [](const QWidget* a, const QWidget* b) {
    return a->windowTitle().localeAwareCompare(b->windowTitle()) < 0;
  });
  return windows;
}

}  // namespace wavemoor::app
