// The library's start-up work over a folder of 100 tunes: find the "sids"
// folder, list it, sort it both ways and read every tune's author, as the
// window does before it first shows the track list.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "library/catalogue.h"
#include "library/track_library.h"

namespace wl = wavemoor::library;

namespace {

// 100 tune files: the chart's tunes less one, with a short header each.
class TuneFolder {
 public:
  TuneFolder() {
    QDir().mkpath(dir_.filePath(QStringLiteral("sids")));
    QStringList names = wl::topRankings().keys();
    names.sort();
    names.removeLast();
    for (const QString& name : names) {
      QByteArray header(124, '\0');
      header.replace(0, 4, "PSID");
      header.replace(54, 11, "Some Author");
      QFile f(dir_.filePath(QStringLiteral("sids/") + name + QStringLiteral(".sid")));
      if (f.open(QIODevice::WriteOnly)) f.write(header);
    }
  }
  QString root() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

void BM_LoadSortAndReadAuthors(benchmark::State& state) {
  TuneFolder folder;
  const wl::TuneFolderCandidates candidates{folder.root() + QStringLiteral("/missing"), folder.root(), QString()};
  qsizetype authors = 0;
  for (auto _ : state) {
    QStringList files = wl::listTuneFolder(wl::findTuneFolder(candidates));
    wl::sortFiles(files, 1);
    wl::sortFiles(files, 0);
    for (const QString& path : files) authors += wl::authorFromFile(path).size();
    benchmark::DoNotOptimize(files);
    if (files.size() != 100) state.SkipWithError("the folder does not hold 100 tunes");
  }
  benchmark::DoNotOptimize(authors);
}
BENCHMARK(BM_LoadSortAndReadAuthors)->Unit(benchmark::kMillisecond);

// "+ Add New" with 30,000 files onto a library of 30,000: each new path is
// checked against the library (and the earlier new ones).
void BM_AddThirtyThousandFiles(benchmark::State& state) {
  QStringList library, added;
  for (int i = 0; i < 30000; ++i) {
    library.append(QStringLiteral("/music/library/%1.sid").arg(i));
    added.append(QStringLiteral("/music/new/%1.sid").arg(i));
  }
  for (auto _ : state) {
    QStringList files = library;
    benchmark::DoNotOptimize(wl::appendNewPaths(files, added));
    if (files.size() != 60000) state.SkipWithError("not every new path joined");
  }
}
BENCHMARK(BM_AddThirtyThousandFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
