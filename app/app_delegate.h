// The application's delegate: at launch it makes the one controller, has it
// build and show the window, then gives the program its menu bar and, where
// the desktop has a tray, its tray item. It decides what closing the window
// means and brings the window back on request.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/menus.h"

class QMenu;
class QMenuBar;
class QSystemTrayIcon;
class QWidget;
class RIDUrozirWindow;

namespace wavemoor::desktop {
class DesktopIntegration;
}

namespace wavemoor::app {

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  struct Options {
    bool trayAvailable = false;  // QSystemTrayIcon::isSystemTrayAvailable() at launch
    QStringList files;           // from the command line, absolute
    std::function<void()> quit;  // ends the program; QCoreApplication::quit by default
    bool mediaInterface = true;  // offer media keys and "now playing" on the session bus
    int subtune = 0;             // --subtune N: the first file's subtune, counted from 1 (0 = none)
  };

  explicit AppDelegate(Options options, QObject* parent = nullptr);
  ~AppDelegate() override;

  // Builds everything, in this order: the controller and its window, the
  // menu bar, the tray item, then the files of the command line.
  void applicationDidFinishLaunching();

  RIDUrozirWindow* controller() const { return playerWindow_.get(); }
  desktop::DesktopIntegration* desktop() const { return desktop_.get(); }
  QMenuBar* menuBar() const { return menuBar_; }
  QSystemTrayIcon* statusItem() const { return statusItem_; }
  QMenu* statusMenu() const { return statusMenu_.get(); }
  const ShellCommands& shellCommands() const { return shell_; }

 public slots:
  // Shows the main window again (and what "Hide Wavemoor" hid) and brings it to the front.
  void showWindow();
  // Files from the command line or from a later launch: added and played as
  // "+ Add New" does (the first new one plays); when all of them were known
  // already, the first one plays; one that the list on show lacks (a
  // playlist or the collection is on show) plays all the same, with no row
  // marked. When the first file plays, it starts at `subtune` (counted from
  // 1; 0 = as a double click would; one the tune lacks plays the first). The
  // window comes to the front.
  void openFiles(const QStringList& files, int subtune = 0);
  void hideApplication();
  void hideOtherWindows();
  void showAllWindows();
  void quit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void makeShellCommands();
  void installMenuBar();
  void makeStatusItem();
  void hideWindows(bool keepMainWindow);

  Options options_;
  std::unique_ptr<RIDUrozirWindow> playerWindow_;
  std::unique_ptr<desktop::DesktopIntegration> desktop_;  // goes before the controller
  QMenuBar* menuBar_ = nullptr;
  QSystemTrayIcon* statusItem_ = nullptr;
  std::unique_ptr<QMenu> statusMenu_;
  ShellCommands shell_;
  QList<QPointer<QWidget>> hiddenWindows_;  // hidden by "Hide Wavemoor" or "Hide Others"
};

// The program's icon: the installed theme's, else the one built in.
QIcon applicationIcon();

}  // namespace wavemoor::app
