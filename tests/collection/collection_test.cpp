// The listener's collection: what the index keeps of a tune's header, the
// search (typed words never become query syntax), the scan over a small
// generated tree (incremental, vanished files, cancel, a vanished folder),
// files that are not tunes, caches that cannot be trusted or written, and the
// slice of the real collection in ../shared.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "collection/collection.h"
#include "collection/index.h"
#include "collection/scan.h"
#include "collection/tune_header.h"
#include "library/songlengths.h"
#include "playback/psid_image.h"

// Readable failures: QStrings print as their text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace wc = wavemoor::collection;
namespace library = wavemoor::library;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> tune(const std::string& title, const std::string& author, const std::string& released) {
  std::vector<std::uint8_t> bytes = wavemoor::testing::psidImage(title, author);
  std::fill(bytes.begin() + 86, bytes.begin() + 118, 0);
  std::copy_n(released.begin(), std::min<std::size_t>(released.size(), 32), bytes.begin() + 86);
  return bytes;
}

void write(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

bool haveSharedCollection() {
  if (QFileInfo::exists(QStringLiteral(WAVEMOOR_SHARED_COLLECTION "/C64Music"))) return true;
  const char* ci = std::getenv("CI");
  if (ci && std::strcmp(ci, "true") == 0) ADD_FAILURE() << "missing " WAVEMOOR_SHARED_COLLECTION;
  return false;
}

QStringList paths(const std::vector<wc::IndexedTune>& found) {
  QStringList p;
  for (const auto& t : found) p << t.path;
  return p;
}

TEST(TuneHeader, ReadsTheFieldsTheIndexKeeps) {
  std::vector<std::uint8_t> b = tune("Title", "Jens Bj\xf6rnhager", "1989 Somebody");
  b[0] = 'R';
  b[5] = 3;  // version 3
  b[0x76] = 0x00;
  b[0x77] = 0x04 | 0x20;  // PAL, 8580
  b[0x7A] = 0x42;         // a second chip at $D420
  b[12] = b[13] = 0;      // no play address
  b[15] = 5;              // five subtunes
  b[17] = 2;              // starting with the second
  wc::TuneHeader h;
  ASSERT_TRUE(wc::parseTuneHeader(b, h));
  EXPECT_TRUE(h.rsid);
  EXPECT_EQ(h.subtunes, 5);
  EXPECT_EQ(h.startSong, 2);
  EXPECT_EQ(h.chips, 2);
  EXPECT_EQ(h.models, QStringLiteral("8580, 8580"));
  EXPECT_EQ(h.clock, QStringLiteral("PAL"));
  EXPECT_TRUE(h.playZero);
  EXPECT_EQ(h.author, QStringLiteral(u"Jens Bj\u00f6rnhager"));

  // What the engine plays: subtunes by the song count's low byte, and every
  // chip whose address byte it takes (odd ones too).
  b[14] = 1, b[15] = 0, b[17] = 1;  // 256 songs: the engine plays the first only
  b[0x7B] = 0xE1;                   // a third chip at $DE10
  ASSERT_TRUE(wc::parseTuneHeader(b, h));
  EXPECT_EQ(h.subtunes, 1);
  EXPECT_EQ(h.chips, 3);
  // A header no tune has, with the reader's reason.
  std::string why;
  b[15] = 0x2B;  // 299 songs
  EXPECT_FALSE(wc::parseTuneHeader(b, h, &why));
  EXPECT_EQ(why, "not a PSID or RSID tune: 299 songs (at most 256)");

  b.resize(123);  // the loader takes no file under 124 bytes
  EXPECT_FALSE(wc::parseTuneHeader(b, h));
  b = tune("", "", "");
  b[0] = 'X';
  EXPECT_FALSE(wc::parseTuneHeader(b, h));
}

TEST(TuneHeader, ReleaseYear) {
  const std::pair<const char*, int> cases[] = {
      {"1987 Ocean", 1987}, {"198? Firebird", 0}, {"2004-2005 Crew", 2004}, {"<?>", 0},
      {"Ocean 1988", 1988}, {"12345 Pack", 0},    {"1969 Early", 0},        {"", 0},
  };
  for (const auto& [text, year] : cases) EXPECT_EQ(wc::releaseYear(QString::fromLatin1(text)), year) << text;
}

TEST(Search, TypedWordsAreQuotedPrefixTerms) {
  const std::pair<const char*, const char*> cases[] = {
      {"hubbard", "\"hubbard\"*"},
      {"  rob   hubbard ", "\"rob\"* \"hubbard\"*"},
      {"a\"b", "\"a\"* \"b\"*"},
      {"NEAR(x y) OR NOT *", "\"NEAR\"* \"x\"* \"y\"* \"OR\"* \"NOT\"*"},
      {"title:commando", "\"title\"* \"commando\"*"},
      {"--- ()", ""},
      // Bounded: a word given twice counts once, in any case; only the first
      // eight different words count, each with its first 32 characters.
      {"a a A a", "\"a\"*"},
      {"rob Rob ROB hubbard", "\"rob\"* \"hubbard\"*"},
      {"a b c d e f g h i j", "\"a\"* \"b\"* \"c\"* \"d\"* \"e\"* \"f\"* \"g\"* \"h\"*"},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnop", "\"abcdefghijklmnopqrstuvwxyzabcdef\"*"},
  };
  for (const auto& [typed, query] : cases)
    EXPECT_EQ(wc::ftsQuery(QString::fromLatin1(typed)), QLatin1String(query)) << typed;
  // A pasted page of 5,000 "a" is the query of one.
  EXPECT_EQ(wc::ftsQuery(QStringLiteral("a ").repeated(5000)), QStringLiteral("\"a\"*"));
}

