#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wavemoor::app {
namespace {

TEST(SingleInstance, ASecondLaunchHandsItsFilesToTheRunningPlayerAndEnds) {
  // This process is the running player; the second launch is the real program.
  SingleInstance running;
  ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
  ASSERT_TRUE(running.listenError().isEmpty()) << running.listenError().toStdString();
  QSignalSpy received(&running, &SingleInstance::filesReceived);

  QTemporaryDir work;
  QProcess second;
  second.setWorkingDirectory(work.path());
  second.start(QStringLiteral(WAVEMOOR_EXECUTABLE),
               {QStringLiteral("Relative Tune.sid"), QStringLiteral("/music/../music/Other.sid")});
  ASSERT_TRUE(received.wait(20000)) << second.readAllStandardError().toStdString();
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  ASSERT_EQ(received.count(), 1);
  EXPECT_EQ(received[0][0].toStringList(),
            QStringList({QDir(work.path()).filePath(QStringLiteral("Relative Tune.sid")),
                         QStringLiteral("/music/Other.sid")}));

  // A launch with no files only asks for the window.
  second.setArguments({});
  second.start();
  ASSERT_TRUE(received.wait(20000));
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(received[1][0].toStringList(), QStringList());
}

TEST(SingleInstance, ASocketLeftByACrashedPlayerIsTakenOver) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("player.socket"));
  {
    QFile leftOver(name);
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
  }
  SingleInstance player(name);
  ASSERT_EQ(player.start({}), SingleInstance::Role::Primary);
  EXPECT_TRUE(player.listenError().isEmpty()) << player.listenError().toStdString();
  QLocalSocket probe;
  probe.connectToServer(name);
  EXPECT_TRUE(probe.waitForConnected(2000));
}

TEST(SingleInstance, APlayerThatDoesNotAnswerIsNotWaitedForForever) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("player.socket"));
  QLocalServer silent;  // accepts connections, never answers
  ASSERT_TRUE(silent.listen(name));
  SingleInstance launch(name);
  EXPECT_EQ(launch.start({QStringLiteral("/music/a.sid")}), SingleInstance::Role::NoAnswer);
  // The request waits in the player's socket; it opens the file once it reads.
  EXPECT_TRUE(launch.requestDelivered());
  EXPECT_EQ(SingleInstance::noAnswerMessage({QStringLiteral("/music/a.sid")}, true).toStdString(),
            "wavemoor: the running Wavemoor is not answering (stopped or busy); /music/a.sid will open in it when "
            "it does\n");
  EXPECT_NE(SingleInstance::noAnswerMessage({}, false).indexOf(QStringLiteral("could not be handed")), -1);
}

TEST(SingleInstance, RequestsThatAreNotOursAreDropped) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("player.socket"));
  SingleInstance player(name);
  ASSERT_EQ(player.start({}), SingleInstance::Role::Primary);
  QSignalSpy received(&player, &SingleInstance::filesReceived);
  QLocalSocket stranger;
  stranger.connectToServer(name);
  ASSERT_TRUE(stranger.waitForConnected(2000));
  stranger.write("GET / HTTP/1.0\r\n\r\n");
  stranger.flush();
  QSignalSpy closed(&stranger, &QLocalSocket::disconnected);
  EXPECT_TRUE(closed.wait(10000));
  EXPECT_EQ(received.count(), 0);
}

}  // namespace
}  // namespace wavemoor::app
