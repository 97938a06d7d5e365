/*
 * Checks that playlists written to the shared settings file come back complete, also when the file
 * is damaged, cannot be written or is changed by a second player meanwhile. The fixture points
 * QSettings at a folder of its own, and the tests write or read the raw bytes there beside what
 * the store loads and saves. A store measures a save against what it loaded itself, so the order
 * of load and save across stores decides whether a save replaces or merges. The parameterised
 * tests run tables of merges and damaged files, and one test starts this binary again as a second
 * process.
 */
#include "playlists/playlist_store.h"
#include "playlists/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <unistd.h>

#include "tests/support/permission_bits.h"

// Readable values in failure messages.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace std::string_literals;
using wavemoor::Playlist;
using wavemoor::PlaylistPtr;
using wavemoor::PlaylistStore;

// Every call makes a new record without subtunes, so results are compared by content and not by
// pointer.
PlaylistPtr make(const QString& name, const QStringList& paths) {
  return std::make_shared<Playlist>(Playlist{name, paths, {}});
}

// Each test has its own settings folder; "a next run" reads the file from disk
// in a fresh folder, as a new process would (QSettings keeps what it wrote in
// memory within one process).
class PlaylistStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    useFolder(root_.filePath(QStringLiteral("run0")));
  }

  // QSettings::setPath affects only settings objects created afterwards, so the folder has to be
  // chosen before the store under test is made. Both formats are redirected, which keeps the
  // user's real settings out of the tests.
  void useFolder(const QString& folder) {
    folder_ = folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_);
  }

  // QSettings builds this path on Linux from the organisation and application names, both
  // "Wavemoor" here.
  QString file() const { return folder_ + QStringLiteral("/Wavemoor/Wavemoor.conf"); }

  // The file is closed, and so flushed, on return. A failing ASSERT leaves this helper only; the
  // calling test goes on.
  void writeFile(const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("/Wavemoor")));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // A file that cannot be opened gives empty bytes, just as an empty file does. Tests that need
  // the difference ask QFileInfo::exists.
  QByteArray readFile(const QString& name) const {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Gives bare file names, so callers put the folder in front before they read a copy.
  QStringList backups() const {
    return QDir(folder_ + QStringLiteral("/Wavemoor")).entryList({QStringLiteral("Wavemoor.conf.bad-*")});
  }

  // Copies the current bytes into run1, then run2 and so on, and loads them there with a new
  // store. Afterwards file() and backups() refer to the new folder, so checks on the earlier run's
  // files belong before this call.
  QList<PlaylistPtr> loadInNextRun() {
    const QByteArray bytes = readFile(file());
    useFolder(root_.filePath(QStringLiteral("run%1").arg(++runs_)));
    writeFile(bytes);
    return PlaylistStore().load();
  }

  // Compares order, names and paths but not subtunes, which tests have to check themselves. The
  // size is asserted first because the loop indexes both lists.
  static void expectSame(const QList<PlaylistPtr>& loaded, const QList<PlaylistPtr>& saved) {
    ASSERT_EQ(loaded.size(), saved.size());
    for (qsizetype i = 0; i < saved.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(loaded[i]);
      EXPECT_EQ(loaded[i]->name, saved[i]->name);
      EXPECT_EQ(loaded[i]->paths, saved[i]->paths);
    }
  }

  QTemporaryDir root_;
  QString folder_;
  // Number of the last folder used; run0 comes from SetUp, so the first next run is run1.
  int runs_ = 0;
};

