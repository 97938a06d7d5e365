// The library as a JSON file, to move it to another machine, and back.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "collection/library_store.h"

namespace wavemoor::collection {

namespace {

// importJson() refuses a file whose "format" differs from this text, so changing it would shut out
// the exports people already have.
constexpr const char* kFormat = "wavemoor-library";
// An inclusive upper bound for "subtune". 0 is accepted too: it stands for the tune as a whole.
constexpr int kMaxSubtune = 256;

// Shared by the four exported lists, so an entry names its tune the same way everywhere. An
// unknown MD5 is written as an empty string, which Reader::tune() accepts again.
QJsonObject tuneObject(const TuneRef& t) {
  QJsonObject o;
  o[QLatin1String("path")] = t.path;
  o[QLatin1String("md5")] = QString::fromLatin1(t.md5);
  o[QLatin1String("subtune")] = t.subtune;
  return o;
}

// Every field of an entry checked; the first fault is the reason.
class Reader {
 public:
  // Set by bad() and by the list loop in importJson(). whole() and isMd5() return false without
  // touching it, so their callers must supply the reason themselves.
  QString fault;

  // Fills t only once all three fields have passed; on a fault t stays as it was. A missing "md5"
  // becomes empty and a missing "subtune" becomes 0, while "path" is required.
  bool tune(const QJsonObject& o, TuneRef& t) {
    const QJsonValue path = o.value(QLatin1String("path"));
    const QJsonValue md5 = o.value(QLatin1String("md5"));
    const QJsonValue subtune = o.value(QLatin1String("subtune"));
    // A NUL character cannot be part of a file name, and text carrying one may be cut short
    // wherever it is handled as a C string.
    if (!path.isString() || path.toString().isEmpty() || path.toString().contains(QChar(0)))
      return bad("its \"path\" is not a path");
    const QByteArray hex = md5.toString().toLatin1();
    // A value that is not a string also yields empty hex, so isString() is tested as well:
    // otherwise "md5": 5 would pass as an unknown MD5.
    if (!(md5.isUndefined() || (md5.isString() && (hex.isEmpty() || isMd5(hex)))))
      return bad("its \"md5\" is not 32 hexadecimal digits");
    if (!(subtune.isUndefined() || whole(subtune, 0, kMaxSubtune))) return bad("its \"subtune\" is not 0 to 256");
    // One letter case for stored digests, so that equal ones also compare equal as bytes.
    t = TuneRef{path.toString(), hex.toLower(), subtune.toInt()};
    return true;
  }
  // True for a number without a fraction inside low to high, both included. The range is tested
  // before the cast, because converting a double that qint64 cannot hold is undefined. With 3.5
  // the cast gives 3, which differs from 3.5, so it is refused.
  bool whole(const QJsonValue& v, double low, double high) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return d >= low && d <= high && d == static_cast<double>(static_cast<qint64>(d));
  }
  // A missing key is a fault here, since an undefined value is not a number. Where a time is
  // optional, the caller must ask contains() first. On failure out is left alone.
  bool time(const QJsonObject& o, const char* key, qint64& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Up to the year 9999, and exactly representable.
    if (!whole(v, 0, 253402300799999.0)) return bad(QStringLiteral("its \"%1\" is not a time").arg(QLatin1String(key)));
    out = static_cast<qint64>(v.toDouble());
    return true;
  }
  // Returns false so that a check can record its reason and leave in one statement.
  bool bad(const QString& why) {
    fault = why;
    return false;
  }
  static bool isMd5(const QByteArray& hex) {
    if (hex.size() != 32) return false;
    for (const char c : hex)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
  }
};

}  // namespace

