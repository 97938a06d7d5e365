#include "ui/track_list_model.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <cstdlib>
#include <gtest/gtest.h>

#include "fake_rows.h"
#include "ui/elided_label.h"

namespace wavemoor::ui {
namespace {

using wavemoor::testing::FakeRows;

TEST(TrackListModel, AnswersEveryRowFromTheRowInterface) {
  FakeRows rows;
  rows.rows = {{QStringLiteral("#1  Last Ninja 2"), QStringLiteral("Someone"), false, {}},
               {QStringLiteral("#2  Other"), QString(), true, {}}};
  TrackListModel model(&rows);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(0), TrackListModel::TitleRole).toString(), QStringLiteral("#1  Last Ninja 2"));
  EXPECT_EQ(model.data(model.index(0), TrackListModel::AuthorRole).toString(), QStringLiteral("Someone"));
  EXPECT_FALSE(model.data(model.index(0), TrackListModel::PlayingRole).toBool());
  EXPECT_TRUE(model.data(model.index(1), TrackListModel::PlayingRole).toBool());
  EXPECT_FALSE(model.data(model.index(5), TrackListModel::TitleRole).isValid());
  EXPECT_EQ(model.rowCount(model.index(0)), 0);  // a flat list

  // A reload shows whatever the rows are now, through one reset.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  rows.rows.removeFirst();
  rows.rows[0].playing = false;
  model.reload();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_FALSE(model.data(model.index(0), TrackListModel::PlayingRole).toBool());
  rows.rows.clear();
  model.reload();
  EXPECT_EQ(model.rowCount(), 0);
}

// A row's paint asks for its title, author and state, and the style asks for
// more; the player answers each by reading the tune's header, so the model
// asks the rows once per row and paint, and afresh at the next paint.
TEST(TrackListModel, APaintAsksEachRowOnce) {
  FakeRows rows;
  rows.rows = {{QStringLiteral("#1  A"), QStringLiteral("One"), false, {}},
               {QStringLiteral("#2  B"), QStringLiteral("Two"), true, {}},
               {QStringLiteral("#3  C"), QString(), false, QStringLiteral("no play routine")}};
  TrackListModel model(&rows);
  QListView view;
  view.setModel(&model);
  view.setItemDelegate(new TrackRowDelegate(&view));
  view.resize(400, 3 * kTrackRowHeight + 10);
  view.show();
  QCoreApplication::processEvents();
  rows.reads = 0;
  view.viewport()->repaint();
  EXPECT_EQ(rows.reads, 3);

  rows.rows[0].author = QStringLiteral("Changed");
  QCoreApplication::processEvents();
  rows.reads = 0;
  view.viewport()->repaint();
  EXPECT_EQ(rows.reads, 3);
  EXPECT_EQ(model.data(model.index(0), TrackListModel::AuthorRole).toString(), QStringLiteral("Changed"));
}

// Paints one row of the given state on the list's background and reports the
// colours found in the title, author and marker areas.
struct PaintedRow {
  bool titleHas(const QColor& c) const { return has(TrackRowDelegate::titleRect(rect), c); }
  bool authorHas(const QColor& c) const { return has(TrackRowDelegate::authorRect(rect), c); }
  bool markerHas(const QColor& c) const { return has(TrackRowDelegate::markerRect(rect), c); }
  bool markerEmpty() const {
    const QRect r = TrackRowDelegate::markerRect(rect);
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (image.pixelColor(x, y) != kListBackground) return false;
    return true;
  }
  // The colour of the most saturated ink (text pixels drawn at full coverage
  // carry the pen's colour blended over the background).
  bool has(const QRect& r, const QColor& c) const {
    const QColor ink = QColor::fromRgbF(c.redF() * c.alphaF() + kListBackground.redF() * (1 - c.alphaF()),
                                        c.greenF() * c.alphaF() + kListBackground.greenF() * (1 - c.alphaF()),
                                        c.blueF() * c.alphaF() + kListBackground.blueF() * (1 - c.alphaF()));
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor p = image.pixelColor(x, y);
        if (std::abs(p.red() - ink.red()) <= 2 && std::abs(p.green() - ink.green()) <= 2 &&
            std::abs(p.blue() - ink.blue()) <= 2) {
          return true;
        }
      }
    }
    return false;
  }
  QImage image;
  QRect rect;
};

