// Files that are not what their names say, on every path that reads a tune:
// the renderer, the library scan, the author read, the controller's start,
// seek, opening files and playlist entry, and the collection's scan. Each path gives its quiet failure
// (or plays the tune), finishes promptly, and reads no more than the engine's
// 64 KiB of the file whatever its size or kind. Then the listener's library:
// database files that are damaged, foreign, newer or read-only, and import
// files that are garbage, huge or newer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "collection/index.h"
#include "collection/library_store.h"
#include "collection/scan.h"
#include "library/catalogue.h"
#include "library/track_library.h"
#include "library/tune_file.h"
#include "playback/controller_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/permission_bits.h"

namespace wavemoor::testing {
namespace {

namespace fs = std::filesystem;

const QString kTitle = QStringLiteral("Hostile Tune");
const QString kAuthor = QStringLiteral("Hostile Author");

// The test tune, cut to `size` bytes or padded with zeros to it.
std::vector<std::uint8_t> tuneOfSize(std::size_t size) {
  std::vector<std::uint8_t> bytes = psidImage(kTitle.toStdString(), kAuthor.toStdString());
  bytes.resize(size, 0);
  return bytes;
}

fs::path tuneFile(const fs::path& folder, std::size_t size) {
  const fs::path p = folder / "x.sid";
  EXPECT_TRUE(writeFile(p.string(), tuneOfSize(size)));
  return p;
}

fs::path wholeTune(const fs::path& folder) { return tuneFile(folder, psidImage("", "").size()); }

fs::path link(const fs::path& folder, const fs::path& target) {
  const fs::path p = folder / "x.sid";
  fs::create_symlink(target, p);
  return p;
}

// ---- The inputs ------------------------------------------------------------------

struct HostileInput {
  const char* name;
  fs::path (*make)(const fs::path& folder);    // makes the entry, gives its path
  void (*afterListing)(const fs::path& path);  // between listing and playing, or null
  bool unreadable;                             // its permission bits forbid reading, to root as well
  bool renders;                                // the renderer renders it
  bool plays;                                  // the player starts it and seeks in it
  bool listed;                                 // the library scan lists it
  bool author;                                 // the author read finds the header's author
};

const HostileInput kInputs[] = {
    {"Missing", [](const fs::path& f) { return link(f, f / "nothing-here.sid"); }, nullptr, false, false, false, false,
     false},
    {"FolderNamedSid",
     [](const fs::path& f) {
       fs::create_directory(f / "x.sid");
       return f / "x.sid";
     },
     nullptr, false, false, false, false, false},
    {"Fifo",
     [](const fs::path& f) {
       EXPECT_EQ(::mkfifo((f / "x.sid").c_str(), 0644), 0);
       return f / "x.sid";
     },
     nullptr, false, false, false, false, false},
    {"DevZero", [](const fs::path& f) { return link(f, "/dev/zero"); }, nullptr, false, false, false, false, false},
    {"DevNull", [](const fs::path& f) { return link(f, "/dev/null"); }, nullptr, false, false, false, false, false},
    {"Unreadable",
     [](const fs::path& f) {
       const fs::path p = wholeTune(f);
       fs::permissions(p, fs::perms::none);
       return p;
     },
     nullptr, true, false, false, true, false},
    {"Empty", [](const fs::path& f) { return tuneFile(f, 0); }, nullptr, false, false, false, true, false},
    {"Bytes85", [](const fs::path& f) { return tuneFile(f, 85); }, nullptr, false, false, false, true, false},
    // A file too short to be a tune has no author, though its bytes hold one.
    {"Bytes86", [](const fs::path& f) { return tuneFile(f, 86); }, nullptr, false, false, false, true, false},
    {"Bytes123", [](const fs::path& f) { return tuneFile(f, 123); }, nullptr, false, false, false, true, false},
    {"Bytes124", [](const fs::path& f) { return tuneFile(f, 124); }, nullptr, false, true, true, true, true},
    // Data that would run past 64 KiB from the load address: no tune.
    {"Exactly64KiB", [](const fs::path& f) { return tuneFile(f, 65536); }, nullptr, false, false, false, true, false},
    {"Over64KiB", [](const fs::path& f) { return tuneFile(f, 65537); }, nullptr, false, false, false, true, false},
    {"Sparse4GiB",
     [](const fs::path& f) {
       const fs::path p = wholeTune(f);
       EXPECT_EQ(::truncate(p.c_str(), off_t{4} << 30), 0);
       return p;
     },
     nullptr, false, false, false, true, false},
    // The data up to $FFFF exactly: a tune.
    {"DataUpToTheTopOfMemory", [](const fs::path& f) { return tuneFile(f, 124 + 0xF000); }, nullptr, false, true, true,
     true, true},
    // Headers no tune has: a text that starts with "PSID", a version, a song count.
    {"TextStartingPSID",
     [](const fs::path& f) {
       const std::string text = "PSID  this is just a text file, " + std::string(118, 'x');
       EXPECT_TRUE(writeFile((f / "x.sid").string(), std::vector<std::uint8_t>(text.begin(), text.end())));
       return f / "x.sid";
     },
     nullptr, false, false, false, true, false},
    {"Version8",
     [](const fs::path& f) {
       std::vector<std::uint8_t> bytes = tuneOfSize(psidImage("", "").size());
       bytes[5] = 8;
       EXPECT_TRUE(writeFile((f / "x.sid").string(), bytes));
       return f / "x.sid";
     },
     nullptr, false, false, false, true, false},
    {"SongCount30067",
     [](const fs::path& f) {
       std::vector<std::uint8_t> bytes = tuneOfSize(psidImage("", "").size());
       bytes[14] = 30067 >> 8, bytes[15] = 30067 & 0xFF;
       EXPECT_TRUE(writeFile((f / "x.sid").string(), bytes));
       return f / "x.sid";
     },
     nullptr, false, false, false, true, false},
    {"SymlinkLoop", [](const fs::path& f) { return link(f, "x.sid"); }, nullptr, false, false, false, false, false},
    // Only the renderer, given the raw bytes of its argument, can name it;
    // a name that does not decode loses its bytes in a QString path.
    {"NameNotUtf8",
     [](const fs::path& f) {
       const fs::path p = f / "tune-\xff\xfe.sid";
       EXPECT_TRUE(writeFile(p.string(), tuneOfSize(psidImage("", "").size())));
       return p;
     },
     nullptr, false, true, false, false, false},
    {"DeletedAfterListing", wholeTune, [](const fs::path& p) { fs::remove(p); }, false, false, false, true, false},
    {"TruncatedAfterListing", wholeTune, [](const fs::path& p) { fs::resize_file(p, 100); }, false, false, false, true,
     false},
};

void PrintTo(const HostileInput& in, std::ostream* os) { *os << in.name; }

enum class Path {
  Renderer,
  LibraryScan,
  AuthorRead,
  PlaySIDFile,
  SeekToTime,
  OpenFiles,
  PlaylistEntry,
  CollectionScan
};

struct ReadingPath {
  Path path;
  const char* name;
};
void PrintTo(const ReadingPath& p, std::ostream* os) { *os << p.name; }

const ReadingPath kPaths[] = {
    {Path::Renderer, "Renderer"},           {Path::LibraryScan, "LibraryScan"},       {Path::AuthorRead, "AuthorRead"},
    {Path::PlaySIDFile, "PlaySIDFile"},     {Path::SeekToTime, "SeekToTime"},         {Path::OpenFiles, "OpenFiles"},
    {Path::PlaylistEntry, "PlaylistEntry"}, {Path::CollectionScan, "CollectionScan"},
};

// ---- Guards ------------------------------------------------------------------------

// Fails the whole run with a message, rather than hanging, when a case blocks.
class Watchdog {
 public:
  explicit Watchdog(std::string what) : what_(std::move(what)), thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  static constexpr std::chrono::seconds kLimit{60};
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, kLimit, [this] { return done_; })) return;
    std::fprintf(stderr, "FAILED: %s did not finish within %lld s\n", what_.c_str(),
                 static_cast<long long>(kLimit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  std::string what_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is in place
};

// Bytes this process (and its children once waited for) has read through
// read() and its kin; 0 where unknown.
std::uint64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// Reads beside the tune file's that a path may make (the settings, a slurp
// of the renderer's output).
constexpr std::uint64_t kReadSlack = 16 * 1024;

bool canOpen(const fs::path& p) { return canOpenForReading(p); }

// ---- The renderer, run as a program ------------------------------------------------

struct RenderResult {
  int status = -1;  // exit status; -1 when killed or it did not end in time
  std::string out, err;
  long peakKiB = 0;  // the child's largest resident size
};

RenderResult runRenderer(std::vector<std::string> args, bool permissionBits) {
  args.insert(args.begin(), WAVEMOOR_RENDER_EXE);
  ChildOptions options;
  options.heldToPermissionBits = permissionBits;
  const ChildResult child = runChild(args, options);
  return {child.status, child.out, child.err, child.peakKiB};
}

// ---- The table ---------------------------------------------------------------------

using Param = std::tuple<HostileInput, ReadingPath>;

class HostileInputTest : public ControllerTest, public ::testing::WithParamInterface<Param> {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    folder_ = fs::path(dir_.filePath(QStringLiteral("hostile")).toStdString());
    fs::create_directory(folder_);
    fs::create_directory(fs::path(dir_.path().toStdString()) / "out");
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
    fs::remove_all(folder_, ec);  // the sparse file goes here at the latest
    index_.reset();
    ControllerTest::TearDown();
  }

  const HostileInput& input() const { return std::get<0>(GetParam()); }
  void afterListing(const fs::path& p) const {
    if (input().afterListing) input().afterListing(p);
  }
  fs::path work() const { return fs::path(dir_.path().toStdString()); }

  void render(const fs::path& p);
  void scan(const fs::path& p);
  void readAuthor(const QString& path);
  void play(const QString& path);
  void seek(const fs::path& p, const QString& path);
  void open(const QString& path);
  void playFromPlaylist(const fs::path& p, const QString& path);
  void indexCollection(const fs::path& p);

  QString expectedAuthor() const { return input().author ? kAuthor : QString(); }

  fs::path folder_;
  std::optional<collection::Index> index_;
};

TEST_P(HostileInputTest, GivesItsPathsBehaviourWithoutBlockingOrReadingTheWholeFile) {
  const HostileInput& in = input();
  const auto& [path, pathName] = std::get<1>(GetParam());
  const fs::path p = in.make(folder_);
  // The Qt paths take file names as a file dialog or a folder listing gives them.
  const QString qpath = QFile::decodeName(QByteArray::fromStdString(p.string()));

  std::optional<PermissionBitsHold> hold;
  if (in.unreadable && path != Path::Renderer) {
    hold.emplace();
    if (canOpen(p)) GTEST_SKIP() << "this process reads files whatever their permission bits";
  }

  // The index's driver and cache are ready before the count starts: what is
  // counted is the scan's reading of the entry.
  if (path == Path::CollectionScan) {
    index_.emplace();
    ASSERT_TRUE(index_->open(dir_.filePath(QStringLiteral("cache/index.sqlite"))));
    EXPECT_EQ(index_->count(), 0);
  }

  const Watchdog watchdog(std::string(in.name) + " on " + pathName);
  const std::uint64_t readBefore = bytesRead();
  switch (path) {
    case Path::Renderer: render(p); break;
    case Path::LibraryScan: scan(p); break;
    case Path::AuthorRead:
      afterListing(p);
      readAuthor(qpath);
      break;
    case Path::PlaySIDFile:
      afterListing(p);
      play(qpath);
      break;
    case Path::SeekToTime: seek(p, qpath); break;
    case Path::OpenFiles:
      afterListing(p);
      open(qpath);
      break;
    case Path::PlaylistEntry: playFromPlaylist(p, qpath); break;
    case Path::CollectionScan: indexCollection(p); break;
  }
  // The tune file's 64 KiB at most, plus a little for everything else; the
  // renderer is held to what it reads for a small tune (render() checks).
  if (path != Path::Renderer) {
    EXPECT_LE(bytesRead() - readBefore, kTuneFileLimit + kReadSlack);
  }
}

// What the renderer reads when it renders a small tune: its own start-up
// (the loader, a sanitizer's runtime) and the tune. Measured once.
std::uint64_t rendererBaseline(const fs::path& work) {
  static const std::uint64_t baseline = [&work] {
    const fs::path tune = work / "baseline.sid";
    EXPECT_TRUE(writeFile(tune.string(), psidImage("", "")));
    const std::uint64_t before = bytesRead();
    const fs::path wav = work / "baseline.wav";
    const RenderResult r = runRenderer({"-q", "-t", "1", "-o", wav.string(), tune.string()}, false);
    EXPECT_EQ(r.status, 0) << r.err;
    fs::remove(tune);
    fs::remove(wav);
    return bytesRead() - before;
  }();
  return baseline;
}

void HostileInputTest::render(const fs::path& p) {
  afterListing(p);
  const fs::path out = work() / "out";
  const std::uint64_t allowance = rendererBaseline(work()) + kTuneFileLimit + kReadSlack;
  // A child's reads join its parent's count once it has been waited for.
  const std::uint64_t readBefore = bytesRead();
  const RenderResult r = runRenderer({"-q", "-t", "1", "-o", (out / "x.wav").string(), p.string()}, input().unreadable);
  EXPECT_LE(bytesRead() - readBefore, allowance);
  if (input().unreadable && r.status == 0) GTEST_SKIP() << "this process reads files whatever their permission bits";
  EXPECT_TRUE(r.out.empty());
  EXPECT_LT(r.peakKiB, 512 * 1024) << "the renderer took " << r.peakKiB << " KiB";
  if (input().renders) {
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::file_size(out / "x.wav"), 44u + 44784u * 2);
    return;
  }
  EXPECT_EQ(r.status, 1);
  // One line naming the file and the reason; nothing left behind.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.err.rfind("wavemoor-render: " + p.string() + ": ", 0), 0u) << r.err;
  EXPECT_TRUE(fs::is_empty(out));
}

