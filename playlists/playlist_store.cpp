#include "playlists/playlist_store.h"
#include "playlists/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace wavemoor {

namespace {

constexpr const char* kOrganisation = "Wavemoor";
constexpr const char* kApplication = "Wavemoor";
const QString kName = QStringLiteral("name");
const QString kPaths = QStringLiteral("paths");
const QString kSubtunes = QStringLiteral("subtunes");
const QString kSize = QStringLiteral("size");
// Held by a save from reading the stored playlists to writing the merge. Not
// the name QSettings locks during its own write ("<file>.lock"): a lock file
// is not re-entrant, and the save calls QSettings while holding this one.
const QString kLockSuffix = QStringLiteral(".playlists-lock");
constexpr int kLockWaitMs = 3000;

void tell(const QString& line) {
  std::fputs(qPrintable(QStringLiteral("wavemoor: ") + line + QLatin1Char('\n')), stderr);
}

QSettings userSettings() { return QSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication)); }

QByteArray digest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }

int subtuneAt(const Playlist& p, qsizetype i) { return i < p.subtunes.size() ? p.subtunes.at(i) : 0; }

// A path can never hold a NUL byte; QSettings would store such a string in a
// form of its own that reads back as another type.
bool readablePath(const QString& path) { return !path.contains(QChar(0)); }

// The path list as stored: a list, a single path as a plain string, or
// nothing (an empty list reads back invalid). False when an entry could not
// be taken in.
bool readPaths(const QVariant& value, QStringList& out) {
  if (!value.isValid()) return true;
  switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QStringList: out = value.toStringList(); return true;
    case QMetaType::QVariantList: {
      bool complete = true;
      for (const QVariant& v : value.toList()) {
        if (v.typeId() == QMetaType::QString)
          out.append(v.toString());
        else
          complete = false;
      }
      return complete;
    }
    default: return false;
  }
}

// The subtune of each path, counted from 1, 0 for none. A list that does not
// fit the paths counts as none for every entry, a bad value as none for its
// entry; either is reported as not taken in (false).
bool readSubtunes(const QVariant& value, qsizetype paths, QList<int>& out) {
  out.clear();
  if (!value.isValid()) return true;
  if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QStringList) return false;
  const QStringList texts = value.toStringList();
  if (texts.size() != paths) return false;
  bool complete = true;
  bool any = false;
  for (const QString& text : texts) {
    bool ok = false;
    int n = text.toInt(&ok);
    if (!ok || n < 0) {
      n = 0;
      complete = false;
    }
    any = any || n != 0;
    out.append(n);
  }
  if (!any) out.clear();
  return complete;
}

// A settings array is the group "WavemoorPlaylists" holding "size" and one
// sub-group "1", "2", ... per element. Reads its elements in index order;
// returns false when anything under the key was not taken in as it stands (an
// element without a readable name, an entry skipped, a key of no element, a
// broken size), so that a save would drop or change it.
bool readPlaylists(QSettings& settings, QList<Playlist>& out) {
  bool complete = !settings.contains(QString::fromLatin1(PlaylistStore::kKey));  // a plain value there
  settings.beginGroup(QString::fromLatin1(PlaylistStore::kKey));

  qsizetype size = -1;
  if (settings.contains(kSize)) {
    bool ok = false;
    size = settings.value(kSize).toString().toLongLong(&ok);
    if (!ok || size < 0) {
      size = -1;
      complete = false;
    }
  } else if (!settings.childGroups().isEmpty()) {
    complete = false;  // elements without a size: a file cut short, most likely
  }

  // Only the indices that exist are visited, so a huge size costs nothing.
  std::map<qsizetype, QString> elements;
  for (const QString& group : settings.childGroups()) {
    bool ok = false;
    const qsizetype index = group.toLongLong(&ok);
    if (!ok || index < 1 || QString::number(index) != group || (size >= 0 && index > size)) {
      complete = false;
      continue;
    }
    elements.emplace(index, group);
  }
  if (size >= 0 && static_cast<qsizetype>(elements.size()) != size) complete = false;
  for (const QString& key : settings.childKeys())
    if (key != kSize) complete = false;

  for (const auto& [index, group] : elements) {
    settings.beginGroup(group);
    const QVariant name = settings.value(kName);
    const QVariant paths = settings.value(kPaths);
    const QVariant subtunes = settings.value(kSubtunes);
    bool onlyOurKeys = true;
    for (const QString& key : settings.allKeys())
      if (key != kName && key != kPaths && key != kSubtunes) onlyOurKeys = false;
    settings.endGroup();

    if (name.typeId() != QMetaType::QString) {
      complete = false;
      continue;
    }
    Playlist p{name.toString(), {}, {}};
    QStringList stored;
    if (!readPaths(paths, stored)) complete = false;
    QList<int> numbers;
    if (!readSubtunes(subtunes, stored.size(), numbers)) complete = false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
      if (!readablePath(stored.at(i))) {
        complete = false;
        continue;
      }
      p.paths.append(stored.at(i));
      if (!numbers.isEmpty()) p.subtunes.append(numbers.at(i));
    }
    if (std::all_of(p.subtunes.begin(), p.subtunes.end(), [](int n) { return n == 0; })) p.subtunes.clear();
    if (!onlyOurKeys) complete = false;
    out.append(std::move(p));
  }
  settings.endGroup();
  return complete;
}

