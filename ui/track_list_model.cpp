/*
 * Feeds a list view from the TrackRows interface and paints its rows. A view's question goes
 * through data, which checks the index and reads the row through rowAt; that keeps one row until
 * the event loop runs again. The delegate gets its title, author and flags back through the
 * model's roles, picks colours from them and draws at positions worked out from the row's
 * rectangle.
 */
#include "ui/track_list_model.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

#include "ui/contrast.h"
#include "ui/elided_label.h"
#include "ui/frame_layout.h"
#include "ui/symbols.h"

namespace wavemoor::ui {

TrackListModel::TrackListModel(TrackRows* rows, QObject* parent) : QAbstractListModel(parent), rows_(rows) {}

int TrackListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent is a row, and rows have no children.
  if (parent.isValid() || !rows_) return 0;
  return rows_->trackRowCount();
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.parent().isValid() || index.column() != 0 || !rows_) return {};
  const int row = index.row();
  // rowAt does not check its argument, so the range is tested here on each call.
  if (row < 0 || row >= rows_->trackRowCount()) return {};
  switch (role) {
    case TitleRole: return rowAt(row).title;
    case AuthorRole: return rowAt(row).author;
    case PlayingRole: return rowAt(row).playing;
    case UnplayableRole: return rowAt(row).unplayable;
    case Qt::ToolTipRole: {
      const QString& reason = rowAt(row).unplayable;
      return reason.isEmpty() ? QVariant() : QVariant(QStringLiteral("Can't be played: ") + reason);
    }
    case Qt::AccessibleTextRole: {
      const TrackRow& r = rowAt(row);
      return r.author.isEmpty() ? r.title : r.title + QStringLiteral(", ") + r.author;
    }
    default: return {};
  }
}

// The reference points into the one cached row and is overwritten when another row is asked for,
// so callers use it at once. Title, author and playing state of row 5 cost one trackRow call;
// asking for rows 3, 4 and 3 costs three.
const TrackRow& TrackListModel::rowAt(int row) const {
  if (row != cachedRow_) {
    cached_ = rows_->trackRow(row);
    cachedRow_ = row;
  }
  // One timer per turn of the event loop is enough, however many rows are read. With this as
  // context, a pending call is dropped when the model is destroyed.
  if (!forgetQueued_) {
    forgetQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      cachedRow_ = -1;
      forgetQueued_ = false;
    });
  }
  return cached_;
}

QHash<int, QByteArray> TrackListModel::roleNames() const {
  return {{TitleRole, "title"}, {AuthorRole, "author"}, {PlayingRole, "playing"}, {UnplayableRole, "unplayable"}};
}

void TrackListModel::reload() {
  // Cleared first, because a view that asks again before the queued timer fires would otherwise
  // get the old row.
  cachedRow_ = -1;
  beginResetModel();
  endResetModel();
}

// The cell's texts, with frames written from the row's bottom-left corner:
// title (12, 24, w - 50, 20), author (12, 6, w - 50, 16), marker (w - 35, 14, 25, 22).
QRect TrackRowDelegate::titleRect(const QRect& row) {
  // The text spans 12 to width - 38 and the marker starts at width - 35, so even a full line stays
  // 3 points clear of the note sign. The translation moves the frame from row to view coordinates.
  return toTopLeft({12, 24, row.width() - 50.0, 20}, row.height()).translated(row.topLeft());
}
QRect TrackRowDelegate::authorRect(const QRect& row) {
  return toTopLeft({12, 6, row.width() - 50.0, 16}, row.height()).translated(row.topLeft());
}
QRect TrackRowDelegate::markerRect(const QRect& row) {
  return toTopLeft({row.width() - 35.0, 14, 25, 22}, row.height()).translated(row.topLeft());
}

QFont TrackRowDelegate::titleFont(const QFont& base) {
  QFont f = base;
  // Sets size and weight alone, so the family still comes from the view's font.
  f.setPixelSize(14);
  f.setWeight(QFont::Medium);
  return f;
}
QFont TrackRowDelegate::authorFont(const QFont& base) {
  QFont f = base;
  f.setPixelSize(11);
  f.setWeight(QFont::Normal);
  return f;
}
QFont TrackRowDelegate::markerFont(const QFont& base) {
  QFont f = base;
  f.setPixelSize(18);
  f.setWeight(QFont::Normal);
  return f;
}

void TrackRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // The platform's own row background: the regular selection highlight.
  opt.text.clear();
  // Text and icon are emptied so that the style has just the background to draw; the texts follow
  // below in the delegate's own layout.
  opt.icon = QIcon();
  const QWidget* widget = option.widget;
  // Without a widget in the option, the application's style is used.
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

  const bool playing = index.data(TrackListModel::PlayingRole).toBool();
  // The colours are settled in order: playing or not, then unplayable, which overrides it, then
  // the selection, which adjusts whatever was chosen. The contrast step has to come last, as it
  // works on the final colour.
  QColor titleColour = playing ? kAccent : kWhite;
  QColor authorColour = playing ? kPlayingAuthor : kGrey;
  if (!index.data(TrackListModel::UnplayableRole).toString().isEmpty()) {
    // Dimmed: a tune the engine cannot play.
    titleColour = kGrey;
    authorColour = kUnplayableAuthor;
  }
  if ((opt.state & QStyle::State_Selected) != 0) {
    // On the selection's highlight both texts stay readable.
    const QColor highlight = opt.palette.color(QPalette::Active, QPalette::Highlight);
    titleColour = readableOn(highlight, titleColour);
    authorColour = readableOn(highlight, authorColour);
  }
  const QRect row = option.rect;

  // Names of any length stay on their line, elided.
  const auto line = [painter](const QFont& font, const QColor& colour, const QRect& rect, const QString& text) {
    // The text is elided with the metrics of the very font it is drawn in; other metrics would cut
    // it too early or too late.
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, elidedLine(text, QFontMetrics(font), rect.width()));
  };
  // The view uses the same painter for other rows, so font and pen are put back at the end.
  painter->save();
  line(titleFont(option.font), titleColour, titleRect(row), index.data(TrackListModel::TitleRole).toString());
  line(authorFont(option.font), authorColour, authorRect(row), index.data(TrackListModel::AuthorRole).toString());
  if (playing) {
    painter->setFont(markerFont(option.font));
    painter->setPen(kAccent);
    painter->drawText(markerRect(row), Qt::AlignCenter, QStringLiteral("\u266A"));
  }
  painter->restore();
}

// The height is fixed and does not depend on the font or the texts.
QSize TrackRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kTrackRowHeight};
}

}  // namespace wavemoor::ui
