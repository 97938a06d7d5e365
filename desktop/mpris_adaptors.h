// The two D-Bus faces of Mpris: each property and method of the MPRIS 2
// interfaces, forwarded to the Mpris object they belong to.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "desktop/mpris.h"

namespace wavemoor::desktop {

// Answers the identity properties with constants; only Raise and Quit reach the owner, through its
// hooks. Qt exports properties and slots under their C++ names, so the capitals in Identity or
// Raise are part of the bus interface and renaming one breaks clients.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(bool CanQuit READ canQuit)
  Q_PROPERTY(bool CanRaise READ canRaise)
  Q_PROPERTY(bool HasTrackList READ hasTrackList)
  Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

 public:
  // The owner is also the QObject parent: Qt looks for adaptors among the children of the object
  // it exports, and deletes them with it.
  explicit MprisRootAdaptor(Mpris* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

  QString identity() const { return QStringLiteral("Wavemoor"); }
  QString desktopEntry() const { return QStringLiteral("wavemoor"); }
  bool canQuit() const { return true; }
  bool canRaise() const { return true; }
  bool hasTrackList() const { return false; }
  // Matches openUri, which takes only URIs naming a local file.
  QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
  QStringList supportedMimeTypes() const { return {QStringLiteral("audio/prs.sid")}; }

 public slots:
  // An empty hook makes the call do nothing; without the test, calling an empty std::function
  // would throw.
  void Raise() {
    if (owner_->hooks().raise) owner_->hooks().raise();
  }
  void Quit() {
    if (owner_->hooks().quit) owner_->hooks().quit();
  }

 private:
  // Not owned; as the parent it outlives this adaptor.
  Mpris* owner_;
};

// Holds no playback state: each read asks the owner afresh, so values cannot go stale here.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate WRITE setRate)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ canGoNext)
  Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
  Q_PROPERTY(bool CanPlay READ canPlay)
  Q_PROPERTY(bool CanPause READ canPause)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ canControl)

 public:
  // Chains signal to signal: when the owner emits seekedTo, Seeked is emitted with the same
  // microseconds, and Qt sends an adaptor's signals out on the bus.
  explicit MprisPlayerAdaptor(Mpris* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {
    connect(owner, &Mpris::seekedTo, this, &MprisPlayerAdaptor::Seeked);
  }

  QString playbackStatus() const { return owner_->playbackStatus(); }
  // Also read for MinimumRate and MaximumRate, so clients see a range of 1.0 to 1.0.
  double rate() const { return 1.0; }  // tunes play at their own speed only
  // Keeps Rate writable on the bus; a written value is dropped and the next read still gives 1.0.
  void setRate(double) {}
  QVariantMap metadata() const { return owner_->metadata(); }
  double volume() const { return owner_->volume(); }
  void setVolume(double volume) { owner_->setVolume(volume); }
  qlonglong position() const { return owner_->positionMicroseconds(); }
  bool canGoNext() const { return owner_->canGoNext(); }
  bool canGoPrevious() const { return owner_->canGoPrevious(); }
  bool canPlay() const { return owner_->canPlay(); }
  bool canPause() const { return owner_->canPause(); }
  bool canSeek() const { return owner_->canSeek(); }
  bool canControl() const { return true; }

 public slots:
  void Next();
  void Previous();
  void Pause() { owner_->pause(); }
  void PlayPause() { owner_->playPause(); }
  void Stop() { owner_->stop(); }
  void Play() { owner_->play(); }
  // Relative and signed, in microseconds: -5000000 asks for five seconds back.
  void Seek(qlonglong Offset) { owner_->seekBy(Offset); }
  // Absolute, unlike Seek, so the track id goes along to say which start of a tune the position
  // belongs to.
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) { owner_->setPosition(TrackId, Position); }
  // Returns nothing, so a refusal reaches the caller as an error reply made by the owner.
  void OpenUri(const QString& Uri) { owner_->openUri(Uri); }

 signals:
  void Seeked(qlonglong Position);

 private:
  Mpris* owner_;
};

}  // namespace wavemoor::desktop
