// The player bar's subtune controls ("<  2 / 3  >"), its "Voices" button,
// its notice line (no sound device), and its look for a tune that failed to
// start.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace wavemoor::ui {

struct MainWindowWidgets;

struct PlayerBarExtras {
  QPushButton* prevSubtuneBtn = nullptr;
  QLabel* subtuneLabel = nullptr;  // "2 / 3"
  QPushButton* nextSubtuneBtn = nullptr;
  QLabel* noticeLabel = nullptr;     // hidden unless there is something to tell
  QPushButton* voicesBtn = nullptr;  // opens the Voices window
  QLabel* machineLabel = nullptr;    // the chips' model and the machine in use: "8580 · PAL"
};

// Builds the extras into the player bar of `widgets` (left of the transport
// row, right of the volume row, and the strip above the separator line).
PlayerBarExtras buildPlayerBarExtras(const MainWindowWidgets& widgets);

// "2 / 3": the subtune on show and the tune's count.
inline QString subtuneText(int current, int count) {
  return QStringLiteral("%1 / %2").arg(QString::number(current), QString::number(count));
}

// The subtune on show; a tune of one subtune shows none of the three controls.
void showSubtune(const PlayerBarExtras& extras, int current, int count);

// A tune that failed to start: the transport's running parts (the play/pause
// symbol, the times and the position slider) go; they come back for a tune
// that plays.
void showFailedLook(const MainWindowWidgets& widgets, const PlayerBarExtras& extras, bool failed);

// The machine line's text ("8580 · PAL"); "" leaves it empty.
void showMachine(const PlayerBarExtras& extras, const QString& text);

// The notice line's text; "" hides it.
void showNotice(const PlayerBarExtras& extras, const QString& text);

}  // namespace wavemoor::ui
