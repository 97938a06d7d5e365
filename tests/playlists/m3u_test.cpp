// M3U lists out and in: odd file names survive the round trip, relative
// paths resolve against the list's folder, and what cannot be used is
// reported line by line without stopping the read.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "playlists/m3u.h"

namespace {

using wavemoor::m3u::Entry;

class M3uTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString touch(const QString& relative) {
    const QString path = QDir::cleanPath(dir_.filePath(relative));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
  }

  QString lists() const { return dir_.filePath(QStringLiteral("lists")); }

  QTemporaryDir dir_;
};

TEST_F(M3uTest, OddNamesRoundTripAndLieRelativeToTheList) {
  QDir().mkpath(lists());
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
  EXPECT_EQ(read.paths, (QStringList{there, absolute, absolute}));
  ASSERT_EQ(read.problems.size(), 3) << read.problems.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(read.problems[0].startsWith(QStringLiteral("line 7: unknown line")));
  EXPECT_TRUE(read.problems[1].startsWith(QStringLiteral("line 8: missing file: ")));
  EXPECT_TRUE(read.problems[2].startsWith(QStringLiteral("line 9: not a local file")));
}

TEST_F(M3uTest, ListsThatAreNotUtf8OrCannotBeReadAtAll) {
  const QString name = touch(QStringLiteral("lists/Caf\u00e9.sid"));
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
  EXPECT_FALSE(wavemoor::m3u::save(dir_.filePath(QStringLiteral("no/such/folder/x.m3u")), {}, &error));
}

}  // namespace