TEST_F(PlaylistStoreTest, FirstStartHasNoPlaylistsAndWritesNothing) {
  PlaylistStore store;
  EXPECT_EQ(store.fileName(), file());
  EXPECT_TRUE(store.load().isEmpty());
  // Loading must not create the settings file.
  EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(PlaylistStoreTest, EverythingSurvivesASaveAndTheNextRun) {
  // Names need not be unique, and an empty playlist counts like any other. Strings that start with
  // @ are the hard ones, since QSettings marks its own encoded values that way, as in @Invalid(),
  // and has to escape them. Lists of one path are tried as well, because QSettings writes those
  // like a plain string.
  const QList<PlaylistPtr> saved = {
      make(QStringLiteral("Empty"), {}),
      make(QStringLiteral("Twice"), {QStringLiteral("/music/a.sid")}),
      make(QStringLiteral("Twice"), {QStringLiteral("/music/b.sid"), QStringLiteral("/music/a.sid")}),
      make(QStringLiteral("Odd paths"),
           {QStringLiteral("/music/a,b.sid"), QStringLiteral("/music/\"quoted\" 'too'.sid"),
            QStringLiteral("/music/ spaced  name .sid"), QStringLiteral("/musik/Jürgen_Äpfel_ß_日本.sid"),
            QStringLiteral("@/starts/with/at.sid"), QStringLiteral("@@twice.sid"), QStringLiteral("@Invalid()"),
            QStringLiteral("@Variant(x)"), QStringLiteral("/back\\slash.sid"), QStringLiteral("/a;b=c#d.sid"),
            QStringLiteral("/line\nbreak.sid"), QStringLiteral("/gone/deleted.sid")}),
      make(QStringLiteral("@One, \"odd\" path"), {QStringLiteral("@/alone, here.sid")}),
      make(QStringLiteral("@"), {QStringLiteral("@")}),
  };
  ASSERT_TRUE(PlaylistStore().save(saved));

  // A readable array under the key.
  const QByteArray text = readFile(file());
  // Array elements count from 1 in the file, so the first playlist is stored as 1\name, and size
  // equals the six saved.
  EXPECT_TRUE(text.contains("[WavemoorPlaylists]\n")) << text.constData();
  EXPECT_TRUE(text.contains("1\\name=Empty\n")) << text.constData();
  EXPECT_TRUE(text.contains("size=6\n")) << text.constData();

  const QList<PlaylistPtr> loaded = loadInNextRun();
  expectSame(loaded, saved);
  // Loaded records are independent and can grow.
  ASSERT_EQ(loaded.size(), saved.size());
  loaded[0]->paths.append(QStringLiteral("/music/new.sid"));
  EXPECT_TRUE(loaded[1]->paths.size() == 1 && loaded[0] != loaded[1]);
}

TEST_F(PlaylistStoreTest, ASaveReplacesWhatThisStoreLoaded) {
  PlaylistStore store;
  EXPECT_TRUE(store.load().isEmpty());
  ASSERT_TRUE(store.save({make(QStringLiteral("a"), {QStringLiteral("/1.sid")}), make(QStringLiteral("b"), {}),
                          make(QStringLiteral("c"), {})}));
  // Going from three playlists to one must remove elements 2 and 3 as well, not just lower the
  // size. Nobody else wrote in between, so the result is not marked as merged.
  const wavemoor::SaveResult r =
      store.save({make(QStringLiteral("z"), {QStringLiteral("/2.sid"), QStringLiteral("/3.sid")})});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r.merged);
  EXPECT_FALSE(readFile(file()).contains("2\\name")) << "an element of the longer list stayed behind";
  expectSame(loadInNextRun(), {make(QStringLiteral("z"), {QStringLiteral("/2.sid"), QStringLiteral("/3.sid")})});

  // Deleting the last playlist leaves an empty array, not a missing key.
  PlaylistStore next;
  // This store loads "z" first and then saves an empty list, so "z" is deleted as a playlist it
  // knew.
  next.load();
  ASSERT_TRUE(next.save({}));
  EXPECT_TRUE(readFile(file()).contains("[WavemoorPlaylists]\nsize=0\n")) << readFile(file()).constData();
  EXPECT_TRUE(loadInNextRun().isEmpty());
  EXPECT_TRUE(backups().isEmpty());
}