void HostileInputTest::scan(const fs::path& p) {
  QStringList files = library::listTuneFolder(QFile::decodeName(QByteArray::fromStdString(folder_.string())));
  afterListing(p);
  library::sortFiles(files, 0);
  library::sortFiles(files, 1);
  const QString listedPath = QFile::decodeName(QByteArray::fromStdString(p.string()));
  EXPECT_EQ(files, input().listed ? QStringList{listedPath} : QStringList{}) << files.join(u' ').toStdString();
}

void HostileInputTest::readAuthor(const QString& path) { EXPECT_EQ(player().authorFromFile(path), expectedAuthor()); }

void HostileInputTest::play(const QString& path) {
  RIDUrozirWindow& p = player();
  ControllerTest::play(0);  // something plays, so that a failed start shows
  ASSERT_TRUE(p.isPlaying());
  p.playSIDFile(path);
  if (input().plays) {
    EXPECT_TRUE(p.isPlaying());
    EXPECT_FALSE(p.isPaused());
    EXPECT_NE(p.audioUnit(), audio::kNoDevice);
    EXPECT_NE(p.progressTimer(), nullptr);
    EXPECT_EQ(p.titleLabel()->text(), kTitle);
    return;
  }
  // Failed start: the earlier tune has stopped, the bar names the file and why.
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(p.isPaused());
  EXPECT_EQ(p.audioUnit(), audio::kNoDevice);
  EXPECT_EQ(p.progressTimer(), nullptr);
  EXPECT_TRUE(p.playerBar()->isVisible());
  EXPECT_FALSE(p.failedReason().isEmpty());
  EXPECT_TRUE(p.authorLabel()->text().startsWith(QStringLiteral("can't be played: ")));
  EXPECT_FALSE(p.moveOnPending());  // the listener's own choice: it stays on show
  EXPECT_EQ(p.currentIndex(), 0);
}

