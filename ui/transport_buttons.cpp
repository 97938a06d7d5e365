/*
 * Redraws a button from the state passed in and keeps none itself, so callers must call again
 * after each change; a text title is set only when setSymbolTitle returns false.
 */
#include "ui/transport_buttons.h"

#include <QPushButton>

#include "ui/colours.h"
#include "ui/symbols.h"

namespace wavemoor::ui {
namespace {

// A row's position in the table below is its mode number, so reordering rows changes what each
// mode shows.
struct ModeLook {
  const char* symbol;
  const char* description;
  const char* shortText;  // shown when the theme has no such symbol
};

// Playback modes: 0 Sequential, 1 Shuffle, 2 Repeat One.
constexpr ModeLook kModeLooks[] = {
    {"list.consecutive", "Sequential", "Seq"},
    {"shuffle", "Shuffle", "Shfl"},
    {"repeat.1", "Repeat One", "Rep1"},
};

}  // namespace

void drawPlayPauseButton(QPushButton* button, bool paused) {
  const QString symbol = paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
  button->setToolTip(paused ? QStringLiteral("Play") : QStringLiteral("Pause"));
  if (!setSymbolTitle(button, symbol, 22, kAccent)) {
    setTextTitle(button, paused ? QStringLiteral("\u25B6") : QStringLiteral("\u23F8"), 26, false, kAccent);
  }
}

void drawModeButton(QPushButton* button, int playbackMode) {
  // Wraps any int into 0 to 2, negatives included: -1 gives -1, then 2, then 2, so the table index
  // stays in range.
  const int mode = ((playbackMode % 3) + 3) % 3;
  const ModeLook& look = kModeLooks[mode];
  const QColor tint = mode == 0 ? kGrey : kAccent;
  // Names the mode in full, as the title may be just a symbol or abbreviation.
  button->setAccessibleName(QString::fromLatin1(look.description));
  button->setToolTip(
      QStringLiteral("Playback mode: %1 (click for the next mode)").arg(QString::fromLatin1(look.description)));
  if (!setSymbolTitle(button, QString::fromLatin1(look.symbol), 14, tint)) {
    setTextTitle(button, QString::fromLatin1(look.shortText), 10, true, tint);
  }
}

}  // namespace wavemoor::ui