// A file the earlier release wrote (its bytes as that writer left them) loads,
// and saving the same playlists writes the same bytes: no subtune key appears
// unless an entry names a subtune.
TEST_F(PlaylistStoreTest, AFileWithoutSubtunesIsWrittenAsBefore) {
  // Shows the stored forms: an empty list is @Invalid(), a single path stands bare, several are
  // separated by commas, and a name with a comma is quoted. A leading @ and a backslash are
  // doubled, so @@odd loads as @odd.
  const QByteArray earlier(
      "[WavemoorPlaylists]\n"
      "1\\name=Empty\n1\\paths=@Invalid()\n"
      "2\\name=One\n2\\paths=/music/a.sid\n"
      "3\\name=\"Two, with comma\"\n3\\paths=/music/b.sid, /musik/J\xc3\xbcrgen \\\"q\\\".sid\n"
      "4\\name=@@odd\n4\\paths=@@x, back\\\\slash\n"
      "size=4\n");
  writeFile(earlier);
  PlaylistStore store;
  const QList<PlaylistPtr> loaded = store.load();
  expectSame(loaded, {make(QStringLiteral("Empty"), {}), make(QStringLiteral("One"), {QStringLiteral("/music/a.sid")}),
                      make(QStringLiteral("Two, with comma"),
                           {QStringLiteral("/music/b.sid"), QStringLiteral("/musik/Jürgen \"q\".sid")}),
                      make(QStringLiteral("@odd"), {QStringLiteral("@x"), QStringLiteral("back\\slash")})});
  for (const PlaylistPtr& p : loaded) EXPECT_TRUE(p->subtunes.isEmpty());
  // The same list, and one whose subtunes are all "none", store the same bytes.
  loaded[2]->subtunes = {0, 0};
  ASSERT_TRUE(store.save(loaded));
  // Byte equality is stricter than loading the same playlists: it also fails if a key is added or
  // a value is quoted in another way.
  EXPECT_EQ(readFile(file()), earlier);
  EXPECT_TRUE(backups().isEmpty());
}

TEST_F(PlaylistStoreTest, SubtunesAreStoredOnePerPathOnlyWhenNamed) {
  PlaylistStore store;
  store.load();
  auto lowland =
      make(QStringLiteral("Suite"), {QStringLiteral("/a.sid"), QStringLiteral("/b.sid"), QStringLiteral("/a.sid")});
  // Subtunes go by position, so the same path can occur twice with different ones, here 2 and 3.
  // The 0 in the middle says that /b.sid names none and keeps the 3 lined up with the last path.
  lowland->subtunes = {2, 0, 3};
  auto one = make(QStringLiteral("One"), {QStringLiteral("/c.sid")});
  one->subtunes = {7};
  auto plain = make(QStringLiteral("Plain"), {QStringLiteral("/d.sid")});
  ASSERT_TRUE(store.save({lowland, one, plain}));
  const QByteArray text = readFile(file());
  EXPECT_TRUE(text.contains("1\\subtunes=2, 0, 3\n")) << text.constData();
  // Plain is the third playlist and names no subtune, so it gets no key.
  EXPECT_FALSE(text.contains("3\\subtunes")) << text.constData();
  const QList<PlaylistPtr> loaded = loadInNextRun();
  ASSERT_EQ(loaded.size(), 3);
  EXPECT_EQ(loaded[0]->subtunes, (QList<int>{2, 0, 3}));
  EXPECT_EQ(loaded[1]->subtunes, QList<int>{7});
  EXPECT_TRUE(loaded[2]->subtunes.isEmpty());
  EXPECT_TRUE(backups().isEmpty());
}

// Two players on one settings file, each with its own store: the first loads,
// the second loads, changes and saves, then the first changes and saves.
struct MergeCase {
  const char* what;
  // Each step changes one player's list: "+N" adds playlist N, "-N" deletes
  // it, "N+path" adds a path to N, "N>M" renames N to M.
  std::vector<const char*> other;
  std::vector<const char*> mine;
  const char* stored;  // the stored playlists afterwards: "name:path,path;name:..."
};

// GoogleTest uses this overload to print a case by its label; without it a failure would show the
// bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.what; }

