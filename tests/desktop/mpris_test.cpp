// The media-player interface as the desktop uses it: a private session bus
// started by the test, the player's controller offering the interface on
// it, and a second connection calling methods and reading properties.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <climits>

#include "audio/audio_output.h"
#include "desktop/mpris.h"
#include "playback/controller_fixture.h"
#include "ui/main_window.h"

namespace wavemoor::testing {

// What the client hears from the player.
class BusListener : public QObject {
  Q_OBJECT

 public:
  QList<QVariantMap> changes;  // the changed properties of org.mpris.MediaPlayer2.Player, per signal
  // In microseconds, as MPRIS counts time: 30 s arrives as 30000000.
  QList<qlonglong> seeks;

 public slots:
  // Connected by its signature as text in SetUp, so a change to the parameters has to be made
  // there too.
  void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    // The signal comes from the shared Properties interface and names the interface it speaks for.
    // Without this filter, changes to the root interface would also be counted.
    if (interface == QStringLiteral("org.mpris.MediaPlayer2.Player")) changes << changed;
  }
  void seeked(qlonglong position) { seeks << position; }
};

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Both ends run in this one process and thread: the player's Mpris serves on one bus connection,
// the test calls through another, and a private dbus-daemon carries the messages between them. A
// blocking call would therefore wait for an answer that its own thread has to give, so call()
// sends asynchronously and runs an event loop. Signals are collected in heard_, while Raise and
// Quit only count up raised_ and quits_.
class MprisTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
      // Under CI a missing daemon is a failure, so these tests cannot drop out there unnoticed;
      // elsewhere they are skipped. Either way SetUp returns here and TearDown still runs, with no
      // bus started and mpris_ and client_ still null.
      if (qEnvironmentVariable("CI") == QStringLiteral("true")) FAIL() << "dbus-daemon is missing (./dev deps)";
      GTEST_SKIP() << "no dbus-daemon";
    }
    // A bus of this test's own: nothing else sees the player's name on it.
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus_.waitForStarted(10000));
    while (!bus_.canReadLine()) ASSERT_TRUE(bus_.waitForReadyRead(10000)) << "the bus gave no address";
    // The daemon prints its address as one line on standard output, and the line break must go
    // before the address is used.
    const QString address = QString::fromLatin1(bus_.readLine()).trimmed();

    // Qt keeps bus connections by name for the whole process, and connecting under a name in use
    // gives back the old connection. The counter gives each test a fresh pair: player-1 and
    // client-1, then player-2 and client-2.
    static int connections = 0;
    serviceBusName_ = QStringLiteral("player-%1").arg(++connections);
    clientBusName_ = QStringLiteral("client-%1").arg(connections);
    const QDBusConnection serviceBus = QDBusConnection::connectToBus(address, serviceBusName_);
    ASSERT_TRUE(serviceBus.isConnected()) << serviceBus.lastError().message().toStdString();
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, clientBusName_));
    ASSERT_TRUE(client_->isConnected());

    // The hooks stand where the program would raise its window or quit, so the test can count the
    // requests without either happening.
    mpris_ =
        std::make_unique<desktop::Mpris>(&player(), desktop::Mpris::Hooks{[this] { ++raised_; }, [this] { ++quits_; }});
    QString error;
    ASSERT_TRUE(mpris_->start(serviceBus, &error)) << error.toStdString();
    // The plain name, with nothing added, can be expected because nobody else on this private bus
    // could hold it already.
    EXPECT_EQ(mpris_->serviceName(), QStringLiteral("org.mpris.MediaPlayer2.wavemoor"));
    service_ = mpris_->serviceName();
    // The listener is attached only after start(), so it hears what changes from here on and not
    // the initial state.
    client_->connect(service_, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("PropertiesChanged"), &heard_,
                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    client_->connect(service_, kPath, kPlayer, QStringLiteral("Seeked"), &heard_, SLOT(seeked(qlonglong)));
  }

  void TearDown() override {
    // The interface and the client go before their connections are closed, because a connection
    // stays open as long as a QDBusConnection object still refers to it. The daemon is stopped
    // last.
    mpris_.reset();
    client_.reset();
    QDBusConnection::disconnectFromBus(clientBusName_);
    QDBusConnection::disconnectFromBus(serviceBusName_);
    // False when SetUp ended before the daemon was started.
    if (bus_.state() != QProcess::NotRunning) {
      bus_.terminate();
      // Five seconds to end by itself, then it is killed. The second wait collects the process, so
      // none outlives the test.
      if (!bus_.waitForFinished(5000)) bus_.kill();
      bus_.waitForFinished(5000);
    }
    ControllerTest::TearDown();
  }

  // A call from the client, answered while this thread's event loop runs
  // (the player lives on it); fails the test after five seconds.
  QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {},
                    QDBusMessage::MessageType expected = QDBusMessage::ReplyMessage) {
    QDBusMessage message = QDBusMessage::createMethodCall(service_, kPath, interface, method);
    message.setArguments(arguments);
    // After 5 s without an answer QtDBus finishes the call itself, with an error reply.
    QDBusPendingCall pending = client_->asyncCall(message, 5000);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // A second guard, set later than the 5 s timeout above so that the timeout's error normally
    // arrives first and gets reported. It only matters if the watcher never finishes.
    QTimer::singleShot(6000, &loop, &QEventLoop::quit);
    // If the reply is already in, there is nothing to wait for, and entering the loop could last
    // until the timer fires.
    if (!watcher.isFinished()) loop.exec();
    EXPECT_TRUE(watcher.isFinished()) << method.toStdString() << " got no answer";
    const QDBusMessage reply = pending.reply();
    // Error replies can be the expected result: a test of a refusal passes ErrorMessage and then
    // reads the reason from the reply.
    EXPECT_EQ(reply.type(), expected) << method.toStdString() << ": " << reply.errorMessage().toStdString();
    // Signals set off by the call may trail its reply. Settling here lets a test look at heard_ as
    // soon as call() returns.
    settle();
    return reply;
  }

  QVariant property(const QString& interface, const QString& name) {
    const QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
    // Gives an invalid QVariant when the reply carries nothing, so the caller's comparison fails
    // instead of first() reading an empty list.
    if (reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
  }

  // A map inside a variant arrives still marshalled, as a QDBusArgument, and qdbus_cast unpacks
  // it.
  QVariantMap metadata() { return qdbus_cast<QVariantMap>(property(kPlayer, QStringLiteral("Metadata"))); }

  bool setProperty(const QString& name, const QVariant& value) {
    // Set takes its value as a D-Bus variant, so it has to be wrapped; a bare double would not
    // match the method's signature.
    const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                    {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
    return reply.type() == QDBusMessage::ReplyMessage;
  }

  // Lets queued signals reach the bus and come back to the client.
  void settle() {
    // Four short turns of the event loop, about 16 ms together, since a signal passes through the
    // daemon and takes more than one turn to come back. Anything slower, such as the end of a
    // skip, needs a wait of its own.
    for (int i = 0; i < 4; ++i) {
      QEventLoop loop;
      QTimer::singleShot(4, &loop, &QEventLoop::quit);
      loop.exec();
    }
  }

  QString lastChangedStatus() const {
    // Searched from the newest back, passing over signals that changed only other properties, such
    // as the volume. Empty if no status was ever announced.
    for (qsizetype i = heard_.changes.size() - 1; i >= 0; --i)
      if (heard_.changes[i].contains(QStringLiteral("PlaybackStatus")))
        return heard_.changes[i].value(QStringLiteral("PlaybackStatus")).toString();
    return {};
  }

  QProcess bus_;
  QString serviceBusName_, clientBusName_, service_;
  std::unique_ptr<QDBusConnection> client_;
  std::unique_ptr<desktop::Mpris> mpris_;
  BusListener heard_;
  int raised_ = 0;
  int quits_ = 0;
};

TEST_F(MprisTest, PlayPauseNextAndSetPositionChangeWhatPlays) {
  RIDUrozirWindow& p = player();
  EXPECT_EQ(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
  EXPECT_EQ(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
            QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));

  // Stopped, PlayPause starts the list's first tune.
  call(kPlayer, QStringLiteral("PlayPause"));
  ASSERT_TRUE(p.isPlaying());
  EXPECT_EQ(p.currentIndex(), 0);
  QVariantMap now = metadata();
  EXPECT_EQ(now.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Commando"));
  EXPECT_EQ(now.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Test Composer")});
  // 235 s, or 3:55, in microseconds.
  EXPECT_EQ(now.value(QStringLiteral("mpris:length")).toLongLong(), 235'000'000);
  EXPECT_EQ(now.value(QStringLiteral("xesam:url")).toString(), QUrl::fromLocalFile(sid("Commando.sid")).toString());
  EXPECT_EQ(lastChangedStatus(), QStringLiteral("Playing"));

  call(kPlayer, QStringLiteral("PlayPause"));
  EXPECT_TRUE(p.isPaused());
  EXPECT_EQ(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
  EXPECT_EQ(lastChangedStatus(), QStringLiteral("Paused"));
  call(kPlayer, QStringLiteral("PlayPause"));
  EXPECT_FALSE(p.isPaused());

  // Next: the second row plays, and the listener hears the new tune's data once.
  heard_.changes.clear();
  call(kPlayer, QStringLiteral("Next"));
  EXPECT_EQ(p.currentIndex(), 1);
  now = metadata();
  EXPECT_EQ(now.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Last Ninja 2"));
  EXPECT_EQ(now.value(QStringLiteral("mpris:length")).toLongLong(), 267'000'000);
  // Exactly one signal: whatever changes with the tune has to be sent together, not property by
  // property.
  ASSERT_EQ(heard_.changes.size(), 1);
  const QVariantMap sent = qdbus_cast<QVariantMap>(heard_.changes[0].value(QStringLiteral("Metadata")));
  EXPECT_EQ(sent.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Last Ninja 2"));
  EXPECT_FALSE(heard_.changes[0].contains(QStringLiteral("PlaybackStatus"))) << "it played before and plays now";

  // SetPosition on this tune seeks the engine there; one meant for another tune is ignored.
  const QDBusObjectPath track = now.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
  // The track id is the one just read from the metadata, so the request names the tune that is
  // playing.
  call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong{30'000'000}});
  EXPECT_DOUBLE_EQ(p.playbackTime(), 30.0);
  // Said once the skip has ended and the sound starts there.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !heard_.seeks.isEmpty(); }, 10000));
  // The whole list is compared, so a second Seeked signal for the same jump would fail here.
  EXPECT_EQ(heard_.seeks, QList<qlonglong>{30'000'000});
  EXPECT_EQ(property(kPlayer, QStringLiteral("Position")).toLongLong(), 30'000'000);
  // The id belongs to another track, so the position must not move to 5 s.
  call(
      kPlayer, QStringLiteral("SetPosition"),
      {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/wavemoor/Wavemoor/Track/999"))), qlonglong{5'000'000}});
  // The right track this time, but 400 s lies past the tune's 267 s. SetPosition ignores such a
  // position, whereas Seek below moves on to the next tune.
  call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong{400'000'000}});
  EXPECT_DOUBLE_EQ(p.playbackTime(), 30.0);

  // Seek by an offset: before the start is the start, past the end the next tune.
  call(kPlayer, QStringLiteral("Seek"), {qlonglong{-60'000'000}});
  EXPECT_DOUBLE_EQ(p.playbackTime(), 0.0);
  // 1000 s forward runs past the end of the 267 s tune, so row 2 starts.
  call(kPlayer, QStringLiteral("Seek"), {qlonglong{1'000'000'000}});
  EXPECT_EQ(p.currentIndex(), 2);

  call(kPlayer, QStringLiteral("Previous"));
  EXPECT_EQ(p.currentIndex(), 1);
  call(kPlayer, QStringLiteral("Stop"));
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
  EXPECT_EQ(lastChangedStatus(), QStringLiteral("Stopped"));
  // Play after Stop starts a tune again, Pause pauses it.
  call(kPlayer, QStringLiteral("Play"));
  EXPECT_TRUE(p.isPlaying());
  call(kPlayer, QStringLiteral("Pause"));
  EXPECT_TRUE(p.isPaused());
}

TEST_F(MprisTest, IdentityVolumeAndTheWindowsCommands) {
  EXPECT_EQ(property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Wavemoor"));
  EXPECT_EQ(property(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("wavemoor"));
  EXPECT_FALSE(property(kRoot, QStringLiteral("HasTrackList")).toBool());
  EXPECT_TRUE(property(kRoot, QStringLiteral("CanRaise")).toBool());
  EXPECT_TRUE(property(kRoot, QStringLiteral("CanQuit")).toBool());
  EXPECT_EQ(property(kRoot, QStringLiteral("SupportedMimeTypes")).toStringList(),
            QStringList{QStringLiteral("audio/prs.sid")});
  call(kRoot, QStringLiteral("Raise"));
  call(kRoot, QStringLiteral("Quit"));
  EXPECT_EQ(raised_, 1);
  EXPECT_EQ(quits_, 1);

  // Nothing has played yet in this test, so there is nothing to pause or seek in, but the list
  // already has tunes to play and move on to.
  EXPECT_TRUE(property(kPlayer, QStringLiteral("CanControl")).toBool());
  EXPECT_TRUE(property(kPlayer, QStringLiteral("CanPlay")).toBool());
  EXPECT_FALSE(property(kPlayer, QStringLiteral("CanPause")).toBool());
  EXPECT_FALSE(property(kPlayer, QStringLiteral("CanSeek")).toBool());
  EXPECT_TRUE(property(kPlayer, QStringLiteral("CanGoNext")).toBool());

  // The volume is the window's volume slider, both ways.
  QSlider* slider = player().widgets().volumeSlider;
  ASSERT_NE(slider, nullptr);
  // The slider runs to 1000 for a volume of 1.0, so 600 reads as 0.6, and a volume of 0.25 set
  // from the bus moves it to 250.
  slider->setValue(600);
  EXPECT_DOUBLE_EQ(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.6);
  EXPECT_TRUE(setProperty(QStringLiteral("Volume"), 0.25));
  EXPECT_EQ(slider->value(), 250);
  EXPECT_FLOAT_EQ(audio::gVolume.load(), 0.25f);
  // Too loud a value is accepted but limited to 1.0, and the signal must carry that limited value,
  // not the 7.0 that was sent.
  EXPECT_TRUE(setProperty(QStringLiteral("Volume"), 7.0));
  EXPECT_EQ(slider->value(), 1000);
  ASSERT_FALSE(heard_.changes.isEmpty());
  EXPECT_DOUBLE_EQ(heard_.changes.last().value(QStringLiteral("Volume")).toDouble(), 1.0);

  // A tune without an author in its header names none.
  player().tableDoubleClick(3);
  // The key has to be absent altogether; an empty artist list would not pass.
  EXPECT_FALSE(metadata().contains(QStringLiteral("xesam:artist")));
  EXPECT_TRUE(property(kPlayer, QStringLiteral("CanPause")).toBool());

  // An empty playlist on show leaves nothing to go to, and the listener hears so.
  player().setPlaylists({std::make_shared<Playlist>(Playlist{QStringLiteral("Empty"), {}, {}})});
  // Cleared after the playlists are set, so that what is checked below was heard around the switch
  // to the empty list.
  heard_.changes.clear();
  player().selectPlaylist(0);
  // These were direct calls on the player, not made through call(), so the signals need their own
  // time to arrive.
  settle();
  EXPECT_FALSE(property(kPlayer, QStringLiteral("CanGoNext")).toBool());
  ASSERT_FALSE(heard_.changes.isEmpty());
  EXPECT_EQ(heard_.changes.last().value(QStringLiteral("CanGoNext")), QVariant(false));
}

// OpenUri adds a local tune and plays it; what names no file (a path longer
// than the system allows, another scheme) is refused with a reason, and
// never reaches the list or the player bar.
TEST_F(MprisTest, OpenUriPlaysALocalTuneAndRefusesWhatNamesNoFile) {
  RIDUrozirWindow& p = player();
  const QString loose = looseTune(QStringLiteral("Loose.sid"));
  call(kPlayer, QStringLiteral("OpenUri"), {QUrl::fromLocalFile(loose).toString()});
  ASSERT_TRUE(p.isPlaying());
  EXPECT_EQ(p.playingPath(), loose);
  // Counted after the accepted tune has joined, so any refused one that slipped in would change
  // the number.
  const qsizetype rows = p.sidFiles().size();

  // The name alone has PATH_MAX characters before its suffix, so the whole path is too long
  // wherever the test's directory lies.
  const QString tooLong = dir_.filePath(QString(PATH_MAX, QLatin1Char('x')) + QStringLiteral(".sid"));
  const struct {
    const char* what;
    QString uri;
    const char* reason;
  } refused[] = {
      {"a path longer than PATH_MAX", QUrl::fromLocalFile(tooLong).toString(), "the system allows"},
      {"ten million characters", QStringLiteral("file:///") + QString(10'000'000, QLatin1Char('y')), "longer than any"},
      {"another scheme", QStringLiteral("https://example.invalid/Tune.sid"), "only local files"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const QDBusMessage reply = call(kPlayer, QStringLiteral("OpenUri"), {c.uri}, QDBusMessage::ErrorMessage);
    EXPECT_TRUE(reply.errorMessage().contains(QLatin1String(c.reason))) << reply.errorMessage().toStdString();
    // Checked after each refusal, so a failure points to the case named in the trace.
    EXPECT_EQ(p.sidFiles().size(), rows);
    EXPECT_EQ(p.playingPath(), loose);
  }
}

TEST_F(MprisTest, AnUnreachableBusIsReportedAndTheInterfaceNotOffered) {
  // Made without hooks, since start() is to fail and no Raise or Quit can then reach it.
  desktop::Mpris orphan(&player(), {});
  QString error;
  EXPECT_FALSE(orphan.start(
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")), &error));
  EXPECT_FALSE(error.isEmpty());
  // Qt keeps the connection under this name even though it never reached a bus, so it is dropped
  // by name here.
  QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

// The real program without a session bus: one line on standard error, and it goes on running.
TEST(MprisProgram, StartsWithoutASessionBus) {
  QProcess program;
  // Starts from the test's own environment and replaces three entries: an address with no bus
  // behind it, and the offscreen and dummy drivers, so that neither a display nor a sound device
  // is needed.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(WAVEMOOR_EXECUTABLE), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  QByteArray err;
  // Waits up to about 10 s, but stops as soon as the message shows up. The output is gathered
  // across reads, so a line that arrives in pieces is still found.
  for (int i = 0; i < 100 && !err.contains("session bus"); ++i) {
    program.waitForReadyRead(100);
    err += program.readAllStandardError();
  }
  EXPECT_EQ(err.count("media keys"), 1) << err.toStdString();
  // Reporting the missing bus must not end the program, so it has to be running still after the
  // message.
  EXPECT_EQ(program.state(), QProcess::Running) << err.toStdString();
  program.terminate();
  if (!program.waitForFinished(5000)) program.kill();
  program.waitForFinished(5000);
}

}  // namespace
}  // namespace wavemoor::testing

#include "mpris_test.moc"