// A small collection in the real layout, built in a temporary folder.
class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.filePath(QStringLiteral("C64Music"));
    write(root_ + "/MUSICIANS/H/Hubbard_Rob/Commando.sid", tune("Commando", "Rob Hubbard", "1985 Elite"));
    write(root_ + "/MUSICIANS/H/Hubbard_Rob/Delta.sid", tune("Delta", "Rob Hubbard", "1987 Thalamus"));
    write(root_ + "/MUSICIANS/G/Galway_Martin/Wizball.sid", tune("Wizball", "Martin Galway", "1987 Ocean"));
    write(root_ + "/GAMES/A-F/Arkanoid.sid", tune("Arkanoid", "Martin Galway", "1987 Imagine"));
    write(root_ + "/DEMOS/0-9/Zzap.SID", tune("Zzap", "Bj\xf6rn", "1990 Crew"));
    write(root_ + "/DEMOS/0-9/notes.txt", {1, 2, 3});
    cache_ = dir_.filePath(QStringLiteral("cache/index.sqlite"));
  }
  wc::ScanSummary scan(wc::Index& index, const std::atomic<bool>* cancel = nullptr) {
    return wc::scanCollection(index, root_, {}, cancel);
  }
  QTemporaryDir dir_;
  QString root_, cache_;
};

TEST_F(CollectionTest, ScansSearchesAndRescansIncrementally) {
  wc::Index index;
  ASSERT_TRUE(index.open(cache_));
  wc::ScanSummary s = scan(index);
  EXPECT_EQ(s.found, 5);
  EXPECT_EQ(s.added, 5);
  EXPECT_EQ(index.count(), 5);

  struct Case {
    const char* words;
    wc::SortBy sort;
    QStringList found;
  };
  const QString commando = "MUSICIANS/H/Hubbard_Rob/Commando.sid", delta = "MUSICIANS/H/Hubbard_Rob/Delta.sid",
                wizball = "MUSICIANS/G/Galway_Martin/Wizball.sid", arkanoid = "GAMES/A-F/Arkanoid.sid",
                zzap = "DEMOS/0-9/Zzap.SID";
  const Case cases[] = {
      {"hubbard", wc::SortBy::Title, {commando, delta}},         // composer
      {"wiz", wc::SortBy::Title, {wizball}},                     // a title's start, as typed
      {"1987", wc::SortBy::Author, {arkanoid, wizball, delta}},  // year; Galway before Hubbard, then by title
      {"games", wc::SortBy::Title, {arkanoid}},                  // path
      {"bjorn", wc::SortBy::Title, {zzap}},                      // Latin-1 header, diacritics folded
      {"martin 1987 ocean", wc::SortBy::Title, {wizball}},       // every word must match
      {"", wc::SortBy::Year, {commando, arkanoid, delta, wizball, zzap}},
      {"\"unbalanced", wc::SortBy::Title, {}},
      {"NOT hubbard", wc::SortBy::Title, {}},  // words, not operators: "NOT" matches nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths(index.search(QLatin1String(c.words), c.sort, 100)), c.found) << c.words;
    EXPECT_EQ(paths(index.searchTitles(QLatin1String(c.words), c.sort, 100)), c.found) << c.words;
    EXPECT_EQ(index.countMatches(QLatin1String(c.words)), c.found.size()) << c.words;
  }

  // Unchanged files are not read again; a changed one is, a vanished one drops out.
  s = scan(index);
  EXPECT_EQ(s.unchanged, 5);
  write(root_ + "/" + delta, tune("Delta Remix", "Rob Hubbard", "1988 Thalamus"));
  const QByteArray native = QFile::encodeName(root_ + "/" + delta);
  struct timespec times[2] = {{0, UTIME_NOW}, {1, 0}};  // a time of its own, whatever the clock's grain
  ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
  QFile::remove(root_ + "/" + wizball);
  s = scan(index);
  EXPECT_EQ(s.updated, 1);
  EXPECT_EQ(s.removed, 1);
  EXPECT_EQ(s.unchanged, 3);
  EXPECT_EQ(paths(index.search(QStringLiteral("remix"), wc::SortBy::Title, 100)), QStringList{delta});
  EXPECT_EQ(index.count(), 4);
}

