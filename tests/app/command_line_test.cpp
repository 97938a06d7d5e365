/*
 * Checks the command line from two sides: parseCommandLine and canOpenWindow are called directly
 * on tables of cases, and the built program is run as a child process with the display variables
 * removed, judged by exit code and output. The collection and library tests pass state from step
 * to step through files on disk, so what one child scans or imports is what the next child, or a
 * store opened in this process, reads. Their steps therefore depend on their order, and each child
 * has to end before its results are looked at.
 */
#include "app/command_line.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>

#include "collection/library_store.h"
#include "playlists/playlist_store.h"

namespace wavemoor::app {
namespace {

// Each row gives the arguments and then the expected fields. A lone dash counts as a file, and
// after a double dash even --help is one. With two unknown options only the first is reported, and
// a.sid between them is still collected.
TEST(CommandLine, OptionsAndFiles) {
  const struct {
    QStringList arguments;
    bool help, version, listTunes;
    QStringList files;
    QString error;
  } cases[] = {
      {{}, false, false, false, {}, {}},
      {{"a.sid", "/music/b.sid"}, false, false, false, {"a.sid", "/music/b.sid"}, {}},
      {{"--help"}, true, false, false, {}, {}},
      {{"-h", "x.sid"}, true, false, false, {"x.sid"}, {}},
      {{"--version"}, false, true, false, {}, {}},
      {{"--list-tunes"}, false, false, true, {}, {}},
      {{"--", "--help", "-x.sid"}, false, false, false, {"--help", "-x.sid"}, {}},
      {{"-"}, false, false, false, {"-"}, {}},
      {{"--loud", "a.sid", "--bad"}, false, false, false, {"a.sid"}, "--loud"},
  };
  for (const auto& c : cases) {
    const CommandLine line = parseCommandLine(c.arguments);
    // The joined arguments label a failure, since the checks run in a loop and would not otherwise
    // say which row broke.
    const std::string what = c.arguments.join(' ').toStdString();
    EXPECT_EQ(line.help, c.help) << what;
    EXPECT_EQ(line.version, c.version) << what;
    EXPECT_EQ(line.listTunes, c.listTunes) << what;
    EXPECT_EQ(line.files, c.files) << what;
    EXPECT_EQ(line.error, c.error) << what;
  }
}

// The value may follow as its own argument or after an equals sign. A refused value leaves subtune
// at 0, and the error repeats the option as it was typed: "--subtune 0" when apart, "--subtune=-1"
// when joined. The refused word is consumed and does not turn up among the files.
TEST(CommandLine, SubtuneOfTheFirstFile) {
  const struct {
    QStringList arguments;
    int subtune;
    QStringList files;
    QString error;
  } cases[] = {
      {{"--subtune", "2", "a.sid"}, 2, {"a.sid"}, {}},
      {{"a.sid", "--subtune=3"}, 3, {"a.sid"}, {}},
      {{"--subtune", "0", "a.sid"}, 0, {"a.sid"}, "--subtune 0"},
      {{"--subtune", "two", "a.sid"}, 0, {"a.sid"}, "--subtune two"},
      {{"--subtune=-1"}, 0, {}, "--subtune=-1"},
      {{"a.sid", "--subtune"}, 0, {"a.sid"}, "--subtune"},
      {{"--", "--subtune", "2"}, 0, {"--subtune", "2"}, {}},
  };
  for (const auto& c : cases) {
    const CommandLine line = parseCommandLine(c.arguments);
    const std::string what = c.arguments.join(' ').toStdString();
    EXPECT_EQ(line.subtune, c.subtune) << what;
    EXPECT_EQ(line.files, c.files) << what;
    EXPECT_EQ(line.error, c.error) << what;
  }
}

// Each row after the first fills a single field, which shows that any one of the four is enough;
// only the wholly empty environment is refused.
TEST(CommandLine, AWindowNeedsADisplayOrAChosenPlatform) {
  const struct {
    DisplayEnvironment environment;
    bool canOpen;
  } cases[] = {
      {{}, false},
      {{"offscreen", {}, {}, false}, true},
      {{{}, ":0", {}, false}, true},
      {{{}, {}, "wayland-0", false}, true},
      {{{}, {}, {}, true}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(canOpenWindow(c.environment), c.canOpen);
  EXPECT_TRUE(noDisplayMessage().contains(QStringLiteral("wavemoor-render")));
  // One newline, and that at the end: the message has to stay a single line.
  EXPECT_EQ(noDisplayMessage().count(QLatin1Char('\n')), 1);
  EXPECT_TRUE(noDisplayMessage().endsWith(QLatin1Char('\n')));
}

// The real program, started with no display named anywhere.
QProcess* startWithoutDisplay(const QStringList& arguments) {
  // The caller owns the process; the tests put it in a unique_ptr at once.
  auto* process = new QProcess;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Only these three variables go. The rest of the environment is inherited, XDG folders included,
  // so that the child and this process work on the same stored data.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  process->setProcessEnvironment(environment);
  // start() does not wait, so a caller has to wait for the process before reading its exit code or
  // output.
  process->start(QStringLiteral(WAVEMOOR_EXECUTABLE), arguments);
  return process;
}

TEST(CommandLine, WithoutADisplayTheProgramSaysSoAndEnds) {
  std::unique_ptr<QProcess> process(startWithoutDisplay({}));
  ASSERT_TRUE(process->waitForFinished(30000));
  EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);  // no abort
  EXPECT_EQ(process->exitCode(), 1);
  // The whole of standard error is compared, so a further warning from the toolkit would fail here
  // too.
  EXPECT_EQ(QString::fromLocal8Bit(process->readAllStandardError()), noDisplayMessage());

  // Help needs no window: the same bare environment now gives exit code 0, and the text goes to
  // standard output.
  process.reset(startWithoutDisplay({QStringLiteral("--help")}));
  ASSERT_TRUE(process->waitForFinished(30000));
  EXPECT_EQ(process->exitCode(), 0);
  EXPECT_EQ(QString::fromLocal8Bit(process->readAllStandardOutput()), usageText());
}

TEST(CommandLine, CollectionOptions) {
  CommandLine line = parseCommandLine({"--collection", "/music/C64Music", "--search", "rob", "--scan", "1987"});
  EXPECT_EQ(line.collection, QStringLiteral("/music/C64Music"));
  EXPECT_TRUE(line.search);
  EXPECT_FALSE(line.scan);  // after --search every argument is a word to find
  EXPECT_EQ(line.searchWords, (QStringList{"rob", "--scan", "1987"}));
  line = parseCommandLine({"--collection=/music", "--scan"});
  EXPECT_EQ(line.collection, QStringLiteral("/music"));
  EXPECT_TRUE(line.scan);
  EXPECT_EQ(parseCommandLine({"--collection"}).error, QStringLiteral("--collection"));
}

// --scan and --search need no display: one summary line, then one
// tab-separated line per match.
TEST(CommandLine, CollectionScanAndSearchWithoutADisplay) {
  QTemporaryDir dir;
  const QString tune = dir.filePath(QStringLiteral("C64Music/MUSICIANS/T/Tester/Song.sid"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(tune).absolutePath()));
  // A minimal PSID tune: a version 2 header of 124 bytes, zero but for what is set below.
  QByteArray header(124, '\0');
  header.replace(0, 4, "PSID");
  // The header's numbers are 16-bit and big-endian, so a small value goes into the second byte of
  // each: version 2, data at offset 124, one song, start song 1.
  header[5] = 2, header[7] = 124, header[15] = 1, header[17] = 1;
  // Each replace covers exactly as many bytes as its text has. A wrong count would change the
  // header's length and shift the fields behind it.
  header.replace(22, 9, "Test Song");
  header.replace(54, 6, "Tester");
  header.replace(86, 9, "1999 Demo");
  QFile file(tune);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(header + QByteArray(16, '\x60'));
  // Closed before the child starts, so that no bytes are still waiting in this process's buffer
  // when it scans.
  file.close();

  std::unique_ptr<QProcess> process(
      startWithoutDisplay({QStringLiteral("--collection"), dir.path(), QStringLiteral("--scan")}));
  ASSERT_TRUE(process->waitForFinished(30000));
  EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
  EXPECT_TRUE(process->readAllStandardOutput().startsWith("1 tunes indexed: 1 found, 1 new"));

  // The second child is given no --scan; it answers from the index that the first one left on
  // disk.
  process.reset(startWithoutDisplay(
      {QStringLiteral("--collection"), dir.path(), QStringLiteral("--search"), QStringLiteral("tester")}));
  ASSERT_TRUE(process->waitForFinished(30000));
  EXPECT_EQ(process->exitCode(), 0);
  // The path is relative to C64Music although --collection named the folder above it. The
  // lower-case search word finds "Tester", and the tune, whose header has no field for a length,
  // is listed with 3:00.
  EXPECT_EQ(process->readAllStandardOutput(),
            QByteArray("MUSICIANS/T/Tester/Song.sid\tTest Song\tTester\t1999 Demo\t3:00\n"));
}

TEST(CommandLine, LibraryOptions) {
  CommandLine line = parseCommandLine({"--export-library", "out.json"});
  EXPECT_EQ(line.exportLibrary, QStringLiteral("out.json"));
  line = parseCommandLine({"--import-library=in.json"});
  EXPECT_EQ(line.importLibrary, QStringLiteral("in.json"));
  EXPECT_EQ(parseCommandLine({"--import-library"}).error, QStringLiteral("--import-library"));
}

// The library from the command line: a tune's favourite imported, the tune
// moved to another composer's folder, a rescan: its favourite and its
// playlist entry follow and the notice says so; an import that does not
// read changes nothing.
TEST(CommandLine, LibraryFollowsAMovedTuneAndRefusesGarbage) {
  QTemporaryDir dir;
  const QString from = dir.filePath(QStringLiteral("C64Music/MUSICIANS/T/Tester/Song.sid"));
  const QString to = dir.filePath(QStringLiteral("C64Music/MUSICIANS/O/Other/Song.sid"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(from).absolutePath()));
  // The target folder is made now because QFile::rename creates no folders.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(to).absolutePath()));
  QByteArray header(124, '\0');
  header.replace(0, 4, "PSID");
  header[5] = 2, header[7] = 124, header[15] = 1, header[17] = 1;
  header.replace(22, 9, "Moved One");
  QFile file(from);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(header + QByteArray(16, '\x60'));
  file.close();
  // Runs one child to its end and returns its exit code; standard error is kept only when the
  // caller passes a place for it.
  const auto run = [](const QStringList& arguments, QByteArray* err = nullptr) {
    std::unique_ptr<QProcess> process(startWithoutDisplay(arguments));
    EXPECT_TRUE(process->waitForFinished(30000));
    if (err) *err = process->readAllStandardError();
    return process->exitCode();
  };
  // Indexes the tune while it is still at its old path, before anything refers to it.
  ASSERT_EQ(run({QStringLiteral("--collection"), dir.path(), QStringLiteral("--scan")}), 0);

  const QString json = dir.filePath(QStringLiteral("in.json"));
  QFile in(json);
  ASSERT_TRUE(in.open(QIODevice::WriteOnly));
  in.write(QStringLiteral("{\"format\": \"wavemoor-library\", \"version\": 1, \"marks\": [{\"path\": \"%1\", "
                          "\"subtune\": 0, \"favourite\": true, \"rating\": 5}]}")
               .arg(from)
               .toUtf8());
  in.close();
  QByteArray err;
  ASSERT_EQ(run({QStringLiteral("--import-library"), json}, &err), 0) << err.toStdString();
  {
    // The store lives only in this block, so the playlist is saved and the store gone before the
    // next child runs. Of the two entries one is the tune that will move; the other names a file
    // that is nowhere, and must neither be counted in the notice nor dropped.
    wavemoor::PlaylistStore playlists;
    ASSERT_TRUE(playlists.save({std::make_shared<wavemoor::Playlist>(
        wavemoor::Playlist{QStringLiteral("Kept"), {from, QStringLiteral("/elsewhere/Gone.sid")}, {}})}));
  }
  // Only the folder changes; the contents and the file name stay the same.
  ASSERT_TRUE(QFile::rename(from, to));
  ASSERT_EQ(run({QStringLiteral("--collection"), dir.path(), QStringLiteral("--scan")}, &err), 0) << err.toStdString();
  EXPECT_TRUE(err.contains("1 playlist entry followed its tune to a new place")) << err.toStdString();
  {
    wavemoor::PlaylistStore playlists;
    const auto loaded = playlists.load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.front()->paths, (QStringList{to, QStringLiteral("/elsewhere/Gone.sid")}));
  }
  const QString exported = dir.filePath(QStringLiteral("out.json"));
  ASSERT_EQ(run({QStringLiteral("--export-library"), exported}), 0);
  QFile out(exported);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  // Kept byte for byte as the measure for the export after the refused import, so two exports of
  // an unchanged library have to be identical.
  const QByteArray before = out.readAll();
  EXPECT_TRUE(before.contains(to.toUtf8()));
  EXPECT_FALSE(before.contains(from.toUtf8()));

  ASSERT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The rating of 9 is what gets this import refused; the message counts entries from 1, so the
  // first is "entry 1".
  in.write("{\"format\": \"wavemoor-library\", \"version\": 1, \"marks\": [{\"path\": \"/x.sid\", \"rating\": 9}]}");
  in.close();
  EXPECT_EQ(run({QStringLiteral("--import-library"), json}, &err), 1);
  EXPECT_TRUE(err.contains("not imported, the library is unchanged: entry 1 of \"marks\" does not read"))
      << err.toStdString();
  ASSERT_EQ(run({QStringLiteral("--export-library"), exported}), 0);
  // Closed and opened again so that reading starts at the beginning of whatever file the second
  // export left at this path.
  out.close();
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_EQ(out.readAll(), before);
}

// A player killed (SIGKILL) halfway through a large import: the library
// opens afterwards, passes its check, and holds the whole import or none of it.
TEST(CommandLine, AnImportKilledHalfwayLeavesAllOrNothing) {
  // Built from XDG_CACHE_HOME, which has to be set for the test; the child inherits it.
  const QString library = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")) + "/Wavemoor/Wavemoor/library.sqlite";
  // Opens the store afresh on each call, so the count comes from disk and not from memory. The
  // limit of 1 << 30 lies far above the 150000 marks, so it cuts nothing off.
  const auto rated = [&library] {
    collection::LibraryStore store;
    EXPECT_TRUE(store.open(library));
    EXPECT_TRUE(store.notice().isEmpty()) << store.notice().toStdString();
    return store.topRated(1 << 30).size();
  };
  QTemporaryDir dir;
  // Large enough that the write takes a while and can be caught under way.
  constexpr int kMarks = 150000;
  const QString json = dir.filePath(QStringLiteral("big.json"));
  {
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format": "wavemoor-library", "version": 1, "marks": [)");
    // The comma goes before each entry but the first, and the numbered paths keep the marks
    // distinct.
    for (int i = 0; i < kMarks; ++i)
      f.write(QStringLiteral(R"(%1{"path": "/killed/tune-%2.sid", "rating": 3})").arg(i ? "," : "").arg(i).toUtf8());
    f.write("]}");
  }
  // Earlier tests may have left ratings in the same library, so the result is compared with this
  // count and not with zero.
  const std::size_t before = rated();
  std::unique_ptr<QProcess> process(startWithoutDisplay({QStringLiteral("--import-library"), json}));
  ASSERT_TRUE(process->waitForStarted(30000));
  // Killed once its write is under way (its log has grown), or not at all
  // when it was done before that could be seen.
  const QString log = library + QStringLiteral("-wal");
  // The threshold is 4 MiB (4 << 20 = 4194304 bytes); a log that does not exist yet has size 0.
  // The short waitForFinished both paces the loop and lets QProcess notice the child's end,
  // without which state() would stay Running, as no event loop runs here.
  while (process->state() == QProcess::Running && QFileInfo(log).size() < (qint64{4} << 20))
    process->waitForFinished(1);
  if (process->state() == QProcess::Running) ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
  // A killed child counts as finished too. The library is opened only after this, when the child
  // can no longer write.
  ASSERT_TRUE(process->waitForFinished(30000));
  const std::size_t after = rated();
  // With 1 rating before, only 1 or 150001 may be there afterwards; a number between them would be
  // a half-applied import.
  EXPECT_TRUE(after == before || after == before + kMarks) << before << " before, " << after << " after";
}

}  // namespace
}  // namespace wavemoor::app
