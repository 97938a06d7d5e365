/*
 * Turns symbol names into tinted icons from the desktop's icon theme. setSymbolTitle asks
 * symbolImage, which first has ensureIconTheme settle the search paths and theme, then looks in
 * its cache, and on a miss has buildSymbolImage find the theme icon through the table and colour
 * it. A null icon passes back up the same way and becomes false, on which a caller can use
 * setTextTitle instead. The cache and the once-done flag are function statics shared by all
 * callers.
 */
#include "ui/symbols.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QHash>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>

namespace wavemoor::ui {
namespace {

// Symbol name -> theme icon, and the icon to try when a theme lacks that one.
// Every symbol image of the window goes through here.
struct SymbolIcon {
  const char* symbol;
  const char* icon;
  // Null when there is no second choice; the loop in buildSymbolImage skips it.
  const char* alternative;
};
constexpr SymbolIcon kSymbolTable[] = {
    {"play.fill", "media-playback-start", nullptr},
    {"pause.fill", "media-playback-pause", nullptr},
    {"backward.end.fill", "media-skip-backward", nullptr},
    {"forward.end.fill", "media-skip-forward", nullptr},
    {"stop.fill", "media-playback-stop", nullptr},
    {"arrow.forward", "go-next", nullptr},
    {"list.consecutive", "media-playlist-consecutive", "view-list-ordered"},
    {"chevron.backward", "go-previous", nullptr},
    {"chevron.forward", "go-next", nullptr},
    {"shuffle", "media-playlist-shuffle", nullptr},
    {"repeat.1", "media-playlist-repeat-song", "media-playlist-repeat"},
    {"speaker.fill", "audio-volume-low", nullptr},
    {"speaker.wave.3.fill", "audio-volume-high", nullptr},
    {"music.note", "audio-x-generic", nullptr},
};

// The pointer refers into the static table, so it stays valid; null means an unknown symbol.
const SymbolIcon* lookUp(const QString& symbol) {
  for (const SymbolIcon& entry : kSymbolTable) {
    if (symbol == QLatin1String(entry.symbol)) return &entry;
  }
  return nullptr;
}

// Themes to fall back on, in order, when the desktop names none.
constexpr const char* kPreferredThemes[] = {"Adwaita",    "breeze", "breeze-dark", "Papirus",
                                            "elementary", "Tango",  "gnome"};

QStringList iconFolders() {
  QStringList folders;
  const QString home = QDir::homePath();
  folders << home + QStringLiteral("/.icons");
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    folders << data + QStringLiteral("/icons");
  }
  folders << QStringLiteral("/usr/share/icons") << QStringLiteral("/usr/local/share/icons");
  // Keeps the first occurrence, so the user's own folders stay ahead of the system ones.
  folders.removeDuplicates();
  return folders;
}

// Looks through Qt's current search paths, so ensureIconTheme has to extend those before it asks.
bool themeInstalled(const QString& name) {
  for (const QString& folder : QIcon::themeSearchPaths()) {
    if (QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral("/index.theme"))) {
      return true;
    }
  }
  return false;
}

QImage tinted(const QImage& source, const QColor& tint) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  // SourceIn takes the colour from the tint and scales it by the alpha already in the image: a
  // half-transparent edge pixel stays half transparent, so outlines remain smooth. This needs an
  // alpha channel, hence the conversion above.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), tint);
  return image;
}

}  // namespace

void ensureIconTheme() {
  static bool done = false;
  if (done) return;
  done = true;
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& folder : iconFolders()) {
    // Added behind the paths Qt already has, so those keep precedence.
    if (!paths.contains(folder)) paths << folder;
  }
  QIcon::setThemeSearchPaths(paths);
  const QString current = QIcon::themeName();
  // hicolor is the base theme that others fall back to and often holds few general icons, so it
  // counts as no choice. A theme that is named but not installed is replaced as well; if none of
  // the preferred ones is installed, the name stays as it was.
  if (current.isEmpty() || current == QStringLiteral("hicolor") || !themeInstalled(current)) {
    for (const char* name : kPreferredThemes) {
      if (themeInstalled(QString::fromLatin1(name))) {
        QIcon::setThemeName(QString::fromLatin1(name));
        break;
      }
    }
  }
  // Qt consults the fallback theme for icons the current theme lacks, so it gets the same check
  // and the same order of preference.
  if (QIcon::fallbackThemeName().isEmpty() || !themeInstalled(QIcon::fallbackThemeName())) {
    for (const char* name : kPreferredThemes) {
      if (themeInstalled(QString::fromLatin1(name))) {
        QIcon::setFallbackThemeName(QString::fromLatin1(name));
        break;
      }
    }
  }
}