// What QSettings would silently change when it reads the playlists' section:
// bytes that are not UTF-8 (they become U+FFFD) and the section given twice
// (the later one wins).
bool sectionReadsAsStored(const QByteArray& bytes) {
  const QByteArray header = QByteArrayLiteral("[") + PlaylistStore::kKey + ']';
  int sections = 0;
  bool inSection = false;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0) end = bytes.size();
    const QByteArray line = bytes.mid(start, end - start).trimmed();
    start = end + 1;
    if (line.startsWith('[')) {
      inSection = line == header;
      if (inSection && ++sections > 1) return false;
      continue;
    }
    if (inSection) {
      const QString text = utf8(line);  // the decoding runs when the result is taken
      if (utf8.hasError()) return false;
    }
  }
  return true;
}

struct Stored {
  QList<Playlist> playlists;
  bool complete = true;  // everything under the key was taken in as it stands
};

// The playlists held by `bytes` (a settings file's contents), read through a
// private copy: QSettings keeps what it parsed per file name within a
// process, and another writer's change of the same size and second could
// otherwise go unseen.
std::optional<Stored> parse(const QByteArray& bytes) {
  Stored s;
  if (bytes.isEmpty()) return s;
  QTemporaryDir dir;
  if (!dir.isValid()) return std::nullopt;
  const QString copy = dir.filePath(QStringLiteral("stored.conf"));
  QFile f(copy);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return std::nullopt;
  f.close();
  QSettings settings(copy, QSettings::IniFormat);
  s.complete =
      readPlaylists(settings, s.playlists) && settings.status() == QSettings::NoError && sectionReadsAsStored(bytes);
  return s;
}

QString backupName(const QString& file) {
  const QString base =
      file + QStringLiteral(".bad-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString name = base;
  for (int n = 2; QFile::exists(name); ++n) name = base + QLatin1Char('-') + QString::number(n);
  return name;
}

// Every line of the file UTF-8 text that the settings format reads as it
// stands: a section, a comment, a key with its value, or blank.
bool linesReadAsStored(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
  if (utf8.hasError()) return false;
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) ? !line.endsWith(QLatin1Char(']')) : !line.contains(QLatin1Char('=')))
      return false;
    for (const QChar c : line)
      if (c.unicode() < 0x20 && c != QLatin1Char('\t')) return false;
  }
  return true;
}

// The digests of settings files this process found whole or copied aside:
// neither is copied again.
QMutex gSettingsLock;
QSet<QByteArray> gSettingsSeen;

// Why `file` cannot be written, found by looking at it and its folder and by
// trying a small write beside it (a full disk shows only then).
QString whyNotWritable(const QString& file) {
  const QFileInfo info(file);
  const QString folder = info.absolutePath();
  for (QFileInfo up(folder); !up.isRoot(); up = QFileInfo(up.absolutePath())) {
    if (up.exists() && !up.isDir()) return QStringLiteral("%1 is a file where a folder should be").arg(up.filePath());
    if (up.exists()) break;
  }
  if (info.isDir()) return QStringLiteral("%1 is a folder, not a settings file").arg(file);
  const QByteArray name = QFile::encodeName(file);
  if (info.exists() && ::access(name.constData(), W_OK) != 0)
    return QStringLiteral("the settings file %1 is read-only").arg(file);
  const QByteArray dir = QFile::encodeName(folder);
  if (::access(dir.constData(), W_OK) != 0)
    return QStringLiteral("the folder %1 cannot be written (%2)")
        .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
  QByteArray probe = dir + "/.wavemoor-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
  const std::vector<char> block(64 * 1024, ' ');
  const bool wrote = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()) && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  ::unlink(probe.constData());
  if (!wrote) return QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
  return QStringLiteral("%1 could not be written").arg(file);
}

