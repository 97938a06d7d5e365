/*
 * Creates the widgets that the player bar carries beside its transport controls, and later changes
 * their text and visibility. buildPlayerBarExtras makes them as children of the bar, which owns
 * them, and returns plain pointers in a struct. The show functions write through those pointers,
 * so copies of the struct reach the same widgets. Building ends with showSubtune(e, 0, 0), which
 * leaves the subtune controls hidden, and the look of a failed tune reuses that same call.
 */
#include "ui/player_bar_extras.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "ui/colours.h"
#include "ui/frame_layout.h"
#include "ui/main_window.h"
#include "ui/symbols.h"

namespace wavemoor::ui {
namespace {

const QColor kNoticeText{255, 120, 90};

// Tries the theme symbol first and falls back to a text glyph, which works because setSymbolTitle
// leaves the button untouched when it returns false. The tip doubles as the accessible name, since
// a button with an icon alone has no text for a screen reader.
QPushButton* subtuneButton(QWidget* bar, const char* name, const QString& symbol, const QString& fallback,
                           const QString& tip) {
  auto* button = new QPushButton(bar);
  button->setObjectName(QLatin1String(name));
  button->setFlat(true);
  button->setFocusPolicy(Qt::TabFocus);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  if (!setSymbolTitle(button, symbol, 12, kLightGrey)) setTextTitle(button, fallback, 14, true, kLightGrey);
  return button;
}

}  // namespace

PlayerBarExtras buildPlayerBarExtras(const MainWindowWidgets& widgets) {
  QWidget* bar = widgets.playerBar;
  PlayerBarExtras e;
  e.prevSubtuneBtn = subtuneButton(bar, "prevSubtuneBtn", QStringLiteral("chevron.backward"), QStringLiteral("\u2039"),
                                   QStringLiteral("Previous Subtune"));
  // The three controls share one row with a point between neighbours: this button ends at 15 + 24
  // = 39, the label runs from 40 to 90 and the next button starts at 91.
  place(e.prevSubtuneBtn, {15, 86, 24, 28}, kFixed);
  QFont font = QGuiApplication::font();
  font.setPixelSize(12);
  e.subtuneLabel = new QLabel(bar);
  e.subtuneLabel->setObjectName(QStringLiteral("subtuneLabel"));
  e.subtuneLabel->setFont(font);
  e.subtuneLabel->setAlignment(Qt::AlignCenter);
  QPalette palette = e.subtuneLabel->palette();
  palette.setColor(QPalette::WindowText, kLightGrey);
  e.subtuneLabel->setPalette(palette);
  e.subtuneLabel->setToolTip(QStringLiteral("Subtune"));
  place(e.subtuneLabel, {40, 86, 50, 28}, kFixed);
  e.nextSubtuneBtn = subtuneButton(bar, "nextSubtuneBtn", QStringLiteral("chevron.forward"), QStringLiteral("\u203A"),
                                   QStringLiteral("Next Subtune"));
  place(e.nextSubtuneBtn, {91, 86, 24, 28}, kFixed);

  e.noticeLabel = new QLabel(bar);
  e.noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
  // One QFont is resized for each widget in turn. setFont stores a copy, so the subtune label
  // keeps its 12 pixels.
  font.setPixelSize(11);
  e.noticeLabel->setFont(font);
  e.noticeLabel->setWordWrap(true);
  palette = e.noticeLabel->palette();
  palette.setColor(QPalette::WindowText, kNoticeText);
  e.noticeLabel->setPalette(palette);
  // The width is the bar's at this moment less 30, which leaves 15 points on either side.
  place(e.noticeLabel, {15, 177, widgets.playerBar->width() - 30.0, 36}, kFlexibleWidth);
  e.noticeLabel->hide();

  // The volume row's free right end, under the remaining time; it keeps to
  // the right edge as the window widens.
  e.voicesBtn = new QPushButton(QStringLiteral("Voices"), bar);
  e.voicesBtn->setObjectName(QStringLiteral("voicesBtn"));
  e.voicesBtn->setFlat(true);
  e.voicesBtn->setFocusPolicy(Qt::TabFocus);
  e.voicesBtn->setToolTip(QStringLiteral("Voices: each voice's scope, and muting it (Ctrl+Shift+V)"));
  font.setPixelSize(12);
  e.voicesBtn->setFont(font);
  palette = e.voicesBtn->palette();
  palette.setColor(QPalette::ButtonText, kLightGrey);
  e.voicesBtn->setPalette(palette);
  // Ends 10 points short of the right edge (70 - 60): in a bar 400 wide it runs from 330 to 390.
  place(e.voicesBtn, {widgets.playerBar->width() - 70.0, 32, 60, 22}, kFlexibleLeftMargin);

  // Right of the author and title lines, clear of them (they end 85 points
  // from the right edge): what the tune plays on, two lines if need be.
  e.machineLabel = new QLabel(bar);
  e.machineLabel->setObjectName(QStringLiteral("machineLabel"));
  font.setPixelSize(11);
  e.machineLabel->setFont(font);
  e.machineLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
  e.machineLabel->setWordWrap(true);
  palette = e.machineLabel->palette();
  palette.setColor(QPalette::WindowText, kLightGrey);
  e.machineLabel->setPalette(palette);
  e.machineLabel->setToolTip(QStringLiteral("The SID model and the machine the tune plays on"));
  // Shares the Voices button's right edge, since 82 - 72 is also 10.
  place(e.machineLabel, {widgets.playerBar->width() - 82.0, 123, 72, 36}, kFlexibleLeftMargin);
  showSubtune(e, 0, 0);
  return e;
}

void showSubtune(const PlayerBarExtras& e, int current, int count) {
  // Subtunes count from 1, so a current of 0 hides the controls whatever the count. With 2 of 3
  // both buttons are enabled, with 1 of 3 the previous one is disabled, and with 3 of 3 the next
  // one.
  const bool several = count > 1 && current >= 1;
  e.subtuneLabel->setVisible(several);
  e.prevSubtuneBtn->setVisible(several);
  e.nextSubtuneBtn->setVisible(several);
  if (!several) return;
  e.subtuneLabel->setText(subtuneText(current, count));
  e.prevSubtuneBtn->setEnabled(current > 1);
  e.nextSubtuneBtn->setEnabled(current < count);
}

// Passing false brings back the transport parts but not the subtune controls, so the caller must
// follow it with showSubtune and the tune's own numbers.
void showFailedLook(const MainWindowWidgets& w, const PlayerBarExtras& e, bool failed) {
  // The casts give the braced list a single element type, as the members are pointers to different
  // widget classes.
  for (QWidget* running : {static_cast<QWidget*>(w.playPauseBtn), static_cast<QWidget*>(w.elapsedLabel),
                           static_cast<QWidget*>(w.remainingLabel), static_cast<QWidget*>(w.progressSlider)})
    running->setVisible(!failed);
  if (failed) showSubtune(e, 0, 0);
}

void showNotice(const PlayerBarExtras& e, const QString& text) {
  e.noticeLabel->setText(text);
  e.noticeLabel->setVisible(!text.isEmpty());
}

}  // namespace wavemoor::ui

namespace wavemoor::ui {
// A default-built PlayerBarExtras holds null pointers, and for one of those this does nothing.
void showMachine(const PlayerBarExtras& extras, const QString& text) {
  if (extras.machineLabel != nullptr) extras.machineLabel->setText(text);
}
}  // namespace wavemoor::ui