// Gives the table's first choice, whether or not the installed theme has that icon.
QString themeIconFor(const QString& symbol) {
  const SymbolIcon* entry = lookUp(symbol);
  return entry ? QString::fromLatin1(entry->icon) : QString();
}

// Builds the tinted symbol; symbolImage keeps what this made.
QIcon buildSymbolImage(const QString& symbol, int pointSize, const QColor& tint) {
  // Symbolic icons are single-colour line art, the closest match to a tinted symbol.
  const SymbolIcon* entry = lookUp(symbol);
  if (!entry) return {};
  QIcon themed;
  // The first hit wins, and a symbolic variant goes before its plain one. For "repeat.1" the order
  // is media-playlist-repeat-song-symbolic, media-playlist-repeat-song,
  // media-playlist-repeat-symbolic, media-playlist-repeat.
  for (const char* name : {entry->icon, entry->alternative}) {
    if (!name) continue;
    const QString icon = QString::fromLatin1(name);
    for (const QString& candidate : {icon + QStringLiteral("-symbolic"), icon}) {
      if (themed.isNull() && QIcon::hasThemeIcon(candidate)) themed = QIcon::fromTheme(candidate);
    }
  }
  if (themed.isNull()) return {};
  QIcon result;
  // One pixmap for normal and one for double-density screens: a size of 12 asks for 12 and 24
  // pixels.
  for (const qreal scale : {1.0, 2.0}) {
    const int side = int(pointSize * scale);
    const QPixmap pixmap = themed.pixmap(QSize(side, side));
    if (pixmap.isNull()) continue;
    QPixmap out = QPixmap::fromImage(tinted(pixmap.toImage(), tint));
    // The theme may return another size than asked, so the ratio comes from the real width and the
    // logical width stays pointSize. For size 12 at scale 2, a 24-pixel image gets ratio 2 and a
    // 48-pixel one gets 4; both show 12 wide.
    out.setDevicePixelRatio(scale * out.width() / side);
    result.addPixmap(out);
  }
  return result;
}

QIcon symbolImage(const QString& symbol, int pointSize, const QColor& tint) {
  // Must come before the key is built, because it can change the theme names and paths that go
  // into the key.
  ensureIconTheme();
  // Each tinted symbol is made once per theme: a new icon per redraw (every
  // play/pause, next or seek) would leave a new pixmap in Qt's pixmap cache
  // each time. Main thread only, like every widget.
  static QHash<QString, QIcon> made;
  // Holds everything that affects the result, with the tint's alpha included, so a change of theme
  // leads to new images and not to stale ones.
  const QString key = symbol + QLatin1Char('/') + QString::number(pointSize) + QLatin1Char('/') +
                      QString::number(tint.rgba(), 16) + QLatin1Char('/') + QIcon::themeName() + QLatin1Char('/') +
                      QIcon::fallbackThemeName() + QLatin1Char('/') + QIcon::themeSearchPaths().join(QLatin1Char(':'));
  const auto found = made.constFind(key);
  if (found != made.constEnd()) return *found;
  const QIcon icon = buildSymbolImage(symbol, pointSize, tint);
  // Null icons are kept too, so a symbol the theme lacks is not searched for again until the key
  // changes.
  made.insert(key, icon);
  return icon;
}

void setTextTitle(QPushButton* button, const QString& text, int pixelSize, bool bold, const QColor& colour) {
  button->setIcon(QIcon());
  QFont font = button->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  button->setFont(font);
  QPalette palette = button->palette();
  // Sets the disabled group as well, so the text keeps this colour when the button is disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::ButtonText, colour);
  }
  button->setPalette(palette);
  button->setText(text);
}

bool setSymbolTitle(QPushButton* button, const QString& symbol, int pointSize, const QColor& tint) {
  const QIcon icon = symbolImage(symbol, pointSize, tint);
  // Tested before the button is touched, which is what lets a caller fall back to text on false.
  if (icon.isNull()) return false;
  button->setText(QString());
  button->setIcon(icon);
  button->setIconSize(QSize(pointSize, pointSize));
  return true;
}

}  // namespace wavemoor::ui
