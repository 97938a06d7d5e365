// Files that are not what their names say, on every path that reads a tune:
// the renderer, the library scan, the author read, the controller's start,
// seek, opening files and playlist entry, and the collection's scan. Each path gives its quiet failure
// (or plays the tune), finishes promptly, and reads no more than the engine's
// 64 KiB of the file whatever its size or kind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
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
    {"Bytes86", [](const fs::path& f) { return tuneFile(f, 86); }, nullptr, false, false, false, true, true},
    {"Bytes123", [](const fs::path& f) { return tuneFile(f, 123); }, nullptr, false, false, false, true, true},
    {"Bytes124", [](const fs::path& f) { return tuneFile(f, 124); }, nullptr, false, true, true, true, true},
    {"Exactly64KiB", [](const fs::path& f) { return tuneFile(f, 65536); }, nullptr, false, true, true, true, true},
    {"Over64KiB", [](const fs::path& f) { return tuneFile(f, 65537); }, nullptr, false, true, true, true, true},
    {"Sparse4GiB",
     [](const fs::path& f) {
       const fs::path p = wholeTune(f);
       EXPECT_EQ(::truncate(p.c_str(), off_t{4} << 30), 0);
       return p;
     },
     nullptr, false, true, true, true, true},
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
     true},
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

}  // namespace
}  // namespace wavemoor::testing
