/*
 * Builds the About window on first request and keeps it for later ones. The words live in one
 * static list of segments, each tagged with a font, a colour and a paragraph kind; small lookup
 * functions turn those tags into Qt formats, and the builder writes the lines into a text browser
 * with them. showAboutWindow() is the only function that fills infoWin, the pointer it shares with
 * aboutWindow(). Closing the window only hides it, so the next request finds it there.
 */
#include "ui/about_window.h"

#include <QFontDatabase>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/colours.h"
#include "ui/main_window.h"

namespace wavemoor::ui {
namespace {

using Font = AboutSegment::Font;
using Colour = AboutSegment::Colour;
using Paragraph = AboutSegment::Paragraph;

const QColor kAboutBackground{15, 10, 31};  // 0.06, 0.04, 0.12

// The alpha values let the dark window show through: 0.5 becomes 128 and 0.7 becomes 179 of 255,
// while the three-number colours are opaque.
QColor colourOf(Colour colour) {
  switch (colour) {
    case Colour::Amber: return kAccent;
    case Colour::DimAmber: return {179, 115, 0, 128};    // 0.7, 0.45, 0.0, 0.5
    case Colour::Gold: return {255, 204, 51};            // 1.0, 0.8, 0.2
    case Colour::MutedGold: return {179, 140, 51, 179};  // 0.7, 0.55, 0.2, 0.7
  }
  return kAccent;
}

QFont fontOf(Font font) {
  switch (font) {
    // "Menlo-Bold" is the bold face of the Menlo family.
    case Font::Heading: return monospacedFont(QStringLiteral("Menlo"), 15, true);
    case Font::Small: return monospacedFont(QStringLiteral("Menlo"), 11, false);
    case Font::Body: break;
  }
  // Body breaks out of the switch to here, so 12 pixels is also the size for an unlisted value.
  return monospacedFont(QStringLiteral("Menlo"), 12, false);
}

// Line spacing, space before and space after a paragraph.
QTextBlockFormat paragraphOf(Paragraph paragraph) {
  struct Spacing {
    qreal line, before, after;
  };
  Spacing s{5, 0, 6};
  if (paragraph == Paragraph::Heading) s = {8, 0, 2};
  if (paragraph == Paragraph::Rule) s = {0, 10, 10};
  QTextBlockFormat format;
  // LineDistanceHeight adds these pixels between lines instead of scaling the line height, so body
  // text gets 5 extra and a rule none.
  format.setLineHeight(s.line, QTextBlockFormat::LineDistanceHeight);
  format.setTopMargin(s.before);
  format.setBottomMargin(s.after);
  return format;
}

// A QPointer turns null when its widget is destroyed, so showAboutWindow() would then build a new
// window instead of using a dangling pointer. The window has no parent to delete it.
QPointer<QWidget> infoWin;

QWidget* buildAboutWindow() {
  // CustomizeWindowHint drops the default title bar hints, leaving just the ones named here: no
  // minimise or maximise button is asked for.
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                          Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
  window->setObjectName(QStringLiteral("aboutWindow"));
  window->setWindowTitle(QStringLiteral("About Wavemoor"));
  window->setFixedSize(460, 480);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setPalette(darkPalette(window->palette(), kAboutBackground));
  window->setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = new QTextBrowser(window);
  text->setObjectName(QStringLiteral("aboutText"));
  layout->addWidget(text);
  text->setFrameShape(QFrame::NoFrame);
  text->setReadOnly(true);
  text->setOpenLinks(false);
  // Selectable for copying, with no insertion point: the text is not for editing.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  text->setLineWrapMode(QTextEdit::WidgetWidth);
  // No background of its own: the window's shows through.
  QPalette clear = text->palette();
  // All three groups need it, or the browser's base colour would come back when the window loses
  // focus or is disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    clear.setColor(group, QPalette::Base, Qt::transparent);
  }
  text->setPalette(clear);
  text->setAutoFillBackground(false);
  text->viewport()->setAutoFillBackground(false);
  text->document()->setDocumentMargin(25);

