#include "app/app_delegate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include "desktop/desktop_integration.h"
#include "playback/controller.h"
#include "ui/about_window.h"
#include "ui/main_window.h"

// The icon built into the program lives in a static library, whose resources
// are registered by hand.
static void registerBuiltInIcon() { Q_INIT_RESOURCE(app); }

namespace wavemoor::app {

QIcon applicationIcon() {
  QIcon icon = QIcon::fromTheme(QStringLiteral("wavemoor"));
  if (icon.isNull()) {
    registerBuiltInIcon();
    icon = QIcon(QStringLiteral(":/wavemoor/wavemoor.svg"));
  }
  return icon;
}

AppDelegate::AppDelegate(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  if (!options_.quit) options_.quit = [] { QCoreApplication::quit(); };
}

AppDelegate::~AppDelegate() {
  if (statusItem_) statusItem_->hide();
  // The window and the menu bar on it go with the controller.
  desktop_.reset();
  playerWindow_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
  // The program keeps running with its window closed; the delegate decides
  // when closing the window ends it.
  qApp->setQuitOnLastWindowClosed(false);

  playerWindow_ = std::make_unique<RIDUrozirWindow>();
  playerWindow_->setup();
  playerWindow_->window()->setWindowIcon(applicationIcon());
  playerWindow_->window()->installEventFilter(this);

  makeShellCommands();
  prepareCommands(playerWindow_->commands());
  installMenuBar();
  if (options_.trayAvailable) makeStatusItem();
  desktop_ = std::make_unique<desktop::DesktopIntegration>(
      playerWindow_.get(), desktop::DesktopIntegration::Options{
                               {[this] { showWindow(); }, [this] { quit(); }}, options_.mediaInterface, {}});
  desktop_->addToMenuBar(menuBar_);

  if (!options_.files.isEmpty()) openFiles(options_.files, options_.subtune);
  showWindow();
}

void AppDelegate::makeShellCommands() {
  auto command = [this](const QString& text, void (AppDelegate::*slot)()) {
    auto* action = new QAction(text, this);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  shell_.hide = command(QStringLiteral("Hide Wavemoor"), &AppDelegate::hideApplication);
  shell_.hideOthers = command(QStringLiteral("Hide Others"), &AppDelegate::hideOtherWindows);
  shell_.showAll = command(QStringLiteral("Show All"), &AppDelegate::showAllWindows);
  shell_.quit = command(QStringLiteral("Quit Wavemoor"), &AppDelegate::quit);
  shell_.showWindow = command(QStringLiteral("Show Wavemoor"), &AppDelegate::showWindow);
  shell_.trayQuit = command(QStringLiteral("Quit"), &AppDelegate::quit);
  shell_.quit->setMenuRole(QAction::QuitRole);
  shell_.hideOthers->setShortcutVisibleInContextMenu(false);

  // Minimise and zoom act on the window in front, as the platform's would.
  shell_.minimize = new QAction(QStringLiteral("Minimize"), this);
  connect(shell_.minimize, &QAction::triggered, this, [] {
    QWidget* window = QApplication::activeWindow();
    // A window made without a minimise button (the About window) stays.
    if (!window || ((window->windowFlags() & Qt::CustomizeWindowHint) &&
                    !(window->windowFlags() & Qt::WindowMinimizeButtonHint))) {
      return;
    }
    window->showMinimized();
  });
  shell_.zoom = new QAction(QStringLiteral("Zoom"), this);
  connect(shell_.zoom, &QAction::triggered, this, [] {
    QWidget* window = QApplication::activeWindow();
    if (!window || window->minimumSize() == window->maximumSize()) return;  // not resizable
    if (window->isMaximized()) {
      window->showNormal();
    } else {
      window->showMaximized();
    }
  });
}

// Linux desktops mostly have no menu bar of the whole application, so the
// menus sit in the main window above its content; the window grows by the
// bar's height so the content keeps its size.
void AppDelegate::installMenuBar() {
  auto* window = qobject_cast<QMainWindow*>(playerWindow_->window());
  Q_ASSERT(window);
  QWidget* content = window->centralWidget();
  const QSize contentSize = content->size();
  const QSize contentMinimum = content->minimumSize();
  menuBar_ = buildMenuBar(playerWindow_->commands(), shell_, window);
  window->setMenuBar(menuBar_);
  menuBar_->show();  // now, not at the next turn of the event loop (a global menu bar stays hidden)
  window->layout()->invalidate();
  window->layout()->activate();
  window->resize(window->size() + (contentSize - content->size()));
  content->setMinimumSize(contentMinimum);
  ui::centreOnScreen(window);
}

void AppDelegate::makeStatusItem() {
  statusMenu_.reset(buildStatusMenu(playerWindow_->commands(), shell_));
  statusItem_ = new QSystemTrayIcon(applicationIcon(), this);
  statusItem_->setToolTip(QStringLiteral("Wavemoor"));
  statusItem_->setContextMenu(statusMenu_.get());
  // A click on the item opens its menu, like the secondary click.
  connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) statusMenu_->popup(QCursor::pos());
  });
  statusItem_->show();
}

