#include "desktop/mpris.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QAbstractItemModel>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cmath>

#include "desktop/mpris_adaptors.h"
#include "playback/controller.h"
#include "playback/transport_rules.h"
#include "ui/track_list_model.h"

namespace wavemoor::desktop {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.wavemoor");
constexpr double kMicroseconds = 1e6;

// The player's properties that PropertiesChanged carries (Position never
// does: listeners ask for it, and learn of jumps by Seeked).
QVariantMap playerProperties(const Mpris& m) {
  return {{QStringLiteral("PlaybackStatus"), m.playbackStatus()},
          {QStringLiteral("Metadata"), m.metadata()},
          {QStringLiteral("Volume"), m.volume()},
          {QStringLiteral("CanPlay"), m.canPlay()},
          {QStringLiteral("CanPause"), m.canPause()},
          {QStringLiteral("CanSeek"), m.canSeek()},
          {QStringLiteral("CanGoNext"), m.canGoNext()},
          {QStringLiteral("CanGoPrevious"), m.canGoPrevious()}};
}

// The local file `uri` names, in `path`; else why it names none. A path
// longer than the system's PATH_MAX names no file, and is never laid out in
// the window; nor is a URI longer than such a path written out in full.
QString openablePath(const QString& uri, QString& path) {
  constexpr qsizetype kLongestUri = 3 * PATH_MAX + 64;  // every byte percent-encoded, the scheme and a host
  if (uri.size() > kLongestUri)
    return QStringLiteral("the URI is %1 characters long, longer than any file's path").arg(uri.size());
  const QUrl url(uri);
  if (!url.isLocalFile()) return QStringLiteral("only local files can be opened");
  path = url.toLocalFile();
  const qsizetype bytes = QFile::encodeName(path).size();
  if (bytes >= PATH_MAX)
    return QStringLiteral("the path is %1 bytes long; the system allows %2").arg(bytes).arg(PATH_MAX - 1);
  return {};
}

}  // namespace

void MprisPlayerAdaptor::Next() {
  if (owner_->canGoNext()) owner_->player()->nextTrack();
}

void MprisPlayerAdaptor::Previous() {
  if (owner_->canGoPrevious()) owner_->player()->prevTrack();
}

Mpris::Mpris(RIDUrozirWindow* player, Hooks hooks, QObject* parent)
    : QObject(parent), player_(player), hooks_(std::move(hooks)), bus_(QString()) {
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this);
  connect(player_, &RIDUrozirWindow::tuneStarted, this, &Mpris::tuneStarted);
  connect(player_, &RIDUrozirWindow::playbackChanged, this, &Mpris::scheduleUpdate);
  connect(player_, &RIDUrozirWindow::seeked, this,
          [this](double seconds) { emit seekedTo(static_cast<qlonglong>(std::llround(seconds * kMicroseconds))); });
  if (QSlider* slider = player_->widgets().volumeSlider)
    connect(slider, &QSlider::valueChanged, this, &Mpris::scheduleUpdate);
  // A new list on show can change whether there is a next tune to go to.
  if (QAbstractItemModel* rows = player_->widgets().trackModel)
    connect(rows, &QAbstractItemModel::modelReset, this, &Mpris::scheduleUpdate);
}

Mpris::~Mpris() {
  if (!serviceName_.isEmpty()) {
    bus_.unregisterObject(kObjectPath);
    bus_.unregisterService(serviceName_);
  }
}

bool Mpris::start(const QDBusConnection& bus, QString* error) {
  bus_ = bus;
  if (!bus_.isConnected()) {
    if (error != nullptr) *error = bus_.lastError().message();
    return false;
  }
  if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
    if (error != nullptr) *error = QStringLiteral("the object path %1 is taken").arg(kObjectPath);
    return false;
  }
  QString name = kServiceName;
  if (!bus_.registerService(name)) {
    // Another player owns the plain name; the interface allows one per process.
    name = kServiceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (!bus_.registerService(name)) {
      if (error != nullptr) *error = bus_.lastError().message();
      bus_.unregisterObject(kObjectPath);
      return false;
    }
  }
  serviceName_ = name;
  lastSent_ = playerProperties(*this);
  return true;
}

