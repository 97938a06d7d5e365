/*
 * Ties the player window to the desktop: an export command, a drop target and, when the options
 * ask for it, media controls over the session bus. The constructor builds all three; addToMenuBar
 * is called separately, once the menu bar has its File menu.
 */
#include "desktop/desktop_integration.h"

#include <QAction>
#include <QDBusConnection>
#include <QMenu>
#include <QMenuBar>
#include <cstdio>

#include "desktop/drop_target.h"
#include "desktop/export_command.h"
#include "playback/controller.h"

namespace wavemoor::desktop {

DesktopIntegration::DesktopIntegration(RIDUrozirWindow* player, Options options, QObject* parent) : QObject(parent) {
  const QString render = options.renderProgram.isEmpty() ? renderProgramBesideExecutable() : options.renderProgram;
  export_ = std::make_unique<ExportCommand>(player, render);
  drops_ = std::make_unique<DropTarget>(player);
  if (!options.mediaInterface) return;
  mpris_ = std::make_unique<Mpris>(player, options.hooks);
  QString error;
  if (!mpris_->start(QDBusConnection::sessionBus(), &error)) {
    // The player works all the same; only media keys and the desktop's media controls do not reach it.
    std::fprintf(stderr, "wavemoor: no media keys or desktop media controls (session bus: %s)\n",
                 qPrintable(error.isEmpty() ? QStringLiteral("not available") : error));
    std::fflush(stderr);
    // Leaves mpris_ null, the same state as when the media interface is turned off.
    mpris_.reset();
  }
}

DesktopIntegration::~DesktopIntegration() = default;

void DesktopIntegration::addToMenuBar(QMenuBar* bar) {
  if (bar == nullptr) return;
  for (QAction* item : bar->actions()) {
    QMenu* menu = item->menu();
    // The title is compared exactly, so "&File" would not match; without a match nothing is added.
    if (menu == nullptr || menu->title() != QStringLiteral("File")) continue;
    menu->addAction(export_->action());
    return;
  }
}

}  // namespace wavemoor::desktop
