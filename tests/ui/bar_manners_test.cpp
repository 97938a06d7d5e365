// Readable selected rows, tooltips on the icon-only buttons, the player bar's
// subtune controls and failed look, and the About window's return.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "ui/about_window.h"
#include "ui/contrast.h"
#include "ui/main_window.h"
#include "ui/player_bar_extras.h"
#include "ui/track_list_model.h"
#include "ui/transport_buttons.h"

namespace wavemoor::ui {
namespace {

// White on black is the largest ratio, (1 + 0.05) / (0 + 0.05) = 21, and a colour on itself gives
// 1. The swapped pair shows that the order of the arguments does not matter.
TEST(Contrast, RatiosAndReadableColours) {
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(kGrey, kGrey), 1.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);  // the usual threshold grey

  // The list's author grey on selection highlights of several desktops.
  const QColor highlights[] = {QColor(48, 140, 198), QColor(61, 174, 233), QColor(53, 132, 228),
                               QColor(255, 171, 0),  QColor(20, 20, 40),   QColor(230, 230, 230)};
  // Six highlights with five text colours make 30 pairs. Only the resulting contrast is checked,
  // so readableOn may choose another shade without breaking this.
  for (const QColor& highlight : highlights) {
    for (const QColor& text : {kGrey, kWhite, kAccent, kPlayingAuthor, kUnplayableAuthor}) {
      const QColor shown = readableOn(highlight, text);
      EXPECT_GE(contrastRatio(highlight, shown), kReadableContrast)
          << highlight.name().toStdString() << " " << text.name().toStdString();
    }
  }
  // A colour that is readable already stays as it is.
  EXPECT_EQ(readableOn(QColor(20, 20, 40), kWhite), kWhite);
}

// One window goes through a chain of states, so the order of the steps matters: the extras are
// built from the window's widgets, and each later check starts from what the call before it left.
TEST(PlayerBar, IconButtonsHaveTooltipsAndTheExtrasFollowTheState) {
  MainWindowWidgets w = buildMainWindow(nullptr);
  const PlayerBarExtras e = buildPlayerBarExtras(w);
  drawModeButton(w.modeBtn, 2);
  for (QPushButton* b :
       {w.prevBtn, w.playPauseBtn, w.nextBtn, w.modeBtn, w.stopBtn, e.prevSubtuneBtn, e.nextSubtuneBtn, e.voicesBtn})
    EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
  EXPECT_EQ(w.modeBtn->toolTip(), "Playback mode: Repeat One (click for the next mode)");
  drawPlayPauseButton(w.playPauseBtn, true);
  EXPECT_EQ(w.playPauseBtn->toolTip(), "Play");

  showSubtune(e, 2, 5);
  EXPECT_EQ(e.subtuneLabel->text(), "2 / 5");
  // isVisibleTo asks whether the label would show if the player bar did. The test never shows the
  // window itself, so isVisible() would not tell a hidden label from a shown one.
  EXPECT_TRUE(e.subtuneLabel->isVisibleTo(w.playerBar));
  // A tune with a single subtune has nothing to step through, so the label and the button go.
  showSubtune(e, 1, 1);
  EXPECT_FALSE(e.subtuneLabel->isVisibleTo(w.playerBar));
  EXPECT_FALSE(e.nextSubtuneBtn->isVisibleTo(w.playerBar));

  // Back to 2 / 5 first: after 1 / 1 the label is hidden already, and the failed look would pass
  // its check without doing anything.
  showSubtune(e, 2, 5);
  showFailedLook(w, e, true);
  // The casts give the list one element type, which the loop needs to deduce it.
  for (QWidget* gone : {static_cast<QWidget*>(w.playPauseBtn), static_cast<QWidget*>(w.elapsedLabel),
                        static_cast<QWidget*>(w.remainingLabel), static_cast<QWidget*>(w.progressSlider),
                        static_cast<QWidget*>(e.subtuneLabel)})
    EXPECT_FALSE(gone->isVisibleTo(w.playerBar)) << gone->objectName().toStdString();
  showFailedLook(w, e, false);
  EXPECT_TRUE(w.playPauseBtn->isVisibleTo(w.playerBar));
  showNotice(e, QStringLiteral("No sound device"));
  EXPECT_TRUE(e.noticeLabel->isVisibleTo(w.playerBar));
  // An empty text takes the notice away.
  showNotice(e, QString());
  EXPECT_FALSE(e.noticeLabel->isVisibleTo(w.playerBar));
  // The EXPECT checks above do not return on failure, so the window is deleted even then.
  delete w.window;
}

TEST(AboutWindow, ComesBackFromMinimisedAndTellsWhatThisBuildShips) {
  showAboutWindow();
  QWidget* about = aboutWindow();
  about->showMinimized();
  // Asserted so that the later check means something: had the platform ignored the request, the
  // window would count as restored without showAboutWindow() doing it.
  ASSERT_TRUE(about->isMinimized());
  showAboutWindow();
  EXPECT_FALSE(about->isMinimized());
  EXPECT_TRUE(about->isVisible());
  const QString text = about->findChild<QTextBrowser*>(QStringLiteral("aboutText"))->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("Eight tunes of its own")));
  EXPECT_FALSE(text.contains(QStringLiteral("100 legendary")));
  about->close();
}

}  // namespace
}  // namespace wavemoor::ui