// One playlist of the merge: the caller's record (null for one it does not
// have) and the value to store for it.
struct Entry {
  PlaylistPtr record;
  Playlist value;
};

struct Snapshot {
  PlaylistPtr record;
  Playlist stored;  // the record's value when it was last loaded or saved
};

// The three-way merge described at PlaylistStore::save.
QList<Entry> merge(const QList<Snapshot>& base, const SaveRequest& mine, const QList<Playlist>& disk, bool& merged) {
  // Each base playlist's stored form now: an unchanged one first, then the
  // next of the same name.
  QList<qsizetype> diskOf(base.size(), -1);
  QList<bool> taken(disk.size(), false);
  for (int pass = 0; pass < 2; ++pass) {
    for (qsizetype i = 0; i < base.size(); ++i) {
      if (diskOf[i] >= 0) continue;
      for (qsizetype j = 0; j < disk.size(); ++j) {
        if (taken[j]) continue;
        if (pass == 0 ? samePlaylist(disk[j], base[i].stored) : disk[j].name == base[i].stored.name) {
          diskOf[i] = j;
          taken[j] = true;
          break;
        }
      }
    }
  }
  QHash<const Playlist*, qsizetype> baseOf;
  for (qsizetype i = 0; i < base.size(); ++i) baseOf.insert(base[i].record.get(), i);

  // A playlist this player added that is stored as it stands already: the
  // same one (a save of this player's that QSettings finished later, or both
  // players adding the same), kept once.
  for (qsizetype k = 0; k < mine.records.size(); ++k) {
    if (baseOf.contains(mine.records[k].get())) continue;
    for (qsizetype j = 0; j < disk.size(); ++j) {
      if (!taken[j] && samePlaylist(disk[j], mine.values[k])) {
        taken[j] = true;
        break;
      }
    }
  }

  QList<Entry> out;
  QList<bool> kept(base.size(), false);
  for (qsizetype k = 0; k < mine.records.size(); ++k) {
    const PlaylistPtr& p = mine.records[k];
    const Playlist& value = mine.values[k];
    const qsizetype i = baseOf.value(p.get(), -1);
    if (i < 0) {
      out.append({p, value});
      continue;
    }
    kept[i] = true;
    const bool changedByMe = !samePlaylist(value, base[i].stored);
    const qsizetype j = diskOf[i];
    if (j < 0) {  // deleted by the other writer
      merged = true;
      if (changedByMe) out.append({p, value});
      continue;
    }
    if (samePlaylist(disk[j], base[i].stored)) {
      out.append({p, value});
    } else if (!changedByMe) {
      merged = true;
      out.append({p, disk[j]});
    } else {
      merged = true;
      Playlist both = value;
      if (both.subtunes.isEmpty()) both.subtunes = QList<int>(both.paths.size(), 0);
      both.subtunes.resize(both.paths.size());
      bool anySubtune = std::any_of(both.subtunes.begin(), both.subtunes.end(), [](int n) { return n != 0; });
      for (qsizetype n = 0; n < disk[j].paths.size(); ++n) {
        const QString& path = disk[j].paths.at(n);
        if (base[i].stored.paths.contains(path) || both.paths.contains(path)) continue;
        both.paths.append(path);
        both.subtunes.append(subtuneAt(disk[j], n));
        anySubtune = anySubtune || subtuneAt(disk[j], n) != 0;
      }
      if (!anySubtune) both.subtunes.clear();
      out.append({p, both});
    }
  }
  // Stored playlists this player does not hold: added by the other writer, or
  // deleted here but changed there. In their stored order.
  QList<bool> wanted(disk.size(), false);
  for (qsizetype j = 0; j < disk.size(); ++j) wanted[j] = !taken[j];
  for (qsizetype i = 0; i < base.size(); ++i)
    if (!kept[i] && diskOf[i] >= 0 && !samePlaylist(disk[diskOf[i]], base[i].stored)) wanted[diskOf[i]] = true;
  for (qsizetype j = 0; j < disk.size(); ++j) {
    if (!wanted[j]) continue;
    merged = true;
    out.append({nullptr, disk[j]});
  }
  return out;
}

