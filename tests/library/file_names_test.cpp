/*
 * Checks how file names whose bytes are not valid UTF-8 are detected, spelled out for display and
 * reported. Raw names first go through the exactness test and the marking. Then a real folder is
 * scanned, and the names found there feed the note about tunes left out.
 */
#include "library/file_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace wavemoor::library;

TEST(FileNames, UndecodableBytesAreFoundAndMarked) {
  struct Case {
    QByteArray bytes;
    bool exact;
    const char* shown;
  };
  const Case cases[] = {
      {"Plain.sid", true, "Plain.sid"},       {"J\xc3\xbcrgen.sid", true, "J\xc3\xbcrgen.sid"},  // UTF-8
      {"Caf\xe9.sid", false, "Caf\\xE9.sid"},                                                    // Latin-1
      {"\xff\xfe", false, "\\xFF\\xFE"},      {"a\xc3", false, "a\\xC3"},                        // a sequence cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodesExactly(c.bytes), c.exact) << c.shown;
    EXPECT_EQ(markedName(c.bytes).toStdString(), c.shown);
  }
}

TEST(FileNames, AFolderNamesItsUndecodableTunesOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray folder = QFile::encodeName(dir.path());
  for (const char* name : {"/Caf\xe9.sid", "/Good.sid", "/Note\xe9.txt"}) {
    // The raw call takes the name's bytes as they stand, so the lone E9 byte reaches the disk
    // unchanged.
    const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Good.sid decodes and the .txt file is no tune, so one of the three names remains.
  const QStringList names = undecodableTuneNames(dir.path());
  EXPECT_EQ(names, QStringList{QStringLiteral("Caf\\xE9.sid")});
  EXPECT_EQ(leftOutNote(names, QStringLiteral("/music")).toStdString(),
            "wavemoor: 1 tune file is left out of /music: its name is not valid UTF-8, so the player cannot open it "
            "(Caf\\xE9.sid)");
  // An empty list gives an empty note, so there is nothing to print.
  EXPECT_TRUE(leftOutNote({}, QStringLiteral("/music")).isEmpty());
  EXPECT_TRUE(undecodableTuneNames(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

}  // namespace
