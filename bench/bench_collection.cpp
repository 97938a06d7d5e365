// The collection at full size: a generated tree of 60,000 small tune files in
// the real layout (made once per run in a temporary folder), indexed cold,
// opened warm, searched keystroke by keystroke; and the two text databases of
// ../shared/collection parsed. The resident size is reported with all 60,000
// tunes indexed and listed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

#include "collection/collection.h"
#include "collection/index.h"
#include "collection/scan.h"
#include "library/songlengths.h"
#include "library/stil.h"

namespace wc = wavemoor::collection;
namespace wl = wavemoor::library;

namespace {

constexpr int kTunes = 60000;
constexpr int kComposers = 1500;  // 40 tunes each
constexpr int kShown = 2000;      // rows a search puts on show at once (the window's limit)

const char* const kWords[] = {"Dawn",  "Reel",   "Harbour", "Lantern", "Signal", "Beacon", "River", "Suite",
                              "Storm", "Castle", "Forest",  "Night",   "Theme",  "Dance",  "Space", "Ocean"};

std::vector<std::uint8_t> tuneBytes(const std::string& title, const std::string& author, const std::string& released) {
  std::vector<std::uint8_t> f(124 + 2 + 64, 0);
  f[0] = 'P', f[1] = 'S', f[2] = 'I', f[3] = 'D';
  f[5] = 2, f[7] = 124, f[8] = 0x10, f[10] = 0x10, f[12] = 0x10, f[13] = 0x20, f[15] = 1, f[17] = 1;
  std::copy_n(title.begin(), std::min<std::size_t>(title.size(), 32), f.begin() + 22);
  std::copy_n(author.begin(), std::min<std::size_t>(author.size(), 32), f.begin() + 54);
  std::copy_n(released.begin(), std::min<std::size_t>(released.size(), 32), f.begin() + 86);
  f[0x77] = 0x14;  // PAL, 6581
  f[125] = 0x10;
  for (std::size_t i = 126; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 7 + title.size());
  f.back() = 0x60;
  return f;
}

// The tree, made on first use and removed at exit.
struct Tree {
  QTemporaryDir dir;
  QString root;
  Tree() {
    root = dir.filePath(QStringLiteral("C64Music"));
    for (int c = 0; c < kComposers; ++c) {
      const std::string composer = std::string("Composer_") + char('A' + c % 26) + std::to_string(c);
      const std::string folder =
          (root + QStringLiteral("/MUSICIANS/%1/").arg(QChar(u'A' + c % 26))).toStdString() + composer;
      QDir().mkpath(QString::fromStdString(folder));
      for (int t = 0; t < kTunes / kComposers; ++t) {
        const int n = c * (kTunes / kComposers) + t;
        const std::string title = std::string(kWords[n % 16]) + " " + kWords[(n / 16) % 16] + " " + std::to_string(n);
        const std::string released = std::to_string(1982 + n % 40) + " " + composer;
        const auto bytes = tuneBytes(title, composer, released);
        const std::string path = folder + "/Tune_" + std::to_string(n) + ".sid";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
          (void)!::write(fd, bytes.data(), bytes.size());
          ::close(fd);
        }
      }
    }
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

QString cacheIn(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("index.sqlite")); }

// A cache with the whole tree indexed, shared by the warm benchmarks.
struct WarmCache {
  QTemporaryDir dir;
  WarmCache() {
    wc::Index index;
    index.open(cacheIn(dir));
    wc::scanCollection(index, tree().root);
  }
};
WarmCache& warm() {
  static WarmCache w;
  return w;
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

void BM_ColdIndex(benchmark::State& state) {
  tree();
  for (auto _ : state) {
    QTemporaryDir dir;
    wc::Index index;
    index.open(cacheIn(dir));
    const wc::ScanSummary s = wc::scanCollection(index, tree().root);
    if (s.added != kTunes) state.SkipWithError("not every tune was indexed");
  }
  state.SetItemsProcessed(state.iterations() * kTunes);  // items_per_second: files per second, one core
}
BENCHMARK(BM_ColdIndex)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A warm start: the cache opened (and checked), the collection searchable and
// its first page of A-Z on show.
void BM_WarmOpenAndList(benchmark::State& state) {
  warm();
  for (auto _ : state) {
    wc::Index index;
    index.open(cacheIn(warm().dir));
    const auto shown = index.search(QString(), wc::SortBy::Title, kShown);
    if (shown.size() != kShown) state.SkipWithError("the list is short");
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_WarmOpenAndList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rescan that follows a warm start, off the window's thread: the cache's
// full check, then every file's size and time compared, nothing read.
void BM_WarmRescanUnchanged(benchmark::State& state) {
  warm();
  wc::Index index;
  index.open(cacheIn(warm().dir));
  for (auto _ : state) {
    const wc::ScanSummary s = wc::scanCollection(index, tree().root);
    if (s.unchanged != kTunes) state.SkipWithError("files were read again");
  }
}
BENCHMARK(BM_WarmRescanUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window does per keystroke: the rows for the text typed so far and,
// when they fill the list, the count of all matches.
std::size_t keystroke(const wc::Index& index, const QString& typed, wc::SortBy sort) {
  const auto rows = index.searchTitles(typed, sort, kShown);
  return rows.size() +
         (rows.size() >= static_cast<std::size_t>(kShown) ? static_cast<std::size_t>(index.countMatches(typed)) : 0);
}

// One keystroke: the query for the text typed so far.
void BM_SearchKeystroke(benchmark::State& state) {
  warm();
  wc::Index index;
  index.open(cacheIn(warm().dir));
  const QString typed = QStringLiteral("storm casTLE 19");
  const auto sort = static_cast<wc::SortBy>(state.range(0));
  qsizetype k = 0;
  for (auto _ : state) {
    k = k % typed.size() + 1;
    benchmark::DoNotOptimize(keystroke(index, typed.left(k), sort));
  }
}
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The worst keystroke: one letter matching most of the collection.
void BM_SearchOneLetter(benchmark::State& state) {
  warm();
  wc::Index index;
  index.open(cacheIn(warm().dir));
  for (auto _ : state) benchmark::DoNotOptimize(keystroke(index, QStringLiteral("c"), wc::SortBy::Title));
}
BENCHMARK(BM_SearchOneLetter)->Unit(benchmark::kMillisecond);

// A pasted page of text: 5,000 times "a " (10 kB), the query of one word.
void BM_SearchPastedText(benchmark::State& state) {
  warm();
  wc::Index index;
  index.open(cacheIn(warm().dir));
  const QString pasted = QStringLiteral("a ").repeated(5000);
  for (auto _ : state) benchmark::DoNotOptimize(keystroke(index, pasted, wc::SortBy::Title));
}
BENCHMARK(BM_SearchPastedText)->Unit(benchmark::kMillisecond);

// The full check each scan starts with (on the scan's thread): SQLite's
// integrity check and the full-text index against its rows.
void BM_FullCheck(benchmark::State& state) {
  warm();
  wc::Index index;
  index.open(cacheIn(warm().dir));
  for (auto _ : state)
    if (!index.verify()) state.SkipWithError("the cache fails its check");
}
BENCHMARK(BM_FullCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

const QString kDocuments = QStringLiteral(WAVEMOOR_CORPUS_DIR "/../collection/C64Music/DOCUMENTS/");

QByteArray slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The slice of a real collection (380 tunes of every kind), indexed cold.
void BM_ColdIndexSharedCollection(benchmark::State& state) {
  const QString root = kDocuments + QStringLiteral("..");
  if (!QFileInfo::exists(kDocuments)) return state.SkipWithError("no ../shared/collection");
  int found = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    wc::Index index;
    index.open(cacheIn(dir));
    found = wc::scanCollection(index, root).added;
  }
  state.SetItemsProcessed(state.iterations() * found);
}
BENCHMARK(BM_ColdIndexSharedCollection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseSonglengths(benchmark::State& state) {
  const QByteArray text = slurp(kDocuments + QStringLiteral("Songlengths.md5"));
  if (text.isEmpty()) return state.SkipWithError("no ../shared/collection");
  for (auto _ : state) {
    wl::SongLengths db;
    db.parse(text);
    if (db.size() < 50000) state.SkipWithError("entries missing");
  }
}
BENCHMARK(BM_ParseSonglengths)->Unit(benchmark::kMillisecond);

void BM_ParseStil(benchmark::State& state) {
  const QByteArray text = slurp(kDocuments + QStringLiteral("STIL.txt"));
  if (text.isEmpty()) return state.SkipWithError("no ../shared/collection");
  for (auto _ : state) {
    wl::Stil stil;
    stil.parse(text);
    benchmark::DoNotOptimize(stil.size());
  }
}
BENCHMARK(BM_ParseStil)->Unit(benchmark::kMillisecond);

// Resident size with the whole collection indexed, every row fetched (as the
// list's model holds them) and both databases loaded.
void BM_ResidentWithAllIndexed(benchmark::State& state) {
  warm();
  for (auto _ : state) {
    wc::Index index;
    index.open(cacheIn(warm().dir));
    const auto all = index.search(QString(), wc::SortBy::Title, kTunes);
    wc::CollectionTexts texts;
    texts.load(kDocuments + QStringLiteral(".."));
    state.counters["resident_MiB"] = static_cast<double>(residentKiB()) / 1024.0;
    state.counters["rows"] = static_cast<double>(all.size());
  }
}
BENCHMARK(BM_ResidentWithAllIndexed)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