// The form a playlist is stored in: no path that cannot be a file name, and
// subtunes one per path, or none at all when no entry names one.
Playlist storedForm(const Playlist& p) {
  Playlist out{p.name, {}, {}};
  bool anySubtune = false;
  for (qsizetype i = 0; i < p.paths.size(); ++i) {
    if (!readablePath(p.paths.at(i))) continue;
    out.paths.append(p.paths.at(i));
    const int n = std::max(0, subtuneAt(p, i));
    out.subtunes.append(n);
    anySubtune = anySubtune || n != 0;
  }
  if (!anySubtune) out.subtunes.clear();
  return out;
}

void writePlaylist(QSettings& settings, const Playlist& p) {
  settings.setValue(kName, p.name);
  settings.setValue(kPaths, p.paths);
  // Only when some entry names a subtune, so a file without them is written
  // exactly as before subtunes were stored.
  if (!p.subtunes.isEmpty()) {
    QStringList numbers;
    for (int n : p.subtunes) numbers.append(QString::number(n));
    settings.setValue(kSubtunes, numbers);
  }
}

QByteArray readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

bool samePlaylist(const Playlist& a, const Playlist& b) {
  if (a.name != b.name || a.paths != b.paths) return false;
  for (qsizetype i = 0; i < a.paths.size(); ++i)
    if (subtuneAt(a, i) != subtuneAt(b, i)) return false;
  return true;
}

struct PlaylistStore::Impl {
  // Kept from the first load or save: making a QSettings for the file can
  // write changes a failed save left in QSettings' shared cache, which must
  // not happen between reading what is stored and merging. (Nor before the
  // load: the first QSettings to read a file is the one that sees its errors.)
  QString file;
  QList<Snapshot> base;  // the playlists as this store last loaded or saved them
  QByteArray seen;       // digest of the file's bytes then
};

PlaylistStore::PlaylistStore() : impl_(std::make_unique<Impl>()) {}
PlaylistStore::~PlaylistStore() = default;

QString PlaylistStore::fileName() const { return impl_->file.isEmpty() ? userSettings().fileName() : impl_->file; }

QList<PlaylistPtr> PlaylistStore::load() {
  QSettings settings = userSettings();
  impl_->file = settings.fileName();
  const QByteArray bytes = readAll(impl_->file);
  QList<Playlist> read;
  // What cannot be taken in is kept: the first write copies the file aside
  // (settings_file.h), whichever writer it is.
  readPlaylists(settings, read);
  impl_->seen = digest(bytes);
  impl_->base.clear();
  QList<PlaylistPtr> playlists;
  for (Playlist& p : read) {
    playlists.append(std::make_shared<Playlist>(p));
    impl_->base.append({playlists.back(), std::move(p)});
  }
  return playlists;
}

SaveResult PlaylistStore::save(const QList<PlaylistPtr>& playlists) {
  return finish(write(request(playlists)), playlists);
}

SaveRequest PlaylistStore::request(const QList<PlaylistPtr>& playlists) {
  SaveRequest r;
  r.records = playlists;
  for (const PlaylistPtr& p : playlists) r.values.append(*p);
  return r;
}

SaveResult PlaylistStore::finish(const SaveOutcome& outcome, const QList<PlaylistPtr>& requested) {
  SaveResult result;
  result.saved = outcome.saved;
  result.problem = outcome.problem;
  result.merged = outcome.merged;
  if (!outcome.saved) {
    result.playlists = requested;
    return result;
  }
  // The caller's records take what the merge gave them, unless changed since
  // the request.
  for (const SaveOutcome::Entry& e : outcome.entries) {
    if (e.requested.has_value() && !samePlaylist(e.value, *e.requested) && samePlaylist(*e.record, *e.requested))
      *e.record = e.value;
    result.playlists.append(e.record);
  }
  return result;
}

