// Everything that makes the player a part of the desktop, made in one place
// at launch: the media-player interface on the session bus, drops of files
// and folders on the window, and File → "Export...".
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "desktop/mpris.h"

class QMenuBar;
class RIDUrozirWindow;

namespace wavemoor::desktop {

class DropTarget;
class ExportCommand;

class DesktopIntegration : public QObject {
  Q_OBJECT

 public:
  struct Options {
    Mpris::Hooks hooks;          // Raise and Quit from the desktop
    bool mediaInterface = true;  // offer the interface on the session bus
    QString renderProgram;       // wavemoor-render; beside the executable when empty
  };

  DesktopIntegration(RIDUrozirWindow* player, Options options, QObject* parent = nullptr);
  ~DesktopIntegration() override;

  // "Export..." into the menu bar's File menu, below "Open SID File...".
  void addToMenuBar(QMenuBar* bar);

  Mpris* mpris() const { return mpris_.get(); }  // null without a session bus
  ExportCommand* exportCommand() const { return export_.get(); }
  DropTarget* dropTarget() const { return drops_.get(); }

 private:
  std::unique_ptr<Mpris> mpris_;
  std::unique_ptr<ExportCommand> export_;
  std::unique_ptr<DropTarget> drops_;
};

}  // namespace wavemoor::desktop
