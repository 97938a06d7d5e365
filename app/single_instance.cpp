#include "app/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace wavemoor::app {
namespace {

// A request: the magic word, the file list, then the extras: their own
// word and the first file's subtune. A receiver of an earlier release reads
// the word and the list, answers, and leaves the extras unread; a request of
// an earlier release ends after the list. The answer: one byte.
constexpr quint32 kRequestMagic = 0x574D4F31;  // "WMO1"
constexpr quint32 kExtrasMagic = 0x574D5831;   // "WMX1"
// A request that ends after its file list may be one of an earlier release,
// or one whose extras are still on the way; it is taken as complete when
// nothing more comes within this time.
constexpr int kExtrasGraceMs = 250;
constexpr int kMaxSubtune = 256;
constexpr char kGraceStarted[] = "wavemoorGraceStarted";
constexpr char kGraceOver[] = "wavemoorGraceOver";
constexpr char kAnswered[] = "wavemoorAnswered";
constexpr char kAccepted = 'k';
// A request larger than this is no request of ours.
constexpr qint64 kMaxRequestBytes = 4 * 1024 * 1024;
constexpr int kConnectTimeoutMs = 1000;

}  // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent) : QObject(parent), serverName_(serverName) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
}

QString SingleInstance::defaultServerName() {
  // The runtime folder is the user's own (mode 0700); Qt makes one under the
  // temporary folder when XDG_RUNTIME_DIR is not set.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/wavemoor.socket");
}

SingleInstance::Role SingleInstance::start(const QStringList& files, int subtune) {
  // The lock makes "is there a player? else become it" one step, so two
  // launches at the same moment cannot both become the player.
  QLockFile lock(serverName_ + QStringLiteral(".lock"));
  lock.tryLock(kAnswerTimeoutMs);

  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (socket.waitForConnected(kConnectTimeoutMs)) return handOver(socket, files, subtune);
  listen();
  return Role::Primary;
}

SingleInstance::Role SingleInstance::handOver(QLocalSocket& socket, const QStringList& files, int subtune) {
  QByteArray request;
  QDataStream out(&request, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  // The extras always go, so a receiver of this release never waits for them.
  out << kRequestMagic << files << kExtrasMagic << qint32(subtune);
  socket.write(request);
  if (!socket.waitForBytesWritten(kAnswerTimeoutMs)) return Role::NoAnswer;
  requestDelivered_ = socket.bytesToWrite() == 0;
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(kAnswerTimeoutMs)) return Role::NoAnswer;
  }
  char answer = 0;
  socket.getChar(&answer);
  socket.disconnectFromServer();
  return answer == kAccepted ? Role::HandedOver : Role::NoAnswer;
}

QString SingleInstance::noAnswerMessage(const QStringList& files, bool delivered) {
  if (!delivered)
    return QStringLiteral("wavemoor: the running Wavemoor is not answering, and the files could not be handed to it\n");
  if (files.isEmpty())
    return QStringLiteral(
        "wavemoor: the running Wavemoor is not answering (stopped or busy); "
        "its window will come up when it does\n");
  const QString what = files.size() == 1 ? files.first() : QStringLiteral("%1 files").arg(files.size());
  return QStringLiteral(
             "wavemoor: the running Wavemoor is not answering (stopped or busy); "
             "%1 will open in it when it does\n")
      .arg(what);
}

bool SingleInstance::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Under the lock nobody listens here, so a socket file left behind is a
  // crashed player's and may go.
  QLocalServer::removeServer(serverName_);
  if (!server_->listen(serverName_)) {
    listenError_ = server_->errorString();
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
  return true;
}

void SingleInstance::acceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    // A client that says nothing useful is dropped, so it holds nothing.
    QTimer::singleShot(kAnswerTimeoutMs, socket, [socket] { socket->abort(); });
    if (socket->bytesAvailable() > 0) readRequest(socket);
  }
}

void SingleInstance::readRequest(QLocalSocket* socket) {
  if (socket->property(kAnswered).toBool()) return;  // one request per connection
  if (socket->bytesAvailable() > kMaxRequestBytes) {
    socket->abort();
    return;
  }
  QDataStream in(socket);
  in.setVersion(QDataStream::Qt_6_0);
  in.startTransaction();
  quint32 magic = 0;
  QStringList files;
  in >> magic;
  if (in.status() == QDataStream::Ok && magic != kRequestMagic) {
    in.abortTransaction();
    socket->abort();
    return;
  }
  in >> files;
  qint32 subtune = 0;
  if (in.status() == QDataStream::Ok) {
    if (socket->bytesAvailable() > 0) {
      quint32 extras = 0;
      in >> extras;
      // Extras of another shape (a later release's) are left unread.
      if (extras == kExtrasMagic) in >> subtune;
    } else if (!socket->property(kGraceOver).toBool()) {
      // Nothing after the list yet: wait a moment for the extras.
      in.rollbackTransaction();
      if (!socket->property(kGraceStarted).toBool()) {
        socket->setProperty(kGraceStarted, true);
        QTimer::singleShot(kExtrasGraceMs, socket, [this, socket] {
          socket->setProperty(kGraceOver, true);
          readRequest(socket);
        });
      }
      return;
    }
  }
  if (!in.commitTransaction()) return;  // more bytes to come
  socket->setProperty(kAnswered, true);
  socket->putChar(kAccepted);
  socket->flush();
  emit filesReceived(files, subtune >= 1 && subtune <= kMaxSubtune ? int(subtune) : 0);
}

}  // namespace wavemoor::app