  // Every line of a segment is a paragraph of its own, styled by its segment.
  QTextCursor cursor(text->document());
  // A new document already holds one empty block. The first line restyles that block; inserting
  // another would leave a blank paragraph at the top.
  bool first = true;
  for (const AboutSegment& segment : aboutSegments()) {
    QTextCharFormat charFormat;
    charFormat.setFont(fontOf(segment.font));
    charFormat.setForeground(colourOf(segment.colour));
    const QTextBlockFormat blockFormat = paragraphOf(segment.paragraph);
    QStringList lines = segment.text.split(QLatin1Char('\n'));
    // A segment's text ends in a line break, so splitting the "Composers" segment gives that word
    // and an empty string. Just that last string is dropped, or an empty paragraph would follow
    // each segment.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (const QString& line : lines) {
      if (first) {
        cursor.setBlockFormat(blockFormat);
        cursor.setBlockCharFormat(charFormat);
        first = false;
      } else {
        cursor.insertBlock(blockFormat, charFormat);
      }
      cursor.insertText(line, charFormat);
    }
  }
  text->moveCursor(QTextCursor::Start);
  return window;
}

}  // namespace

QString aboutRule() { return QString(42, QChar(0x2500)) + QLatin1Char('\n'); }

// The list is built on the first call and lives until exit, so callers may keep the reference.
const QList<AboutSegment>& aboutSegments() {
  static const QList<AboutSegment> segments = {
      {QStringLiteral("WAVEMOOR\n"), Font::Heading, Colour::Gold, Paragraph::Heading},
      {QStringLiteral("Commodore 64 SID Music Player\n"), Font::Body, Colour::Amber, Paragraph::Body},
      {aboutRule(), Font::Small, Colour::DimAmber, Paragraph::Rule},
      {QStringLiteral("Eight tunes of its own, written for Wavemoor,\nand every PSID or RSID tune you open.\n"),
       Font::Body, Colour::Amber, Paragraph::Body},
      {QStringLiteral("Powered by tansy emulator by the Wavemoor developers,\n"
                      "emulating the MOS 6581/8580 SID chip\n"
                      "that defined a generation of game music.\n"),
       Font::Body, Colour::MutedGold, Paragraph::Body},
      {aboutRule(), Font::Small, Colour::DimAmber, Paragraph::Rule},
      {QStringLiteral("Composers\n"), Font::Body, Colour::Amber, Paragraph::Body},
      {QStringLiteral("Rob Hubbard \u2022 Martin Galway\n"
                      "Ben Daglish \u2022 Jeroen Tel\n"
                      "Chris H\u00FClsbeck \u2022 Tim Follin\n"
                      "David Whittaker \u2022 Matt Gray\n"
                      "and many more legends...\n"),
       Font::Small, Colour::MutedGold, Paragraph::Body},
      {aboutRule(), Font::Small, Colour::DimAmber, Paragraph::Rule},
      {QStringLiteral("Created by\n"), Font::Small, Colour::DimAmber, Paragraph::Body},
      {QStringLiteral("The Wavemoor developers\n"), Font::Heading, Colour::Gold, Paragraph::Heading},
      {QStringLiteral("Project home: see the README\n"), Font::Body, Colour::Amber, Paragraph::Body},
      {aboutRule(), Font::Small, Colour::DimAmber, Paragraph::Rule},
      {QStringLiteral("LOAD \"*\",8,1\nREADY. \u2588\n"), Font::Body, Colour::MutedGold, Paragraph::Body},
  };
  return segments;
}

// Checks for the family first, because QFont silently substitutes another face, perhaps a
// proportional one, for a missing family.
QFont monospacedFont(const QString& family, int pixelSize, bool bold) {
  QFont font;
  if (QFontDatabase::hasFamily(family)) {
    font = QFont(family);
  } else {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  }
  font.setPixelSize(pixelSize);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

QWidget* aboutWindow() { return infoWin; }

void showAboutWindow() {
  if (infoWin) {
    // Chosen again while minimised: the window comes back as it was.
    if (infoWin->isMinimized()) infoWin->setWindowState(infoWin->windowState() & ~Qt::WindowMinimized);
    infoWin->show();
    infoWin->raise();
    infoWin->activateWindow();
    return;
  }
  infoWin = buildAboutWindow();
  // Centred only when built, so later calls leave the window where it was moved.
  centreOnScreen(infoWin);
  infoWin->show();
  infoWin->raise();
  infoWin->activateWindow();
}

}  // namespace wavemoor::ui