void HostileInputTest::seek(const fs::path& p, const QString&) {
  RIDUrozirWindow& w = player();
  const QString playing = sid(QStringLiteral("Commando.sid"));
  w.setSidFiles({playing});
  ControllerTest::play(0);
  ASSERT_TRUE(w.isPlaying());
  // The seek reads the playing tune's file anew: here it has become the hostile file.
  const fs::path file(QFile::encodeName(playing).toStdString());
  fs::remove(file);
  fs::create_symlink(p, file);
  afterListing(p);
  const audio::AudioUnit before = w.audioUnit();
  w.seekToTime(5.0);
  w.finishSeek();
  EXPECT_TRUE(w.isPlaying());
  EXPECT_FALSE(w.isSeeking());
  EXPECT_NE(w.audioUnit(), audio::kNoDevice);
  // Read through the playing tune's own name, only what the file holds
  // counts: a tune the renderer takes, whatever its name, seeks.
  const bool seeks = input().plays || input().renders;
  EXPECT_EQ(w.playbackTime(), seeks ? 5.0 : 0.0);
  if (!seeks) {
    EXPECT_EQ(w.audioUnit(), before) << "a seek that cannot read the file changes nothing";
  }
}

void HostileInputTest::open(const QString& path) {
  RIDUrozirWindow& w = player();
  w.addFiles({path});
  // Added whatever it is; started only when it plays.
  ASSERT_EQ(w.sidFiles().size(), kTunes + 1);
  EXPECT_EQ(w.sidFiles().last(), QFileInfo(path).absoluteFilePath());
  EXPECT_EQ(w.isPlaying(), input().plays);
  EXPECT_EQ(w.currentIndex(), kTunes);
}

