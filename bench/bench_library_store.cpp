// The listener's library at full size: 53,446 tunes (every fourth a
// favourite, more than half of them rated) and 100,000 counted plays
// spread over them and their subtunes (made once per run in a temporary
// folder). Measured: each view's first rows, opening the library (with its
// integrity check), a rating set through the write-behind writer on the
// caller's thread and written through the store, and 2,000 moved tunes
// followed after a rescan.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "collection/library_store.h"
#include "collection/library_writer.h"
#include "collection/tune_moves.h"
#include "playlists/playlist_moves.h"

namespace wc = wavemoor::collection;

namespace {

constexpr int kTunes = 53446;
constexpr int kPlays = 100000;
constexpr int kMoves = 2000;
constexpr int kFirstRows = 100;  // what a view puts on show at once

QString pathOf(int n) {
  return QStringLiteral("/music/C64Music/MUSICIANS/%1/Composer_%2/Tune_%3.sid")
      .arg(QChar(u'A' + n % 26))
      .arg(n / 40)
      .arg(n);
}
QByteArray md5Of(int n) { return QByteArray::number(n, 16).rightJustified(32, '0'); }

struct Library {
  QTemporaryDir dir;
  QString file;
  Library() {
    file = dir.filePath(QStringLiteral("cache/library.sqlite"));
    wc::LibraryStore store;
    if (!store.open(file)) return;
    std::vector<wc::LibraryChange> batch;
    const auto flush = [&] {
      store.apply(batch);
      batch.clear();
    };
    for (int n = 0; n < kTunes; ++n) {
      const wc::TuneRef t{pathOf(n), md5Of(n), 0};
      if (n % 4 == 0) batch.push_back({wc::LibraryChange::Kind::Favourite, t, 1, 1000 + n, {}});
      if (n % 2 == 1 || n % 8 == 0) batch.push_back({wc::LibraryChange::Kind::Rating, t, n % 5 + 1, 1000 + n, {}});
      if (batch.size() >= 5000) flush();
    }
    // Plays over the tunes and their first subtunes, a few tunes far more often.
    std::uint32_t seed = 12345;
    for (int i = 0; i < kPlays; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const int n =
          (seed >> 8) % 8 == 0 ? static_cast<int>((seed >> 12) % 100) : static_cast<int>((seed >> 8) % kTunes);
      batch.push_back({wc::LibraryChange::Kind::Play,
                       {pathOf(n), md5Of(n), static_cast<int>(seed >> 29) % 3},
                       0,
                       1'700'000'000'000LL + i * 60'000LL,
                       {}});
      if (batch.size() >= 5000) flush();
    }
    flush();
    std::vector<wc::TuneRef> added, queue;
    for (int n = 0; n < 2000; ++n) added.push_back({pathOf(n * 7), md5Of(n * 7), 0});
    for (int n = 0; n < 50; ++n) queue.push_back({pathOf(n * 13), md5Of(n * 13), 0});
    store.setNewTunes(added, 0);
    store.saveQueue(queue);
  }
};

Library& library() {
  static Library l;
  return l;
}

enum View { kFavourites, kTopRated, kRecentlyPlayed, kMostPlayed, kNewTunes, kQueue };

void BM_ViewFirstRows(benchmark::State& state) {
  wc::LibraryStore store;
  if (!store.open(library().file)) {
    state.SkipWithError("the library cannot be opened");
    return;
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    switch (state.range(0)) {
      case kFavourites: rows = store.favourites(kFirstRows).size(); break;
      case kTopRated: rows = store.topRated(kFirstRows).size(); break;
      case kRecentlyPlayed: rows = store.recentlyPlayed().size(); break;
      case kMostPlayed: rows = store.mostPlayed(kFirstRows).size(); break;
      case kNewTunes: rows = store.newTunes(kFirstRows).size(); break;
      case kQueue: rows = store.queue().size(); break;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ViewFirstRows)
    ->ArgName("view")
    ->DenseRange(kFavourites, kQueue)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A player starting: open (integrity check included) and the first view.
void BM_OpenAndFirstView(benchmark::State& state) {
  library();
  for (auto _ : state) {
    wc::LibraryStore store;
    if (!store.open(library().file)) state.SkipWithError("the library cannot be opened");
    benchmark::DoNotOptimize(store.favourites(kFirstRows).size());
  }
}
BENCHMARK(BM_OpenAndFirstView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The window's own connection, once the writer's worker has opened and
// checked the file: the schema's mark and version only, then the first view.
void BM_SecondConnectionAndFirstView(benchmark::State& state) {
  library();
  for (auto _ : state) {
    wc::LibraryStore store;
    if (!store.open(library().file, nullptr, wc::LibraryStore::IntegrityCheck::Skip))
      state.SkipWithError("the library cannot be opened");
    benchmark::DoNotOptimize(store.favourites(kFirstRows).size());
  }
}
BENCHMARK(BM_SecondConnectionAndFirstView)->Unit(benchmark::kMillisecond)->UseRealTime();

// On the window's thread: the writer takes the change and returns.
void BM_SetRatingOnCallersThread(benchmark::State& state) {
  wc::LibraryWriter writer(library().file);
  int n = 0;
  double worstMs = 0;
  int overOneMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    writer.setRating({pathOf(n % kTunes), md5Of(n % kTunes), 0}, n % 5 + 1);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    worstMs = std::max(worstMs, ms);
    overOneMs += ms > 1.0 ? 1 : 0;
    ++n;
  }
  writer.flush();  // after the timed loop: the writing itself is off this thread
  state.counters["worst_ms"] = worstMs;
  state.counters["over_1ms"] = overOneMs;
}
BENCHMARK(BM_SetRatingOnCallersThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same at a pace a window could ask for (a key held down: one change
// every 0.2 ms, each written soon after): only the call is timed.
void BM_SetRatingAtAHeldKeysPace(benchmark::State& state) {
  wc::LibraryWriter writer(library().file);
  int n = 0;
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    writer.setRating({pathOf(n % kTunes), md5Of(n % kTunes), 0}, n % 5 + 1);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000.0);
    times.push_back(ms);
    ++n;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  writer.flush();
  std::sort(times.begin(), times.end());
  state.counters["p99_ms"] = times[times.size() * 99 / 100];
  state.counters["p999_ms"] = times[times.size() * 999 / 1000];
  state.counters["worst_ms"] = times.back();
}
BENCHMARK(BM_SetRatingAtAHeldKeysPace)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(10000);

// The same timing around a copy of the change and nothing else: what the
// machine itself adds (another thread scheduled in, a page fault).
void BM_TimingAloneOnCallersThread(benchmark::State& state) {
  int n = 0;
  double worstMs = 0;
  int overOneMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    wc::TuneRef t{pathOf(n % kTunes), md5Of(n % kTunes), 0};
    benchmark::DoNotOptimize(t);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    worstMs = std::max(worstMs, ms);
    overOneMs += ms > 1.0 ? 1 : 0;
    ++n;
  }
  state.counters["worst_ms"] = worstMs;
  state.counters["over_1ms"] = overOneMs;
}
BENCHMARK(BM_TimingAloneOnCallersThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// For comparison: the same change written at once (one transaction each).
void BM_SetRatingWritten(benchmark::State& state) {
  wc::LibraryStore store;
  if (!store.open(library().file)) {
    state.SkipWithError("the library cannot be opened");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    store.setRating({pathOf(n % kTunes), md5Of(n % kTunes), 0}, n % 5 + 1);
    ++n;
  }
}
BENCHMARK(BM_SetRatingWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

// After a rescan: 2,000 tunes (each with its mark, plays and history) moved
// to other folders; pairing their paths by MD5, following them in the
// library, and rewriting a playlist of 5,000 entries. Back and forth, so
// that every round moves real rows.
void BM_Follow2000MovedTunes(benchmark::State& state) {
  wc::LibraryStore store;
  if (!store.open(library().file)) {
    state.SkipWithError("the library cannot be opened");
    return;
  }
  std::vector<wc::PathMd5> here, there;
  for (int i = 0; i < kMoves; ++i) {
    const int n = i * 26;  // spread over the composers
    here.push_back({pathOf(n), md5Of(n)});
    there.push_back({QStringLiteral("/music/C64Music/MUSICIANS/Moved/Tune_%1.sid").arg(n), md5Of(n)});
  }
  auto playlist = std::make_shared<wavemoor::Playlist>();
  for (int i = 0; i < 5000; ++i) playlist->paths << pathOf(i * 11);
  bool forth = true;
  int rows = 0, entries = 0;
  for (auto _ : state) {
    const std::vector<wc::TuneMove> moves = forth ? wc::pairMoves(here, there) : wc::pairMoves(there, here);
    const wc::FollowResult r = store.followMoves(moves);
    if (!r.written) state.SkipWithError("the moves were not written");
    rows = r.marks + r.plays;
    entries = wavemoor::followMovedTunes({playlist}, r.rewrites);
    forth = !forth;
  }
  state.counters["moves"] = kMoves;
  state.counters["rows_moved"] = rows;
  state.counters["playlist_entries"] = entries;
}
BENCHMARK(BM_Follow2000MovedTunes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
