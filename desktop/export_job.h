// Exporting a tune to a WAV or FLAC file without disturbing the tune that
// plays: the engine's state is one per process and belongs to the playing
// tune, so the export runs in a child wavemoor-render process (no shell, its
// arguments as a list) and reports its progress from the child's
// "progress: DONE TOTAL" lines. The renderer writes a temporary file and
// renames it at the end; a cancelled export stops the child, which removes
// its temporary file, so no partial file is left.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace wavemoor::desktop {

struct ExportRequest {
  QString tune;        // the tune file
  int subtune = 1;     // counted from 1
  double seconds = 0;  // the length, from the start of the tune
  QString target;      // the file to write; FLAC when it ends in .flac
  int rate = 0;        // samples per second written; 0: the engine's own (44784 Hz for PAL)
  int model = 0;       // the chips' model chosen for the tune; 0: as its header says
  int clock = 0;       // the machine chosen for it (tansy::kPalClock, kNtscClock); 0: as its header says
};

// The renderer's arguments for `request` (absolute paths, so neither can be
// taken for an option).
QStringList renderArguments(const ExportRequest& request);

// The file an export writes when the listener chose `chosen`: as chosen when
// it ends in .wav or .flac (any case), else with ".wav" added.
QString exportTarget(const QString& chosen);

// wavemoor-render beside the running program (both are installed in bin).
QString renderProgramBesideExecutable();

class ExportJob : public QObject {
  Q_OBJECT

 public:
  enum class Outcome { Written, Cancelled, Failed };

  explicit ExportJob(QString renderProgram, QObject* parent = nullptr);
  ~ExportJob() override;  // a running export is cancelled

  void start(const ExportRequest& request);
  void cancel();
  bool running() const { return process_.state() != QProcess::NotRunning; }
  const ExportRequest& request() const { return request_; }

 signals:
  void progressed(qint64 doneSamples, qint64 totalSamples);
  // Once per start; `error` says why a failed export failed.
  void finished(wavemoor::desktop::ExportJob::Outcome outcome, const QString& error);

 private:
  void readProgress();
  void ended(int exitCode, QProcess::ExitStatus status);
  void fail(const QString& error);
  void removeLeftovers();

  QString program_;
  QProcess process_;
  ExportRequest request_;
  QByteArray pending_;    // the child's standard error not yet split into lines
  QStringList messages_;  // its lines other than progress
  bool cancelled_ = false;
  bool reported_ = true;
};

}  // namespace wavemoor::desktop