void HostileInputTest::playFromPlaylist(const fs::path& p, const QString& path) {
  RIDUrozirWindow& w = player();
  w.setPlaylists({std::make_shared<Playlist>(Playlist{QStringLiteral("Hostile"), {path}, {}})});
  w.selectPlaylist(0);
  afterListing(p);
  ASSERT_EQ(w.trackRowCount(), 1);
  EXPECT_EQ(w.trackRow(0).author, expectedAuthor());
  ControllerTest::play(0);
  EXPECT_EQ(w.isPlaying(), input().plays);
  EXPECT_EQ(w.currentIndex(), 0);
  EXPECT_EQ(w.trackRow(0).playing, input().plays);
}

// The collection's scan over a folder holding the entry: it indexes exactly
// what the player plays, and reports the rest without stopping.
void HostileInputTest::indexCollection(const fs::path& p) {
  afterListing(p);
  const collection::ScanSummary s =
      collection::scanCollection(*index_, QFile::decodeName(QByteArray::fromStdString(folder_.string())));
  EXPECT_EQ(index_->count(), input().plays ? 1 : 0) << s.problems.join(u'\n').toStdString();
  EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInputTest,
                         ::testing::Combine(::testing::ValuesIn(kInputs), ::testing::ValuesIn(kPaths)),
                         [](const ::testing::TestParamInfo<Param>& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// ---- The library's database file ------------------------------------------------

// What opening the library does with the file found at its place.
enum class Opened {
  New,        // an empty library is started, nothing said
  KeptAside,  // the file is renamed aside, a new library started, a notice says so
  Refused,    // open fails with a reason; the file is left exactly as it was
  ReadOnly,   // open or the first write fails with a reason; the file is left as it was
};

struct HostileLibrary {
  const char* name;
  void (*make)(const fs::path& file);  // puts something at the library's place
  bool heldToBits;                     // its permission bits must hold, also for root
  Opened opened;
};
void PrintTo(const HostileLibrary& in, std::ostream* os) { *os << in.name; }

void libraryWithAMark(const fs::path& file) {
  collection::LibraryStore store;
  ASSERT_TRUE(store.open(QString::fromStdString(file.string())));
  ASSERT_TRUE(store.setRating({QStringLiteral("/m/a.sid"), QByteArray(32, 'a'), 0}, 4));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(store.recordPlay({QStringLiteral("/m/t%1.sid").arg(i), {}, 0}, 1000 + i));
}

void otherDatabase(const fs::path& file, const char* pragma) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hostile-library"));
    db.setDatabaseName(QString::fromStdString(file.string()));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t(x)")));
    ASSERT_TRUE(q.exec(QLatin1String(pragma)));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("hostile-library"));
}

