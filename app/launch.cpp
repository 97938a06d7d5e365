/*
 * Carries a launch from the raw arguments to the event loop. Tasks without a window come first,
 * each with a QCoreApplication of its own, and return before a QApplication exists. Otherwise
 * run() checks for a display, starts the toolkit, parses again without the toolkit's own options,
 * and offers the files to a player already running. Only a launch that becomes the primary one
 * builds the delegate and enters the loop. Where the exit status is set here, 2 means an unusable
 * command line and 1 a failure while running.
 */
#include "app/launch.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>
#include <QSystemTrayIcon>
#include <cstdio>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/library_command.h"
#include "app/single_instance.h"
#include "collection/collection.h"
#include "collection/library_store.h"
#include "library/file_names.h"
#include "library/track_library.h"
#include "playlists/settings_file.h"

namespace wavemoor::app {
namespace {

// Writes in the locale's encoding and flushes at once, so a message shows even when the event loop
// runs for hours afterwards.
void say(FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

QStringList rawArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// The shipped tunes the player would list at start, in chart order.
int listTunes(int argc, char** argv) {
  QCoreApplication core(argc, argv);
  const library::TuneFolderCandidates candidates = library::defaultTuneFolderCandidates();
  const QString folder = library::findTuneFolder(candidates);
  // No folder and a folder without tunes end alike: an empty list, the message naming the three
  // places, and status 1.
  QStringList tunes = folder.isEmpty() ? QStringList() : library::listTuneFolder(folder);
  if (tunes.isEmpty()) {
    say(stderr, QStringLiteral("wavemoor: no tunes found in a \"sids\" folder in %1, %2 or %3\n")
                    .arg(candidates.resourceDir, candidates.executableDir, candidates.workingDir));
    return 1;
  }
  library::sortFiles(tunes, 0);
  for (const QString& tune : tunes) say(stdout, tune + QLatin1Char('\n'));
  return 0;
}

// Relative names are resolved here, in the launching process, because the player they may be
// handed to can have another working folder. From /home/music, "../a.sid" becomes /home/a.sid; the
// cleaning is purely textual.
QStringList absolutePaths(const QStringList& files) {
  QStringList paths;
  for (const QString& file : files) paths << QDir::cleanPath(QFileInfo(file).absoluteFilePath());
  return paths;
}

// An empty folder means --collection was not given, and the stored one is left alone. Callers set
// the application and organisation names first, since Qt derives its default settings location
// from them.
void keepCollectionFolder(const QString& folder) {
  if (folder.isEmpty()) return;
  settings_file::store(QLatin1String(collection::kFolderKey), QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

// --collection DIR --scan / --search WORDS: no window, no display needed.
int collectionCommand(int argc, char** argv, const CommandLine& line) {
  QCoreApplication core(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Wavemoor"));
  QCoreApplication::setOrganizationName(QStringLiteral("Wavemoor"));
  // The folder has to be on this command line; one kept from an earlier run is not looked up. Both
  // checks come before the folder is stored, so a refused command changes no setting.
  if (line.collection.isEmpty()) {
    say(stderr, QStringLiteral("wavemoor: --scan and --search need --collection DIR\n"));
    return 2;
  }
  if (line.search && line.searchWords.isEmpty()) {
    say(stderr, QStringLiteral("wavemoor: --search needs words to find\n"));
    return 2;
  }
  keepCollectionFolder(line.collection);
  QTextStream out(stdout), err(stderr);
  // The callback lets the library and playlists follow the scan. It writes to `err`, which keeps
  // its notices out of the output on `out`.
  return collection::runHeadless(line.collection, line.scan, line.searchWords, out, err,
                                 [&err](const collection::ScanSummary& summary, const QString& root) {
                                   followScan(collection::defaultLibraryFile(), summary, root, err);
                                 });
}

// --export-library FILE / --import-library FILE: no window, no display needed.
int libraryCommand(int argc, char** argv, const CommandLine& line) {
  QCoreApplication core(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Wavemoor"));
  QCoreApplication::setOrganizationName(QStringLiteral("Wavemoor"));
  QTextStream out(stdout), err(stderr);
  const QString library = collection::defaultLibraryFile();
  // run() calls this only when at least one of the two files is set, so an empty export file means
  // there is one to import.
  const int status = line.exportLibrary.isEmpty() ? importLibrary(library, line.importLibrary, out, err)
                                                  : exportLibrary(library, line.exportLibrary, out, err);
  out.flush();
  err.flush();
  return status;
}

}  // namespace

int run(int argc, char** argv) {
  // Help, version and the tune list need no display; the toolkit's own
  // options (-platform, -style, ...) are only known once it has started, so
  // mistakes are reported after that.
  const CommandLine early = parseCommandLine(rawArguments(argc, argv));
  if (early.help) {
    say(stdout, usageText());
    return 0;
  }
  if (early.version) {
    say(stdout, versionText());
    return 0;
  }
  if (early.listTunes) return listTunes(argc, argv);
  if (early.scan || early.search) return collectionCommand(argc, argv, early);
  // Caught here because an option without its value leaves the file name empty, and the test below
  // would not see it.
  if (early.error == QLatin1String("--export-library") || early.error == QLatin1String("--import-library")) {
    say(stderr, QStringLiteral("wavemoor: %1 needs a FILE\n").arg(early.error));
    return 2;
  }
  if (!early.exportLibrary.isEmpty() || !early.importLibrary.isEmpty()) {
    // No QApplication has removed the toolkit's options at this point, so "-style" also counts as
    // unknown for a library command.
    if (!early.error.isEmpty()) {
      say(stderr, QStringLiteral("wavemoor: unknown option %1; see wavemoor --help\n").arg(early.error));
      return 2;
    }
    return libraryCommand(argc, argv, early);
  }
  if (!canOpenWindow(currentDisplayEnvironment(argc, argv))) {
    say(stderr, noDisplayMessage());
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Wavemoor"));
  QApplication::setOrganizationName(QStringLiteral("Wavemoor"));
  QApplication::setApplicationVersion(QStringLiteral(WAVEMOOR_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("wavemoor"));

  // The QApplication constructor has taken out the options it knows. With "-style fusion a.sid"
  // the first parse saw an error and two files; this one sees a.sid alone.
  const CommandLine line = parseCommandLine(QApplication::arguments().mid(1));
  if (!line.error.isEmpty()) {
    say(stderr, QStringLiteral("wavemoor: unknown option %1; see wavemoor --help\n").arg(line.error));
    return 2;
  }
  // A file name whose bytes are not UTF-8 decodes to a path that names no
  // file; it is left out, and said so, rather than listed as a row that can
  // never play.
  QStringList leftOut;
  QStringList given = line.files;
  for (int i = 1; i < argc; ++i) {
    if (library::decodesExactly(QByteArray(argv[i]))) continue;
    leftOut << library::markedName(QByteArray(argv[i]));
    // Decoded the same way as the argument list, so the strings compare equal; a name given twice
    // is removed twice.
    given.removeAll(QString::fromLocal8Bit(argv[i]));
  }
  if (!leftOut.isEmpty())
    say(stderr, library::leftOutNote(leftOut, QStringLiteral("the files to open")) + QStringLiteral("\n"));
  const QStringList files = absolutePaths(given);
  // Stored before the hand-over below, so the folder is kept even when this launch only passes its
  // files on.
  keepCollectionFolder(line.collection);

  SingleInstance instance;
  switch (instance.start(files, line.subtune)) {
    case SingleInstance::Role::HandedOver: return 0;
    case SingleInstance::Role::NoAnswer:
      say(stderr, SingleInstance::noAnswerMessage(files, instance.requestDelivered()));
      return 1;
    case SingleInstance::Role::Primary: break;
  }
  // Not fatal: this player works as usual, only later launches cannot hand it their files.
  if (!instance.listenError().isEmpty()) {
    say(stderr, QStringLiteral("wavemoor: later launches cannot reach this one (%1)\n").arg(instance.listenError()));
  }

  QApplication::setWindowIcon(applicationIcon());
  // The empty third field is the quit function, which the delegate's constructor replaces with
  // QCoreApplication::quit(). Declared after `app` and `instance`, the delegate is destroyed
  // first, while the QApplication its widgets need still exists.
  AppDelegate delegate({QSystemTrayIcon::isSystemTrayAvailable(), files, {}, true, line.subtune});
  // openFiles() uses the player window, which applicationDidFinishLaunching() makes, so that call
  // has to come before any request is delivered.
  QObject::connect(&instance, &SingleInstance::filesReceived, &delegate, &AppDelegate::openFiles);
  delegate.applicationDidFinishLaunching();
  return QApplication::exec();
}

}  // namespace wavemoor::app