class Merge : public PlaylistStoreTest, public testing::WithParamInterface<MergeCase> {
 protected:
  // Changes go through the shared records, as an edit of a loaded playlist does: adding a path or
  // renaming keeps the same pointer in the list. Deleting takes the pointer out.
  static void apply(QList<PlaylistPtr>& lists, const std::vector<const char*>& steps) {
    for (const char* step : steps) {
      const QString s = QString::fromUtf8(step);
      // Finds the first playlist with the name, or gives a null pointer.
      const auto named = [&lists](const QString& name) {
        for (const PlaylistPtr& p : lists)
          if (p->name == name) return p;
        return PlaylistPtr();
      };
      if (s.startsWith(QLatin1Char('+'))) {
        lists.append(make(s.mid(1), {}));
      } else if (s.startsWith(QLatin1Char('-'))) {
        lists.removeOne(named(s.mid(1)));
      } else {
        // The sign decides how the step is split: "A+/t.sid" adds /t.sid to A, "A>Mine" renames A
        // to Mine. The second part takes everything after the first sign.
        const QChar op = s.contains(QLatin1Char('+')) ? QLatin1Char('+') : QLatin1Char('>');
        const PlaylistPtr p = named(s.section(op, 0, 0));
        if (p == nullptr) {
          // A step that names no playlist is a mistake in the table and fails the test instead of
          // being passed over.
          ADD_FAILURE() << "no playlist for step " << step;
          continue;
        }
        if (op == QLatin1Char('+'))
          p->paths.append(s.section(op, 1));
        else
          p->name = s.section(op, 1);
      }
    }
  }
  // Writes the lists in the form of the stored column, for example "A:/a.sid;B:" for A with one
  // path and B with none.
  static QString describe(const QList<PlaylistPtr>& lists) {
    QStringList parts;
    for (const PlaylistPtr& p : lists) parts << p->name + QLatin1Char(':') + p->paths.join(QLatin1Char(','));
    return parts.join(QLatin1Char(';'));
  }
};

TEST_P(Merge, NothingEitherPlayerStoredIsLost) {
  const MergeCase& c = GetParam();
  {
    // Both players start from the same stored lists: A with /a.sid and an empty B.
    PlaylistStore seed;
    seed.load();
    ASSERT_TRUE(seed.save({make(QStringLiteral("A"), {QStringLiteral("/a.sid")}), make(QStringLiteral("B"), {})}));
  }
  PlaylistStore first;
  // The first player has to load before the second saves. Its knowledge of the file is then out of
  // date at its own save, which is what forces a merge.
  QList<PlaylistPtr> mine = first.load();
  PlaylistStore second;
  QList<PlaylistPtr> theirs = second.load();
  apply(theirs, c.other);
  ASSERT_TRUE(second.save(theirs));

  apply(mine, c.mine);
  const wavemoor::SaveResult r = first.save(mine);
  ASSERT_TRUE(r) << r.problem.toStdString();
  // The same text is expected from the returned playlists and from the file, so the window can
  // show the returned list without loading again.
  EXPECT_EQ(describe(r.playlists).toStdString(), c.stored) << "the window's list";
  EXPECT_EQ(describe(loadInNextRun()).toStdString(), c.stored) << "the file";
  // The records the first player holds are the ones it shows.
  for (const PlaylistPtr& p : r.playlists)
    if (mine.contains(p)) {
      EXPECT_EQ(std::count(mine.begin(), mine.end(), p), 1);
    }
}

