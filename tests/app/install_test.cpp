// Installs the build into a temporary prefix and checks that a desktop finds
// everything there, and that the installed player finds its tunes.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

TEST(Install, PutsEveryFileInPlaceAndThePlayerFindsItsTunes) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  QProcess install;
  install.start(QStringLiteral(WAVEMOOR_CMAKE),
                {QStringLiteral("--install"), QStringLiteral(WAVEMOOR_BUILD_DIR), QStringLiteral("--prefix"),
                 prefix.path()});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

  const QDir root(prefix.path());
  for (const char* path : {"bin/wavemoor", "bin/wavemoor-render",
                           "share/applications/wavemoor.desktop",
                           "share/icons/hicolor/scalable/apps/wavemoor.svg",
                           "share/man/man1/wavemoor.1"}) {
    EXPECT_TRUE(QFile::exists(root.filePath(QString::fromLatin1(path)))) << path;
  }
  for (const char* program : {"bin/wavemoor", "bin/wavemoor-render"}) {
    EXPECT_TRUE(QFileInfo(root.filePath(QString::fromLatin1(program))).isExecutable()) << program;
  }

  const QString entry = readText(root.filePath(QStringLiteral("share/applications/wavemoor.desktop")));
  for (const char* line : {"[Desktop Entry]", "Type=Application", "Name=Wavemoor",
                           "Exec=wavemoor %F", "Icon=wavemoor", "MimeType=audio/prs.sid;"}) {
    EXPECT_TRUE(entry.split(QLatin1Char('\n')).contains(QString::fromLatin1(line))) << line;
  }
  const QImage icon(root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/wavemoor.svg")));
  EXPECT_FALSE(icon.isNull()) << "the icon is no SVG the toolkit can draw";
  EXPECT_TRUE(readText(root.filePath(QStringLiteral("share/man/man1/wavemoor.1"))).startsWith(QStringLiteral(".TH WAVEMOOR 1")));

  const QStringList shipped = QDir(root.filePath(QStringLiteral("share/wavemoor/sids")))
                                  .entryList({QStringLiteral("*.sid")}, QDir::Files);
  ASSERT_FALSE(shipped.isEmpty());

  // Started from elsewhere, the installed player looks beside its own files.
  QTemporaryDir elsewhere;
  QProcess player;
  player.setWorkingDirectory(elsewhere.path());
  player.start(root.filePath(QStringLiteral("bin/wavemoor")), {QStringLiteral("--list-tunes")});
  ASSERT_TRUE(player.waitForFinished(30000));
  EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
  const QStringList listed = QString::fromLocal8Bit(player.readAllStandardOutput()).split(
      QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(listed.size(), shipped.size());
  const QString sids = QDir(root.filePath(QStringLiteral("share/wavemoor/sids"))).canonicalPath();
  for (const QString& tune : listed) {
    EXPECT_EQ(QFileInfo(tune).canonicalPath(), sids) << tune.toStdString();
  }
}

}  // namespace
