/*
 * Checks how a launch finds a running player on a local socket and hands it its files. The first
 * start on a name becomes the primary and emits filesReceived with the list and a subtune; a later
 * one sends its request and waits for an answer byte. The tests put different partners on the
 * other end: the real program, raw sockets that write chosen bytes, and servers built by hand.
 * Those that run in this process need its event loop to turn, so waiting is done through signal
 * spies or, where start() blocks, with the partner on another thread.
 */
#include "app/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace wavemoor::app {
namespace {

TEST(SingleInstance, ASecondLaunchHandsItsFilesToTheRunningPlayerAndEnds) {
  // This process is the running player; the second launch is the real program.
  SingleInstance running;
  // Uses the default name, because the launched program does so too; a player already holding that
  // name would make this fail.
  ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
  ASSERT_TRUE(running.listenError().isEmpty()) << running.listenError().toStdString();
  // Set up before the second launch, so that its request cannot arrive unseen.
  QSignalSpy received(&running, &SingleInstance::filesReceived);

  QTemporaryDir work;
  QProcess second;
  second.setWorkingDirectory(work.path());
  // The relative name has to come out joined to the child's own working folder, not this
  // process's, and the detour through ".." cleaned away. Neither file exists, so the paths are
  // handled as text.
  second.start(QStringLiteral(WAVEMOOR_EXECUTABLE),
               {QStringLiteral("--subtune"), QStringLiteral("2"), QStringLiteral("Relative Tune.sid"),
                QStringLiteral("/music/../music/Other.sid")});
  // The wait runs the event loop in which this process takes the request and answers it. Waiting
  // for the child first would block that loop while the child waits for its answer.
  ASSERT_TRUE(received.wait(20000)) << second.readAllStandardError().toStdString();
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  ASSERT_EQ(received.count(), 1);
  EXPECT_EQ(received[0][0].toStringList(), QStringList({QDir(work.path()).filePath(QStringLiteral("Relative Tune.sid")),
                                                        QStringLiteral("/music/Other.sid")}));
  EXPECT_EQ(received[0][1].toInt(), 2);  // the first file's subtune comes along

  // A launch with no files only asks for the window.
  second.setArguments({});
  second.start();
  ASSERT_TRUE(received.wait(20000));
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);
  // The spy keeps the first launch's signal at index 0, so the second one is at 1.
  EXPECT_EQ(received[1][0].toStringList(), QStringList());
  EXPECT_EQ(received[1][1].toInt(), 0);
}

// Writes the fields one after the other as QDataStream lays them out. The type of each argument
// decides its width on the wire, which is why callers spell out qint32(3). The stream version is
// fixed, as both ends have to agree on it.
QByteArray encoded(auto... fields) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  (out << ... << fields);
  return bytes;
}

// A request is this word and then the file list.
const quint32 kRequestWord = 0x574D4F31;
// Marks the optional part after the list; a qint32 subtune follows it.
const quint32 kExtrasWord = 0x574D5831;

TEST(SingleInstance, RequestsOfEarlierReleasesAndRequestsInPiecesAreTaken) {
  const QStringList files{QStringLiteral("/music/a.sid"), QStringLiteral("/music/b.sid")};
  struct Case {
    const char* what;
    QList<QByteArray> pieces;  // written with a pause between them
    int subtune;
  };
  // The files have to arrive in each case; only the subtune depends on the extras. A missing part,
  // an unknown word in place of kExtrasWord or a subtune of -7 all give 0.
  const Case cases[] = {
      {"an earlier release's request: word and list only", {encoded(kRequestWord, files)}, 0},
      {"the extras after a pause", {encoded(kRequestWord, files), encoded(kExtrasWord, qint32(3))}, 3},
      {"the extras cut in two", {encoded(kRequestWord, files, kExtrasWord), encoded(qint32(4))}, 4},
      {"extras of another shape", {encoded(kRequestWord, files, quint32(0x12345678), qint32(5))}, 0},
      {"a subtune out of range", {encoded(kRequestWord, files, kExtrasWord, qint32(-7))}, 0},
  };
  for (const Case& c : cases) {
    // A fresh folder and player per case, so that the signal count starts at zero.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("player.socket"));
    SingleInstance player(name);
    ASSERT_EQ(player.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&player, &SingleInstance::filesReceived);
    QLocalSocket launch;
    launch.connectToServer(name);
    ASSERT_TRUE(launch.waitForConnected(2000)) << c.what;
    for (const QByteArray& piece : c.pieces) {
      launch.write(piece);
      launch.flush();
      // Runs the player's event loop between pieces, so that it sees the first alone and does not
      // get them joined into one read.
      QTest::qWait(60);
    }
    // The signal may have come during the pauses already; wait() alone would then wait for a
    // second one and fail.
    ASSERT_TRUE(received.count() == 1 || received.wait(3000)) << c.what;
    EXPECT_EQ(received[0][0].toStringList(), files) << c.what;
    EXPECT_EQ(received[0][1].toInt(), c.subtune) << c.what;
    ASSERT_TRUE(launch.bytesAvailable() > 0 || launch.waitForReadyRead(2000)) << c.what;
    // The sender gets the one-byte answer whatever followed the list.
    EXPECT_EQ(launch.read(1), QByteArray("k")) << c.what;
    QTest::qWait(300);  // past the wait for extras: still one request
    EXPECT_EQ(received.count(), 1) << c.what;
  }
}

