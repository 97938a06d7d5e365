/*
 * Checks how symbol names become tinted theme icons, and how the transport buttons use them or
 * fall back to text. A fixture swaps in a small theme of black squares, so the results don't
 * depend on the machine's icons. It changes the application's global theme and puts it back when
 * it goes, so its scope decides which theme a drawing call sees. The last two tests build the
 * whole window, with and without icons.
 */
#include "ui/symbols.h"

#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include "icon_theme_fixture.h"
#include "ui/main_window.h"
#include "ui/transport_buttons.h"

namespace wavemoor::ui {
namespace {

using wavemoor::testing::IconThemeFixture;

TEST(Symbols, OneTableMapsEverySymbolToAThemeIcon) {
  const struct {
    const char* symbol;
    const char* icon;
  } table[] = {
      // clang-format off
      {"play.fill", "media-playback-start"},      {"pause.fill", "media-playback-pause"},
      {"backward.end.fill", "media-skip-backward"}, {"forward.end.fill", "media-skip-forward"},
      {"stop.fill", "media-playback-stop"},       {"arrow.forward", "go-next"},
      {"shuffle", "media-playlist-shuffle"},      {"repeat.1", "media-playlist-repeat-song"},
      {"speaker.fill", "audio-volume-low"},       {"speaker.wave.3.fill", "audio-volume-high"},
      {"music.note", "audio-x-generic"},          {"no.such.symbol", ""},
      // clang-format on
  };
  for (const auto& row : table) {
    EXPECT_EQ(themeIconFor(QString::fromLatin1(row.symbol)), QString::fromLatin1(row.icon)) << row.symbol;
  }
}

TEST(Symbols, ImagesAreTintedAndMissingOnesAreNull) {
  // The second name is the plain repeat icon, without the one-song form or the symbolic suffix.
  IconThemeFixture theme({QStringLiteral("media-playback-start-symbolic"), QStringLiteral("media-playlist-repeat")});
  const QIcon play = symbolImage(QStringLiteral("play.fill"), 22, kAccent);
  ASSERT_FALSE(play.isNull());
  const QImage image = play.pixmap(QSize(22, 22)).toImage();
  // The squares are black, so the accent colour in the middle can only come from the tinting.
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), kAccent);
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // the transparent border stays transparent

  // A theme without the one-song icon offers its plain repeat icon.
  EXPECT_FALSE(symbolImage(QStringLiteral("repeat.1"), 14, kAccent).isNull());
  // This symbol is in the table but its icon is not in the theme; the next one is not in the table
  // at all. Both give a null icon, which callers can test for.
  EXPECT_TRUE(symbolImage(QStringLiteral("pause.fill"), 22, kAccent).isNull());
  EXPECT_TRUE(symbolImage(QStringLiteral("no.such.symbol"), 22, kAccent).isNull());
}

// One state of the play button with the glyph it shows when the theme has no icon: paused offers
// play, playing offers pause.
struct ButtonLook {
  bool paused;
  const char* fallback;
};

// Redrawing a button (every play/pause, next or seek) asks for its symbol
// again; the same tinted image comes back rather than a new one each time.
TEST(Symbols, EachTintedSymbolIsMadeOnce) {
  IconThemeFixture theme(IconThemeFixture::allSymbols());
  const QIcon first = wavemoor::ui::symbolImage(QStringLiteral("play.fill"), 24, wavemoor::ui::kWhite);
  ASSERT_FALSE(first.isNull());
  // Equal cache keys mean that it is the same icon data, not just an equal picture.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(wavemoor::ui::symbolImage(QStringLiteral("play.fill"), 24, wavemoor::ui::kWhite).cacheKey(),
              first.cacheKey());
  // Tint and size are both part of what makes an image distinct, so a change in either must give
  // another one.
  EXPECT_NE(wavemoor::ui::symbolImage(QStringLiteral("play.fill"), 24, wavemoor::ui::kStopRed).cacheKey(),
            first.cacheKey());
  EXPECT_NE(wavemoor::ui::symbolImage(QStringLiteral("play.fill"), 20, wavemoor::ui::kWhite).cacheKey(),
            first.cacheKey());
}

