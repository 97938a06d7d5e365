/*
 * Finds the playing time of a tune's subtune, from song-length databases first and from the
 * catalogue or a default length otherwise. The tune's MD5 is looked up in the databases added by
 * hand, then in one beside the tune, then in its collection's. Databases are shared through one
 * process-wide registry, whose lock covers its containers but is not held while files are read.
 */
#include "library/tune_length.h"

#include <QDir>
#include <QFileInfo>
#include <map>
#include <memory>
#include <mutex>

#include "library/catalogue.h"
#include "library/songlengths.h"

namespace wavemoor::library {

namespace {

// Folders walked up from a tune looking for its collection's DOCUMENTS.
constexpr int kMaxDepth = 24;

// Databases are const once they are in here, so a shared pointer copied under the lock can be used
// after releasing it.
struct Registry {
  std::mutex lock;
  std::vector<std::shared_ptr<const SongLengths>> chosen;            // in the order added
  std::map<QString, std::shared_ptr<const SongLengths>> byLocation;  // null: not readable
};

Registry& registry() {
  static Registry r;
  return r;
}

// A database found by location, read once (a missing file is remembered too).
std::shared_ptr<const SongLengths> databaseAt(const QString& path) {
  Registry& r = registry();
  {
    std::lock_guard guard(r.lock);
    const auto it = r.byLocation.find(path);
    if (it != r.byLocation.end()) return it->second;
  }
  std::shared_ptr<SongLengths> db;
  if (QFileInfo(path).isFile()) {
    db = std::make_shared<SongLengths>();
    // A failed load is stored as null, so the same path is not tried again while the process runs.
    if (!db->load(path)) db.reset();
  }
  std::lock_guard guard(r.lock);
  // Two threads may both have read the file meanwhile; emplace keeps the first one stored, and
  // both callers get that one.
  return r.byLocation.emplace(path, std::move(db)).first->second;
}

}  // namespace

bool addSongLengthDatabase(const QString& path, QString* error) {
  auto db = std::make_shared<SongLengths>();
  // Loaded before taking the lock, so a slow read holds up no lookup, and a failed one leaves the
  // registry unchanged.
  if (!db->load(path, error)) return false;
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.chosen.push_back(std::move(db));
  return true;
}

QString collectionDatabaseFor(const QString& tunePath) {
  QDir dir = QFileInfo(tunePath).absoluteDir();
  // Starts in the tune's own folder and stops at the nearest match, at the root or after kMaxDepth
  // folders.
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const QString candidate = dir.filePath(QStringLiteral("DOCUMENTS/Songlengths.md5"));
    if (QFileInfo(candidate).isFile()) return candidate;
    if (!dir.cdUp()) break;
  }
  return {};
}

namespace {

std::vector<std::int32_t> lengthsByMd5(const QString& tunePath, const Md5& md5) {
  std::vector<std::shared_ptr<const SongLengths>> chosen;
  {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    chosen = r.chosen;
  }
  // The first database that knows the digest decides, so the order of adding sets the priority.
  for (const auto& db : chosen)
    if (const auto* l = db->lengths(md5)) return *l;
  const QFileInfo info(tunePath);
  if (auto beside = databaseAt(info.absoluteDir().filePath(QStringLiteral("Songlengths.md5"))))
    if (const auto* l = beside->lengths(md5)) return *l;
  const QString found = collectionDatabaseFor(tunePath);
  if (!found.isEmpty())
    if (auto db = databaseAt(found))
      if (const auto* l = db->lengths(md5)) return *l;
  return {};
}

double lengthOf(const QString& tunePath, const std::vector<std::int32_t>& lengths, int subtune) {
  // Subtunes count from 1: subtune 3 reads index 2, while 0 and below mean the first.
  const auto index = static_cast<std::size_t>(subtune <= 1 ? 0 : subtune - 1);
  // A listed length of 0 counts as unknown. Milliseconds become seconds: 62500 gives 62.5.
  if (index < lengths.size() && lengths[index] > 0) return lengths[index] / 1000.0;
  // The catalogue knows one playing time per file: that of its first subtune.
  return index == 0 ? durationForFile(tunePath) : kDefaultLength;
}

}  // namespace

std::vector<std::int32_t> databaseLengths(const QString& tunePath) {
  Md5 md5{};
  if (!md5OfFile(tunePath, md5)) return {};
  return lengthsByMd5(tunePath, md5);
}

double tuneLength(const QString& tunePath, int subtune) {
  return lengthOf(tunePath, databaseLengths(tunePath), subtune);
}

double tuneLength(const QString& tunePath, const std::vector<std::uint8_t>& bytes, int subtune) {
  // The digest covers the whole file, so a cut-off buffer would match nothing; when the sizes
  // differ, the databases are passed over.
  const bool whole = !bytes.empty() && QFileInfo(tunePath).size() == static_cast<qint64>(bytes.size());
  return lengthOf(tunePath,
                  whole ? lengthsByMd5(tunePath, md5OfBytes(bytes.data(), bytes.size())) : std::vector<std::int32_t>{},
                  subtune);
}

}  // namespace wavemoor::library
