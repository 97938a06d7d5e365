/*
 * Takes an export from the menu action through the file dialog to its outcome. The player's state
 * signals supply the tune's path and subtune and switch the action on or off; a chosen file name
 * turns them into a request, which goes to the one ExportJob along with a new progress window. The
 * job's signals move the bar and finally bring control to ended(), which closes the window,
 * refreshes the action and passes the outcome on. The dialogs open without blocking, so the player
 * runs on beneath them.
 */
#include "desktop/export_command.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>

#include "engine/tansy.h"
#include "library/catalogue.h"
#include "playback/controller.h"
#include "playback/player_state.h"

namespace wavemoor::desktop {
namespace {

// The kinds of file and the rates on offer, one filter each: the engine's own
// rate (its samples untouched), or resampled to a usual one.
struct ExportKind {
  QString filter;
  bool flac;
  int rate;  // 0: the engine's
};
const ExportKind kKinds[] = {
    {QStringLiteral("WAV audio, the machine's own rate (*.wav)"), false, 0},
    {QStringLiteral("WAV audio, 44,100 Hz (*.wav)"), false, 44100},
    {QStringLiteral("WAV audio, 48,000 Hz (*.wav)"), false, 48000},
    {QStringLiteral("FLAC audio, lossless, the machine's own rate (*.flac)"), true, 0},
    {QStringLiteral("FLAC audio, lossless, 44,100 Hz (*.flac)"), true, 44100},
    {QStringLiteral("FLAC audio, lossless, 48,000 Hz (*.flac)"), true, 48000},
};
// The dialog hands back only the filter's text, so that text is the key and must be unique in
// kKinds. An unknown text falls back to the first entry, WAV at the engine's rate.
const ExportKind& kindOf(const QString& filter) {
  for (const ExportKind& k : kKinds)
    if (k.filter == filter) return k;
  return kKinds[0];
}
constexpr int kSteps = 1000;  // the progress bar's resolution

}  // namespace

ExportCommand::ExportCommand(RIDUrozirWindow* player, QString renderProgram, QObject* parent)
    : QObject(parent),
      player_(player),
      action_(new QAction(QStringLiteral("Export..."), this)),
      job_(std::move(renderProgram)) {
  action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  action_->setShortcutContext(Qt::ApplicationShortcut);
  connect(action_, &QAction::triggered, this, &ExportCommand::chooseFile);
  const playback::PlayerState* state = &player_->state();
  // The subtune is read inside the signal, so the state must already hold the new one when it
  // reports the start.
  connect(state, &playback::PlayerState::tuneStarted, this, [this, state](const QString& path) {
    tunePath_ = path;
    subtune_ = state->subtune();
    action_->setEnabled(canExport());
  });
  connect(&job_, &ExportJob::progressed, this, [this](qint64 done, qint64 total) {
    // Multiplied before dividing, in 64 bits, to keep the fraction: 2,205,000 of 8,820,000 samples
    // gives 250 of 1000. The window may be gone already, since it deletes itself on closing, and a
    // total of 0 cannot be divided by.
    if (progress_ != nullptr && total > 0) progress_->setValue(static_cast<int>(done * kSteps / total));
  });
  connect(&job_, &ExportJob::finished, this, &ExportCommand::ended);
  connect(state, &playback::PlayerState::statusChanged, this, [this] { action_->setEnabled(canExport()); });
  action_->setEnabled(false);
}

bool ExportCommand::canExport() const { return player_->state().playing() && !tunePath_.isEmpty() && !job_.running(); }

ExportRequest ExportCommand::requestFor(const QString& target, int rate) const {
  ExportRequest request;
  request.tune = tunePath_;
  request.subtune = subtune_;
  request.seconds = player_->state().length();
  // Completed here, so that the renderer, the progress label and the error text name the same
  // file: "tune" becomes "tune.wav", "tune.FLAC" stays.
  request.target = exportTarget(target);
  request.rate = rate;
  // The choices the playing tune was loaded with (on this thread, at its start).
  request.model = tansy::model_choice;
  request.clock = tansy::clock_choice;
  return request;
}

void ExportCommand::chooseFile() {
  if (!canExport()) return;
  auto* dialog = new QFileDialog(player_->window(), QStringLiteral("Export"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  QStringList filters;
  for (const ExportKind& k : kKinds) filters << k.filter;
  dialog->setNameFilters(filters);
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  // The system may name a music folder that does not exist; the home folder stands in then.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  dialog->setDirectory(folder);
  dialog->selectFile(library::displayName(tunePath_) + QStringLiteral(".wav"));
  connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
    // The chosen kind changes the suggested name's ending.
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) return;
    // Only the last ending is cut, so "a.b.wav" becomes "a.b.flac" and dots inside a title
    // survive.
    QString name = QFileInfo(chosen.first()).completeBaseName();
    dialog->selectFile(name + (kindOf(filter).flac ? QStringLiteral(".flac") : QStringLiteral(".wav")));
  });
  connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& path) {
    const ExportKind& kind = kindOf(dialog->selectedNameFilter());
    const bool named = path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive) ||
                       path.endsWith(QStringLiteral(".flac"), Qt::CaseInsensitive);
    // An ending typed by the listener wins over the filter: "tune.wav" stays WAV under a FLAC
    // filter and takes just the rate from it. A bare "tune" under that filter becomes "tune.flac";
    // under a WAV filter it passes unchanged and exportTarget() adds the ending.
    exportTo(!named && kind.flac ? path + QStringLiteral(".flac") : path, kind.rate);
  });
  dialog->open();
}

void ExportCommand::exportTo(const QString& chosen, int rate) {
  // Checked again because playback may have stopped while the file dialog was open.
  if (!canExport()) return;
  const ExportRequest request = requestFor(chosen, rate);
  action_->setEnabled(false);

  progress_ = new QProgressDialog(player_->window());
  progress_->setAttribute(Qt::WA_DeleteOnClose);
  progress_->setWindowTitle(QStringLiteral("Export"));
  progress_->setLabelText(
      QStringLiteral("Exporting \"%1\" to %2")
          .arg(player_->state().title().isEmpty() ? library::displayName(request.tune) : player_->state().title(),
               QFileInfo(request.target).fileName()));
  progress_->setRange(0, kSteps);
  progress_->setMinimumDuration(0);
  // By default the dialog resets and hides itself on reaching its maximum. Here it has to stay
  // until the job reports its end, which can come after the last progress line.
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  // Not modal: the window stays in the listener's hands while the file is written.
  progress_->setWindowModality(Qt::NonModal);
  // Closing the window cancels too, as QProgressDialog emits canceled() from its close event.
  connect(progress_, &QProgressDialog::canceled, &job_, &ExportJob::cancel);
  progress_->setValue(0);
  progress_->show();

  // Started last, so that the window is there for ended() to close even if the start fails at
  // once.
  job_.start(request);
}

void ExportCommand::ended(ExportJob::Outcome outcome, const QString& error) {
  if (progress_ != nullptr) {
    // Closing must not count as a second Cancel.
    disconnect(progress_, &QProgressDialog::canceled, &job_, &ExportJob::cancel);
    progress_->close();
  }
  action_->setEnabled(canExport());
  if (outcome == ExportJob::Outcome::Failed) {
    // The job keeps its request until the next start, so the target's name is still at hand here.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export"),
                                QStringLiteral("The tune could not be exported to %1:\n%2")
                                    .arg(QFileInfo(job_.request().target).fileName(), error),
                                QMessageBox::Ok, player_->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
  }
  emit exportEnded(outcome, error);
}

}  // namespace wavemoor::desktop
