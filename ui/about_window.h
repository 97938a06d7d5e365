// The About window: a small dark window of styled monospaced text presenting
// the player, the chip it emulates, its tunes and its credits.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

namespace wavemoor::ui {

// Shows the About window, building it on the first call; later calls bring
// the same window to the front, where the user left it.
void showAboutWindow();

// The window once built, else null.
QWidget* aboutWindow();

// One run of the About text: its words and how they look.
struct AboutSegment {
  enum class Font { Body, Heading, Small };
  enum class Colour { Amber, DimAmber, Gold, MutedGold };
  enum class Paragraph { Body, Heading, Rule };
  QString text;
  Font font;
  Colour colour;
  Paragraph paragraph;
};

// The fourteen segments in order.
const QList<AboutSegment>& aboutSegments();

// The rule between sections: 42 box-drawing strokes and a line break.
QString aboutRule();

// A named font at a pixel size, or the monospaced system font of that size
// and weight when the family is not installed.
QFont monospacedFont(const QString& family, int pixelSize, bool bold);

}  // namespace wavemoor::ui
