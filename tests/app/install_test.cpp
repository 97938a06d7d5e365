// Installs the build into a temporary prefix and checks that a desktop finds
// everything there, and that the installed player finds its tunes.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// A desktop tool the check needs: on CI its absence is a failure, elsewhere the check is skipped.
QString desktopTool(const char* name) {
  const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
  if (path.isEmpty() && qEnvironmentVariable("CI") == QStringLiteral("true"))
    ADD_FAILURE() << name << " is missing (./dev deps installs it)";
  // ADD_FAILURE does not leave the function, so a missing tool gives an empty path on CI as well,
  // and callers test for that before they run it.
  return path;
}

// A status of -1 means that the tool did not run to a normal end: not started, out of time or
// crashed.
struct ToolRun {
  int status = -1;
  QString output;
};

// Both output streams are merged, so that what a tool says on standard error is in the text shown
// with a failure.
ToolRun runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  ToolRun run;
  // On a timeout the default result goes back, and the destructor of QProcess ends the child.
  if (!process.waitForFinished(60000)) return run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.output = QString::fromLocal8Bit(process.readAll());
  return run;
}

// A file that cannot be opened reads as empty, so the checks on its content fail instead of
// needing a check of their own.
QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Installs once and then looks at the result step by step. ASSERT guards what later steps rest on;
// EXPECT lets one run report several faults.
TEST(Install, PutsEveryFileInPlaceAndThePlayerFindsItsTunes) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  QProcess install;
  // Needs a finished build in WAVEMOOR_BUILD_DIR; the prefix is a temporary folder, so the
  // system's own folders are not the target.
  install.start(QStringLiteral(WAVEMOOR_CMAKE), {QStringLiteral("--install"), QStringLiteral(WAVEMOOR_BUILD_DIR),
                                                 QStringLiteral("--prefix"), prefix.path()});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

  const QDir root(prefix.path());
  for (const char* path :
       {"bin/wavemoor", "bin/wavemoor-render", "share/applications/wavemoor.desktop",
        "share/icons/hicolor/scalable/apps/wavemoor.svg", "share/metainfo/io.github.wavemoor.Wavemoor.metainfo.xml",
        "share/mime/packages/wavemoor.xml", "share/man/man1/wavemoor.1"}) {
    EXPECT_TRUE(QFile::exists(root.filePath(QString::fromLatin1(path)))) << path;
  }
  for (const char* program : {"bin/wavemoor", "bin/wavemoor-render"}) {
    EXPECT_TRUE(QFileInfo(root.filePath(QString::fromLatin1(program))).isExecutable()) << program;
  }

  const QString entry = readText(root.filePath(QStringLiteral("share/applications/wavemoor.desktop")));
  for (const char* line : {"[Desktop Entry]", "Type=Application", "Name=Wavemoor", "Exec=wavemoor %F", "Icon=wavemoor",
                           "MimeType=audio/prs.sid;"}) {
    // Whole lines are compared, not parts of them: "Exec=wavemoor" without the %F would not pass.
    EXPECT_TRUE(entry.split(QLatin1Char('\n')).contains(QString::fromLatin1(line))) << line;
  }
  const QImage icon(root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/wavemoor.svg")));
  EXPECT_FALSE(icon.isNull()) << "the icon is no SVG the toolkit can draw";
  EXPECT_TRUE(readText(root.filePath(QStringLiteral("share/man/man1/wavemoor.1")))
                  .startsWith(QStringLiteral(".TH WAVEMOOR 1")));

  // The PNG icons, each as large as the folder it is in says.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    // Both places of %1 take the same number, so 16 gives 16x16. A missing or unreadable PNG has
    // size 0 by 0 and fails the same check.
    const QImage png(root.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/wavemoor.png").arg(size)));
    EXPECT_EQ(png.size(), QSize(size, size)) << size << " pixel icon";
  }

  // What software centres and menus check, on the installed files.
  if (const QString validate = desktopTool("appstreamcli"); !validate.isEmpty()) {
    // Run with --no-net, so the result does not hang on a network connection.
    const ToolRun run =
        runTool(validate, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                           root.filePath(QStringLiteral("share/metainfo/io.github.wavemoor.Wavemoor.metainfo.xml"))});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
  }
  if (const QString validate = desktopTool("desktop-file-validate"); !validate.isEmpty()) {
    const ToolRun run = runTool(validate, {root.filePath(QStringLiteral("share/applications/wavemoor.desktop"))});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    // The validator can print hints and still end with 0, so its output has to be empty as well.
    EXPECT_TRUE(run.output.trimmed().isEmpty()) << "hints: " << run.output.toStdString();
  }
  // The install brought the prefix's MIME database up to date: a file that
  // starts with PSID is a SID tune whatever its name, and the desktop
  // entry's program opens it.
  if (!desktopTool("update-mime-database").isEmpty()) {
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("share/mime/audio/prs.sid.xml"))));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("share/mime/mime.cache"))));
    // Looked up directly and not through desktopTool, so a missing gio is no failure even on CI.
    if (const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio")); !gio.isEmpty()) {
      QTemporaryDir files;
      // The name does not end in .sid, so the type has to come from the content.
      const QString tune = files.filePath(QStringLiteral("tune.dat"));
      QFile out(tune);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(QByteArray("PSID\x00\x02") + QByteArray(118, '\0'));
      out.close();
      QProcess query;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      // Only the prefix is searched for MIME data, and the user's own folder is pointed at a place
      // that does not exist. Otherwise a database already on the machine could give the right
      // answer for a broken install.
      env.insert(QStringLiteral("XDG_DATA_DIRS"), root.filePath(QStringLiteral("share")));
      env.insert(QStringLiteral("XDG_DATA_HOME"), files.filePath(QStringLiteral("no-data")));
      query.setProcessEnvironment(env);
      query.start(gio, {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::content-type"), tune});
      ASSERT_TRUE(query.waitForFinished(30000));
      EXPECT_TRUE(QString::fromLocal8Bit(query.readAllStandardOutput()).contains(QStringLiteral("audio/prs.sid")));
    }
  }
  if (!desktopTool("update-desktop-database").isEmpty()) {
    // This cache maps a type to the entries that open it.
    EXPECT_TRUE(readText(root.filePath(QStringLiteral("share/applications/mimeinfo.cache")))
                    .contains(QStringLiteral("audio/prs.sid=wavemoor.desktop;")));
  }

  const QStringList shipped =
      QDir(root.filePath(QStringLiteral("share/wavemoor/sids"))).entryList({QStringLiteral("*.sid")}, QDir::Files);
  // Without this an install with no tunes would pass the rest, as zero listed would equal zero
  // shipped.
  ASSERT_FALSE(shipped.isEmpty());

  // Started from elsewhere, the installed player looks beside its own files.
  QTemporaryDir elsewhere;
  QProcess player;
  player.setWorkingDirectory(elsewhere.path());
  player.start(root.filePath(QStringLiteral("bin/wavemoor")), {QStringLiteral("--list-tunes")});
  ASSERT_TRUE(player.waitForFinished(30000));
  EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
  // One path per line; the empty part after the last newline is skipped so that the counts can be
  // compared.
  const QStringList listed =
      QString::fromLocal8Bit(player.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(listed.size(), shipped.size());
  // Links are resolved on both sides, since the temporary folder may itself be reached through
  // one. For a tune that does not exist the canonical path is empty, so the loop below also proves
  // that each listed file is there.
  const QString sids = QDir(root.filePath(QStringLiteral("share/wavemoor/sids"))).canonicalPath();
  for (const QString& tune : listed) {
    EXPECT_EQ(QFileInfo(tune).canonicalPath(), sids) << tune.toStdString();
  }
}

}  // namespace
