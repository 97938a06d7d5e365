/*
 * Follows a tune folder from the search for it to the ordered list of its files. The search tries
 * three places in turn, the listing takes one level of the folder found, and the resulting paths
 * are then sorted or extended in place. Tests of the disk build real trees in temporary folders,
 * so links, pipes and undecodable names are genuine. One test changes the working folder, which
 * the whole process shares, and must put it back.
 */
#include "library/track_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <unistd.h>

namespace wl = wavemoor::library;

// Readable values in failure messages.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Creates an empty file, or empties an existing one. The folder must already exist, and the file
// is closed when f goes out of scope.
bool touch(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly);
}

TEST(TrackLibrary, CandidatesAreTheSharedFolderBesideTheExecutableTheExecutablesFolderAndTheWorkingFolder) {
  const QString exeDir = QCoreApplication::applicationDirPath();
  const wl::TuneFolderCandidates c = wl::defaultTuneFolderCandidates();
  // cleanPath resolves the two dots in the text alone: /opt/bin/../share/wavemoor becomes
  // /opt/share/wavemoor, whether or not it exists.
  EXPECT_EQ(c.resourceDir, QDir::cleanPath(exeDir + QStringLiteral("/../share/wavemoor")));
  EXPECT_EQ(c.executableDir, exeDir);
  EXPECT_EQ(c.workingDir, QDir::currentPath());
}

// Which of the three places holds a "sids" folder (F), a file named "sids" (f) or nothing (-).
struct SearchCase {
  const char* places;  // resource, executable, working
  int expected;        // index of the place whose "sids" is found, -1 for none
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// SearchCase. Failures then show a case as "-FF".
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.places; }

class TuneFolderSearch : public testing::TestWithParam<SearchCase> {};

// Builds the three places as folders 0, 1 and 2 from the letters of the case, then expects the
// path at the expected index.
TEST_P(TuneFolderSearch, TakesTheFirstPlaceWithASidsFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QStringList places;
  for (int i = 0; i < 3; ++i) {
    const QString place = root.filePath(QString::number(i));
    ASSERT_TRUE(QDir().mkpath(place));
    const char kind = GetParam().places[i];
    if (kind == 'F') {
      ASSERT_TRUE(QDir().mkdir(place + QStringLiteral("/sids")));
    } else if (kind == 'f') {
      // A plain file of that name must not end the search: "fF-" goes on to the second place.
      ASSERT_TRUE(touch(place + QStringLiteral("/sids")));
    }
    places << place;
  }
  // No match is a null string, which compares equal to an empty one.
  const QString expected = GetParam().expected < 0 ? QString() : places[GetParam().expected] + QStringLiteral("/sids");
  EXPECT_EQ(wl::findTuneFolder({places[0], places[1], places[2]}), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TuneFolderSearch,
                         testing::Values(SearchCase{"---", -1}, SearchCase{"FFF", 0}, SearchCase{"-F-", 1},
                                         SearchCase{"-FF", 1}, SearchCase{"--F", 2}, SearchCase{"fF-", 1},
                                         SearchCase{"ff-", -1}));

TEST(TrackLibrary, AnUnknownPlaceIsNotTheWorkingFolder) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  // This folder is the bait: a search that took an empty place for the current folder would find
  // it.
  ASSERT_TRUE(QDir().mkdir(work.filePath(QStringLiteral("sids"))));
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(work.path()));
  const QString found = wl::findTuneFolder({QString(), QString(), QString()});
  // Restored before the temporary folder is deleted, so later tests do not run in a folder that is
  // gone.
  QDir::setCurrent(before);
  EXPECT_EQ(found, QString());
}

