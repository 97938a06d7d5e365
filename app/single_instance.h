// One player per user: a second launch hands its files to the player that
// already runs, over a local socket private to the user, and ends. The
// socket lies in the runtime folder, so two sessions of one user with
// different runtime folders still start two players; their playlists are
// kept by the playlist store's lock and merge on the shared settings file.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace wavemoor::app {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `serverName` is the socket's full path; by default it lies in the user's
  // runtime folder.
  explicit SingleInstance(const QString& serverName = defaultServerName(), QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Role {
    Primary,     // no player ran: this process is the player now and listens
    HandedOver,  // the running player took the files: this process should end
    NoAnswer,    // a player runs but did not take the files in time
  };

  // Hands `files` (absolute paths) to the running player, or becomes it.
  // `subtune` is the first file's subtune (counted from 1; 0 = none asked
  // for). Blocks for at most a few seconds.
  Role start(const QStringList& files, int subtune = 0);

  // After NoAnswer: whether the request reached the running player's socket.
  // It then waits there, and the player opens the files when it reads again
  // (a player stopped with Ctrl+Z, or busy, once it resumes).
  bool requestDelivered() const { return requestDelivered_; }

  // What a second launch says on NoAnswer.
  static QString noAnswerMessage(const QStringList& files, bool delivered);

  // Why the server could not listen (the process still runs as the player).
  QString listenError() const { return listenError_; }
  QString serverName() const { return serverName_; }
  static QString defaultServerName();

  // How long a second launch waits for the running player.
  static constexpr int kAnswerTimeoutMs = 5000;

 signals:
  // A later launch handed over these files (maybe none: then it only asks
  // for the window), and the first file's subtune (0 = none asked for, or a
  // launch of a release that could not say).
  void filesReceived(const QStringList& files, int subtune);

 private:
  Role handOver(QLocalSocket& socket, const QStringList& files, int subtune);
  bool listen();
  void acceptConnections();
  void readRequest(QLocalSocket* socket);

  QString serverName_;
  QString listenError_;
  bool requestDelivered_ = false;
  QLocalServer* server_ = nullptr;
};

}  // namespace wavemoor::app
