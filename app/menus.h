// The menu bar and the tray menu, built from the commands they carry. One
// action per command: the controller's actions are the same objects in the
// menu bar, in the tray menu and behind the window's buttons.
#pragma once

#include "playback/controller.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace wavemoor::app {

// The commands the program itself carries out (the platform's, on a desktop
// that has them: hide, quit, minimise, zoom).
struct ShellCommands {
  QAction* hide = nullptr;        // "Hide Wavemoor"
  QAction* hideOthers = nullptr;  // "Hide Others"
  QAction* showAll = nullptr;     // "Show All"
  QAction* quit = nullptr;        // "Quit Wavemoor"
  QAction* minimize = nullptr;    // "Minimize"
  QAction* zoom = nullptr;        // "Zoom"
  QAction* showWindow = nullptr;  // "Show Wavemoor" (tray)
  QAction* trayQuit = nullptr;    // "Quit" (tray)
};

// Gives the controller's commands their menu-bar texts and shortcuts.
void prepareCommands(const RIDUrozirWindow::Commands& commands);

// "Wavemoor", "File", "Playback", "Window" in this order. The Window menu
// lists the program's open windows below its own items each time it opens.
QMenuBar* buildMenuBar(const RIDUrozirWindow::Commands& commands, const ShellCommands& shell, QWidget* parent);

// "Show Wavemoor", "Play/Pause", "Next Track", "Previous Track", "Stop",
// "Quit"; no item shows a shortcut.
QMenu* buildStatusMenu(const RIDUrozirWindow::Commands& commands, const ShellCommands& shell);

// The program's windows that are open (shown, also when minimised), by title.
QList<QWidget*> openWindows();

}  // namespace wavemoor::app
