/*
 * Runs one renderer process at a time and reports at most one outcome for each start. start()
 * resets the flags and launches the child, whose standard error is cut into lines that become
 * progress signals or error text. A child's end arrives in ended() and a failed launch in fail();
 * reported_ silences whatever comes after the first report. cancel() blocks its caller until the
 * child is gone or the waits have run out.
 */
#include "desktop/export_job.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "engine/tansy.h"

namespace wavemoor::desktop {
namespace {

constexpr int kStopWaitMs = 3000;  // a stopped renderer gets this long to clean up

}  // namespace

QStringList renderArguments(const ExportRequest& request) {
  QStringList arguments{QStringLiteral("--quiet"), QStringLiteral("--progress"), QStringLiteral("--subtune"),
                        QString::number(request.subtune), QStringLiteral("--seconds"),
                        // Every digit, so the child renders the same sample count as the player's length gives.
                        QString::number(request.seconds, 'g', 17), QStringLiteral("--output"),
                        QFileInfo(request.target).absoluteFilePath(), QStringLiteral("--"),
                        QFileInfo(request.tune).absoluteFilePath()};
  // The export sounds as the player does: under the classic rules when the
  // preference chose them, with the model and machine chosen for the tune.
  QStringList choices;
  if (request.rate > 0) choices << QStringLiteral("--rate") << QString::number(request.rate);
  if (request.model != 0) choices << QStringLiteral("--model") << QString::number(request.model);
  if (request.clock != 0)
    choices << QStringLiteral("--clock")
            << (request.clock == tansy::kNtscClock ? QStringLiteral("ntsc") : QStringLiteral("pal"));
  // The last two entries, "--" and the tune, must stay last, so each choice goes in just before
  // them. The list grows with each insertion, which moves the position along and keeps every
  // option ahead of its value.
  for (qsizetype i = 0; i < choices.size(); ++i) arguments.insert(arguments.size() - 2, choices[i]);
  if (tansy::sid_classic()) arguments.prepend(QStringLiteral("--classic"));
  return arguments;
}

QString exportTarget(const QString& chosen) {
  if (chosen.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive) ||
      chosen.endsWith(QStringLiteral(".flac"), Qt::CaseInsensitive)) {
    return chosen;
  }
  return chosen + QStringLiteral(".wav");
}

QString renderProgramBesideExecutable() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("wavemoor-render"));
}

ExportJob::ExportJob(QString renderProgram, QObject* parent) : QObject(parent), program_(std::move(renderProgram)) {
  process_.setProgram(program_);
  process_.setStandardInputFile(QProcess::nullDevice());
  // Progress comes on standard error; standard output is discarded so that it does not pile up
  // unread in QProcess.
  process_.setStandardOutputFile(QProcess::nullDevice());
  connect(&process_, &QProcess::readyReadStandardError, this, &ExportJob::readProgress);
  connect(&process_, &QProcess::finished, this, &ExportJob::ended);
  connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // QProcess emits finished() only for a process that has started, so a failed launch must be
    // reported from here. A crash is followed by finished() and is left to ended().
    if (error == QProcess::FailedToStart)
      fail(QStringLiteral("%1 could not be started: %2").arg(program_, process_.errorString()));
  });
}

ExportJob::~ExportJob() {
  if (running()) {
    // Must precede cancel(): its wait runs ended() from within, and no outcome may be emitted from
    // an object under destruction.
    reported_ = true;  // nobody listens any more
    cancel();
  }
}

void ExportJob::start(const ExportRequest& request) {
  if (running()) return;
  request_ = request;
  pending_.clear();
  messages_.clear();
  cancelled_ = false;
  reported_ = false;
  process_.setArguments(renderArguments(request));
  process_.start();
}

void ExportJob::cancel() {
  if (!running()) return;
  // Set before the child is told to stop, because ended() runs during the wait below and reads
  // this flag. A child that still finishes normally after this point counts as cancelled.
  cancelled_ = true;
  // SIGTERM: the renderer removes its temporary file and ends.
  process_.terminate();
  if (!process_.waitForFinished(kStopWaitMs)) {
    process_.kill();
    process_.waitForFinished(kStopWaitMs);
    // A killed child cannot clean up, and ended() returns early for a cancelled job, so the
    // temporary file is removed here.
    removeLeftovers();
  }
}

void ExportJob::readProgress() {
  pending_ += process_.readAllStandardError();
  qsizetype end = 0;
  // A read can stop in mid-line, so the tail waits in pending_ for its newline: "progress: 50"
  // followed by "0 1000" and a newline gives one signal, 500 of 1000.
  while ((end = pending_.indexOf('\n')) >= 0) {
    const QByteArray line = pending_.left(end);
    pending_.remove(0, end + 1);
    if (line.startsWith("progress: ")) {
      const QList<QByteArray> parts = line.mid(10).split(' ');
      if (parts.size() == 2) emit progressed(parts[0].toLongLong(), parts[1].toLongLong());
    } else if (!line.trimmed().isEmpty()) {
      messages_ << QString::fromLocal8Bit(line);
    }
  }
}

void ExportJob::ended(int exitCode, QProcess::ExitStatus status) {
  // Output may still be unread when the process ends; taking it first gets the child's last
  // messages into the error text.
  readProgress();
  if (reported_) return;
  if (cancelled_) {
    reported_ = true;
    emit finished(Outcome::Cancelled, QString());
    return;
  }
  if (status == QProcess::NormalExit && exitCode == 0) {
    reported_ = true;
    emit finished(Outcome::Written, QString());
    return;
  }
  removeLeftovers();
  fail(messages_.isEmpty() ? QStringLiteral("the renderer stopped (status %1)").arg(exitCode)
                           : messages_.join(QLatin1Char('\n')));
}

void ExportJob::fail(const QString& error) {
  if (reported_) return;
  reported_ = true;
  emit finished(Outcome::Failed, error);
}

void ExportJob::removeLeftovers() {
  // A renderer killed before it could clean up leaves ".<name>.XXXXXX" beside the target.
  const QFileInfo target(QFileInfo(request_.target).absoluteFilePath());
  QDir folder = target.absoluteDir();
  const QString prefix = QLatin1Char('.') + target.fileName() + QLatin1Char('.');
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
    // For the target "a.wav" the prefix is ".a.wav.", seven characters, so a name must have
    // thirteen, as ".a.wav.Ab12Cd" does. The length test spares longer hidden files that share the
    // prefix.
    if (name.startsWith(prefix) && name.size() == prefix.size() + 6) folder.remove(name);
  }
}

}  // namespace wavemoor::desktop