TEST_F(CollectionTest, CancelledScanRemovesNothingAndAVanishedFolderKeepsTheIndex) {
  wc::Index index;
  ASSERT_TRUE(index.open(cache_));
  scan(index);
  QFile::remove(root_ + "/GAMES/A-F/Arkanoid.sid");
  const std::atomic<bool> cancel{true};
  wc::ScanSummary s = scan(index, &cancel);
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(index.count(), 5);

  // The disk is unmounted: the folder is gone, the index stays as it was.
  QDir(root_).removeRecursively();
  s = scan(index);
  EXPECT_TRUE(s.rootMissing);
  EXPECT_EQ(index.count(), 5);
  EXPECT_TRUE(wc::summaryLine(s, 5).contains(QStringLiteral("not found")));
}

// Files named .sid that are not tunes, and folders that cannot be walked.
TEST_F(CollectionTest, HostileEntriesAreReportedAndSkipped) {
  const QByteArray base = QFile::encodeName(root_ + "/DEMOS");
  const std::string b = base.toStdString();
  ASSERT_EQ(::mkfifo((b + "/fifo.sid").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", b + "/device.sid");
  fs::create_symlink(b, b + "/loop");  // a folder linking back to its parent
  fs::create_directory(b + "/folder.sid");
  write(root_ + "/DEMOS/short.sid", {'P', 'S', 'I', 'D'});
  write(root_ + "/DEMOS/garbage.sid", std::vector<std::uint8_t>(4000, 0xA5));
  write(root_ + "/DEMOS/huge.sid", tune("Huge", "Sparse", "2024"));
  ASSERT_EQ(::truncate((b + "/huge.sid").c_str(), off_t{5} << 30), 0);  // 5 GiB, sparse
  write(root_ + "/DEMOS/locked/inside.sid", tune("Inside", "Locked", "2024"));
  ::chmod((b + "/locked").c_str(), 0);

  wc::Index index;
  ASSERT_TRUE(index.open(cache_));
  const wc::ScanSummary s = scan(index);
  ::chmod((b + "/locked").c_str(), 0755);
  SCOPED_TRACE(s.problems.join('\n').toStdString());
  // The five tunes, and the locked folder's tune where this process reads
  // whatever the permission bits; the huge one's data would run past 64 KiB.
  const bool rootReadsAll = ::geteuid() == 0;
  EXPECT_EQ(index.count(), rootReadsAll ? 6 : 5);
  EXPECT_EQ(s.failed, 5) << s.problems.join('\n').toStdString();  // fifo, device, short, garbage, huge
  const QString problems = s.problems.join('\n');
  EXPECT_TRUE(problems.contains(QStringLiteral("DEMOS/fifo.sid: not a regular file"))) << problems.toStdString();
  EXPECT_TRUE(problems.contains(QStringLiteral("DEMOS/short.sid: the file is too short to be a tune")))
      << problems.toStdString();
  EXPECT_TRUE(problems.contains(
      QStringLiteral("DEMOS/huge.sid: not a PSID or RSID tune: its 5368708996 bytes of data run past 64 KiB")))
      << problems.toStdString();
}

// A cache this version cannot trust is deleted and built anew; one that
// cannot be written at all leaves the index in memory for the run.
TEST_F(CollectionTest, UntrustedCachesAreRebuilt) {
  struct Case {
    const char* what;
    void (*make)(const QString& file);
  };
  const Case cases[] = {
      {"garbage", [](const QString& f) { write(f, std::vector<std::uint8_t>(8192, 0x5A)); }},
      {"empty file", [](const QString& f) { write(f, {}); }},
      {"foreign database",
       [](const QString& f) {
         {
           QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
           db.setDatabaseName(f);
           ASSERT_TRUE(db.open());
           QSqlQuery(db).exec(QStringLiteral("CREATE TABLE tunes(x)"));
           db.close();
         }
         QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
       }},
      {"other version",
       [](const QString& f) {
         {
           wc::Index old;
           ASSERT_TRUE(old.open(f));
         }
         {
           QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
           db.setDatabaseName(f);
           ASSERT_TRUE(db.open());
           QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99"));
           db.close();
         }
         QSqlDatabase::removeDatabase(QStringLiteral("older"));
       }},
      {"truncated",
       [](const QString& f) {
         {
           wc::Index full;
           ASSERT_TRUE(full.open(f));
         }
         QFile file(f);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         file.resize(1000);
       }},
  };
  for (const Case& c : cases) {
    const QString file = dir_.filePath(QStringLiteral("caches/%1.sqlite").arg(QLatin1String(c.what)));
    QDir().mkpath(QFileInfo(file).absolutePath());
    c.make(file);
    wc::Index index;
    ASSERT_TRUE(index.open(file)) << c.what;
    EXPECT_FALSE(index.inMemory()) << c.what << ": " << index.notice().toStdString();
    EXPECT_EQ(scan(index).added, 5) << c.what;
    EXPECT_EQ(index.search(QStringLiteral("hubbard"), wc::SortBy::Title, 10).size(), 2u) << c.what;
  }

  // A cache folder that cannot be made (a file stands in its way).
  write(dir_.filePath(QStringLiteral("blocked")), {1});
  wc::Index index;
  ASSERT_TRUE(index.open(dir_.filePath(QStringLiteral("blocked/index.sqlite"))));
  EXPECT_TRUE(index.inMemory());
  EXPECT_TRUE(index.notice().contains(QStringLiteral("in memory"))) << index.notice().toStdString();
  // The scan's worker reaches the same index in memory through its location.
  wc::ScanSummary summary;
  std::thread worker([&] {
    wc::Index second;
    if (second.open(index.location())) summary = scan(second);
  });
  for (int i = 0; i < 20; ++i) index.search(QStringLiteral("hubbard"), wc::SortBy::Title, 10);
  worker.join();
  EXPECT_EQ(summary.added, 5) << summary.error.toStdString();
  EXPECT_EQ(index.count(), 5);
}

// Flips bytes in one page of a cache file: the first `from` found in page
// `page` (counted from 1) becomes `to`.
void flipInPage(const QString& file, int page, const QByteArray& from, const QByteArray& to) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  constexpr qsizetype kPage = 4096;
  const qsizetype at = bytes.indexOf(from, (page - 1) * kPage);
  ASSERT_TRUE(at >= 0 && at + from.size() <= page * kPage) << "not in page " << page;
  bytes.replace(at, to.size(), to);
  f.seek(0);
  f.write(bytes);
}

int rootPage(const QString& file, const char* name) {
  int page = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pages"));
    db.setDatabaseName(file);
    if (db.open()) {
      QSqlQuery q(db);
      q.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"));
      q.addBindValue(QLatin1String(name));
      if (q.exec() && q.next()) page = q.value(0).toInt();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("pages"));
  return page;
}

// A cache damaged where the quick check at open does not look: an author
// changed in its row (the full-text index no longer agrees), an index of
// the titles out of step with the rows (every write through it fails). The
// scan's full check finds either, and the cache is filled anew from the
// files; the next scan finds it whole.
TEST_F(CollectionTest, ADamagedCacheIsBuiltAnewByTheScan) {
  struct Damage {
    const char* what;
    const char* object;
    const char* from;
    const char* to;
  };
  const Damage damages[] = {
      {"an author's letter", "tunes", "Rob Hubbard", "Rob Hubbord"},
      {"the title index", "tunes_by_title", "Commando", "Commandx"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    const QString cache = dir_.filePath(QStringLiteral("damaged/%1.sqlite").arg(QLatin1String(d.object)));
    {
      wc::Index index;
      ASSERT_TRUE(index.open(cache));
      ASSERT_EQ(scan(index).added, 5);
    }
    flipInPage(cache, rootPage(cache, d.object), d.from, d.to);
    // A changed file, so that the scan writes its row.
    const QString commando = root_ + "/MUSICIANS/H/Hubbard_Rob/Commando.sid";
    write(commando, tune("Commando", "Rob Hubbard", "1985 Elite!"));

    wc::Index index;
    ASSERT_TRUE(index.open(cache));
    EXPECT_FALSE(index.inMemory());
    const wc::ScanSummary s = scan(index);
    EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    EXPECT_FALSE(s.rebuilt.isEmpty());
    EXPECT_EQ(s.added, 5);
    EXPECT_TRUE(wc::summaryLine(s, index.count()).contains(QStringLiteral("built anew")));
    const auto found = index.search(QStringLiteral("hubbard"), wc::SortBy::Title, 10);
    ASSERT_EQ(found.size(), 2u);
    for (const auto& t : found) EXPECT_EQ(t.header.author, QStringLiteral("Rob Hubbard"));
    EXPECT_TRUE(index.verify());
    const wc::ScanSummary again = scan(index);
    EXPECT_TRUE(again.rebuilt.isEmpty()) << again.rebuilt.toStdString();
    EXPECT_EQ(again.unchanged, 5);
  }
}

// A cache whose disk fills during the scan (a file-size limit stands for the
// full disk): the index goes on in memory from what the cache held, every
// tune is searchable, the cache and its log are given back to the disk, and
// a later scan in the run reads nothing again.
TEST_F(CollectionTest, ACacheThatFillsTheDiskLeavesTheIndexInMemory) {
  for (int i = 0; i < 300; ++i)
    write(root_ + QStringLiteral("/MUSICIANS/X/Many/T%1.sid").arg(i),
          tune("Many " + std::to_string(i), "Many", "2000"));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("xdg-cache"))));
  const QString cache = wc::cacheFileFor(wc::collectionRoot(root_));
  {
    wc::Index made;  // the cache's tables exist before the disk is full
    ASSERT_TRUE(made.open(cache));
  }
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  QString outText, errText;
  QTextStream out(&outText), err(&errText);
  const int status = wc::runHeadless(root_, true, {QStringLiteral("many")}, out, err);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  qunsetenv("XDG_CACHE_HOME");

  EXPECT_EQ(status, 0) << errText.toStdString();
  EXPECT_TRUE(errText.contains(QStringLiteral("in memory"))) << errText.toStdString();
  EXPECT_TRUE(outText.startsWith(QStringLiteral("305 tunes indexed"))) << outText.toStdString();
  EXPECT_EQ(outText.count(QStringLiteral("\tMany\t")), 300) << outText.left(400).toStdString();
  EXPECT_FALSE(QFileInfo::exists(cache));
  EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("-wal")));

  // The window's index: a later scan in memory finds every tune as it was.
  wc::Index index;
  ASSERT_TRUE(index.open(cache));
  small.rlim_cur = 64 * 1024;
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const wc::ScanSummary first = scan(index);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(first.cacheFull) << first.error.toStdString();
  const int kept = index.count();
  ASSERT_TRUE(index.moveToMemory(first.error));
  EXPECT_EQ(index.count(), kept);
  EXPECT_TRUE(index.inMemory());
  EXPECT_EQ(scan(index).error, QString());
  EXPECT_EQ(index.count(), 305);
  const wc::ScanSummary later = scan(index);
  EXPECT_EQ(later.unchanged, 305);
  EXPECT_EQ(later.added + later.updated, 0);
}