// Reads four tables into four lists under one root object, in a fixed row order, so an unchanged
// library gives the same text again. The list of newly found tunes and the facts table are not
// exported.
QByteArray LibraryStore::exportJson() const {
  QJsonObject root;
  root[QLatin1String("format")] = QLatin1String(kFormat);
  root[QLatin1String("version")] = kExportVersion;
  QJsonArray marks, plays, history, queue;
  QSqlQuery q(QSqlDatabase::database(connection_));
  // The rows are read once from first to last, so the query need not cache the ones already
  // passed.
  q.setForwardOnly(true);
  if (q.exec(QStringLiteral("SELECT path, md5, subtune, favourite, rating, changed FROM marks ORDER BY path, subtune")))
    while (q.next()) {
      QJsonObject o = tuneObject({q.value(0).toString(), q.value(1).toString().toLatin1(), q.value(2).toInt()});
      o[QLatin1String("favourite")] = q.value(3).toInt() != 0;
      o[QLatin1String("rating")] = q.value(4).toInt();
      // JSON numbers are read back as doubles, which hold whole numbers exactly up to 2^53, about
      // 9.0e15. Millisecond times up to the limit in Reader::time(), about 2.5e14, therefore
      // survive the trip.
      o[QLatin1String("changed")] = static_cast<double>(q.value(5).toLongLong());
      marks.append(o);
    }
  if (q.exec(QStringLiteral("SELECT path, md5, subtune, count, last_played FROM play_counts ORDER BY path, subtune")))
    while (q.next()) {
      QJsonObject o = tuneObject({q.value(0).toString(), q.value(1).toString().toLatin1(), q.value(2).toInt()});
      o[QLatin1String("count")] = q.value(3).toInt();
      o[QLatin1String("lastPlayed")] = static_cast<double>(q.value(4).toLongLong());
      plays.append(o);
    }
  if (q.exec(QStringLiteral("SELECT path, md5, subtune, played_at FROM history ORDER BY played_at DESC, id DESC")))
    while (q.next()) {
      QJsonObject o = tuneObject({q.value(0).toString(), q.value(1).toString().toLatin1(), q.value(2).toInt()});
      o[QLatin1String("playedAt")] = static_cast<double>(q.value(3).toLongLong());
      history.append(o);
    }
  // The position itself is not written: the order of the list carries it, and importJson() numbers
  // the entries anew from 0.
  if (q.exec(QStringLiteral("SELECT path, md5, subtune FROM queue ORDER BY position")))
    while (q.next())
      queue.append(tuneObject({q.value(0).toString(), q.value(1).toString().toLatin1(), q.value(2).toInt()}));
  root[QLatin1String("marks")] = marks;
  root[QLatin1String("plays")] = plays;
  root[QLatin1String("history")] = history;
  root[QLatin1String("queue")] = queue;
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ImportResult LibraryStore::importFile(const QString& file) {
  ImportResult result;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    result.refused = QStringLiteral("it cannot be read: %1").arg(f.errorString());
    return result;
  }
  // At most one byte past the limit, whatever the file claims to be (a pipe,
  // a device, a file still growing).
  const QByteArray bytes = f.read(kMaxImportBytes + 1);
  // The one byte read beyond the limit is what tells the cases apart: a file of exactly
  // kMaxImportBytes is accepted, a longer one yields one byte more and is refused.
  if (bytes.size() > kMaxImportBytes) {
    result.refused =
        QStringLiteral("it is larger than %1 MiB, more than any library's export").arg(kMaxImportBytes >> 20);
    return result;
  }
  return importJson(bytes);
}

