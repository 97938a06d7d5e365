// Playlists out to and in from M3U files: the dialogs and the notices; the
// format itself is in playlists/m3u.h.
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <cmath>

#include "library/catalogue.h"
#include "library/track_library.h"
#include "playback/controller.h"
#include "playback/transport_rules.h"
#include "playlists/m3u.h"

namespace {

const QString kListFilter = QStringLiteral("Playlists (*.m3u *.m3u8);;All files (*)");
constexpr int kProblemsShown = 10;        // a notice lists no more than this many lines
constexpr qsizetype kProblemShown = 300;  // characters of each, its middle left out of a longer one

QString elidedProblem(const QString& problem) {
  if (problem.size() <= kProblemShown) return problem;
  return problem.left(kProblemShown * 2 / 3) + QChar(0x2026) + problem.right(kProblemShown / 3);
}

void notify(QWidget* parent, const QString& title, const QString& text) {
  if (text.isEmpty()) return;
  auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->open();
}

}  // namespace

void RIDUrozirWindow::importPlaylist() {
  auto* dialog = new QFileDialog(window_, QStringLiteral("Import Playlist"), QString(), kListFilter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setFileMode(QFileDialog::ExistingFile);
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
    importPlaylistFile(path,
                       [this](const QString& notice) { notify(window_, QStringLiteral("Import Playlist"), notice); });
  });
  dialog->open();
}

// What a list's thread found: the tunes it names, resolved, and what it skipped.
struct RIDUrozirWindow::ListRead {
  bool ok = false;
  QString error;  // why the list could not be read at all
  wavemoor::m3u::ReadResult read;
};

void RIDUrozirWindow::importPlaylistFile(const QString& listPath, std::function<void(const QString&)> done) {
  // Reading and resolving a long list takes a while: never on the window's thread.
  const int id = ++listReadSerial_;
  listReads_.emplace(id, std::thread([this, id, listPath, done = std::move(done)] {
                       auto read = std::make_shared<ListRead>();
                       read->ok = wavemoor::m3u::load(listPath, read->read, &read->error);
                       // Handed over by the queued call; the destructor waits for this thread.
                       QMetaObject::invokeMethod(
                           this, [this, id, listPath, read, done] { listReadDone(id, listPath, *read, done); },
                           Qt::QueuedConnection);
                     }));
}

void RIDUrozirWindow::listReadDone(int id, const QString& listPath, const ListRead& list,
                                   const std::function<void(const QString&)>& done) {
  if (auto it = listReads_.find(id); it != listReads_.end()) {
    it->second.join();  // it ends right after handing over
    listReads_.erase(it);
  }
  const QString notice = makeImportedPlaylist(listPath, list);
  if (done) done(notice);
  emit playlistImported(listPath, notice);
}

QString RIDUrozirWindow::makeImportedPlaylist(const QString& listPath, const ListRead& list) {
  const wavemoor::m3u::ReadResult& read = list.read;
  const QString listName = QFileInfo(listPath).fileName();
  if (!list.ok) return QStringLiteral("\"%1\" could not be read: %2.").arg(listName, list.error);

  auto created = std::make_shared<wavemoor::Playlist>();
  created->name = QFileInfo(listPath).completeBaseName();
  if (created->name.isEmpty()) created->name = wavemoor::playback::kDefaultPlaylistName;
  wavemoor::library::appendNewPaths(created->paths, read.paths);  // linear, for lists of any length
  playlists_.append(created);
  savePlaylists();

  if (read.problems.isEmpty()) return {};
  QStringList shown;
  for (const QString& problem : read.problems.mid(0, kProblemsShown)) shown << elidedProblem(problem);
  if (read.problems.size() > kProblemsShown)
    shown << QStringLiteral("... and %1 more.").arg(read.problems.size() - kProblemsShown);
  return QStringLiteral("The playlist \"%1\" holds %2 tunes of \"%3\". Skipped:\n%4")
      .arg(created->name)
      .arg(created->paths.size())
      .arg(listName, shown.join(QLatin1Char('\n')));
}

void RIDUrozirWindow::exportPlaylist(int tag) {
  if (!wavemoor::playback::isValidTag(tag, playlists_.size())) return;
  auto* dialog = new QFileDialog(window_, QStringLiteral("Export Playlist"), QString(), kListFilter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDefaultSuffix(QStringLiteral("m3u8"));
  dialog->selectFile(playlists_.at(tag)->name + QStringLiteral(".m3u8"));
  // The record itself, so that a playlist deleted meanwhile is not mistaken for another.
  const wavemoor::PlaylistPtr list = playlists_.at(tag);
  connect(dialog, &QFileDialog::fileSelected, this, [this, list](const QString& path) {
    const auto tagNow = static_cast<int>(playlists_.indexOf(list));
    if (tagNow < 0) return;
    notify(window_, QStringLiteral("Export Playlist"), exportPlaylistFile(tagNow, path));
  });
  dialog->open();
}

QString RIDUrozirWindow::exportPlaylistFile(int tag, const QString& listPath) {
  if (!wavemoor::playback::isValidTag(tag, playlists_.size())) return QStringLiteral("There is no such playlist.");
  QList<wavemoor::m3u::Entry> entries;
  for (const QString& path : playlists_.at(tag)->paths) {
    wavemoor::m3u::Entry entry;
    entry.path = QFileInfo(path).absoluteFilePath();
    entry.title = wavemoor::library::displayName(path);
    entry.author = authorFromFile(path);
    entry.seconds = static_cast<int>(std::lround(durationForFile(path)));
    entries << entry;
  }
  QString error;
  if (!wavemoor::m3u::save(listPath, entries, &error))
    return QStringLiteral("\"%1\" could not be written: %2.").arg(QFileInfo(listPath).fileName(), error);
  return {};
}
