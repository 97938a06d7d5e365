// M3U lists out and in: odd file names survive the round trip, relative
// paths resolve against the list's folder, and what cannot be used is
// reported line by line without stopping the read.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "playlists/m3u.h"

namespace {

using wavemoor::m3u::Entry;

// Each test gets its own temporary directory, which is removed with the fixture. Lists go into its
// "lists" folder and tunes into or beside that folder, so relative paths of both kinds occur.
class M3uTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
  // directory.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // A file that starts as a tune does (a list takes nothing else).
  QString touch(const QString& relative, const QByteArray& bytes = QByteArray("PSID") + QByteArray(120, '\0')) {
    const QString path = QDir::cleanPath(dir_.filePath(relative));
    // QFile does not create missing folders when it opens a file, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile closes when the function returns, which flushes its buffer before the caller uses
    // the path.
    file.write(bytes);
    return path;
  }

  QString lists() const { return dir_.filePath(QStringLiteral("lists")); }

  QTemporaryDir dir_;
};

TEST_F(M3uTest, OddNamesRoundTripAndLieRelativeToTheList) {
  QDir().mkpath(lists());
  // Each entry brings one difficulty: commas in name and title, a subfolder with non-ASCII letters
  // and no artist, a name starting with # and a title with a line break, and a tune outside the
  // list's folder.
  const QList<Entry> entries = {
      {touch(QStringLiteral("lists/With Spaces, and Commas.sid")), QStringLiteral("Tune, One"),
       QStringLiteral("A. Composer"), 95},
      {touch(QStringLiteral("lists/sub/Mørk Ström – 夜.sid")), QStringLiteral("Mørk"), QString(), 180},
      {touch(QStringLiteral("lists/#1 Hit.sid")), QStringLiteral("Hit\nwith a line break"), QStringLiteral("B"), -1},
      {touch(QStringLiteral("tunes/Beside.sid")), QStringLiteral("Beside"), QStringLiteral("C"), 60},
  };
  const QString list = QDir(lists()).filePath(QStringLiteral("odd.m3u8"));
  QString error;
  ASSERT_TRUE(wavemoor::m3u::save(list, entries, &error)) << error.toStdString();

  QFile file(list);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // An empty artist drops the " - " as well. The line break in a title becomes a space, since the
  // rest of the title would otherwise stand as a line of its own. "./" goes before "#1 Hit.sid"
  // because a line starting with # is not read as a path.
  EXPECT_EQ(text, QStringLiteral("#EXTM3U\n"
                                 "#EXTINF:95,A. Composer - Tune, One\n"
                                 "With Spaces, and Commas.sid\n"
                                 "#EXTINF:180,Mørk\n"
                                 "sub/Mørk Ström – 夜.sid\n"
                                 "#EXTINF:-1,B - Hit with a line break\n"
                                 "./#1 Hit.sid\n"
                                 "#EXTINF:60,C - Beside\n"
                                 "../tunes/Beside.sid\n"));

  wavemoor::m3u::ReadResult read;
  ASSERT_TRUE(wavemoor::m3u::load(list, read, &error));
  QStringList expected;
  for (const Entry& entry : entries) expected << entry.path;
  // The paths must come back absolute and in the order saved, although the list holds them
  // relative to its own folder.
  EXPECT_EQ(read.paths, expected);
  EXPECT_TRUE(read.problems.isEmpty()) << read.problems.join(QLatin1Char('\n')).toStdString();
}

TEST_F(M3uTest, ReportsWhatItSkipsAndReadsTheRest) {
  const QString there = touch(QStringLiteral("lists/There.sid"));
  const QString absolute = touch(QStringLiteral("elsewhere/Absolute.sid"));
  const QByteArray text = QByteArray("\xEF\xBB\xBF#EXTM3U\r\n") +
                          "#EXTINF:12,Someone - There\r\n"
                          "There.sid\r\n"
                          "\r\n"
                          "#PLAYLIST:ignored quietly as an extension\n"
                          "#EXTGRP:so is this\n"
                          "#some unknown directive\n"
                          "Missing.sid\n"
                          "http://example.invalid/stream.sid\n" +
                          QUrl::fromLocalFile(absolute).toEncoded() + "\n" + absolute.toUtf8() + "\n";
  const wavemoor::m3u::ReadResult read = wavemoor::m3u::parse(text, lists());
  // The file URL and the plain path name the same tune, and both are kept: a repeated entry is not
  // dropped.
  EXPECT_EQ(read.paths, (QStringList{there, absolute, absolute}));
  // An ASSERT, because the checks below index into the list of problems.
  ASSERT_EQ(read.problems.size(), 3) << read.problems.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(read.problems[0].startsWith(QStringLiteral("line 7: unknown line")));
  EXPECT_TRUE(read.problems[1].startsWith(QStringLiteral("line 8: missing file: ")));
  EXPECT_TRUE(read.problems[2].startsWith(QStringLiteral("line 9: not a local file")));
}

