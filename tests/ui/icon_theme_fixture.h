// A private icon theme for tests: solid black squares under the names the
// symbol table maps to, so that a test knows which symbols exist and what
// they look like, whatever the machine has installed.
#pragma once

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include "ui/symbols.h"

namespace wavemoor::testing {

class IconThemeFixture {
 public:
  // Installs a theme holding exactly `names` (theme icon names) and makes it
  // the current theme with no fallback theme.
  explicit IconThemeFixture(const QStringList& names) {
    ui::ensureIconTheme();  // so that it changes nothing while the fixture holds
    const QString base = dir_.path() + QStringLiteral("/wavemoor-test");
    QDir().mkpath(base + QStringLiteral("/32x32/actions"));
    QFile index(base + QStringLiteral("/index.theme"));
    index.open(QIODevice::WriteOnly);
    index.write(
        "[Icon Theme]\nName=wavemoor-test\nDirectories=32x32/actions\n\n"
        "[32x32/actions]\nSize=32\nMinSize=8\nMaxSize=64\nType=Scalable\n");
    index.close();
    QImage square(32, 32, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    for (int y = 4; y < 28; ++y) {
      for (int x = 4; x < 28; ++x) square.setPixelColor(x, y, Qt::black);
    }
    for (const QString& name : names) {
      square.save(base + QStringLiteral("/32x32/actions/") + name + QStringLiteral(".png"));
    }
    previousPaths_ = QIcon::themeSearchPaths();
    previousTheme_ = QIcon::themeName();
    previousFallback_ = QIcon::fallbackThemeName();
    QIcon::setThemeSearchPaths({dir_.path()});
    QIcon::setFallbackThemeName(QStringLiteral("wavemoor-test"));
    QIcon::setThemeName(QStringLiteral("wavemoor-test"));
  }

  ~IconThemeFixture() {
    QIcon::setThemeSearchPaths(previousPaths_);
    QIcon::setFallbackThemeName(previousFallback_);
    QIcon::setThemeName(previousTheme_);
  }

  IconThemeFixture(const IconThemeFixture&) = delete;
  IconThemeFixture& operator=(const IconThemeFixture&) = delete;

  // Every icon the symbol table names, as a symbolic icon.
  static QStringList allSymbols() {
    return {QStringLiteral("media-playback-start-symbolic"),
            QStringLiteral("media-playback-pause-symbolic"),
            QStringLiteral("media-skip-backward-symbolic"),
            QStringLiteral("media-skip-forward-symbolic"),
            QStringLiteral("media-playback-stop-symbolic"),
            QStringLiteral("go-next-symbolic"),
            QStringLiteral("go-previous-symbolic"),
            QStringLiteral("media-playlist-consecutive-symbolic"),
            QStringLiteral("media-playlist-shuffle-symbolic"),
            QStringLiteral("media-playlist-repeat-song-symbolic"),
            QStringLiteral("audio-volume-low-symbolic"),
            QStringLiteral("audio-volume-high-symbolic"),
            QStringLiteral("audio-x-generic-symbolic")};
  }

 private:
  QTemporaryDir dir_;
  QStringList previousPaths_;
  QString previousTheme_;
  QString previousFallback_;
};

}  // namespace wavemoor::testing
