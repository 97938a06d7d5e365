/*
 * Checks the About window through the one instance that aboutWindow() returns, looking up its text
 * browser by object name. The tests of the window call showAboutWindow() first, then read the
 * widget, its document or the segment list the text is compared with. Position and selection stay
 * on that shared instance, so a test should not count on a fresh one. The last test needs no
 * window and checks the choice of font alone.
 */
#include "ui/about_window.h"

#include <QFontDatabase>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace wavemoor::ui {
namespace {

// Gives null when no child has that name, so callers assert the result before using it.
QTextBrowser* aboutText() { return aboutWindow()->findChild<QTextBrowser*>(QStringLiteral("aboutText")); }

TEST(AboutWindow, IsBuiltOnceAndShownAgainWhereTheUserLeftIt) {
  showAboutWindow();
  QWidget* first = aboutWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), QStringLiteral("About Wavemoor"));
  EXPECT_EQ(first->size(), QSize(460, 480));
  EXPECT_EQ(first->minimumSize(), first->maximumSize());  // not resizable
  EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(first->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(first->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(first->palette().color(QPalette::Window), QColor(15, 10, 31));

  first->close();
  // The offset moves the closed window off the place it was first given, so centring it again on
  // the next show would change pos(). The position is read back rather than computed, and that
  // value is what must survive.
  first->move(first->pos() + QPoint(30, 20));
  const QPoint moved = first->pos();
  showAboutWindow();
  EXPECT_EQ(aboutWindow(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->pos(), moved);  // not centred again
}

TEST(AboutWindow, ShowsTheFourteenSegmentsWithFourRules) {
  showAboutWindow();
  QTextBrowser* text = aboutText();
  ASSERT_NE(text, nullptr);
  const QList<AboutSegment>& segments = aboutSegments();
  ASSERT_EQ(segments.size(), 14);
  QString all;
  for (const AboutSegment& s : segments) all += s.text;
  // toPlainText() puts a newline between blocks but none after the last, while the last segment
  // ends in one; the added newline evens them out.
  EXPECT_EQ(text->document()->toPlainText() + QLatin1Char('\n'), all);

  const QString rule = QString(42, QChar(0x2500));
  int rules = 0;
  for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
    // One rule character is enough to pick a block, which must then equal the whole 42-character
    // rule, so a short or mixed line fails instead of going uncounted.
    if (block.text().contains(QChar(0x2500))) {
      EXPECT_EQ(block.text(), rule);
      EXPECT_EQ(block.blockFormat().topMargin(), 10);
      EXPECT_EQ(block.blockFormat().bottomMargin(), 10);
      ++rules;
    }
  }
  EXPECT_EQ(rules, 4);
  // Segment texts carry their closing newline, block texts do not.
  for (int i : {2, 5, 8, 12}) EXPECT_EQ(segments[i].text, rule + QLatin1Char('\n')) << i;

  EXPECT_EQ(segments[0].text, QStringLiteral("WAVEMOOR\n"));
  EXPECT_TRUE(segments[4].text.startsWith(QStringLiteral("Powered by tansy emulator by ")));
  EXPECT_EQ(segments[7].text.count(QStringLiteral(" \u2022 ")), 4);
  EXPECT_TRUE(segments[7].text.endsWith(QStringLiteral("and many more legends...\n")));
  EXPECT_EQ(segments[10].text, QStringLiteral("The Wavemoor developers\n"));
  EXPECT_EQ(segments[13].text, QStringLiteral("LOAD \"*\",8,1\nREADY. \u2588\n"));

  // The heading in gold, bold, 15 pixels; body lines 5 apart with 6 after.
  const QTextBlock heading = text->document()->begin();
  const QTextCharFormat headingFormat = heading.begin().fragment().charFormat();
  EXPECT_EQ(headingFormat.foreground().color(), QColor(255, 204, 51));
  EXPECT_EQ(headingFormat.font().pixelSize(), 15);
  EXPECT_EQ(headingFormat.font().weight(), QFont::Bold);
  const QTextBlock body = heading.next();
  EXPECT_EQ(body.blockFormat().lineHeight(), 5);
  // With this type the 5 is extra pixels between lines, not the height of a line.
  EXPECT_EQ(body.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
  EXPECT_EQ(body.blockFormat().bottomMargin(), 6);
}

TEST(AboutWindow, TextCanBeSelectedButNotEdited) {
  showAboutWindow();
  QTextBrowser* text = aboutText();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_FALSE(text->textInteractionFlags() & Qt::TextEditable);
  const QString before = text->toPlainText();
  text->setFocus();
  // If the text were editable, five letters less one Backspace would leave "type" behind, so the
  // two inputs cannot cancel out.
  QTest::keyClicks(text->viewport(), QStringLiteral("typed"));
  QTest::keyClick(text->viewport(), Qt::Key_Backspace);
  EXPECT_EQ(text->toPlainText(), before);
  text->selectAll();
  // Only sizes are compared, because selectedText() has U+2029 where toPlainText() has a newline,
  // one character for one.
  EXPECT_EQ(text->textCursor().selectedText().size(), before.size());
  EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(AboutWindow, MissingFontsFallBackToTheMonospacedSystemFont) {
  const QFont missing = monospacedFont(QStringLiteral("No Such Font Family"), 15, true);
  EXPECT_EQ(missing.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  EXPECT_EQ(missing.pixelSize(), 15);
  EXPECT_EQ(missing.weight(), QFont::Bold);
  // value(0) gives an empty string when no family is installed, and the check of an installed font
  // is then left out.
  const QString installed = QFontDatabase::families().value(0);
  if (!installed.isEmpty()) {
    EXPECT_EQ(monospacedFont(installed, 12, false).family(), installed);
  }
}

}  // namespace
}  // namespace wavemoor::ui
