#include "playlists/playlist_store.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <cstdio>
#include <algorithm>
#include <map>

namespace wavemoor {

namespace {

constexpr const char* kOrganisation = "Wavemoor";
constexpr const char* kApplication = "Wavemoor";
const QString kName = QStringLiteral("name");
const QString kPaths = QStringLiteral("paths");
const QString kSubtunes = QStringLiteral("subtunes");
const QString kSize = QStringLiteral("size");

void tell(const QString& line) {
  std::fputs(qPrintable(QStringLiteral("wavemoor: ") + line + QLatin1Char('\n')), stderr);
}

// A settings array is the group "WavemoorPlaylists" holding "size" and one
// sub-group "1", "2", ... per element. Reads its elements in index order;
// returns false when anything under the key was not taken in (an element of
// another shape, a key of no element, a broken size), so that a save would
// drop it.
bool readPlaylists(QSettings& settings, QList<PlaylistPtr>& out) {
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
    const bool hasPaths = settings.contains(kPaths);
    const QStringList subtuneTexts = settings.value(kSubtunes).toStringList();
    const bool hasSubtunes = settings.contains(kSubtunes);
    const bool onlyOurKeys = settings.allKeys().size() == (hasSubtunes ? 3 : 2);
    settings.endGroup();

    // The settings file keeps no types: an empty list reads back invalid and a
    // list of one path as a plain string.
    const bool pathsOk = hasPaths && (!paths.isValid() || paths.typeId() == QMetaType::QString ||
                                      paths.typeId() == QMetaType::QStringList);
    if (name.typeId() != QMetaType::QString || !pathsOk) {
      complete = false;
      continue;
    }
    if (!onlyOurKeys) complete = false;
    auto playlist = std::make_shared<Playlist>(Playlist{name.toString(), paths.toStringList(), {}});
    // The entries' subtunes, one per path; a list of another length is dropped.
    if (hasSubtunes && subtuneTexts.size() == playlist->paths.size()) {
      for (const QString& text : subtuneTexts) playlist->subtunes.append(std::max(0, text.toInt()));
    } else if (hasSubtunes) {
      complete = false;
    }
    out.append(playlist);
  }
  settings.endGroup();
  return complete;
}

QString backupName(const QString& file) {
  const QString base =
      file + QStringLiteral(".bad-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString name = base;
  for (int n = 2; QFile::exists(name); ++n) name = base + QLatin1Char('-') + QString::number(n);
  return name;
}

}  // namespace

struct PlaylistStore::Impl {
  bool keepCopy = false;  // the file held what load() could not take in
  bool copyKept = false;  // a copy of it was made in this run
};

PlaylistStore::PlaylistStore() : impl_(std::make_unique<Impl>()) {}
PlaylistStore::~PlaylistStore() = default;

QString PlaylistStore::fileName() const {
  return QSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication)).fileName();
}

QList<PlaylistPtr> PlaylistStore::load() {
  QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
  QList<PlaylistPtr> playlists;
  const bool complete = readPlaylists(settings, playlists);
  // A file that exists but could not be read or parsed is kept before it is replaced.
  const bool unread = settings.status() != QSettings::NoError && QFile::exists(settings.fileName());
  impl_->keepCopy = !complete || unread;
  return playlists;
}

bool PlaylistStore::save(const QList<PlaylistPtr>& playlists) {
  QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
  const QString file = settings.fileName();
  const QSettings::Status opened = settings.status();

  if (!impl_->copyKept && (impl_->keepCopy || opened != QSettings::NoError) && QFile::exists(file)) {
    const QString copy = backupName(file);
    if (!QFile::copy(file, copy)) {
      tell(QStringLiteral("playlists not saved: %1 could not be read in full and no copy of it could be made")
               .arg(file));
      return false;
    }
    impl_->copyKept = true;
    tell(QStringLiteral("%1 could not be read in full; kept a copy as %2").arg(file, copy));
  }

  // The whole key goes first, so no element of a longer earlier list stays behind.
  settings.remove(QString::fromLatin1(kKey));
  settings.beginWriteArray(QString::fromLatin1(kKey), static_cast<int>(playlists.size()));
  for (qsizetype i = 0; i < playlists.size(); ++i) {
    settings.setArrayIndex(static_cast<int>(i));
    const Playlist& p = *playlists.at(i);
    settings.setValue(kName, p.name);
    settings.setValue(kPaths, p.paths);
    // Written only when some entry names a subtune: other playlists stay as
    // earlier releases wrote them.
    if (p.subtunes.size() == p.paths.size() &&
        std::any_of(p.subtunes.cbegin(), p.subtunes.cend(), [](int s) { return s != 0; })) {
      QStringList texts;
      for (int s : p.subtunes) texts.append(QString::number(s));
      settings.setValue(kSubtunes, texts);
    }
  }
  settings.endArray();
  settings.sync();

  // QSettings keeps the first error it met: after a parse error on opening, a
  // failed write would not show, so the file is read back instead.
  bool saved = settings.status() == QSettings::NoError;
  if (opened == QSettings::FormatError)
    saved = QSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication)).status() ==
            QSettings::NoError;
  if (!saved) tell(QStringLiteral("could not save the playlists to %1").arg(file));
  return saved;
}

}  // namespace wavemoor
