// Files and folders dropped on the window: .sid tunes join the library as
// through "Open SID File..."; a folder gives the tunes in it and below it,
// down to a bounded depth and up to a bounded count; anything else is left
// out, with one notice for the whole drop.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class RIDUrozirWindow;

namespace wavemoor::desktop {

struct DropLimits {
  int depth = 8;         // folder levels below a dropped folder
  int tunes = 5000;      // tunes taken from one drop
  int entries = 100000;  // folder entries looked at in one drop
};

struct DroppedTunes {
  QStringList tunes;     // absolute paths, dropped files first in drop order, folders' tunes by name
  int ignored = 0;       // dropped items that are no tunes, and .sid files that are no tune files
  bool limited = false;  // a bound stopped the walk
};

// Only the first bytes of a file are read, by the bounded reader: regular
// files only, never waiting on a FIFO or device.
bool isTuneFile(const QString& path);
DroppedTunes collectDroppedTunes(const QList<QUrl>& urls, const DropLimits& limits = {});
// The one notice for a drop; empty when nothing was left out.
QString dropNotice(const DroppedTunes& dropped, const DropLimits& limits = {});

class DropTarget : public QObject {
  Q_OBJECT

 public:
  // Takes drops on the player's window. `notify` shows the notice (a
  // message box by default).
  explicit DropTarget(RIDUrozirWindow* player, std::function<void(const QString&)> notify = {},
                      QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  RIDUrozirWindow* player_;
  std::function<void(const QString&)> notify_;
};

}  // namespace wavemoor::desktop