const HostileLibrary kLibraries[] = {
    {"Empty", [](const fs::path& f) { ASSERT_TRUE(writeFile(f.string(), {})); }, false, Opened::New},
    {"Garbage", [](const fs::path& f) { ASSERT_TRUE(writeFile(f.string(), std::vector<std::uint8_t>(5000, 0xA5))); },
     false, Opened::KeptAside},
    {"TruncatedToHalf",
     [](const fs::path& f) {
       libraryWithAMark(f);
       fs::resize_file(f, fs::file_size(f) / 2);
     },
     false, Opened::KeptAside},
    {"HeaderOverwritten",
     [](const fs::path& f) {
       libraryWithAMark(f);
       std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
       io.seekp(0);
       io.write("not a database!!", 16);
     },
     false, Opened::KeptAside},
    {"AnotherProgramsDatabase", [](const fs::path& f) { otherDatabase(f, "PRAGMA user_version = 3"); }, false,
     Opened::KeptAside},
    {"LaterSchema",
     [](const fs::path& f) {
       libraryWithAMark(f);
       otherDatabase(f, "PRAGMA user_version = 99");
     },
     false, Opened::Refused},
    {"ReadOnlyFile",
     [](const fs::path& f) {
       libraryWithAMark(f);
       fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     true, Opened::ReadOnly},
    {"ReadOnlyFolder",
     [](const fs::path& f) { fs::permissions(f.parent_path(), fs::perms::owner_read | fs::perms::owner_exec); }, true,
     Opened::Refused},
    {"FolderInItsPlace", [](const fs::path& f) { fs::create_directory(f); }, false, Opened::Refused},
};

class HostileLibraryTest : public ::testing::TestWithParam<HostileLibrary> {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::path folder() const { return fs::path(dir_.path().toStdString()) / "cache"; }
  QTemporaryDir dir_;
};

QByteArray bytesOf(const fs::path& p) {
  QFile f(QString::fromStdString(p.string()));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_P(HostileLibraryTest, IsKeptAsideRefusedOrLeftAloneNeverLost) {
  const HostileLibrary& in = GetParam();
  fs::create_directory(folder());
  const fs::path file = folder() / "library.sqlite";
  in.make(file);
  const bool wasFile = fs::is_regular_file(file);
  const QByteArray before = wasFile ? bytesOf(file) : QByteArray();
  std::optional<PermissionBitsHold> hold;
  if (in.heldToBits) {
    hold.emplace();
    if (!permissionBitsCanBeHeld() || (fs::exists(file) && canOpenForWriting(file)))
      GTEST_SKIP() << "this process writes files whatever their permission bits";
  }

  collection::LibraryStore store;
  QString error;
  const Watchdog watchdog(in.name);
  const bool opened = store.open(QString::fromStdString(file.string()), &error);
  const collection::TuneRef tune{QStringLiteral("/m/b.sid"), QByteArray(32, 'b'), 0};
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(folder()))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) aside.push_back(e.path());
  switch (in.opened) {
    case Opened::New:
      ASSERT_TRUE(opened) << error.toStdString();
      EXPECT_TRUE(store.notice().isEmpty());
      EXPECT_TRUE(aside.empty());
      EXPECT_TRUE(store.setFavourite(tune, true));
      break;
    case Opened::KeptAside: {
      ASSERT_TRUE(opened) << error.toStdString();
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(QString::fromStdString(aside.front().string()), store.keptAside());
      EXPECT_TRUE(store.notice().contains(QStringLiteral("a new, empty library was started")))
          << store.notice().toStdString();
      EXPECT_EQ(bytesOf(aside.front()), before) << "kept as it was found";
      EXPECT_TRUE(store.favourites(10).empty());
      EXPECT_TRUE(store.setFavourite(tune, true));
      EXPECT_EQ(store.favourites(10).size(), 1u);
      break;
    }
    case Opened::Refused:
      EXPECT_FALSE(opened);
      EXPECT_FALSE(error.isEmpty());
      EXPECT_TRUE(aside.empty());
      EXPECT_FALSE(store.setFavourite(tune, true));
      break;
    case Opened::ReadOnly:
      EXPECT_TRUE(aside.empty());
      if (opened) {
        EXPECT_FALSE(store.setFavourite(tune, true));
        EXPECT_FALSE(store.lastError().isEmpty());
      } else {
        EXPECT_FALSE(error.isEmpty());
      }
      break;
  }
  if (in.opened == Opened::Refused || in.opened == Opened::ReadOnly) {
    EXPECT_EQ(fs::is_regular_file(file), wasFile);
    if (wasFile) {
      EXPECT_EQ(bytesOf(file), before) << "left exactly as it was";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileLibraryTest, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<HostileLibrary>& p) { return std::string(p.param.name); });

// ---- Import files -------------------------------------------------------------------

struct HostileImport {
  const char* name;
  fs::path (*make)(const fs::path& folder);
  const char* reason;  // the start of the reason given
};
void PrintTo(const HostileImport& in, std::ostream* os) { *os << in.name; }

fs::path importFile(const fs::path& folder, const std::string& text) {
  const fs::path p = folder / "import.json";
  EXPECT_TRUE(writeFile(p.string(), std::vector<std::uint8_t>(text.begin(), text.end())));
  return p;
}

const HostileImport kImports[] = {
    {"Missing", [](const fs::path& f) { return f / "nothing.json"; }, "it cannot be read"},
    {"Folder",
     [](const fs::path& f) {
       fs::create_directory(f / "folder.json");
       return f / "folder.json";
     },
     "it cannot be read"},
    {"Empty", [](const fs::path& f) { return importFile(f, ""); }, "it is not JSON"},
    {"Garbage", [](const fs::path& f) { return importFile(f, "\x89PNG\r\n\x1a\n not at all"); }, "it is not JSON"},
    {"CutShort",
     [](const fs::path& f) { return importFile(f, R"({"format": "wavemoor-library", "version": 1, "marks": [)"); },
     "it is not JSON"},
    {"AList", [](const fs::path& f) { return importFile(f, "[1, 2, 3]"); }, "it is not a library"},
    {"AnotherFormat", [](const fs::path& f) { return importFile(f, R"({"format": "playlist", "version": 1})"); },
     "it is not a library"},
    {"NoVersion", [](const fs::path& f) { return importFile(f, R"({"format": "wavemoor-library"})"); },
     "its format version is missing"},
    {"LaterVersion", [](const fs::path& f) { return importFile(f, R"({"format": "wavemoor-library", "version": 2})"); },
     "it was written by a later version"},
    {"RatingOutOfRange",
     [](const fs::path& f) {
       return importFile(f, R"({"format": "wavemoor-library", "version": 1, "marks": [
         {"path": "/m/ok.sid", "rating": 3}, {"path": "/m/x.sid", "rating": 9}]})");
     },
     "entry 2 of \"marks\" does not read"},
    {"PathNotText",
     [](const fs::path& f) {
       return importFile(f, R"({"format": "wavemoor-library", "version": 1, "queue": [{"path": 7}]})");
     },
     "entry 1 of \"queue\" does not read"},
    {"Sparse65MiB",
     [](const fs::path& f) {
       const fs::path p = importFile(f, R"({"format": "wavemoor-library", "version": 1})");
       fs::resize_file(p, std::uintmax_t{65} << 20);
       return p;
     },
     "it is larger than 64 MiB"},
    {"DevZero", [](const fs::path& f) { return link(f, "/dev/zero"); }, "it is larger than 64 MiB"},
};

