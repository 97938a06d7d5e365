// File → "Export...": the tune on show (the one in the player bar, with its
// subtune and the player's length for it, from its start) written as WAV or
// FLAC, chosen by the file name, at the engine's own rate or at 44,100 or
// 48,000 Hz, chosen by the dialog's file type, in the background with a progress window
// and Cancel. The tune that plays goes on playing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include "desktop/export_job.h"

class QAction;
class RIDUrozirWindow;

namespace wavemoor::desktop {

class ExportCommand : public QObject {
  Q_OBJECT

 public:
  ExportCommand(RIDUrozirWindow* player, QString renderProgram, QObject* parent = nullptr);

  QAction* action() const { return action_; }  // "Export..."
  // Whether there is a tune on show to export and no export runs.
  bool canExport() const;
  // What an export to `target` would render, at `rate` (0: the engine's own).
  ExportRequest requestFor(const QString& target, int rate = 0) const;
  // Starts the export to `chosen` (".wav" is added to a name with neither
  // .wav nor .flac) at `rate` (0: the engine's own, else resampled), with
  // its progress window.
  void exportTo(const QString& chosen, int rate = 0);

  ExportJob* job() { return &job_; }
  QProgressDialog* progressWindow() const { return progress_; }

 signals:
  // Once per export, after its progress window has closed.
  void exportEnded(wavemoor::desktop::ExportJob::Outcome outcome, const QString& error);

 private:
  void chooseFile();
  void ended(ExportJob::Outcome outcome, const QString& error);

  RIDUrozirWindow* player_;
  QAction* action_;
  ExportJob job_;
  QPointer<QProgressDialog> progress_;
  QString tunePath_;  // the tune that started last, as the list holds it
  int subtune_ = 1;
};

}  // namespace wavemoor::desktop