// Two players on one cache: one scans on a worker thread while the other
// searches; neither fails, and both see the whole collection at the end.
TEST_F(CollectionTest, TwoIndexesShareOneCache) {
  for (int i = 0; i < 300; ++i)
    write(root_ + QStringLiteral("/MUSICIANS/X/Many/T%1.sid").arg(i),
          tune("Many " + std::to_string(i), "Many", "2000"));
  wc::ScanSummary summary;
  std::thread scanner([&] {
    wc::Index writer;
    if (!writer.open(cache_)) return;
    summary = scan(writer);
  });
  wc::Index reader;
  ASSERT_TRUE(reader.open(cache_));
  for (int i = 0; i < 50; ++i) reader.search(QStringLiteral("many"), wc::SortBy::Title, 1000);
  scanner.join();
  EXPECT_TRUE(summary.error.isEmpty()) << summary.error.toStdString();
  EXPECT_EQ(summary.added, 305);
  EXPECT_EQ(reader.count(), 305);
}

TEST_F(CollectionTest, HeadlessScanAndSearch) {
  // The song-length database of the collection gives the search's lengths.
  std::vector<std::uint8_t> commando = tune("Commando", "Rob Hubbard", "1985 Elite");
  const QByteArray md5 = wavemoor::library::md5Hex(wavemoor::library::md5OfBytes(commando.data(), commando.size()));
  const QByteArray db = "[Database]\n; /MUSICIANS/H/Hubbard_Rob/Commando.sid\n" + md5 + "=4:12 0:05\n";
  write(root_ + "/DOCUMENTS/Songlengths.md5", std::vector<std::uint8_t>(db.begin(), db.end()));

  QString out, err;
  QTextStream o(&out), e(&err);
  // The folder above C64Music is recognised as the collection too.
  EXPECT_EQ(wc::runHeadless(dir_.path(), true, {}, o, e), 0);
  EXPECT_TRUE(out.startsWith(QStringLiteral("5 tunes indexed: 5 found, 5 new"))) << out.toStdString();
  EXPECT_EQ(out.count('\n'), 1);
  out.clear();
  EXPECT_EQ(wc::runHeadless(root_, false, {QStringLiteral("hubbard")}, o, e), 0);
  EXPECT_EQ(out,
            QStringLiteral(
                "MUSICIANS/H/Hubbard_Rob/Commando.sid\tCommando\tRob Hubbard\t1985 Elite\t4:12\n"
                "MUSICIANS/H/Hubbard_Rob/Delta.sid\tDelta\tRob Hubbard\t1987 Thalamus\t11:22\n"));  // the catalogue's
  out.clear();
  EXPECT_EQ(wc::runHeadless(dir_.filePath(QStringLiteral("nowhere")), true, {}, o, e), 1);
  EXPECT_TRUE(err.contains(QStringLiteral("collection folder not found"))) << err.toStdString();
}