TEST(SingleInstance, AReceiverOfAnEarlierReleaseTakesTheFilesAndLeavesTheSubtune) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("player.socket"));
  // The launch blocks while it waits for the answer, so the receiver runs on a thread of its own.
  QThread thread;
  thread.start();
  QObject onThread;
  // Functions invoked on this object run on the thread, so the server is created, used and deleted
  // there.
  onThread.moveToThread(&thread);
  QLocalServer* earlier = nullptr;
  QStringList taken;
  // The earlier receiver: the word, then the list, in one transaction; then its answer.
  QMetaObject::invokeMethod(
      &onThread,
      [&] {
        earlier = new QLocalServer;
        earlier->listen(name);
        QObject::connect(earlier, &QLocalServer::newConnection, [&] {
          QLocalSocket* socket = earlier->nextPendingConnection();
          QObject::connect(socket, &QLocalSocket::readyRead, socket, [&taken, socket] {
            QDataStream in(socket);
            in.setVersion(QDataStream::Qt_6_0);
            // If the list is not complete yet, the commit fails and the bytes are put back for the
            // next readyRead. Extras left over after a request fail the check below and leave the
            // list taken before as it was.
            in.startTransaction();
            quint32 magic = 0;
            QStringList files;
            in >> magic >> files;
            if (!in.commitTransaction() || magic != kRequestWord) return;
            taken = files;
            socket->putChar('k');
            socket->flush();
          });
        });
      },
      Qt::BlockingQueuedConnection);
  EXPECT_TRUE(earlier->isListening());

  SingleInstance launch(name);
  const auto role = launch.start({QStringLiteral("/music/a.sid")}, 2);
  // Deleted before quit(), because a blocking call needs the thread's event loop to be still
  // running; after quit() it would not return.
  QMetaObject::invokeMethod(
      &onThread, [&] { delete earlier; }, Qt::BlockingQueuedConnection);
  thread.quit();
  thread.wait();
  EXPECT_EQ(role, SingleInstance::Role::HandedOver);
  // Read only after thread.wait(), when the other thread can no longer write it. The subtune of 2
  // is lost, yet the launch counts as handed over.
  EXPECT_EQ(taken, QStringList{QStringLiteral("/music/a.sid")});
}

TEST(SingleInstance, ASocketLeftByACrashedPlayerIsTakenOver) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("player.socket"));
  {
    // A plain file stands in for the left-over socket: the path is taken, but nobody listens on
    // it.
    QFile leftOver(name);
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
  }
  SingleInstance player(name);
  ASSERT_EQ(player.start({}), SingleInstance::Role::Primary);
  EXPECT_TRUE(player.listenError().isEmpty()) << player.listenError().toStdString();
  // Connecting to the same path shows that the player really listens there, beyond reporting no
  // error.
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
  // The connection succeeds, so this is neither a primary nor a hand-over; start() has to give up
  // by itself.
  EXPECT_EQ(launch.start({QStringLiteral("/music/a.sid")}), SingleInstance::Role::NoAnswer);
  // The request waits in the player's socket; it opens the file once it reads.
  EXPECT_TRUE(launch.requestDelivered());
  EXPECT_EQ(SingleInstance::noAnswerMessage({QStringLiteral("/music/a.sid")}, true).toStdString(),
            "wavemoor: the running Wavemoor is not answering (stopped or busy); /music/a.sid will open in it when "
            "it does\n");
  // The other wording, for a request that was not delivered.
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
  // The first four bytes are not the request word, so the player has to close the connection
  // without a signal.
  stranger.write("GET / HTTP/1.0\r\n\r\n");
  stranger.flush();
  QSignalSpy closed(&stranger, &QLocalSocket::disconnected);
  // This wait drives both ends, as the player and the stranger share this thread.
  EXPECT_TRUE(closed.wait(10000));
  EXPECT_EQ(received.count(), 0);
}

}  // namespace
}  // namespace wavemoor::app
