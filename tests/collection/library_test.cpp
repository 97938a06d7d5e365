// The listener's library: marks, plays and the queue kept by path and MD5;
// tunes moved and renamed in a copy of the real collection's slice taking
// their favourites, ratings, plays, queue and playlist entries along; the
// views; moves paired by MD5; the JSON round trip; the write-behind writer
// on a library that cannot be written; and two stores writing one file at once.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <thread>

#include "collection/index.h"
#include "collection/library_store.h"
#include "collection/library_writer.h"
#include "collection/scan.h"
#include "collection/tune_moves.h"
#include "playlists/playlist_moves.h"
#include "tests/support/shared_inputs.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace wc = wavemoor::collection;
namespace fs = std::filesystem;

namespace {

QByteArray md5Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath(QStringLiteral("cache/library.sqlite"));
  }
  QString file_;
  QTemporaryDir dir_;
};

// ---- Tunes that move --------------------------------------------------------------

// A copy of part of the real collection in its own layout: the first tunes
// (by path) of each of a few composers, every one with an MD5 of its own.
class MovedTunesTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    root_ = dir_.filePath(QStringLiteral("C64Music"));
    const QString source = QStringLiteral(WAVEMOOR_SHARED_DIR "/collection/C64Music");
    QStringList all;
    QDirIterator it(source + QStringLiteral("/MUSICIANS"), {QStringLiteral("*.sid")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) all << it.next().mid(source.size() + 1);
    all.sort();
    QSet<QByteArray> seen;
    for (const QString& rel : all) {
      const QByteArray md5 = md5Of(source + u'/' + rel);
      if (md5.isEmpty() || seen.contains(md5)) continue;
      seen.insert(md5);
      QDir().mkpath(QFileInfo(root_ + u'/' + rel).absolutePath());
      ASSERT_TRUE(QFile::copy(source + u'/' + rel, root_ + u'/' + rel));
      tunes_ << rel;
      if (tunes_.size() == 30) break;
    }
  }
  QString abs(const QString& rel) const { return root_ + u'/' + rel; }
  wc::TuneRef ref(const QString& rel, int subtune = 0) const { return {abs(rel), md5Of(abs(rel)), subtune}; }

  QString root_;
  QStringList tunes_;  // relative paths
};

