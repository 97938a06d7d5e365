// The window's colours, red/green/blue/alpha as 0-255 components.
#pragma once

#include <QColor>
#include <QPalette>

namespace wavemoor::ui {

inline const QColor kAccent{255, 171, 0};  // red 1.0, green 0.67, blue 0.0
inline const QColor kWhite{255, 255, 255};
inline const QColor kLightGrey{170, 170, 170};            // white level 0.667
inline const QColor kGrey{128, 128, 128};                 // white level 0.5
inline const QColor kSecondaryLabel{255, 255, 255, 140};  // white, alpha 0.55, on a dark window
inline const QColor kTertiaryLabel{255, 255, 255, 64};    // white, alpha 0.25, on a dark window
inline const QColor kStopRed{255, 77, 51};                // 1.0, 0.3, 0.2
inline const QColor kSystemBlue{10, 132, 255};
inline const QColor kWindowBackground{13, 13, 26};  // 0.05, 0.05, 0.10

// Dark surroundings for the standard controls (buttons, lists, scroll bars)
// of a dark window; the selection highlight stays the desktop's.
QPalette darkPalette(QPalette palette, const QColor& window = kWindowBackground);

}  // namespace wavemoor::ui
