/*
 * Turns a drag onto the player's window into a list of tune paths for the player. The event filter
 * accepts drags that carry a local file, and on the drop it hands the URLs to one walk, which
 * tests files by suffix and then by their first four bytes. The walk's counters span the whole
 * drop, so several folders share one budget. The tunes found go to the player first; then a single
 * notice tells what was left out.
 */
#include "desktop/drop_target.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QWidget>
#include <vector>

#include "library/tune_file.h"
#include "playback/controller.h"

namespace wavemoor::desktop {
namespace {

bool hasSidSuffix(const QFileInfo& info) {
  return info.suffix().compare(QStringLiteral("sid"), Qt::CaseInsensitive) == 0;
}

// One local file among the URLs is enough to take the drag; after the drop the others count as
// ignored.
bool anyLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

struct Walk {
  const DropLimits& limits;
  DroppedTunes& out;
  int entries = 0;

  // Asked only when another item waits, so a drop that ends exactly on its 5000th tune is not
  // marked as limited, while any further entry, even a text file, marks it.
  bool full() {
    if (static_cast<int>(out.tunes.size()) >= limits.tunes || entries >= limits.entries) {
      out.limited = true;
      return true;
    }
    return false;
  }

  // A file dropped together with its folder is met twice; the first find keeps its place in the
  // list.
  void take(const QString& path) {
    if (!out.tunes.contains(path)) out.tunes << path;
  }

  void folder(const QString& path, int depth) {
    // Links to folders are not followed: a link back up would never end.
    const QFileInfoList items =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::DirsLast);
    // Files sort before folders, so when a limit cuts the walk short, a folder's own tunes were
    // taken before those of its subfolders.
    for (const QFileInfo& item : items) {
      if (full()) return;
      ++entries;
      if (item.isDir()) {
        if (item.isSymLink()) continue;
        // The dropped folder has depth 0: with a limit of 8, tunes eight levels below it are still
        // read and a folder at the ninth is skipped.
        if (depth >= limits.depth) {
          out.limited = true;
          continue;
        }
        folder(item.absoluteFilePath(), depth + 1);
      } else if (hasSidSuffix(item)) {
        if (isTuneFile(item.absoluteFilePath()))
          take(item.absoluteFilePath());
        else
          ++out.ignored;
      }
      // Other files in a folder (texts, pictures) are simply not tunes.
    }
  }
};

}  // namespace

bool isTuneFile(const QString& path) {
  std::vector<std::uint8_t> head;
  if (!readFileBounded(QFile::encodeName(path).toStdString(), 4, head) || head.size() < 4) return false;
  const bool psid = head[0] == 'P' && head[1] == 'S' && head[2] == 'I' && head[3] == 'D';
  const bool rsid = head[0] == 'R' && head[1] == 'S' && head[2] == 'I' && head[3] == 'D';
  return psid || rsid;
}

DroppedTunes collectDroppedTunes(const QList<QUrl>& urls, const DropLimits& limits) {
  DroppedTunes out;
  Walk walk{limits, out};
  for (const QUrl& url : urls) {
    if (walk.full()) break;
    const QFileInfo item(url.toLocalFile());
    if (!url.isLocalFile() || !item.exists()) {
      ++out.ignored;
    } else if (item.isDir()) {
      walk.folder(QDir::cleanPath(item.absoluteFilePath()), 0);
    } else if (hasSidSuffix(item) && isTuneFile(item.absoluteFilePath())) {
      walk.take(QDir::cleanPath(item.absoluteFilePath()));
    } else {
      ++out.ignored;
    }
  }
  return out;
}

// The limits must be the ones the walk used, since the text quotes them; the drop handler leaves
// both at their defaults.
QString dropNotice(const DroppedTunes& dropped, const DropLimits& limits) {
  QStringList parts;
  if (dropped.ignored == 1) parts << QStringLiteral("1 dropped item is no SID tune and was left out.");
  if (dropped.ignored > 1)
    parts << QStringLiteral("%1 dropped items are no SID tunes and were left out.").arg(dropped.ignored);
  if (dropped.limited)
    parts << QStringLiteral("Folders were read to %1 levels deep and up to %2 tunes; the rest was left out.")
                 .arg(limits.depth)
                 .arg(limits.tunes);
  return parts.join(QLatin1Char(' '));
}

DropTarget::DropTarget(RIDUrozirWindow* player, std::function<void(const QString&)> notify, QObject* parent)
    : QObject(parent), player_(player), notify_(std::move(notify)) {
  if (!notify_) {
    notify_ = [this](const QString& text) {
      auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Wavemoor"), text, QMessageBox::Ok,
                                  player_->window());
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->setWindowModality(Qt::WindowModal);
      // open() returns at once, so the drop event is not held up until the listener answers.
      box->open();
    };
  }
  player_->window()->setAcceptDrops(true);
  player_->window()->installEventFilter(this);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != player_->window()) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // The enter and move events both derive from QDropEvent, so one cast serves both.
      auto* drag = static_cast<QDropEvent*>(event);
      if (anyLocalFile(drag->mimeData()))
        drag->acceptProposedAction();
      else
        drag->ignore();
      // True even for a refused drag, so the window's own handler cannot change the answer.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!anyLocalFile(drop->mimeData())) return false;
      drop->acceptProposedAction();
      const DroppedTunes dropped = collectDroppedTunes(drop->mimeData()->urls());
      if (!dropped.tunes.isEmpty()) player_->addFiles(dropped.tunes);
      const QString notice = dropNotice(dropped);
      if (!notice.isEmpty()) notify_(notice);
      return true;
    }
    default: return false;
  }
}

}  // namespace wavemoor::desktop