TEST_F(MovedTunesTest, FavouritesRatingsPlaysQueueAndPlaylistEntriesFollowMovedTunes) {
  WAVEMOOR_REQUIRE_SHARED(WAVEMOOR_SHARED_DIR "/collection/C64Music");
  ASSERT_EQ(tunes_.size(), 30);
  wc::Index index;
  ASSERT_TRUE(index.open(dir_.filePath(QStringLiteral("cache/index.sqlite"))));
  wc::ScanSummary first = wc::scanCollection(index, root_);
  ASSERT_EQ(first.added, 30);
  EXPECT_TRUE(first.indexWasEmpty);
  wc::LibraryStore store;
  ASSERT_TRUE(store.open(file_));
  EXPECT_TRUE(wc::followScan(store, first, root_).written);
  EXPECT_TRUE(store.newTunes(100).empty()) << "the first scan finds every tune; none is new";

  // Twenty tunes to move (five of them renamed as well), one to change in
  // place, one to vanish, the rest stay.
  const QStringList moving = tunes_.mid(0, 20);
  const QString changed = tunes_.at(20), vanishing = tunes_.at(21), staying = tunes_.at(22);
  auto playlist = std::make_shared<wavemoor::Playlist>();
  playlist->name = QStringLiteral("Mine");
  for (int i = 0; i < moving.size(); ++i) {
    if (i % 2 == 0)
      ASSERT_TRUE(store.setFavourite(ref(moving[i]), true));
    else
      ASSERT_TRUE(store.setRating(ref(moving[i]), 2));
    ASSERT_TRUE(store.setRating(ref(moving[i], 1), i % 5 + 1));
    ASSERT_TRUE(store.recordPlay(ref(moving[i]), 1000 + i));
    playlist->paths << abs(moving[i]);
  }
  for (const QString& rel : {changed, staying}) {
    ASSERT_TRUE(store.setRating(ref(rel), 4));
    playlist->paths << abs(rel);
  }
  ASSERT_TRUE(store.setFavourite(ref(vanishing), true));
  playlist->paths << abs(vanishing);
  ASSERT_TRUE(store.saveQueue({ref(moving[3]), ref(staying), ref(moving[7])}));

  // The move: each to another composer's folder, in the collection's layout.
  QStringList moved;
  for (int i = 0; i < moving.size(); ++i) {
    const QString name = i < 5 ? QStringLiteral("Renamed_%1.sid").arg(i) : QFileInfo(moving[i]).fileName();
    const QString to = QStringLiteral("MUSICIANS/Z/Zed_Moved_%1/%2").arg(i % 3).arg(name);
    QDir().mkpath(QFileInfo(abs(to)).absolutePath());
    ASSERT_TRUE(QFile::rename(abs(moving[i]), abs(to)));
    moved << to;
  }
  {
    QFile f(abs(changed));  // a new release of the same file: bytes added at its end
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\x60\x60", 2);
  }
  ASSERT_TRUE(QFile::remove(abs(vanishing)));

  const wc::ScanSummary rescan = wc::scanCollection(index, root_);
  ASSERT_EQ(rescan.moves.size(), 20u);
  const wc::FollowResult followed = wc::followScan(store, rescan, root_);
  ASSERT_TRUE(followed.written) << followed.error.toStdString();
  EXPECT_EQ(followed.rewrites.size(), 20);
  EXPECT_EQ(followed.marks, 40);  // each moved tune's favourite row and its subtune's rating row
  EXPECT_EQ(followed.plays, 20);
  EXPECT_EQ(followed.queued, 2);
  const int entries = wavemoor::followMovedTunes({playlist}, followed.rewrites);
  EXPECT_EQ(entries, 20);
  EXPECT_EQ(wavemoor::followedNotice(entries),
            QStringLiteral("20 playlist entries followed their tunes to new places"));

  for (int i = 0; i < moving.size(); ++i) {
    SCOPED_TRACE(moved[i].toStdString());
    const auto mark = store.mark(abs(moved[i]));
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(mark->favourite, i % 2 == 0);
    EXPECT_EQ(mark->rating, i % 2 == 0 ? 0 : 2);
    EXPECT_EQ(mark->tune.md5, md5Of(abs(moved[i])));
    ASSERT_TRUE(store.mark(abs(moved[i]), 1).has_value());
    EXPECT_EQ(store.mark(abs(moved[i]), 1)->rating, i % 5 + 1);
    EXPECT_FALSE(store.mark(abs(moving[i])).has_value());
    ASSERT_TRUE(store.plays(abs(moved[i])).has_value());
    EXPECT_EQ(store.plays(abs(moved[i]))->count, 1);
    EXPECT_EQ(playlist->paths[i], abs(moved[i]));
  }
  const auto history = store.recentlyPlayed();
  EXPECT_TRUE(std::all_of(history.begin(), history.end(),
                          [&](const wc::PlayEntry& e) { return e.tune.path.contains(QLatin1String("/Zed_Moved_")); }));
  const auto queue = store.queue();
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0].path, abs(moved[3]));
  EXPECT_EQ(queue[1].path, abs(staying));
  EXPECT_EQ(queue[2].path, abs(moved[7]));
  // The changed file keeps its data under its path, with its new MD5; the
  // vanished one keeps its path everywhere.
  ASSERT_TRUE(store.mark(abs(changed)).has_value());
  EXPECT_EQ(store.mark(abs(changed))->rating, 4);
  EXPECT_EQ(store.mark(abs(changed))->tune.md5, md5Of(abs(changed)));
  EXPECT_TRUE(store.mark(abs(vanishing)).has_value());
  EXPECT_EQ(playlist->paths.mid(20), (QStringList{abs(changed), abs(staying), abs(vanishing)}));
  EXPECT_TRUE(store.newTunes(100).empty()) << "moved tunes are not new";

  // New tunes: what the last rescan that added any added.
  const QString source = QStringLiteral(WAVEMOOR_SHARED_DIR "/collection/C64Music/GAMES/G-L");
  QStringList added;
  for (const QString& name : QDir(source).entryList({QStringLiteral("*.sid")}, QDir::Files, QDir::Name).mid(0, 2)) {
    QDir().mkpath(abs(QStringLiteral("GAMES/G-L")));
    ASSERT_TRUE(QFile::copy(source + u'/' + name, abs(QStringLiteral("GAMES/G-L/") + name)));
    added << abs(QStringLiteral("GAMES/G-L/") + name);
  }
  EXPECT_TRUE(wc::followScan(store, wc::scanCollection(index, root_), root_).written);
  const auto newPaths = [&] {
    QStringList p;
    for (const wc::TuneRef& t : store.newTunes(100)) p << t.path;
    return p;
  };
  EXPECT_EQ(newPaths(), added);
  EXPECT_GT(store.newTunesSince(), 0);
  EXPECT_TRUE(wc::followScan(store, wc::scanCollection(index, root_), root_).written);
  EXPECT_EQ(newPaths(), added) << "a rescan that adds nothing keeps the last new tunes";
}