TEST(TrackLibrary, ListsTheTuneFilesOfOneLevel) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir sids(dir.path());
  // The suffix matches in any case and hidden files count, but a bare .sid has no name before its
  // suffix and is left out.
  for (const char* name :
       {"a.sid", "B.SID", "c.Sid", ".hidden.sid", "d.sid.bak", "e.txt", "noext", "sid", ".sid", "sidx", "f.sidx"})
    ASSERT_TRUE(touch(sids.filePath(QLatin1String(name)))) << name;
  // A folder is not a tune even when its name ends like one, and files inside subfolders are not
  // listed.
  ASSERT_TRUE(sids.mkpath(QStringLiteral("sub.sid")));
  ASSERT_TRUE(sids.mkpath(QStringLiteral("sub")));
  ASSERT_TRUE(touch(sids.filePath(QStringLiteral("sub/inner.sid"))));
  // A link to a file is listed under its own name. The next one points at nothing and must be
  // dropped.
  ASSERT_TRUE(QFile::link(sids.filePath(QStringLiteral("a.sid")), sids.filePath(QStringLiteral("link.sid"))));
  ASSERT_TRUE(QFile::link(sids.filePath(QStringLiteral("gone")), sids.filePath(QStringLiteral("broken.sid"))));
  // A pipe has the right suffix but is no regular file, and opening one to read would wait for a
  // writer.
  ASSERT_EQ(::mkfifo(QFile::encodeName(sids.filePath(QStringLiteral("fifo.sid"))).constData(), 0600), 0);
  // A name that is not valid UTF-8 cannot be spelled as a path here.
  const QByteArray badName = QFile::encodeName(dir.path()) + "/bad-\xff.sid";
  FILE* bad = std::fopen(badName.constData(), "wb");
  ASSERT_NE(bad, nullptr);
  std::fclose(bad);

  QStringList listed = wl::listTuneFolder(dir.path());
  // The order of the listing is left open, so it is sorted here. The expected names are already
  // written in that order, capitals before small letters.
  std::sort(listed.begin(), listed.end());
  QStringList expected;
  for (const char* name : {".hidden.sid", "B.SID", "a.sid", "c.Sid", "link.sid"})
    expected << sids.filePath(QLatin1String(name));
  EXPECT_EQ(listed, expected);

  // A missing folder and an empty path both give an empty list, not an error.
  EXPECT_TRUE(wl::listTuneFolder(sids.filePath(QStringLiteral("missing"))).isEmpty());
  EXPECT_TRUE(wl::listTuneFolder(QString()).isEmpty());
}

QStringList paths(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* p : list) out << QString::fromUtf8(p);
  return out;
}

TEST(TrackLibrary, Top100OrderIsByChartRankWithUnrankedTunesLast) {
  QStringList files = paths({"/a/zzz.sid", "/a/IK_Plus.sid", "/b/commando.sid", "/a/Dragons_Lair_Part_II.sid",
                             "/a/Commando.sid", "/a/Last_Ninja.sid", "/c/Aaa.sid", "/a/Last_Ninja_2.sid"});
  // Mode 0 is the chart order. Names match by exact case, so /a/Commando.sid comes first while
  // /b/commando.sid is unranked.
  wl::sortFiles(files, 0);
  EXPECT_EQ(files.mid(0, 5), paths({"/a/Commando.sid", "/a/Last_Ninja_2.sid", "/a/Last_Ninja.sid", "/a/IK_Plus.sid",
                                    "/a/Dragons_Lair_Part_II.sid"}));
  QStringList unranked = files.mid(5);
  // Only the place of unranked tunes after the ranked ones is fixed; their order among themselves
  // is not, hence the sort.
  std::sort(unranked.begin(), unranked.end());
  EXPECT_EQ(unranked, paths({"/a/zzz.sid", "/b/commando.sid", "/c/Aaa.sid"}));
}

TEST(TrackLibrary, AToZOrderIsByDisplayNameIgnoringCase) {
  // Each file has a different folder, so sorting by the full path would give another order and
  // fail.
  const QStringList input = paths({"/z/Last_Ninja_2.sid", "/a/zebra.sid", "/m/Last_Ninja.sid", "/b/apple.SID",
                                   "/c/Banana.sid", "/0/cherry.sid", "/e/Zoids.sid"});
  const QStringList expected = paths({"/b/apple.SID", "/c/Banana.sid", "/0/cherry.sid", "/m/Last_Ninja.sid",
                                      "/z/Last_Ninja_2.sid", "/a/zebra.sid", "/e/Zoids.sid"});
  // Every mode tried here other than 0 gives this order, even the negative one.
  for (int mode : {1, 2, -1}) {
    SCOPED_TRACE(mode);
    // A fresh copy for each mode, as sortFiles works in place and a sorted list would hide a mode
    // that does nothing.
    QStringList files = input;
    wl::sortFiles(files, mode);
    EXPECT_EQ(files, expected);
  }
}

}  // namespace

namespace {

TEST(TrackLibrary, NewPathsJoinOnceInTheirOrder) {
  // The result is the number of paths added: /a.sid is already in the list and the second /c.sid
  // repeats a new one, so four paths add two.
  QStringList files = {QStringLiteral("/a.sid"), QStringLiteral("/b.sid")};
  EXPECT_EQ(wavemoor::library::appendNewPaths(files, {QStringLiteral("/c.sid"), QStringLiteral("/a.sid"),
                                                      QStringLiteral("/d.sid"), QStringLiteral("/c.sid")}),
            2);
  EXPECT_EQ(files, (QStringList{QStringLiteral("/a.sid"), QStringLiteral("/b.sid"), QStringLiteral("/c.sid"),
                                QStringLiteral("/d.sid")}));
  EXPECT_EQ(wavemoor::library::appendNewPaths(files, {}), 0);
}

}  // namespace