PaintedRow paintRow(bool playing, const QString& title = QStringLiteral("#1  WWWWWWWW"),
                    const QString& author = QStringLiteral("MMMMMMMMMMMM")) {
  FakeRows rows;
  rows.rows = {{title, author, playing, {}}};
  TrackListModel model(&rows);
  QListView view;
  view.setModel(&model);
  TrackRowDelegate delegate;
  PaintedRow out;
  out.rect = QRect(0, 0, 400, 48);
  out.image = QImage(out.rect.size(), QImage::Format_ARGB32);
  out.image.fill(kListBackground);
  QPainter painter(&out.image);
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.rect = out.rect;
  option.state &= ~QStyle::State_Selected;
  delegate.paint(&painter, option, model.index(0));
  painter.end();
  EXPECT_EQ(delegate.sizeHint(option, model.index(0)).height(), 48);
  return out;
}

TEST(TrackRowDelegate, ThePlayingRowIsAmberWithTheNoteSign) {
  const PaintedRow row = paintRow(true);
  EXPECT_TRUE(row.titleHas(kAccent));
  EXPECT_FALSE(row.titleHas(Qt::white));
  EXPECT_TRUE(row.authorHas(kPlayingAuthor));
  EXPECT_TRUE(row.markerHas(kAccent));
}

TEST(TrackRowDelegate, OtherRowsAreWhiteAndGreyWithoutAMarker) {
  const PaintedRow row = paintRow(false);
  EXPECT_TRUE(row.titleHas(Qt::white));
  EXPECT_FALSE(row.titleHas(kAccent));
  EXPECT_TRUE(row.authorHas(QColor(128, 128, 128)));
  EXPECT_TRUE(row.markerEmpty());
}

// A row shows a name of any length on its line, elided; a name of ten
// million characters is measured no further than one of a few thousand.
TEST(TrackRowDelegate, ANameOfAnyLengthIsElidedOnItsLine) {
  const QFontMetrics metrics(TrackRowDelegate::titleFont(QFont()));
  EXPECT_EQ(elidedLine(QStringLiteral("Commando"), metrics, 450), QStringLiteral("Commando"));
  const QString huge = QStringLiteral("Name ").repeated(2'000'000);
  const QString shown = elidedLine(huge, metrics, 450);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(shown), 450);
  const PaintedRow row = paintRow(false, huge, huge);
  EXPECT_TRUE(row.titleHas(Qt::white));
  EXPECT_TRUE(row.authorHas(QColor(128, 128, 128)));
}

TEST(TrackRowDelegate, TextsSitAtTheirFramesInTheRow) {
  const QRect row(0, 96, 500, 48);  // the third row
  EXPECT_EQ(TrackRowDelegate::titleRect(row), QRect(12, 100, 450, 20));
  EXPECT_EQ(TrackRowDelegate::authorRect(row), QRect(12, 122, 450, 16));
  EXPECT_EQ(TrackRowDelegate::markerRect(row), QRect(465, 108, 25, 22));
  const QFont base;
  EXPECT_EQ(TrackRowDelegate::titleFont(base).pixelSize(), 14);
  EXPECT_EQ(TrackRowDelegate::titleFont(base).weight(), QFont::Medium);
  EXPECT_EQ(TrackRowDelegate::authorFont(base).pixelSize(), 11);
  EXPECT_EQ(TrackRowDelegate::markerFont(base).pixelSize(), 18);
}

}  // namespace
}  // namespace wavemoor::ui