class HostileImportTest : public ::testing::TestWithParam<HostileImport> {
 protected:
  QTemporaryDir dir_;
};

TEST_P(HostileImportTest, IsRefusedWithItsReasonAndChangesNothing) {
  const HostileImport& in = GetParam();
  collection::LibraryStore store;
  ASSERT_TRUE(store.open(dir_.filePath(QStringLiteral("cache/library.sqlite"))));
  ASSERT_TRUE(store.setRating({QStringLiteral("/m/kept.sid"), QByteArray(32, 'e'), 0}, 2));
  ASSERT_TRUE(store.saveQueue({{QStringLiteral("/m/kept.sid"), {}, 0}}));
  const QByteArray before = store.exportJson();
  const fs::path folder = fs::path(dir_.path().toStdString());
  const fs::path p = in.make(folder);
  const Watchdog watchdog(in.name);
  const collection::ImportResult r = store.importFile(QString::fromStdString(p.string()));
  EXPECT_FALSE(r.imported);
  EXPECT_TRUE(r.refused.startsWith(QLatin1String(in.reason))) << r.refused.toStdString();
  EXPECT_EQ(store.exportJson(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileImportTest, ::testing::ValuesIn(kImports),
                         [](const ::testing::TestParamInfo<HostileImport>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wavemoor::testing
