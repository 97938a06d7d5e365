#include "playlists/playlist_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <unistd.h>

// Readable values in failure messages.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using wavemoor::Playlist;
using wavemoor::PlaylistPtr;
using wavemoor::PlaylistStore;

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

  void useFolder(const QString& folder) {
    folder_ = folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_);
  }

  QString file() const { return folder_ + QStringLiteral("/Wavemoor/Wavemoor.conf"); }

  void writeFile(const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("/Wavemoor")));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  QByteArray readFile(const QString& name) const {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QStringList backups() const {
    return QDir(folder_ + QStringLiteral("/Wavemoor")).entryList({QStringLiteral("Wavemoor.conf.bad-*")});
  }

  QList<PlaylistPtr> loadInNextRun() {
    const QByteArray bytes = readFile(file());
    useFolder(root_.filePath(QStringLiteral("run%1").arg(++runs_)));
    writeFile(bytes);
    return PlaylistStore().load();
  }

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
  int runs_ = 0;
};

TEST_F(PlaylistStoreTest, FirstStartHasNoPlaylistsAndWritesNothing) {
  PlaylistStore store;
  EXPECT_EQ(store.fileName(), file());
  EXPECT_TRUE(store.load().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(PlaylistStoreTest, EverythingSurvivesASaveAndTheNextRun) {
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

TEST_F(PlaylistStoreTest, EachSaveReplacesTheWholeList) {
  PlaylistStore first;
  PlaylistStore second;  // as a second process would hold its own
  EXPECT_TRUE(first.load().isEmpty());
  EXPECT_TRUE(second.load().isEmpty());
  ASSERT_TRUE(first.save({make(QStringLiteral("a"), {QStringLiteral("/1.sid")}), make(QStringLiteral("b"), {}),
                          make(QStringLiteral("c"), {})}));
  ASSERT_TRUE(second.save({make(QStringLiteral("z"), {QStringLiteral("/2.sid"), QStringLiteral("/3.sid")})}));
  EXPECT_FALSE(readFile(file()).contains("2\\name")) << "an element of the longer list stayed behind";
  expectSame(loadInNextRun(), {make(QStringLiteral("z"), {QStringLiteral("/2.sid"), QStringLiteral("/3.sid")})});

  // Deleting the last playlist leaves an empty array, not a missing key.
  PlaylistStore store;
  ASSERT_TRUE(store.save({}));
  EXPECT_TRUE(readFile(file()).contains("[WavemoorPlaylists]\nsize=0\n")) << readFile(file()).constData();
  EXPECT_TRUE(loadInNextRun().isEmpty());
  EXPECT_TRUE(backups().isEmpty());
}

struct DamagedCase {
  const char* what;
  const char* file;
  std::vector<const char*> loadedNames;  // every loaded playlist has the paths {"/p.sid"}
  bool keepsCopy;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class DamagedFile : public PlaylistStoreTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, LoadsWhatItCanAndKeepsACopyBeforeReplacingIt) {
  const DamagedCase& c = GetParam();
  const QByteArray original(c.file);
  writeFile(original);

  PlaylistStore store;
  const QList<PlaylistPtr> loaded = store.load();
  ASSERT_EQ(loaded.size(), static_cast<qsizetype>(c.loadedNames.size()));
  for (std::size_t i = 0; i < c.loadedNames.size(); ++i) {
    EXPECT_EQ(loaded[qsizetype(i)]->name, QString::fromUtf8(c.loadedNames[i]));
    EXPECT_EQ(loaded[qsizetype(i)]->paths, QStringList{QStringLiteral("/p.sid")});
  }
  EXPECT_EQ(readFile(file()), original) << "loading changed the file";

  testing::internal::CaptureStderr();
  const bool saved = store.save(loaded);
  const bool savedAgain = store.save(loaded);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(saved && savedAgain);

  const QStringList copies = backups();
  if (c.keepsCopy) {
    ASSERT_EQ(copies.size(), 1) << "one copy, made before the first save only";
    const QString copy = folder_ + QStringLiteral("/Wavemoor/") + copies[0];
    EXPECT_EQ(readFile(copy), original);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(copy.toStdString()), std::string::npos) << said;
  } else {
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(said, "");
  }
  PlaylistStore next;
  expectSame(next.load(), loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    testing::Values(
        DamagedCase{"clean", "[Other]\nkept=1\n\n[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n", {"A"},
                    false},
        DamagedCase{"unparsable section", "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n[broken\nx=1\n",
                    {"A"}, true},
        DamagedCase{"binary garbage", "\x01\xff\xfe=\x80\n\n[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n",
                    {"A"}, false},
        DamagedCase{"wrong shapes",
                    "[WavemoorPlaylists]\n"
                    "1\\name=A\n1\\paths=/p.sid\n"
                    "2\\name=a, list\n2\\paths=/p.sid\n"  // a name that is a list
                    "3\\name=B\n3\\paths=@ByteArray(/p.sid)\n"
                    "4\\name=no paths\n"
                    "5\\paths=/p.sid\n"
                    "6\\name=C\n6\\paths=/p.sid\n"
                    "size=7\n",
                    {"A", "C"}, true},
        DamagedCase{"cut short before its size", "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\n2\\name=B\n2\\paths=/p.sid\n",
                    {"A", "B"}, true},
        DamagedCase{"elements past its size", "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\n2\\name=B\n2\\paths=/p.sid\nsize=1\n",
                    {"A"}, true},
        DamagedCase{"huge size", "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=2000000000\n", {"A"}, true},
        DamagedCase{"size not a number", "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=many\n", {"A"}, true},
        DamagedCase{"odd index", "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nx\\name=B\n01\\name=C\nsize=1\n",
                    {"A"}, true},
        DamagedCase{"extra key in an element", "[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\n1\\colour=red\nsize=1\n",
                    {"A"}, true},
        DamagedCase{"a plain value", "[General]\nWavemoorPlaylists=/p.sid\n", {}, true}),
    [](const testing::TestParamInfo<DamagedCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(PlaylistStoreTest, AFileThatCannotBeReadIsNeverReplaced) {
  ASSERT_TRUE(QDir().mkpath(file()));  // a folder where the file should be
  PlaylistStore store;
  EXPECT_TRUE(store.load().isEmpty());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.save({make(QStringLiteral("A"), {})}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(QFileInfo(file()).isDir());
}

TEST_F(PlaylistStoreTest, AFolderThatCannotBeWrittenFailsTheSave) {
  ASSERT_TRUE(QDir().mkpath(folder_));
  QFile blocker(folder_ + QStringLiteral("/Wavemoor"));  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  PlaylistStore store;
  EXPECT_TRUE(store.load().isEmpty());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.save({make(QStringLiteral("A"), {})}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "wavemoor: could not save the playlists to " + file().toStdString() + "\n");
}

TEST_F(PlaylistStoreTest, AReadOnlyFileLoadsButIsNotWritten) {
  const QByteArray original("[WavemoorPlaylists]\n1\\name=A\n1\\paths=/p.sid\nsize=1\n");
  writeFile(original);
  ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0444), 0);
  if (::access(QFile::encodeName(file()).constData(), W_OK) == 0)
    GTEST_SKIP() << "running with rights that write any file";
  PlaylistStore store;
  const QList<PlaylistPtr> loaded = store.load();
  ASSERT_EQ(loaded.size(), 1);
  loaded[0]->paths.append(QStringLiteral("/q.sid"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.save(loaded));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(readFile(file()), original);
}

}  // namespace
