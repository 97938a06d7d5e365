// The desktop's media-player interface over D-Bus: the two MPRIS 2
// interfaces (the player's identity, and its transport, "now playing" data
// and volume) on /org/mpris/MediaPlayer2. Every method runs the controller
// command the window's button runs; every change of state goes out as
// PropertiesChanged, a seek also as Seeked. Media keys and the desktop's
// media widgets talk to the player through this.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class RIDUrozirWindow;

namespace wavemoor::desktop {

// A QDBusContext: the calls its adaptors receive run in it, so that a call
// refused is answered with an error.
class Mpris : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void()> raise;  // bring the window to the front
    std::function<void()> quit;   // end the program
  };

  Mpris(RIDUrozirWindow* player, Hooks hooks, QObject* parent = nullptr);
  ~Mpris() override;

  // Offers the interfaces on `bus` under org.mpris.MediaPlayer2.wavemoor (or,
  // when another player holds that name, .wavemoor.instance<pid>). False with
  // the reason in `error` when the bus does not take them.
  bool start(const QDBusConnection& bus, QString* error);
  QString serviceName() const { return serviceName_; }

  // ---- What the adaptors read and call ----------------------------------------
  RIDUrozirWindow* player() const { return player_; }
  const Hooks& hooks() const { return hooks_; }
  QString playbackStatus() const;  // "Playing", "Paused", "Stopped"
  QVariantMap metadata() const;
  qlonglong positionMicroseconds() const;
  double volume() const;
  void setVolume(double volume);
  bool canPlay() const;
  bool canPause() const;
  bool canSeek() const;
  bool canGoNext() const;
  bool canGoPrevious() const;
  QDBusObjectPath trackId() const;

  void play();
  void pause();
  void playPause();
  void stop();
  void seekBy(qlonglong offsetMicroseconds);
  void setPosition(const QDBusObjectPath& track, qlonglong positionMicroseconds);
  // Adds and plays the local tune `uri` names; a URI that names no local
  // file, or a path longer than the system allows, is refused with the reason.
  void openUri(const QString& uri);

 signals:
  void seekedTo(qlonglong positionMicroseconds);

 private:
  void tuneStarted(const QString& path);
  void scheduleUpdate();
  void sendChanges();

  RIDUrozirWindow* player_;
  Hooks hooks_;
  QDBusConnection bus_;
  QString serviceName_;
  QString playingPath_;
  quint64 tuneSerial_ = 0;  // one track id per start of a tune
  bool updateQueued_ = false;
  QVariantMap lastSent_;  // the properties as the bus last heard them
};

}  // namespace wavemoor::desktop