// The slice of a real collection: its 380 tunes, found by composer, title
// word and year, each result with its length from the collection's database.
TEST(RealCollection, IndexesAndFindsWithTheDatabasesLengths) {
  if (!haveSharedCollection()) GTEST_SKIP() << "no shared collection";
  QTemporaryDir dir;
  wc::Index index;
  ASSERT_TRUE(index.open(dir.filePath(QStringLiteral("index.sqlite"))));
  const QString root = wc::collectionRoot(QStringLiteral(WAVEMOOR_SHARED_COLLECTION));
  EXPECT_TRUE(root.endsWith(QStringLiteral("/C64Music")));
  const wc::ScanSummary s = wc::scanCollection(index, root);
  EXPECT_EQ(s.found, 380);
  EXPECT_EQ(index.count(), 380);
  wc::CollectionTexts texts;
  texts.load(root);
  ASSERT_TRUE(texts.haveLengths);
  ASSERT_TRUE(texts.haveStil);
  int withLength = 0;
  for (const wc::IndexedTune& t : index.search(QString(), wc::SortBy::Title, 1000))
    withLength += texts.lengthsOf(t).empty() ? 0 : 1;
  EXPECT_EQ(withLength, 380);  // every tune of the slice has its database entry
  for (const char* words : {"bogas", "inches", "1987"})
    EXPECT_FALSE(index.search(QLatin1String(words), wc::SortBy::Title, 1000).empty()) << words;
  wc::IndexedTune kokotoni;
  ASSERT_TRUE(index.find(QStringLiteral("GAMES/G-L/Kokotoni_Wilf.sid"), kokotoni));
  EXPECT_EQ(texts.lengthsOf(kokotoni), (std::vector<std::int32_t>{8000, 58000}));
  EXPECT_EQ(wc::searchLine(kokotoni, texts).section('\t', 4), QStringLiteral("0:08"));
  const library::StilEntry* stil = texts.stilOf(kokotoni);
  ASSERT_NE(stil, nullptr);
  EXPECT_EQ(stil->sections.front().subtune, 2);
  EXPECT_TRUE(stil->text().contains(QStringLiteral("Consider Yourself")));
}

}  // namespace