void AppDelegate::showWindow() {
  for (const QPointer<QWidget>& hidden : std::as_const(hiddenWindows_)) {
    if (hidden) hidden->show();
  }
  hiddenWindows_.clear();
  QWidget* window = playerWindow_->window();
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

void AppDelegate::openFiles(const QStringList& files, int subtune) {
  showWindow();
  if (files.isEmpty()) return;
  RIDUrozirWindow* player = playerWindow_.get();
  const auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
  const QString wanted = canonical(files.first());
  const qsizetype known = player->sidFiles().size();
  player->addFiles(files);  // starts the first new tune where the list on show has it
  const bool added = player->sidFiles().size() != known;
  if (!added && wanted.isEmpty()) return;  // nothing new, and the first file cannot be read

  // The tune that plays: the first new one, else the first one given.
  QString tune = added ? player->sidFiles().at(known) : files.first();
  int row = -1;
  if (!added) {
    for (const QString& path : player->sidFiles())
      if (canonical(path) == wanted) tune = path;
    const QStringList& shown = player->displayFiles();
    for (int i = 0; i < shown.size() && row < 0; ++i)
      if (canonical(shown[i]) == wanted) row = i;
  }
  // The subtune asked for belongs to the first file given.
  const int start = subtune > 0 && canonical(tune) == wanted ? subtune : 0;
  const bool startedByAdding = added && player->playingPath() == tune;
  if (startedByAdding && start == 0) return;
  if (row >= 0) {
    player->setCurrentIndex(row);
    if (start == 0) {
      player->playSIDFile(player->displayFiles().at(row));
      return;
    }
    tune = player->displayFiles().at(row);
  } else if (!startedByAdding) {
    // Not in the list on show (a playlist or the collection is): it plays
    // all the same, with no row marked.
    player->setCurrentIndex(-1);
  }
  player->playTune(tune, start);
}

void AppDelegate::hideWindows(bool keepMainWindow) {
  for (QWidget* window : openWindows()) {
    if (keepMainWindow && window == playerWindow_->window()) continue;
    hiddenWindows_ << window;
    window->hide();
  }
}

// With a tray the hidden windows come back from its menu; without one they
// would be out of reach, so they are minimised into the task bar instead.
void AppDelegate::hideApplication() {
  if (statusItem_) {
    hideWindows(false);
    return;
  }
  for (QWidget* window : openWindows()) window->showMinimized();
}

void AppDelegate::hideOtherWindows() { hideWindows(true); }

void AppDelegate::showAllWindows() {
  for (const QPointer<QWidget>& hidden : std::as_const(hiddenWindows_)) {
    if (hidden) hidden->show();
  }
  hiddenWindows_.clear();
}

void AppDelegate::quit() { options_.quit(); }

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  // Closing the main window leaves the program in the tray; with no tray
  // there would be no way back to it, so closing it ends the program.
  if (event->type() == QEvent::Close && playerWindow_ && watched == playerWindow_->window() && !statusItem_) {
    quit();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace wavemoor::app
