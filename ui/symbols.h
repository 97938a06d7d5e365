// Symbol images for the buttons, taken from the desktop's icon theme through
// one mapping table and tinted to the colour the button wants. A symbol the
// theme lacks gives a null icon, and the caller shows its text instead.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include "ui/colours.h"

class QPushButton;

namespace wavemoor::ui {

// The theme icon that stands for a symbol name ("play.fill" ->
// "media-playback-start"), or "" for a symbol the table does not know.
QString themeIconFor(const QString& symbol);

// The symbol at `pointSize` (device-independent pixels), every opaque pixel
// painted `tint`; null where the icon theme has no such icon.
QIcon symbolImage(const QString& symbol, int pointSize, const QColor& tint);

// Looks the icon theme up in the XDG data folders and picks an installed
// theme when the desktop named none. Called by symbolImage; safe to repeat.
void ensureIconTheme();

// A button's title as coloured text in a font of `pixelSize` (image removed).
void setTextTitle(QPushButton* button, const QString& text, int pixelSize, bool bold, const QColor& colour);
// A button showing the symbol image alone; false (and nothing changed) when
// the theme lacks the symbol.
bool setSymbolTitle(QPushButton* button, const QString& symbol, int pointSize, const QColor& tint);

}  // namespace wavemoor::ui
