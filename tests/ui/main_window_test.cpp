/*
 * Builds the real main window over thirty fake rows and checks its starting look, its list, and
 * how its parts move when it is resized. Each test gets a fresh window from the fixture and
 * reaches the widgets through the struct that the builder returns, or by object name. Frames are
 * compared in bottom-left coordinates and, through the same helper, against the geometry Qt really
 * uses. The player bar starts hidden, so tests that need it on screen show it first.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>
#include <memory>

#include "fake_rows.h"
#include "ui/elided_label.h"
#include "ui/frame_layout.h"
#include "ui/segmented_control.h"
#include "ui/track_list_model.h"

namespace wavemoor::ui {
namespace {

// Members are destroyed in reverse order, so the window goes before the rows that it was built on.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 30; ++i) {
      rows.rows.append({QStringLiteral("#%1  Tune %1").arg(i + 1), QStringLiteral("Someone"), false, {}});
    }
    w = buildMainWindow(&rows);
    // The builder returns a plain pointer; from here the fixture owns the window and deletes it
    // after each test.
    window.reset(w.window);
    window->show();
  }

  // Resizes the window and waits (bounded) until its content has the new size.
  void resizeContent(int width, int height) {
    // A resize of a shown window may reach its content only after events have been handled, so the
    // loop runs them until the size fits or five seconds have passed.
    window->resize(width, height);
    QElapsedTimer timer;
    timer.start();
    while (w.content->size() != QSize(width, height) && timer.elapsed() < 5000) {
      QApplication::processEvents();
    }
    // A failed ASSERT leaves only this helper; the calling test goes on and its frame checks then
    // fail too.
    ASSERT_EQ(w.content->size(), QSize(width, height));
  }

  // Gives null when no widget has this object name, which expectFrame reports as a failure before
  // it reads the widget.
  QWidget* child(const char* name) const { return window->findChild<QWidget*>(QLatin1String(name)); }

  testing::FakeRows rows;
  MainWindowWidgets w;
  std::unique_ptr<QWidget> window;
};

// Allows a hundredth of a point because shared margins give fractional frames, while the geometry
// check below must match exactly after rounding.
void expectFrame(const QWidget* widget, const QRectF& expected) {
  ASSERT_TRUE(widget);
  const QRectF f = frameOf(widget);
  const QString what = widget->objectName();
  EXPECT_NEAR(f.x(), expected.x(), 0.01) << what.toStdString();
  EXPECT_NEAR(f.y(), expected.y(), 0.01) << what.toStdString();
  EXPECT_NEAR(f.width(), expected.width(), 0.01) << what.toStdString();
  EXPECT_NEAR(f.height(), expected.height(), 0.01) << what.toStdString();
  // The Qt geometry is the same frame, turned top-down, in whole pixels.
  const QWidget* parent = widget->parentWidget();
  EXPECT_EQ(widget->geometry(), toTopLeft(f, parent->height())) << what.toStdString();
}

TEST_F(MainWindowTest, StartsDarkWithThePlayerBarHiddenAndTheListUnderTheTopBar) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Wavemoor"));
  EXPECT_EQ(w.content, qobject_cast<QMainWindow*>(window.get())->centralWidget());
  EXPECT_EQ(w.content->size(), QSize(500, 680));
  EXPECT_EQ(window->minimumSize(), QSize(400, 450));
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(13, 13, 26));
  EXPECT_FALSE(w.playerBar->isVisible());
  // The content is 680 high and the list 630, which leaves a strip of 50 at the top for the
  // buttons. The hidden bar has its frame already and overlaps the list's lower 215.
  expectFrame(w.scrollView, {0, 0, 500, 630});
  expectFrame(w.playerBar, {0, 0, 500, 215});
  EXPECT_EQ(w.playerBar->palette().color(QPalette::Window), QColor(20, 15, 36, 250));

  EXPECT_EQ(w.addNewButton->text(), QStringLiteral("+ Add New"));
  EXPECT_EQ(w.playlistButton->text(), QStringLiteral("Playlist"));
  EXPECT_EQ(w.aboutButton->text(), QStringLiteral("About"));
  EXPECT_EQ(w.aboutButton->palette().color(QPalette::ButtonText), QColor(128, 128, 179));
  EXPECT_EQ(w.sortControl->selectedSegment(), 0);
  EXPECT_EQ(w.sortControl->labelForSegment(0), QStringLiteral("Top 100"));
  EXPECT_EQ(w.sortControl->labelForSegment(1), QStringLiteral("A-Z"));

  EXPECT_EQ(w.titleLabel->palette().color(QPalette::WindowText), kAccent);
  EXPECT_TRUE(w.titleLabel->font().bold());
  EXPECT_EQ(w.titleLabel->font().pixelSize(), 15);
  EXPECT_EQ(w.elapsedLabel->text(), QStringLiteral("0:00"));
  EXPECT_EQ(w.remainingLabel->text(), QStringLiteral("-3:00"));
  // Alignment is a set of flags, so the test looks for the one bit and leaves the vertical part
  // open.
  EXPECT_TRUE(w.elapsedLabel->alignment() & Qt::AlignRight);
  EXPECT_TRUE(w.remainingLabel->alignment() & Qt::AlignLeft);
  EXPECT_TRUE(w.footerLabel->text().startsWith(QStringLiteral("\u00A9 ")));
  EXPECT_TRUE(w.footerLabel->alignment() & Qt::AlignHCenter);

  EXPECT_EQ(w.progressSlider->minimum(), 0);
  // The slider's range agrees with the "-3:00" label: 3 * 60 * 1000 = 180000, so one step is a
  // millisecond.
  EXPECT_EQ(w.progressSlider->maximum(), 180000);
  EXPECT_EQ(w.progressSlider->value(), 0);
  EXPECT_TRUE(w.progressSlider->hasTracking());
  EXPECT_EQ(w.volumeSlider->maximum(), 1000);
  EXPECT_EQ(w.volumeSlider->value(), 800);
}

// The player bar's title and author show a name of any length on their one
// line, elided, with the whole name as the tooltip; painting a name of ten
// million characters costs what a short one does.
TEST_F(MainWindowTest, NamesOfAnyLengthStayOnTheirLineElided) {
  for (QLabel* label : {w.titleLabel, w.authorLabel}) {
    SCOPED_TRACE(label->objectName().toStdString());
    auto* elided = qobject_cast<ElidedLabel*>(label);
    // The rest of the loop calls through this pointer, so a label of another class must end the
    // test here.
    ASSERT_NE(elided, nullptr) << "a plain label lays out all of a name";
    label->setText(QStringLiteral("Commando"));
    EXPECT_EQ(elided->shownText(), QStringLiteral("Commando"));
    EXPECT_EQ(elided->fullTextTip(), QString());
    // The tooltip's text, or nothing where the label shows none.
    const auto hover = [label] {
      // Sends the tooltip event straight to the label, with no real pointer or hover delay. An
      // ignored event means that the label has no tip to show, and the text of an earlier tooltip
      // must not be returned in its place.
      QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(label, &help);
      return help.isAccepted() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(), QString());

    const QString path = QStringLiteral("/music/") + QString(3000, QLatin1Char('n')) + QStringLiteral(".sid");
    label->setText(path);
    EXPECT_EQ(elided->fullTextTip(), path);
    EXPECT_EQ(hover(), path);
    // Takes the tooltip down so that its text can't carry over to the next label.
    QToolTip::hideText();

    // Five characters repeated two million times make the ten million.
    const QString huge = QStringLiteral("Name ").repeated(2'000'000);
    label->setText(huge);
    const QString shown = elided->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_TRUE(elided->fullTextTip().startsWith(QStringLiteral("Name Name")));
    // A short or fairly long name is its own tooltip, as the path of some 3000 characters shows,
    // but this one must be cut: laying out ten million characters in a tooltip would be as slow as
    // in the label.
    EXPECT_LT(elided->fullTextTip().size(), 5000);
    EXPECT_EQ(label->text(), huge);  // the whole name stays the label's text
    // The height hint stays under two lines, so a long name can't ask the layout for more room by
    // wrapping.
    EXPECT_LE(label->sizeHint().height(), 2 * label->fontMetrics().height());
    EXPECT_FALSE(label->grab().isNull());
  }
}

TEST_F(MainWindowTest, TheListHas48PointRowsAndAContextMenuOfItsOwn) {
  EXPECT_EQ(w.tableView->model(), w.trackModel);
  EXPECT_EQ(w.tableView->visualRect(w.trackModel->index(0)).height(), 48);
  // The second row begins exactly where the first ends, so there is no spacing between rows.
  EXPECT_EQ(w.tableView->visualRect(w.trackModel->index(1)).top(), 48);
  EXPECT_EQ(w.tableView->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(w.tableView->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(w.tableView->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(w.contextMenu->title(), QStringLiteral("Context"));
  ASSERT_EQ(w.contextMenu->actions().size(), 2);
  EXPECT_EQ(w.contextMenu->actions()[0], w.addToPlaylistAction);
  EXPECT_EQ(w.contextMenu->actions()[1], w.removeFromPlaylistAction);
  EXPECT_EQ(w.addToPlaylistAction->text(), QStringLiteral("Add to Playlist..."));
  EXPECT_EQ(w.removeFromPlaylistAction->text(), QStringLiteral("Remove from Playlist"));
  EXPECT_TRUE(w.addToPlaylistAction->shortcut().isEmpty());
  EXPECT_TRUE(w.removeFromPlaylistAction->shortcut().isEmpty());
}

// Frames after widening to 600 and, separately, heightening to 780; every
// frame is in its parent's coordinates, the player bar's children in the bar's.
TEST_F(MainWindowTest, FramesFollowTheirResizingRules) {
  // One row holds the frame expected after each of the two separate resizes, both starting from
  // 500 by 680.
  struct Expectation {
    const char* name;
    QRectF widened, heightened;
  };
  // The button is 40 wide in a bar of 500, so its margins are 165 and 295, together 460. Of the
  // extra 100 the left one gets 35.87, which puts x at 200.87. The mode button is 36 wide, hence
  // 464 in its sum.
  const double prevX = 165 + 100.0 * 165 / 460;  // both margins share 100 by their size
  const double nextX = 295 + 100.0 * 295 / 460;
  const double modeX = 340 + 100.0 * 340 / 464;
  const Expectation table[] = {
      {"addNewButton", {10, 638, 70, 30}, {10, 738, 70, 30}},
      {"playlistButton", {85, 638, 80, 30}, {85, 738, 80, 30}},
      {"sortControl", {175, 640, 140, 26}, {175, 740, 140, 26}},
      {"aboutButton", {530, 640, 60, 26}, {430, 740, 60, 26}},
      {"scrollView", {0, 0, 600, 630}, {0, 0, 500, 730}},
      {"playerBar", {0, 0, 600, 215}, {0, 0, 500, 215}},
      {"separatorLine", {0, 174, 600, 1}, {0, 174, 500, 1}},
      {"titleLabel", {15, 142, 500, 22}, {15, 142, 400, 22}},
      {"authorLabel", {15, 123, 500, 18}, {15, 123, 400, 18}},
      {"prevBtn", {prevX, 82, 40, 36}, {165, 82, 40, 36}},
      {"playPauseBtn", {278, 78, 44, 44}, {228, 78, 44, 44}},
      {"nextBtn", {nextX, 82, 40, 36}, {295, 82, 40, 36}},
      {"modeBtn", {modeX, 86, 36, 28}, {340, 86, 36, 28}},
      {"stopBtn", {545, 86, 36, 32}, {445, 86, 36, 32}},
      {"elapsedLabel", {10, 66, 45, 18}, {10, 66, 45, 18}},
      {"progressSlider", {60, 66, 480, 20}, {60, 66, 380, 20}},
      {"remainingLabel", {545, 66, 45, 18}, {445, 66, 45, 18}},
      {"volumeSlider", {192, 34, 116, 20}, {192, 34, 116, 20}},
      {"footerLabel", {0, 6, 600, 14}, {0, 6, 500, 14}},
  };
  resizeContent(600, 680);
  for (const Expectation& e : table) expectFrame(child(e.name), e.widened);
  // Back to the starting size first, so that the second column measures the change in height
  // alone. It also means that frames must survive widening and narrowing again without drift.
  resizeContent(500, 680);
  resizeContent(500, 780);
  for (const Expectation& e : table) expectFrame(child(e.name), e.heightened);

  // The volume icons, where the theme has them, stay with the slider.
  resizeContent(600, 680);
  // The icons come from whatever theme the machine has, and the pointers are null where it has
  // none.
  if (w.quietVolumeIcon) expectFrame(w.quietVolumeIcon, {170, 34, 18, 18});
  if (w.loudVolumeIcon) expectFrame(w.loudVolumeIcon, {310, 34, 20, 18});
}

TEST_F(MainWindowTest, TheListAreaEndsAboveTheShownPlayerBarAndKeepsItsRule) {
  w.playerBar->show();
  // The list gives up the bar's 215 at its lower end: 630 - 215 = 415, with its upper edge still
  // at 630.
  placeListArea(w, true);
  expectFrame(w.scrollView, {0, 215, 500, 415});
  resizeContent(560, 780);
  // The new frame must keep the old rule: 100 more in height all goes to the list, 415 + 100 =
  // 515.
  expectFrame(w.scrollView, {0, 215, 560, 515});
  expectFrame(w.playerBar, {0, 0, 560, 215});
  placeListArea(w, false);
  // With the bar left out the list reaches down to 0 again, and its height is 780 - 50 = 730 at
  // the present size, not the 630 of the start.
  expectFrame(w.scrollView, {0, 0, 560, 730});
}

TEST_F(MainWindowTest, TheWindowDoesNotShrinkBelowItsMinimum) {
  window->resize(300, 300);
  QApplication::processEvents();
  EXPECT_GE(w.content->width(), 400);
  EXPECT_GE(w.content->height(), 450);
}

TEST_F(MainWindowTest, AClickOnThePositionGrooveJumpsThere) {
  w.playerBar->show();
  QApplication::processEvents();
  QSlider* slider = w.progressSlider;
  // Three quarters along the groove is 0.75 * 180000 = 135000. The tolerance of 10000 leaves room
  // for the width of the handle, which keeps the value from following the pixel exactly.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
  EXPECT_NEAR(slider->value(), 135000, 10000);
}

}  // namespace
}  // namespace wavemoor::ui