// A library from another machine, whose collection lay elsewhere: its tunes
// find their places here by MD5; one whose MD5 the collection does not hold,
// or holds twice, keeps its path.
TEST_F(MovedTunesTest, ALibraryFromAnotherMachineFindsItsTunesByMd5) {
  WAVEMOOR_REQUIRE_SHARED(WAVEMOOR_SHARED_DIR "/collection/C64Music");
  ASSERT_TRUE(QDir().mkpath(abs(QStringLiteral("MUSICIANS/Z"))));
  ASSERT_TRUE(QFile::copy(abs(tunes_[1]), abs(QStringLiteral("MUSICIANS/Z/Copy.sid"))));  // tune 1 twice
  wc::Index index;
  ASSERT_TRUE(index.open(dir_.filePath(QStringLiteral("cache/index.sqlite"))));
  wc::scanCollection(index, root_);
  wc::LibraryStore store;
  ASSERT_TRUE(store.open(file_));
  const QString elsewhere = QStringLiteral("/home/someone-else/C64Music/");
  ASSERT_TRUE(store.setRating({elsewhere + tunes_[0], md5Of(abs(tunes_[0])), 0}, 5));
  ASSERT_TRUE(store.setRating({elsewhere + tunes_[1], md5Of(abs(tunes_[1])), 0}, 4));
  ASSERT_TRUE(store.recordPlay({elsewhere + tunes_[2], md5Of(abs(tunes_[2])), 2}, 77));
  ASSERT_TRUE(store.setRating({elsewhere + QStringLiteral("Unknown.sid"), QByteArray(32, 'f'), 0}, 3));
  ASSERT_TRUE(store.setRating(ref(tunes_[3]), 2));  // already here

  const wc::FollowResult r = wc::relinkByMd5(store, index, root_);
  ASSERT_TRUE(r.written) << r.error.toStdString();
  EXPECT_EQ(r.rewrites.size(), 2);
  EXPECT_EQ(store.mark(abs(tunes_[0]))->rating, 5);
  EXPECT_EQ(store.plays(abs(tunes_[2]), 2)->count, 1);
  EXPECT_TRUE(store.mark(elsewhere + tunes_[1]).has_value()) << "two copies here: which one is unknown";
  EXPECT_TRUE(store.mark(elsewhere + QStringLiteral("Unknown.sid")).has_value());
  EXPECT_EQ(store.mark(abs(tunes_[3]))->rating, 2);
}