TEST_F(M3uTest, ListsThatAreNotUtf8OrCannotBeReadAtAll) {
  const QString name = touch(QStringLiteral("lists/Caf\u00e9.sid"));
  // The byte E9 followed by a dot is not valid UTF-8, so the text is read as Latin-1, where it
  // stands for é and matches the file made above. The single notice is about the encoding, not
  // about a missing file.
  const wavemoor::m3u::ReadResult latin = wavemoor::m3u::parse(QByteArray("Caf\xE9.sid\n"), lists());
  EXPECT_EQ(latin.paths, QStringList{name});
  ASSERT_EQ(latin.problems.size(), 1);
  EXPECT_TRUE(latin.problems[0].contains(QStringLiteral("Latin-1")));

  wavemoor::m3u::ReadResult read;
  QString error;
  EXPECT_FALSE(wavemoor::m3u::load(dir_.filePath(QStringLiteral("none.m3u")), read, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(wavemoor::m3u::load(lists(), read, &error));
  EXPECT_EQ(error, QStringLiteral("is a folder"));
  // Saving does not create missing folders; it fails.
  EXPECT_FALSE(wavemoor::m3u::save(dir_.filePath(QStringLiteral("no/such/folder/x.m3u")), {}, &error));
}

// Entries are taken as a dropped file is: a regular file with a tune's
// header, read without blocking. Everything else is left out and named.
TEST_F(M3uTest, EntriesThatAreNoTunesAreLeftOutAndNamed) {
  const QString tune = touch(QStringLiteral("lists/Tune.sid"));
  touch(QStringLiteral("lists/Text.sid"), "just text");
  const QString listPath = touch(QStringLiteral("lists/list.m3u"), "placeholder");
  QDir().mkpath(lists() + QStringLiteral("/Folder.sid"));
  const QByteArray text = "Tune.sid\n/etc/shadow\n/proc/self/mem\n/dev/zero\nlist.m3u\nText.sid\nFolder.sid\n";
  QFile list(listPath);
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write(text);
  // Closing flushes the text, so that load finds it in the file.
  list.close();
  wavemoor::m3u::ReadResult read;
  ASSERT_TRUE(wavemoor::m3u::load(listPath, read, nullptr));
  EXPECT_EQ(read.paths, QStringList{tune});
  const QString problems = read.problems.join(QLatin1Char('\n'));
  ASSERT_EQ(read.problems.size(), 6) << problems.toStdString();
  for (const QString& left :
       {QStringLiteral("line 2: left out ("), QStringLiteral("line 3: left out (not a SID tune): /proc/self/mem"),
        QStringLiteral("line 4: left out (not a regular file): /dev/zero"),
        QStringLiteral("line 5: left out (not a SID tune): ") + listPath,
        QStringLiteral("line 6: left out (not a SID tune): "), QStringLiteral("line 7: left out (is a folder): ")})
    EXPECT_TRUE(problems.contains(left)) << left.toStdString() << " in\n" << problems.toStdString();
}

// A line longer than any file name is skipped at once, and the notice
// quotes its start only.
TEST_F(M3uTest, AnOverlongLineIsSkippedAndQuotedShort) {
  const QString tune = touch(QStringLiteral("lists/Tune.sid"));
  // The long line has 8388608 - 64 = 8388544 characters, the number the notice must give. The same
  // tune before and after it shows that reading goes on.
  const QByteArray text = "Tune.sid\n" + QByteArray(8 * 1024 * 1024 - 64, 'x') + "\nTune.sid\n";
  const wavemoor::m3u::ReadResult read = wavemoor::m3u::parse(text, lists());
  EXPECT_EQ(read.paths, (QStringList{tune, tune}));
  ASSERT_EQ(read.problems.size(), 1);
  EXPECT_EQ(read.problems[0], QStringLiteral("line 2: too long for a file name, ignored: ") +
                                  QString(wavemoor::m3u::kQuotedLength, QLatin1Char('x')) +
                                  QStringLiteral("... (8388544 characters)"));
}

// A list written to a disk that takes no more (here a file-size limit, as a
// full disk refuses): the failure and its reason are reported, and neither
// the list nor a temporary is left behind; a list already there stays.
TEST_F(M3uTest, AFailedExportSaysWhyAndLeavesNothingBehind) {
  QList<Entry> entries;
  // None of these tunes exists; save writes the paths without looking for the files. At 33 to 35
  // bytes an entry, 200 of them come to about 6900 bytes, well over the limit of 1024 set below,
  // while the single entry in the kept list fits.
  for (int i = 0; i < 200; ++i) entries << Entry{dir_.filePath(QStringLiteral("t/Tune %1.sid").arg(i)), "T", "A", 60};
  const QString target = dir_.filePath(QStringLiteral("out/list.m3u8"));
  const QString kept = dir_.filePath(QStringLiteral("out/kept.m3u8"));
  QDir().mkpath(dir_.filePath(QStringLiteral("out")));
  ASSERT_TRUE(wavemoor::m3u::save(kept, entries.mid(0, 1), nullptr));
  const QByteArray before = [&] {
    QFile f(kept);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  rlimit small = old;
  // Only the soft limit is lowered, since a process without special rights could not raise a
  // lowered hard limit again.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  QString error, keptError;
  const bool saved = wavemoor::m3u::save(target, entries, &error);
  const bool keptSaved = wavemoor::m3u::save(kept, entries, &keptError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Limit and signal handling are restored before the checks: an ASSERT that fails returns at once
  // and would leave later tests with the small limit.
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(saved);
  EXPECT_EQ(error, QStringLiteral("File too large"));
  EXPECT_FALSE(keptSaved);
  EXPECT_FALSE(QFileInfo::exists(target));
  QFile f(kept);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // Hidden files are listed too, so a temporary whose name starts with a dot would also show up.
  EXPECT_EQ(QDir(dir_.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("kept.m3u8")});
}

}  // namespace
