// The track list: a model that answers every question about a row from the
// row interface (it keeps nothing of its own), and the delegate that paints
// the 48-point rows: title, author and the note sign of the playing tune.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "ui/colours.h"
#include "ui/track_rows.h"

namespace wavemoor::ui {

class TrackListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    TitleRole = Qt::DisplayRole,
    AuthorRole = Qt::UserRole + 1,
    PlayingRole,
    UnplayableRole,  // the reason, "" for a playable tune
  };

  explicit TrackListModel(TrackRows* rows, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Everything may have changed: the rows' number, order, texts and marker.
  void reload();

 private:
  // The row asked for last, kept until control returns to the event loop: a
  // row's paint asks for several roles (and the style for more), and each
  // answer would otherwise read the tune's header again. The next paint asks
  // afresh, so a changed file shows.
  const TrackRow& rowAt(int row) const;

  TrackRows* rows_;
  mutable int cachedRow_ = -1;
  mutable TrackRow cached_;
  mutable bool forgetQueued_ = false;
};

// Row geometry and colours of the track list.
inline constexpr int kTrackRowHeight = 48;
inline const QColor kListBackground = kWindowBackground;
inline const QColor kPlayingAuthor{255, 171, 0, 179};  // accent, alpha 0.7
inline const QColor kUnplayableAuthor{90, 90, 100};    // a tune the engine cannot play

class TrackRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where the three texts of a row of the given rectangle go.
  static QRect titleRect(const QRect& row);
  static QRect authorRect(const QRect& row);
  static QRect markerRect(const QRect& row);
  static QFont titleFont(const QFont& base);
  static QFont authorFont(const QFont& base);
  static QFont markerFont(const QFont& base);
};

}  // namespace wavemoor::ui