// A change wins over a deletion: A deleted by one and extended by the other stays. A deletion wins
// over a playlist left alone. Added paths are joined, mine first: /a.sid, /m.sid, /t.sid. A rename
// counts as a deletion plus an addition, so after two renames of A both Mine and Theirs exist,
// each with /a.sid. Playlists from the other player follow mine, and an equal addition on both
// sides is stored once.
INSTANTIATE_TEST_SUITE_P(
    Cases, Merge,
    testing::Values(
        MergeCase{"both add", {"+Theirs"}, {"+Mine"}, "A:/a.sid;B:;Mine:;Theirs:"},
        MergeCase{"they add a path, I add a playlist", {"A+/t.sid"}, {"+Mine"}, "A:/a.sid,/t.sid;B:;Mine:"},
        MergeCase{"both add paths", {"A+/t.sid"}, {"A+/m.sid"}, "A:/a.sid,/m.sid,/t.sid;B:"},
        MergeCase{"they delete, I leave it", {"-A"}, {"+Mine"}, "B:;Mine:"},
        MergeCase{"they delete, I change it", {"-A"}, {"A+/m.sid"}, "A:/a.sid,/m.sid;B:"},
        MergeCase{"I delete, they leave it", {"+Theirs"}, {"-A"}, "B:;Theirs:"},
        MergeCase{"I delete, they change it", {"A+/t.sid"}, {"-A"}, "B:;A:/a.sid,/t.sid"},
        MergeCase{"they rename", {"A>Renamed"}, {"B+/m.sid"}, "B:/m.sid;Renamed:/a.sid"},
        MergeCase{"both rename", {"A>Theirs"}, {"A>Mine"}, "Mine:/a.sid;B:;Theirs:/a.sid"},
        MergeCase{"both add the same", {"+Same", "Same+/s.sid"}, {"+Same", "Same+/s.sid"}, "A:/a.sid;B:;Same:/s.sid"}),
    [](const testing::TestParamInfo<MergeCase>& param) {
      std::string name = param.param.what;
      // GoogleTest does not accept spaces or punctuation in test names, so "both add" becomes
      // "both_add". The cast is needed because isalnum is undefined for negative char values.
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

struct Loaded {
  const char* name;
  // {"A"} in the table therefore stands for A with /p.sid, and {"B", false} for B without paths.
  bool hasPath = true;  // the paths {"/p.sid"}, else none
};

struct DamagedCase {
  const char* what;
  // A std::string and not a C string, since some cases hold NUL bytes.
  std::string file;
  std::vector<Loaded> loaded;
  // Whether the first save must put a copy of the damaged file aside.
  bool keepsCopy;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

// Every writer of the settings file goes through one rule: the preferences
// saved on quit copy a file of random bytes aside before they rewrite it,
// once, and the playlists' save after them makes no second copy.
TEST_F(PlaylistStoreTest, EveryWriterKeepsACopyOfAFileThatCannotBeReadInFull) {
  // The length is given because a NUL byte stands among the bytes and would otherwise end the
  // array there.
  const QByteArray original("\x8f\x13\xd2\x00\x7a\xe9\x41\x0b\xc4\xff[\x5e\x90\n\x02\xa7=\x01", 18);
  writeFile(original);
  PlaylistStore store;
  const QList<PlaylistPtr> loaded = store.load();

  testing::internal::CaptureStderr();
  // The preferences are written after the playlists were loaded and before they are saved, so the
  // copy has to come from the first of these two writes.
  EXPECT_TRUE(wavemoor::settings_file::store(QStringLiteral("window/geometry"), QByteArray("geometry")));
  EXPECT_TRUE(wavemoor::settings_file::store(QStringLiteral("player/volume"), 500));
  const bool saved = store.save({make(QStringLiteral("A"), {QStringLiteral("/p.sid")})}).saved;
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(saved);

  const QStringList copies = backups();
  ASSERT_EQ(copies.size(), 1) << said;
  EXPECT_EQ(readFile(folder_ + QStringLiteral("/Wavemoor/") + copies[0]), original);
  // One line on stderr for three writes: the message belongs to the copy, not to each save.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  QSettings written(file(), QSettings::IniFormat);
  // The playlists' save comes last and must keep the volume stored before it.
  EXPECT_EQ(written.value(QStringLiteral("player/volume")).toInt(), 500);
}

class DamagedFile : public PlaylistStoreTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, LoadsWhatItCanAndKeepsACopyBeforeReplacingIt) {
  const DamagedCase& c = GetParam();
  const QByteArray original = QByteArray::fromStdString(c.file);
  writeFile(original);

  PlaylistStore store;
  const QList<PlaylistPtr> loaded = store.load();
  ASSERT_EQ(loaded.size(), static_cast<qsizetype>(c.loaded.size()));
  for (std::size_t i = 0; i < c.loaded.size(); ++i) {
    EXPECT_EQ(loaded[qsizetype(i)]->name, QString::fromUtf8(c.loaded[i].name));
    EXPECT_EQ(loaded[qsizetype(i)]->paths, c.loaded[i].hasPath ? QStringList{QStringLiteral("/p.sid")} : QStringList{});
  }
  // Repair waits for a save: after loading alone, the damaged bytes are still in place.
  EXPECT_EQ(readFile(file()), original) << "loading changed the file";

  testing::internal::CaptureStderr();
  const bool saved = store.save(loaded).saved;
  // The second save finds a file the store has just rewritten, so it must make no further copy and
  // print nothing.
  const bool savedAgain = store.save(loaded).saved;
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(saved && savedAgain);

  const QStringList copies = backups();
  if (c.keepsCopy) {
    ASSERT_EQ(copies.size(), 1) << "one copy, made before the first save only";
    const QString copy = folder_ + QStringLiteral("/Wavemoor/") + copies[0];
    // The copy is compared with the original bytes, so what could not be loaded can still be
    // recovered from it.
    EXPECT_EQ(readFile(copy), original);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The message has to give the full path of the copy, so that the user can find it.
    EXPECT_NE(said.find(copy.toStdString()), std::string::npos) << said;
  } else {
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(said, "");
  }
  PlaylistStore next;
  // What was rescued from the damaged file must load unchanged from the rewritten one.
  expectSame(next.load(), loaded);
}

// A copy is due when a rewrite would lose something: an unknown key, an element past the size, an
// earlier section of the same name or bytes that are not UTF-8. A playlist without paths loses
// nothing and needs none. In "wrong shapes", element 2 has a list as its name and 4 has no name,
// so both are dropped; 3 loads without paths because they are of the wrong type, leaving A, B and
// C. With no size both elements load, and with a huge one the single element that exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    testing::Values(
        DamagedCase{
            "clean", "[Other]\nkept=1\n\n[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n", {{"A"}}, false},
        DamagedCase{"unparsable section",
                    "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n[broken\nx=1\n",
                    {{"A"}},
                    true},
        // Bytes that are no text lose themselves in a rewrite, wherever they are.
        DamagedCase{"binary garbage",
                    "\x01\xff\xfe=\x80\n\n[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n",
                    {{"A"}},
                    true},
        DamagedCase{
            "random bytes", std::string("\x8f\x13\xd2\x00\x7a\xe9\x41\x0b\xc4\xff\x5e\x90\n\x02\xa7", 15), {}, true},
        DamagedCase{"wrong shapes",
                    "[WavemoorPlaylists]\n"
                    "1\\name=A\n1\\paths=/p.sid\n"
                    "2\\name=a, list\n2\\paths=/p.sid\n"  // a name that is a list
                    "3\\name=B\n3\\paths=@ByteArray(/p.sid)\n"
                    "4\\paths=/p.sid\n"
                    "5\\name=C\n5\\paths=/p.sid\n"
                    "size=6\n",
                    {{"A"}, {"B", false}, {"C"}},
                    true},
        DamagedCase{"cut short before its size",
                    "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\n2\\name=B\n2\\paths=/p.sid\n",
                    {{"A"}, {"B"}},
                    true},
        DamagedCase{"elements past its size",
                    "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\n2\\name=B\n2\\paths=/p.sid\nsize=1\n",
                    {{"A"}},
                    true},
        DamagedCase{"huge size", "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=2000000000\n", {{"A"}}, true},
        DamagedCase{"size not a number", "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=many\n", {{"A"}}, true},
        DamagedCase{"odd index",
                    "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nx\\name=B\n01\\name=C\nsize=1\n",
                    {{"A"}},
                    true},
        DamagedCase{"extra key in an element",
                    "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\n1\\colour=red\nsize=1\n",
                    {{"A"}},
                    true},
        DamagedCase{"a plain value", "[General]\nWavemoorPlaylists=/p.sid\n", {}, true},
        // Files that do not parse, yet the save that follows succeeds and says
        // so: one line, the copy.
        DamagedCase{"garbage",
                    "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR=\n[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n"s,
                    {{"A"}},
                    true},
        DamagedCase{"NUL-prefixed", "\0\0\0[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n"s, {}, true},
        DamagedCase{"BOM and CRLF",
                    "\xEF\xBB\xBF[WavemoorPlaylists]\r\n1\\name=A\r\n1\\paths=/p.sid\r\nsize=1\r\n",
                    {{"A"}},
                    true},
        // Odd entries: the playlist loads with what can be read.
        DamagedCase{"a name and no paths",
                    "[WavemoorPlaylists]\n1\\name=A\n2\\name=B\n2\\paths=/p.sid\nsize=2\n",
                    {{"A", false}, {"B"}},
                    false},
        DamagedCase{"a path holding a NUL byte",
                    "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid, @String(/b\\0\\x63.sid)\nsize=1\n",
                    {{"A"}},
                    true},
        DamagedCase{"bytes that are not UTF-8",
                    "[WavemoorPlaylists]\n1\\name=A\xff\n1\\paths=/p.sid\nsize=1\n",
                    {{"A\xff"}},
                    true},
        DamagedCase{"the section twice",
                    "[WavemoorPlaylists]\n1\\name=Lost\n1\\paths=/p.sid\nsize=1\n[Other]\na=1\n"
                    "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n",
                    {{"A"}},
                    true},
        DamagedCase{"subtunes that do not fit",
                    "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\n1\\subtunes=1, 2\n"
                    "2\\name=B\n2\\paths=/p.sid\n2\\subtunes=x\nsize=2\n",
                    {{"A"}, {"B"}},
                    true}),
    [](const testing::TestParamInfo<DamagedCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(PlaylistStoreTest, AFileThatCannotBeReadIsNeverReplaced) {
  // mkpath creates a directory with the name of the settings file, so the path exists but cannot
  // be read as a file.
  ASSERT_TRUE(QDir().mkpath(file()));  // a folder where the file should be
  PlaylistStore store;
  EXPECT_TRUE(store.load().isEmpty());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.save({make(QStringLiteral("A"), {})}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  // The refused save must not have removed or replaced what stands in its way.
  EXPECT_TRUE(QFileInfo(file()).isDir());
}

TEST_F(PlaylistStoreTest, AFolderThatCannotBeWrittenFailsTheSave) {
  ASSERT_TRUE(QDir().mkpath(folder_));
  // With a plain file of this name the settings folder cannot be created, so the save fails before
  // it gets to the settings file itself.
  QFile blocker(folder_ + QStringLiteral("/Wavemoor"));  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  PlaylistStore store;
  EXPECT_TRUE(store.load().isEmpty());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.save({make(QStringLiteral("A"), {})}));
  const std::string said = testing::internal::GetCapturedStderr();
  // The whole text is compared, so the message must name the obstacle and nothing else may be
  // printed.
  EXPECT_EQ(said, "wavemoor: playlists not saved: " + folder_.toStdString() +
                      "/Wavemoor is a file where a folder should be\n");
}

TEST_F(PlaylistStoreTest, AReadOnlyFileLoadsButIsNotWritten) {
  const QByteArray original("[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n");
  writeFile(original);
  // Taking away the write bits still allows reading, so load works and save has to fail.
  ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0444), 0);
  const wavemoor::testing::PermissionBitsHold hold;  // as root too
  // Permission bits do not stop a process with root's rights. If the file still opens for writing,
  // the refusal cannot be provoked and the test is skipped.
  if (wavemoor::testing::canOpenForWriting(QFile::encodeName(file()).toStdString()))
    GTEST_SKIP() << "this process writes files whatever their permission bits";
  PlaylistStore store;
  const QList<PlaylistPtr> loaded = store.load();
  ASSERT_EQ(loaded.size(), 1);
  // The change makes sure that the save has something new to write.
  loaded[0]->paths.append(QStringLiteral("/q.sid"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.save(loaded));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(readFile(file()), original);
}

}  // namespace