TEST(TuneMoves, PairsByMd5ThenByFileName) {
  using V = std::vector<wc::PathMd5>;
  struct Case {
    const char* name;
    V vanished, appeared;
    std::map<QString, QString> moves;  // from -> to
  };
  const QByteArray a = "aa", b = "bb";
  const Case cases[] = {
      {"moved between folders", {{"A/x.sid", a}}, {{"B/x.sid", a}}, {{"A/x.sid", "B/x.sid"}}},
      {"renamed", {{"A/x.sid", a}}, {{"A/y.sid", a}}, {{"A/x.sid", "A/y.sid"}}},
      {"two copies moved, names tell them apart",
       {{"A/x.sid", a}, {"A/y.sid", a}},
       {{"B/y.sid", a}, {"B/x.sid", a}},
       {{"A/x.sid", "B/x.sid"}, {"A/y.sid", "B/y.sid"}}},
      {"two copies renamed: which is which is unknown",
       {{"A/x.sid", a}, {"A/y.sid", a}},
       {{"B/p.sid", a}, {"B/q.sid", a}},
       {}},
      {"other content", {{"A/x.sid", a}}, {{"B/x.sid", b}}, {}},
      {"no MD5 (a file longer than the player reads)", {{"A/x.sid", ""}}, {{"B/x.sid", ""}}, {}},
      {"only vanished", {{"A/x.sid", a}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<QString, QString> got;
    for (const wc::TuneMove& m : wc::pairMoves(c.vanished, c.appeared)) got[m.from] = m.to;
    EXPECT_EQ(got, c.moves);
  }
}

// ---- The views ------------------------------------------------------------------

TEST(PlayCounts, ThirtySecondsOrTheWholeOfAShorterTune) {
  struct Case {
    double played, length;
    bool counts;
  };
  const Case cases[] = {{29.5, 180, false}, {30, 180, true},  {30, 0, true},   {29, 0, false},
                        {12, 12, true},     {11.6, 12, true}, {10, 12, false}, {45, 20, true}};
  for (const Case& c : cases) EXPECT_EQ(wc::playCounts(c.played, c.length), c.counts) << c.played << " of " << c.length;
}

TEST_F(LibraryTest, ViewsInTheirOrders) {
  wc::LibraryStore store;
  ASSERT_TRUE(store.open(file_));
  const auto t = [](int n, int subtune = 0) {
    return wc::TuneRef{QStringLiteral("/music/t%1.sid").arg(n), QByteArray(32, 'a' + static_cast<char>(n % 6)),
                       subtune};
  };
  ASSERT_TRUE(store.setFavourite(t(1), true, 100));
  ASSERT_TRUE(store.setFavourite(t(2), true, 300));
  ASSERT_TRUE(store.setFavourite(t(3), true, 200));
  ASSERT_TRUE(store.setFavourite(t(3), false, 400));  // unstarred
  ASSERT_TRUE(store.setRating(t(1), 3, 100));
  ASSERT_TRUE(store.setRating(t(4, 2), 5, 100));
  ASSERT_TRUE(store.setRating(t(5), 3, 200));
  EXPECT_FALSE(store.setRating(t(6), 6)) << "a rating is 1 to 5";
  const auto paths = [](const auto& rows) {
    QStringList p;
    for (const auto& r : rows)
      p << r.tune.path + (r.tune.subtune ? QStringLiteral("#%1").arg(r.tune.subtune) : QString());
    return p;
  };
  EXPECT_EQ(paths(store.favourites(10)), (QStringList{"/music/t2.sid", "/music/t1.sid"}));
  EXPECT_EQ(paths(store.topRated(10)), (QStringList{"/music/t4.sid#2", "/music/t5.sid", "/music/t1.sid"}));
  EXPECT_FALSE(store.mark(t(3).path).has_value()) << "a tune neither starred nor rated keeps no row";
  EXPECT_FALSE(store.mark(t(6).path).has_value());

  // Plays: counted per tune, the history keeps the newest 500.
  std::vector<wc::LibraryChange> plays;
  for (int i = 0; i < 520; ++i) plays.push_back({wc::LibraryChange::Kind::Play, t(i % 7), 0, 1000 + i, {}});
  ASSERT_TRUE(store.apply(plays));
  const auto recent = store.recentlyPlayed();
  ASSERT_EQ(recent.size(), static_cast<std::size_t>(wc::kRecentKept));
  EXPECT_EQ(recent.front().playedAt, 1519);
  EXPECT_EQ(recent.back().playedAt, 1020);
  const auto most = store.mostPlayed(3);
  ASSERT_EQ(most.size(), 3u);
  EXPECT_EQ(most[0].count, 75);  // 520 = 7 * 74 + 2: t0 and t1 played once more, t1 last
  EXPECT_EQ(most[0].tune.path, QStringLiteral("/music/t1.sid"));
  EXPECT_EQ(most[1].tune.path, QStringLiteral("/music/t0.sid"));
  EXPECT_EQ(most[2].count, 74);
  EXPECT_EQ(store.plays(t(1).path)->lastPlayed, 1000 + 519);
}

// ---- Export and import ------------------------------------------------------------

TEST_F(LibraryTest, ExportImportsIntoAnotherLibraryAndTwiceChangesNothingMore) {
  wc::LibraryStore from;
  ASSERT_TRUE(from.open(file_));
  const wc::TuneRef a{"/m/a.sid", QByteArray(32, 'a'), 0}, b{"/m/b.sid", {}, 3};  // b: no MD5 known
  ASSERT_TRUE(from.setFavourite(a, true, 10));
  ASSERT_TRUE(from.setRating(b, 2, 20));
  ASSERT_TRUE(from.recordPlay(a, 30));
  ASSERT_TRUE(from.recordPlay(a, 40));
  ASSERT_TRUE(from.saveQueue({b, a}));
  const QByteArray json = from.exportJson();
  wc::LibraryStore window;  // a second connection of the same player, the check left to the first
  ASSERT_TRUE(window.open(file_, nullptr, wc::LibraryStore::IntegrityCheck::Skip));
  EXPECT_EQ(window.exportJson(), json);

  wc::LibraryStore to;
  ASSERT_TRUE(to.open(dir_.filePath(QStringLiteral("other/library.sqlite"))));
  for (int round = 0; round < 2; ++round) {
    const wc::ImportResult r = to.importJson(json);
    ASSERT_TRUE(r.imported) << r.refused.toStdString();
    EXPECT_EQ(r.marks, 2);
    EXPECT_EQ(to.exportJson(), json) << "round " << round;
  }
  EXPECT_EQ(to.plays(a.path)->count, 2);
  EXPECT_EQ(to.queue(), (std::vector<wc::TuneRef>{b, a}));
}

// ---- Faults -----------------------------------------------------------------------

// A library that cannot be written (here its folder cannot be made: a file
// stands where it should be): the change is taken at once and shown from
// memory with the reason, and written once the folder can be made.
TEST_F(LibraryTest, WriterKeepsChangesItCannotWriteAndWritesThemLater) {
  const QString blocked = dir_.filePath(QStringLiteral("blocked"));
  QFile blocker(blocked);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString file = blocked + QStringLiteral("/library.sqlite");
  const wc::TuneRef tune{"/m/a.sid", QByteArray(32, 'c'), 0};
  std::atomic<int> told{0};
  {
    wc::LibraryWriter writer(file, [&told] { told.fetch_add(1); });
    writer.setRating(tune, 4);
    writer.setFavourite(tune, true);
    writer.recordPlay(tune);
    EXPECT_FALSE(writer.flush());
    wc::LibraryWriter::Status s = writer.status();
    EXPECT_EQ(s.pending, 3);
    EXPECT_FALSE(s.error.isEmpty());
    EXPECT_GE(told.load(), 1);
    ASSERT_TRUE(writer.pending(tune.path, 0).has_value());
    EXPECT_EQ(writer.pending(tune.path, 0)->rating, 4);
    EXPECT_EQ(writer.pending(tune.path, 0)->favourite, true);

    ASSERT_TRUE(QFile::remove(blocked));
    writer.setRating(tune, 5);  // a later change joins the kept ones
    EXPECT_TRUE(writer.flush());
    s = writer.status();
    EXPECT_EQ(s.pending, 0);
    EXPECT_TRUE(s.error.isEmpty());
    EXPECT_FALSE(writer.pending(tune.path, 0).has_value());
  }
  wc::LibraryStore store;
  ASSERT_TRUE(store.open(file));
  ASSERT_TRUE(store.mark(tune.path).has_value());
  EXPECT_EQ(store.mark(tune.path)->rating, 5);
  EXPECT_TRUE(store.mark(tune.path)->favourite);
  EXPECT_EQ(store.plays(tune.path)->count, 1);
}

// Two players on one library, each writing on its own thread: each write
// waits for the other's and none is lost.
TEST_F(LibraryTest, TwoStoresWritingOneFileAtOnceLoseNothing) {
  {
    wc::LibraryStore first;
    ASSERT_TRUE(first.open(file_));  // created before the race; opening races are their own case below
  }
  constexpr int kEach = 150;
  std::atomic<int> failed{0};
  const auto player = [&](int which) {
    wc::LibraryStore store;
    if (!store.open(file_)) {
      failed.fetch_add(kEach);
      return;
    }
    for (int i = 0; i < kEach; ++i) {
      const wc::TuneRef t{QStringLiteral("/p%1/t%2.sid").arg(which).arg(i), QByteArray(32, 'd'), 0};
      if (!store.setRating(t, i % 5 + 1) || !store.recordPlay(t, 1000 + i)) failed.fetch_add(1);
    }
  };
  std::thread one(player, 1), two(player, 2);
  one.join();
  two.join();
  EXPECT_EQ(failed.load(), 0);
  wc::LibraryStore store;
  ASSERT_TRUE(store.open(file_));
  EXPECT_EQ(store.topRated(10000).size(), 2u * kEach);
  EXPECT_EQ(store.mostPlayed(10000).size(), 2u * kEach);
}

TEST_F(LibraryTest, TwoPlayersStartingANewLibraryAtOnceMakeItOnce) {
  std::atomic<int> opened{0};
  const auto start = [&] {
    wc::LibraryStore store;
    QString error;
    if (store.open(file_, &error) && store.notice().isEmpty()) opened.fetch_add(1);
  };
  std::thread one(start), two(start);
  one.join();
  two.join();
  EXPECT_EQ(opened.load(), 2);
  EXPECT_FALSE(QDir(QFileInfo(file_).absolutePath()).entryList({QStringLiteral("*.damaged-*")}).size());
}

}  // namespace