QString Mpris::playbackStatus() const {
  if (!player_->isPlaying()) return QStringLiteral("Stopped");
  return player_->isPaused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QDBusObjectPath Mpris::trackId() const {
  if (!player_->isPlaying() || playingPath_.isEmpty())
    return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
  return QDBusObjectPath(QStringLiteral("/org/wavemoor/Wavemoor/Track/%1").arg(tuneSerial_));
}

QVariantMap Mpris::metadata() const {
  QVariantMap data{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())}};
  if (!player_->isPlaying() || playingPath_.isEmpty()) return data;
  data.insert(QStringLiteral("mpris:length"),
              static_cast<qlonglong>(std::llround(player_->trackDuration() * kMicroseconds)));
  if (const QLabel* title = player_->titleLabel()) data.insert(QStringLiteral("xesam:title"), title->text());
  if (const QLabel* author = player_->authorLabel();
      author != nullptr && !author->text().isEmpty() && author->text() != playback::kUnknownAuthor) {
    data.insert(QStringLiteral("xesam:artist"), QStringList{author->text()});
  }
  data.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(playingPath_).toString());
  return data;
}

qlonglong Mpris::positionMicroseconds() const {
  if (!player_->isPlaying()) return 0;
  return static_cast<qlonglong>(std::llround(player_->playbackTime() * kMicroseconds));
}

double Mpris::volume() const {
  const QSlider* slider = player_->widgets().volumeSlider;
  return slider == nullptr ? 1.0 : slider->value() / 1000.0;
}

void Mpris::setVolume(double volume) {
  // Through the slider, as if the listener had moved it.
  QSlider* slider = player_->widgets().volumeSlider;
  if (slider == nullptr || !std::isfinite(volume)) return;
  slider->setValue(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 1000.0)));
}

bool Mpris::canPlay() const { return player_->isPlaying() || !player_->displayFiles().isEmpty(); }
bool Mpris::canPause() const { return player_->isPlaying(); }
bool Mpris::canSeek() const { return player_->isPlaying(); }
bool Mpris::canGoNext() const { return !player_->displayFiles().isEmpty(); }
bool Mpris::canGoPrevious() const { return !player_->displayFiles().isEmpty(); }

void Mpris::play() {
  if (player_->isPlaying()) {
    if (player_->isPaused()) player_->togglePlayPause();
    return;
  }
  // Stopped: the tune last on show starts again, else the list's first, as
  // a double click on its row does.
  const int count = static_cast<int>(player_->displayFiles().size());
  const int row = playback::rowOnShow(player_->currentIndex(), count) >= 0 ? player_->currentIndex() : 0;
  player_->tableDoubleClick(row);
}

void Mpris::pause() {
  if (player_->isPlaying() && !player_->isPaused()) player_->togglePlayPause();
}

void Mpris::playPause() {
  if (player_->isPlaying())
    player_->togglePlayPause();
  else
    play();
}

void Mpris::stop() {
  if (player_->isPlaying()) player_->stopPlayback();
}

void Mpris::seekBy(qlonglong offsetMicroseconds) {
  if (!canSeek()) return;
  const double target = player_->playbackTime() + static_cast<double>(offsetMicroseconds) / kMicroseconds;
  // Past the end is the next tune; before the start is the start.
  if (target > player_->trackDuration()) {
    player_->nextTrack();
    return;
  }
  player_->seekToTime(std::max(0.0, target));
}

void Mpris::setPosition(const QDBusObjectPath& track, qlonglong positionMicroseconds) {
  // A position meant for a tune that has ended since is ignored, as is one outside the tune.
  if (!canSeek() || track != trackId()) return;
  const double target = static_cast<double>(positionMicroseconds) / kMicroseconds;
  if (target < 0.0 || target > player_->trackDuration()) return;
  player_->seekToTime(target);
}

void Mpris::openUri(const QString& uri) {
  // As a file given on the command line: added, and played. Any program on
  // the bus can call this, so what names no file is refused, with the reason.
  QString path;
  const QString refused = openablePath(uri, path);
  if (refused.isEmpty()) {
    player_->addFiles({path});
  } else if (calledFromDBus()) {
    sendErrorReply(QDBusError::InvalidArgs, refused);
  }
}

void Mpris::tuneStarted(const QString& path) {
  playingPath_ = path;
  ++tuneSerial_;
  scheduleUpdate();
}

void Mpris::scheduleUpdate() {
  // One message for the whole of a command: a new tune stops the old one
  // first, and the listener should hear only where it ended.
  if (updateQueued_) return;
  updateQueued_ = true;
  QTimer::singleShot(0, this, &Mpris::sendChanges);
}

void Mpris::sendChanges() {
  updateQueued_ = false;
  if (serviceName_.isEmpty()) return;
  const QVariantMap now = playerProperties(*this);
  QVariantMap changed;
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    if (lastSent_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  lastSent_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  signal << kPlayerInterface << changed << QStringList();
  bus_.send(signal);
}

}  // namespace wavemoor::desktop