// Works in two stages: the whole text is parsed and checked into vectors, then everything is
// written in one transaction. A refusal at any point leaves the library as it was, with the reason
// in result.refused.
ImportResult LibraryStore::importJson(const QByteArray& json) {
  ImportResult result;
  const auto refuse = [&](const QString& why) {
    result.refused = why;
    return result;
  };
  // Repeated here because this method can also be called with bytes that did not come through
  // importFile().
  if (json.size() > kMaxImportBytes)
    return refuse(
        QStringLiteral("it is larger than %1 MiB, more than any library's export").arg(kMaxImportBytes >> 20));
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError)
    return refuse(QStringLiteral("it is not JSON (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset));
  // object() gives an empty object when the document is an array, so taking it before the
  // isObject() test does no harm.
  const QJsonObject root = doc.object();
  if (!doc.isObject() || root.value(QLatin1String("format")).toString() != QLatin1String(kFormat))
    return refuse(QStringLiteral("it is not a library exported by Wavemoor"));
  const QJsonValue version = root.value(QLatin1String("version"));
  Reader r;
  // The upper bound of 1e9 keeps the value inside an int, so that toInt() below returns the real
  // number and not its default.
  if (!r.whole(version, 1, 1e9)) return refuse(QStringLiteral("its format version is missing or not a number"));
  if (version.toInt() > kExportVersion)
    return refuse(QStringLiteral("it was written by a later version of Wavemoor (format %1; this one reads up to %2)")
                      .arg(version.toInt())
                      .arg(kExportVersion));

  std::vector<TuneMark> marks;
  std::vector<PlayCount> plays;
  std::vector<PlayEntry> history;
  std::vector<TuneRef> queue;
  // Every entry is read before anything is written.
  const auto each = [&](const char* key, const auto& read) {
    // Runs read on the entries of one list and stops at the first fault. A missing key counts as
    // an empty list, so a file may carry only some of the four.
    const QJsonValue v = root.value(QLatin1String(key));
    if (v.isUndefined()) return true;
    if (!v.isArray()) return r.bad(QStringLiteral("its \"%1\" is not a list").arg(QLatin1String(key)));
    const QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i) {
      if (!a.at(i).isObject() || !read(a.at(i).toObject())) {
        if (!a.at(i).isObject()) r.fault = QStringLiteral("it is not an object");
        // Puts the place in front of the reason that read left in r.fault, counting from 1. For i
        // = 2 in "marks" it may say: entry 3 of "marks" does not read: its "rating" is not 0 to 5.
        r.fault = QStringLiteral("entry %1 of \"%2\" does not read: %3").arg(i + 1).arg(QLatin1String(key), r.fault);
        return false;
      }
    }
    return true;
  };
  // The lists are joined with &&, so after a fault no later list is read and r.fault still holds
  // the first reason.
  const bool ok = each("marks",
                       [&](const QJsonObject& o) {
                         TuneMark m;
                         const QJsonValue fav = o.value(QLatin1String("favourite"));
                         const QJsonValue rating = o.value(QLatin1String("rating"));
                         if (!r.tune(o, m.tune)) return false;
                         if (!(fav.isUndefined() || fav.isBool()))
                           return r.bad(QStringLiteral("its \"favourite\" is not true or false"));
                         if (!(rating.isUndefined() || r.whole(rating, 0, kMaxRating)))
                           return r.bad(QStringLiteral("its \"rating\" is not 0 to 5"));
                         // Absent fields are undefined values here, which toBool() and toInt()
                         // turn into false and 0: no favourite, no rating.
                         m.favourite = fav.toBool();
                         m.rating = rating.toInt();
                         if (o.contains(QLatin1String("changed")) && !r.time(o, "changed", m.changed)) return false;
                         marks.push_back(m);
                         return true;
                       }) &&
                  each("plays",
                       [&](const QJsonObject& o) {
                         PlayCount p;
                         if (!r.tune(o, p.tune)) return false;
                         // Unlike a mark's fields, the count is required. Its bound of 1e9 fits an
                         // int, which the toInt() below relies on.
                         if (!r.whole(o.value(QLatin1String("count")), 0, 1e9))
                           return r.bad(QStringLiteral("its \"count\" is not a count"));
                         p.count = o.value(QLatin1String("count")).toInt();
                         if (!r.time(o, "lastPlayed", p.lastPlayed)) return false;
                         plays.push_back(p);
                         return true;
                       }) &&
                  each("history",
                       [&](const QJsonObject& o) {
                         PlayEntry e;
                         if (!r.tune(o, e.tune) || !r.time(o, "playedAt", e.playedAt)) return false;
                         history.push_back(e);
                         return true;
                       }) &&
                  each("queue", [&](const QJsonObject& o) {
                    TuneRef t;
                    if (!r.tune(o, t)) return false;
                    queue.push_back(t);
                    return true;
                  });
  if (!ok) return refuse(r.fault);
  // Tested only after the whole file was read, so a faulty file is reported as such even while the
  // library is closed.
  if (!open_) return refuse(QStringLiteral("the library is not open: %1").arg(lastError_));

  // From here on the write lock is held, so a way out must pass through failed() or commitWrite();
  // otherwise the transaction would stay open and block the next write.
  if (!beginWrite()) return refuse(lastError_);
  QSqlDatabase db = QSqlDatabase::database(connection_);
  QSqlQuery q(db);
  const auto failed = [&] {
    // The text is taken before the rollback, which undoes all rows written so far.
    const QString why = q.lastError().text();
    db.rollback();
    return refuse(QStringLiteral("the library cannot be written: %1").arg(why));
  };
  // Binds by position: path, subtune, md5, as the INSERT statements list them. The SELECTs in
  // exportJson() use path, md5, subtune instead, so the two orders must not be mixed up.
  const auto bindTune = [&](const TuneRef& t) {
    q.addBindValue(t.path);
    q.addBindValue(t.subtune);
    // A null QString would be bound as NULL, which the NOT NULL column rejects; the literal is
    // empty but not null.
    q.addBindValue(t.md5.isEmpty() ? QStringLiteral("") : QString::fromLatin1(t.md5));
  };
  // The file's marks win; counts and times take the larger, so importing one
  // file twice changes nothing the second time.
  q.prepare(
      QStringLiteral("INSERT INTO marks(path, subtune, md5, favourite, rating, changed) VALUES (?,?,?,?,?,?)"
                     " ON CONFLICT(path, subtune) DO UPDATE SET md5 = excluded.md5,"
                     " favourite = excluded.favourite, rating = excluded.rating,"
                     " changed = max(changed, excluded.changed)"));
  for (const TuneMark& m : marks) {
    bindTune(m.tune);
    q.addBindValue(m.favourite ? 1 : 0);
    q.addBindValue(m.rating);
    q.addBindValue(m.changed);
    if (!q.exec()) return failed();
  }
  // An imported mark with neither favourite nor rating first overwrites the row here and is then
  // deleted, so the file can also take a mark away.
  if (!q.exec(QStringLiteral("DELETE FROM marks WHERE favourite = 0 AND rating = 0"))) return failed();
  // With 5 plays here and 3 in the file the count stays 5; with 8 in the file it becomes 8. Adding
  // them would count the same plays again at each import.
  q.prepare(
      QStringLiteral("INSERT INTO play_counts(path, subtune, md5, count, last_played) VALUES (?,?,?,?,?)"
                     " ON CONFLICT(path, subtune) DO UPDATE SET count = max(count, excluded.count),"
                     " last_played = max(last_played, excluded.last_played)"));
  for (const PlayCount& p : plays) {
    bindTune(p.tune);
    q.addBindValue(p.count);
    q.addBindValue(p.lastPlayed);
    if (!q.exec()) return failed();
  }
  // The same path, subtune and millisecond count as the same play and are not inserted again. The
  // first four placeholders are the new row, the last three the lookup, hence the repeated binding
  // below.
  q.prepare(
      QStringLiteral("INSERT INTO history(path, subtune, md5, played_at) SELECT ?,?,?,? WHERE NOT EXISTS"
                     " (SELECT 1 FROM history WHERE path = ? AND subtune = ? AND played_at = ?)"));
  for (const PlayEntry& e : history) {
    bindTune(e.tune);
    q.addBindValue(e.playedAt);
    q.addBindValue(e.tune.path);
    q.addBindValue(e.tune.subtune);
    q.addBindValue(e.playedAt);
    if (!q.exec()) return failed();
  }
  // Trims after the merge, newest first, so imported plays older than the kRecentKept newest ones
  // drop out again.
  q.prepare(
      QStringLiteral("DELETE FROM history WHERE id NOT IN"
                     " (SELECT id FROM history ORDER BY played_at DESC, id DESC LIMIT ?)"));
  q.addBindValue(kRecentKept);
  if (!q.exec()) return failed();
  // An empty or missing "queue" leaves the present queue alone; otherwise the file's queue
  // replaces it entirely. The old rows must go first, since position is the primary key and the
  // new numbers start at 0 again.
  if (!queue.empty()) {
    if (!q.exec(QStringLiteral("DELETE FROM queue"))) return failed();
    q.prepare(QStringLiteral("INSERT INTO queue(position, path, subtune, md5) VALUES (?,?,?,?)"));
    int position = 0;
    for (const TuneRef& t : queue) {
      q.addBindValue(position++);
      bindTune(t);
      if (!q.exec()) return failed();
    }
  }
  if (!commitWrite()) return refuse(QStringLiteral("the library cannot be written: %1").arg(lastError_));
  // Set only after the commit. The numbers below count the entries read from the file, not the
  // rows that changed.
  result.imported = true;
  result.marks = static_cast<int>(marks.size());
  result.plays = static_cast<int>(plays.size());
  result.history = static_cast<int>(history.size());
  result.queued = static_cast<int>(queue.size());
  return result;
}

}  // namespace wavemoor::collection
