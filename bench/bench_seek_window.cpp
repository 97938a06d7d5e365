// The window's side of a ten-minute seek, on the real controller (offscreen,
// SDL's dummy driver): how long the seek holds the window's thread, the
// longest the event loop then waits between two ticks of a 5 ms timer, and
// how long until the sound starts from the target (the `seeked` signal), and
// how long Stop holds it in the middle of a long seek.
// Beside them, the reload and skip alone, which a seek on the window's thread
// would hold it for.
//
//   bench_seek_window [SECONDS] [REPEATS] [TUNE...]
// Default: 600 s, 3 repeats (the best counted), the corpus's slowest seeks
// and a shipped tune.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "engine/tansy.h"
#include "playback/controller.h"
#include "playback/tune_bytes.h"

namespace {

struct Figures {
  double onThread = 1e9;  // the reload and the skip, as one call
  double held = 1e9;      // seekToTime() on the window's thread
  double gap = 1e9;       // the longest wait between two timer ticks during the seek
  double toSound = 1e9;   // until `seeked`
  double cancel = -1.0;   // Stop 0.1 s into the seek (-1: it had ended by then)
};

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

Figures measure(RIDUrozirWindow& player, const QString& tune, double seconds, int repeats) {
  Figures best;
  std::vector<std::uint8_t> bytes;
  if (!wavemoor::playback::readTuneFile(tune, bytes)) return best;
  for (int r = 0; r < repeats; ++r) {
    player.stopPlayback();
    QElapsedTimer t;
    t.start();
    tansy::tansy_init(wavemoor::audio::kSampleRate);
    tansy::sid_load(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
    tansy::sid_skip_frames(tansy::seek_frame_count(seconds));
    best.onThread = std::min(best.onThread, ms(t));

    player.addFiles({tune});
    if (!player.isPlaying()) player.tableDoubleClick(static_cast<int>(player.displayFiles().indexOf(tune)));
    QEventLoop loop;
    double gap = 0.0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      gap = std::max(gap, ms(sinceTick));
      sinceTick.restart();
    });
    double toSound = 0.0;
    const auto done = QObject::connect(&player, &RIDUrozirWindow::seeked, [&] {
      toSound = ms(t);
      loop.quit();
    });
    tick.start();
    sinceTick.start();
    t.restart();
    player.seekToTime(seconds);
    const double held = ms(t);
    gap = std::max(gap, held);  // the timer cannot tick while the call holds the thread
    sinceTick.restart();
    if (player.isSeeking()) loop.exec();
    QObject::disconnect(done);
    best.held = std::min(best.held, held);
    best.gap = std::min(best.gap, gap);
    best.toSound = std::min(best.toSound, toSound);
  }
  // Stop in the middle of a long seek: the time it holds the window's thread,
  // most of it waiting for the seek's thread to let go of the engine.
  for (int r = 0; r < repeats; ++r) {
    player.tableDoubleClick(static_cast<int>(player.displayFiles().indexOf(tune)));
    player.seekToTime(seconds);
    QElapsedTimer t;
    t.start();
    while (ms(t) < 100.0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!player.isSeeking()) break;
    t.restart();
    player.stopPlayback();
    const double stopped = ms(t);
    best.cancel = best.cancel < 0.0 ? stopped : std::min(best.cancel, stopped);
  }
  player.stopPlayback();
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen, silent, and with settings of its own: the listener's are left alone.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()).constData(), 1);
  setenv("XDG_CACHE_HOME", QFile::encodeName(home.path()).constData(), 1);
  QApplication app(argc, argv);

  // Options meant for the other benchmarks of ./dev bench are passed over.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') args.emplace_back(argv[i]);
  const double seconds = args.size() > 0 ? std::atof(args[0].c_str()) : 600.0;
  const int repeats = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 3;
  QStringList tunes;
  for (std::size_t i = 2; i < args.size(); ++i) tunes << QString::fromLocal8Bit(args[i].c_str());
  if (tunes.isEmpty()) {
    for (const char* name : {"Wonderland_XII-Digi_part_3.sid", "Semmi.sid", "Cubic.sid", "Borderline_Jitterbug.sid"})
      tunes << QStringLiteral(WAVEMOOR_CORPUS_DIR "/tunes/") + QString::fromLatin1(name);
    tunes << QStringLiteral(WAVEMOOR_SIDS_DIR "/Moorland_Dawn.sid");
  }

  RIDUrozirWindow player;
  player.setTuneFolderCandidates({home.filePath(QStringLiteral("none")), home.filePath(QStringLiteral("none")),
                                  home.filePath(QStringLiteral("none"))});
  player.setup();

  std::printf("seek of %.0f s, best of %d (ms)\n", seconds, repeats);
  std::printf("%-34s %12s %10s %10s %10s %10s\n", "tune", "on thread", "held", "gap", "to sound", "stop");
  for (const QString& tune : tunes) {
    if (!QFile::exists(tune)) {
      std::printf("%-34s missing\n", qPrintable(QFileInfo(tune).fileName()));
      continue;
    }
    // The list holds tunes by their clean path.
    const Figures f = measure(player, QFileInfo(tune).canonicalFilePath(), seconds, repeats);
    std::printf("%-34s %12.1f %10.2f %10.1f %10.1f %10.1f\n", qPrintable(QFileInfo(tune).fileName()), f.onThread,
                f.held, f.gap, f.toSound, f.cancel);
  }
  return 0;
}