TEST(TransportButtons, PlayPauseShowsTheSymbolOrItsGlyph) {
  QPushButton button;
  {
    // The inner scope ends this theme before the empty one is installed, so each fixture saves and
    // restores the right settings.
    IconThemeFixture theme(IconThemeFixture::allSymbols());
    drawPlayPauseButton(&button, true);
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_TRUE(button.text().isEmpty());
    EXPECT_EQ(button.iconSize(), QSize(22, 22));
  }
  IconThemeFixture empty({});
  // The button still holds the icon from the first half, so drawing must clear it as well as set
  // the glyph.
  for (const ButtonLook look : {ButtonLook{true, "\u25B6"}, ButtonLook{false, "\u23F8"}}) {
    drawPlayPauseButton(&button, look.paused);
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_EQ(button.text(), QString::fromUtf8(look.fallback));
    EXPECT_EQ(button.font().pixelSize(), 26);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), kAccent);
  }
}

TEST(TransportButtons, TheModeButtonShowsEachModeWithItsTint) {
  const struct {
    int mode;
    const char* description;
    const char* shortText;
    QColor tint;
  } modes[] = {
      {0, "Sequential", "Seq", QColor(128, 128, 128)},
      {1, "Shuffle", "Shfl", kAccent},
      {2, "Repeat One", "Rep1", kAccent},
  };
  // One button serves all modes, so text, icon and tint left by the last mode must be replaced
  // each time.
  QPushButton button;
  for (const auto& m : modes) {
    {
      IconThemeFixture theme(IconThemeFixture::allSymbols());
      drawModeButton(&button, m.mode);
      EXPECT_TRUE(button.text().isEmpty()) << m.mode;
      ASSERT_FALSE(button.icon().isNull()) << m.mode;
      const QImage image = button.icon().pixmap(QSize(14, 14)).toImage();
      // The square covers pixels 4 to 27 of 32, so at a size of 14 the point (7, 7) lies well
      // inside it.
      EXPECT_EQ(image.pixelColor(7, 7), m.tint) << m.mode;
      EXPECT_EQ(button.accessibleName(), QString::fromLatin1(m.description));
    }
    IconThemeFixture empty({});
    drawModeButton(&button, m.mode);
    EXPECT_TRUE(button.icon().isNull()) << m.mode;
    EXPECT_EQ(button.text(), QString::fromLatin1(m.shortText));
    EXPECT_TRUE(button.font().bold());
    EXPECT_EQ(button.font().pixelSize(), 10);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), m.tint);
  }
}

TEST(MainWindowSymbols, TransportButtonsFallBackToTextWithoutATheme) {
  IconThemeFixture empty({});
  // The window can be built without any rows, which is enough for looking at its buttons. The
  // theme must be in place first, since the buttons are drawn during the build.
  MainWindowWidgets w = buildMainWindow(nullptr);
  EXPECT_EQ(w.prevBtn->text(), QStringLiteral("\u23EE"));
  EXPECT_EQ(w.nextBtn->text(), QStringLiteral("\u23ED"));
  EXPECT_EQ(w.nextBtn->palette().color(QPalette::ButtonText), QColor(Qt::white));
  EXPECT_EQ(w.stopBtn->text(), QStringLiteral("Stop"));
  EXPECT_TRUE(w.stopBtn->font().bold());
  EXPECT_EQ(w.stopBtn->palette().color(QPalette::ButtonText), QColor(255, 77, 51));
  // Unlike the buttons, the volume icons have no text to fall back on, so the pointers stay null.
  EXPECT_EQ(w.quietVolumeIcon, nullptr);
  EXPECT_EQ(w.loudVolumeIcon, nullptr);
  EXPECT_EQ(w.volumeSlider->parentWidget(), w.playerBar);  // the slider stays
  // No fixture owns this window, so the test deletes it, and the child widgets in w go with it.
  delete w.window;
}

TEST(MainWindowSymbols, TransportButtonsShowTheThemeSymbols) {
  IconThemeFixture theme(IconThemeFixture::allSymbols());
  MainWindowWidgets w = buildMainWindow(nullptr);
  for (QPushButton* b : {w.prevBtn, w.nextBtn, w.stopBtn, w.playPauseBtn, w.modeBtn}) {
    EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();
  }
  EXPECT_EQ(w.prevBtn->iconSize(), QSize(16, 16));
  EXPECT_EQ(w.stopBtn->iconSize(), QSize(14, 14));
  // With an icon the button has no text, so its name for screen readers must be set separately.
  EXPECT_EQ(w.stopBtn->accessibleName(), QStringLiteral("Stop"));
  ASSERT_NE(w.quietVolumeIcon, nullptr);
  ASSERT_NE(w.loudVolumeIcon, nullptr);
  delete w.window;
}

}  // namespace
}  // namespace wavemoor::ui