SaveOutcome PlaylistStore::write(const SaveRequest& request) {
  SaveOutcome result;
  if (impl_->file.isEmpty()) impl_->file = fileName();
  const QString file = impl_->file;
  const auto fail = [&](const QString& problem) {
    result.problem = problem;
    tell(QStringLiteral("playlists not saved: ") + problem);
    return result;
  };

  QDir().mkpath(QFileInfo(file).absolutePath());
  QLockFile lock(file + kLockSuffix);
  if (!lock.tryLock(kLockWaitMs)) {
    if (lock.error() == QLockFile::LockFailedError)
      return fail(QStringLiteral("another Wavemoor has held the lock on %1 for more than %2 seconds")
                      .arg(file)
                      .arg(kLockWaitMs / 1000));
    return fail(whyNotWritable(file));
  }
  if (QFileInfo(file).isDir()) return fail(whyNotWritable(file));

  // What is stored now; merged with this player's list when another writer
  // changed it since this store last read or wrote it.
  const QByteArray before = readAll(file);
  QList<Entry> entries;
  if (digest(before) != impl_->seen) {
    const std::optional<Stored> stored = parse(before);
    if (!stored) return fail(QStringLiteral("%1 could not be read to merge it").arg(file));
    entries = merge(impl_->base, request, stored->playlists, result.merged);
  } else {
    for (qsizetype k = 0; k < request.records.size(); ++k) entries.append({request.records[k], request.values[k]});
  }
  for (Entry& e : entries) e.value = storedForm(e.value);

  QSettings settings = userSettings();
  const QSettings::Status opened = settings.status();
  // A file that cannot be read in full is kept aside first: the rule every
  // writer of the file goes through.
  if (QString why; !settings_file::keepUnreadable(file, &why)) return fail(why);

  // The whole key goes first, so no element of a longer earlier list stays behind.
  settings.remove(QString::fromLatin1(kKey));
  settings.beginWriteArray(QString::fromLatin1(kKey), static_cast<int>(entries.size()));
  for (qsizetype i = 0; i < entries.size(); ++i) {
    settings.setArrayIndex(static_cast<int>(i));
    writePlaylist(settings, entries.at(i).value);
  }
  settings.endArray();
  settings.sync();

  const QByteArray after = readAll(file);
  // QSettings keeps the first error it met: after a parse error on opening, a
  // failed write would not show, so the file is read back instead.
  bool saved = settings.status() == QSettings::NoError;
  if (opened == QSettings::FormatError) {
    const std::optional<Stored> back = parse(after);
    saved = back.has_value() && back->playlists.size() == entries.size();
    for (qsizetype i = 0; saved && i < entries.size(); ++i)
      saved = samePlaylist(back->playlists.at(i), entries.at(i).value);
  }
  if (!saved) return fail(whyNotWritable(file));

  // Stored. A playlist only the other writer had gets a record of its own.
  QHash<const Playlist*, qsizetype> asked;
  for (qsizetype k = 0; k < request.records.size(); ++k) asked.insert(request.records[k].get(), k);
  result.saved = true;
  impl_->base.clear();
  for (Entry& e : entries) {
    std::optional<Playlist> requested;
    if (e.record == nullptr)
      e.record = std::make_shared<Playlist>(e.value);
    else
      requested = request.values[asked.value(e.record.get())];
    impl_->base.append({e.record, e.value});
    result.entries.append({e.record, e.value, std::move(requested)});
  }
  impl_->seen = digest(after);
  {
    const QMutexLocker seen(&gSettingsLock);
    gSettingsSeen.insert(impl_->seen);  // written whole: not looked at again
  }
  return result;
}

namespace settings_file {

QString fileName() { return userSettings().fileName(); }

bool keepUnreadable(const QString& file, QString* why, QString* copy) {
  const QByteArray bytes = readAll(file);
  if (bytes.isEmpty()) return true;
  const QByteArray key = digest(bytes);
  const QMutexLocker lock(&gSettingsLock);
  if (gSettingsSeen.contains(key)) return true;
  const std::optional<Stored> stored = parse(bytes);
  if (!stored || !stored->complete || !linesReadAsStored(bytes)) {
    const QString name = backupName(file);
    if (!QFile::copy(file, name)) {
      if (why) *why = QStringLiteral("%1 could not be read in full and no copy of it could be made").arg(file);
      return false;
    }
    tell(QStringLiteral("%1 could not be read in full; kept a copy as %2").arg(file, name));
    if (copy) *copy = name;
  }
  gSettingsSeen.insert(key);
  return true;
}

bool store(const QString& key, const QVariant& value) {
  QSettings settings = userSettings();
  if (settings.contains(key) && settings.value(key) == value) return true;
  QString why;
  if (!keepUnreadable(settings.fileName(), &why)) {
    tell(QStringLiteral("%1 not saved: %2").arg(key, why));
    return false;
  }
  settings.setValue(key, value);
  settings.sync();
  if (settings.status() != QSettings::NoError) return false;
  // Written by the settings format itself: whole, and not looked at again.
  const QByteArray written = digest(readAll(settings.fileName()));
  const QMutexLocker lock(&gSettingsLock);
  gSettingsSeen.insert(written);
  return true;
}

}  // namespace settings_file

}  // namespace wavemoor