namespace {

// Two real processes on one settings file, each with its own runtime folder
// (as after "su" or with XDG_RUNTIME_DIR unset), so the one-player hand-over
// does not join them: the second player, run as this test binary again.
TEST(SecondPlayer, AddsOnePlaylist) {
  const QByteArray folder = qgetenv("WAVEMOOR_TEST_SECOND_PLAYER");
  // In a normal run of all tests the variable is not set and nothing happens here. The first
  // player sets it to its settings folder.
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as the second player of TwoPlayers";
  // There is no fixture in this test, so it points QSettings at the first player's folder itself,
  // before the store is made.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(folder));
  PlaylistStore store;
  QList<PlaylistPtr> lists = store.load();
  lists.append(make(QStringLiteral("Second player's"), {QStringLiteral("/2.sid")}));
  // Ends the process at once with the result of the save as its exit code. The 3 tells a refused
  // save apart from a failed test, for which GoogleTest returns 1.
  std::exit(store.save(lists) ? 0 : 3);
}

TEST_F(PlaylistStoreTest, TwoPlayersOnOneSettingsFileBothKeepTheirNewPlaylist) {
  PlaylistStore first;
  // Loaded before the second process starts, so this store does not know the playlist that process
  // adds.
  QList<PlaylistPtr> mine = first.load();

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  QTemporaryDir runtime;
  // A runtime folder of its own keeps the second process from finding this one and handing over to
  // it.
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  env.insert(QStringLiteral("WAVEMOOR_TEST_SECOND_PLAYER"), folder_);
  second.setProcessEnvironment(env);
  // The filter restricts the new process to the second player's test; without it the whole suite
  // would start, this test included.
  second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SecondPlayer.*")});
  ASSERT_TRUE(second.waitForFinished(30000));
  // waitForFinished only says that the process ended within 30 s; the exit code says whether its
  // save succeeded.
  ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();

  mine.append(make(QStringLiteral("First player's"), {QStringLiteral("/1.sid")}));
  const wavemoor::SaveResult r = first.save(mine);
  ASSERT_TRUE(r);
  // The save must notice that the file changed since the load and report it, since the window then
  // has playlists to show that it did not have.
  EXPECT_TRUE(r.merged);
  expectSame(loadInNextRun(), {make(QStringLiteral("First player's"), {QStringLiteral("/1.sid")}),
                               make(QStringLiteral("Second player's"), {QStringLiteral("/2.sid")})});
}

// While another player holds the settings lock (a save that hangs), a save
// gives up after a few seconds and says why; nothing is written.
TEST_F(PlaylistStoreTest, ASaveWhileTheLockIsHeldIsRefusedVisibly) {
  PlaylistStore store;
  store.load();
  // No save has run yet, so the folder for the lock file does not exist and has to be made first.
  ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("/Wavemoor")));
  // The name must be the one the store locks, or the save would go through and the test would
  // fail.
  QLockFile held(file() + QStringLiteral(".playlists-lock"));
  ASSERT_TRUE(held.lock());
  testing::internal::CaptureStderr();
  const wavemoor::SaveResult r = store.save({make(QStringLiteral("A"), {})});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r);
  EXPECT_TRUE(r.problem.contains(QStringLiteral("another Wavemoor"))) << r.problem.toStdString();
  // The lock is taken before anything is written, so the refused save leaves no settings file
  // behind.
  EXPECT_FALSE(QFileInfo::exists(file()));
  held.unlock();
  // A refusal must not spoil the store: the same object saves once the lock is free.
  EXPECT_TRUE(store.save({make(QStringLiteral("A"), {})})) << "the next save goes through";
}

// Why a save failed, in the words the window shows.
TEST_F(PlaylistStoreTest, AReadOnlyFileIsNamedAsTheReason) {
  writeFile("[WavemoorPlaylists]\nsize=0\n");
  ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0444), 0);
  // Root passes this check in spite of the mode 0444, and the save would then succeed, so the test
  // is skipped.
  if (::access(QFile::encodeName(file()).constData(), W_OK) == 0)
    GTEST_SKIP() << "running with rights that write any file";
  PlaylistStore store;
  store.load();
  testing::internal::CaptureStderr();
  const wavemoor::SaveResult r = store.save({make(QStringLiteral("A"), {})});
  // The output is captured to keep the test log short and then dropped; what counts here is the
  // text in the result.
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r);
  // The reason has to name the file by its full path.
  EXPECT_EQ(r.problem.toStdString(), "the settings file " + file().toStdString() + " is read-only");
}

}  // namespace
