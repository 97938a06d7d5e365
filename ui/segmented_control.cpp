/*
 * Draws a rounded bar of equal segments and keeps the index of the selected one. Clicks and arrow
 * keys both end in setSelectedSegment, which alone changes the selection, asks for a repaint and
 * emits the signal. Painting and hit testing both take their geometry from segmentRect, so a click
 * lands on the segment that is seen there.
 */
#include "ui/segmented_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace wavemoor::ui {
namespace {
constexpr qreal kCornerRadius = 6.0;
}

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent) : QWidget(parent), labels_(labels) {
  // Tab reaches the control, but a click does not take the keyboard focus from another widget.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  QFont f = font();
  f.setPixelSize(13);
  setFont(f);
}

void SegmentedControl::setSelectedSegment(int segment) {
  // Out-of-range indexes are dropped here, which lets the key handler pass selected_ - 1 or + 1
  // unchecked: Left on segment 0 asks for -1 and nothing happens.
  if (segment < 0 || segment >= segmentCount() || segment == selected_) return;
  selected_ = segment;
  update();
  // Emitted after selected_ is set, so a slot that asks for selectedSegment() gets the new value.
  emit selectedSegmentChanged(segment);
}

QRect SegmentedControl::segmentRect(int segment) const {
  // At least 1, so that a control without labels does not divide by zero.
  const int n = std::max(segmentCount(), 1);
  // Both edges are computed from the full width, so each segment begins where the one before it
  // ends and rounding leaves no gap. A width of 101 with two segments gives 0 to 50 and 50 to 101.
  const int left = width() * segment / n;
  const int right = width() * (segment + 1) / n;
  return {left, 0, right - left, height()};
}

int SegmentedControl::segmentAt(const QPoint& point) const {
  for (int i = 0; i < segmentCount(); ++i) {
    if (segmentRect(i).contains(point)) return i;
  }
  return -1;
}

QSize SegmentedControl::sizeHint() const {
  int widest = 0;
  for (const QString& label : labels_) widest = std::max(widest, fontMetrics().horizontalAdvance(label));
  // Every segment gets the widest label's width plus 20: a widest label of 60 in two segments asks
  // for 160 by 26.
  return {(widest + 20) * std::max(segmentCount(), 1), 26};
}

void SegmentedControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so that the one-pixel border falls on whole pixels instead of blurring
  // over two.
  const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(outline, kCornerRadius, kCornerRadius);

  const QPalette& pal = palette();
  painter.fillPath(shape, pal.color(QPalette::Button));
  painter.save();
  // The clip keeps the highlight inside the rounded corners. It is undone before the border is
  // drawn, which would otherwise lose its outer half.
  painter.setClipPath(shape);
  painter.fillRect(segmentRect(selected_), pal.color(QPalette::Highlight));
  painter.restore();

  painter.setPen(QPen(pal.color(QPalette::Mid), 1.0));
  painter.drawPath(shape);
  // Starts at 1, as a divider stands at the left edge of each segment but the first.
  for (int i = 1; i < segmentCount(); ++i) {
    const qreal x = segmentRect(i).left() + 0.5;
    painter.drawLine(QPointF(x, outline.top() + 4), QPointF(x, outline.bottom() - 4));
  }

  painter.setFont(font());
  for (int i = 0; i < segmentCount(); ++i) {
    painter.setPen(pal.color(i == selected_ ? QPalette::HighlightedText : QPalette::ButtonText));
    painter.drawText(segmentRect(i), Qt::AlignCenter, labels_[i]);
  }
  if (hasFocus()) {
    painter.setPen(QPen(pal.color(QPalette::Highlight), 1.0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline.adjusted(2, 2, -2, -2), kCornerRadius - 2, kCornerRadius - 2);
  }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int segment = segmentAt(event->position().toPoint());
  if (segment >= 0) setSelectedSegment(segment);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left: setSelectedSegment(selected_ - 1); break;
    case Qt::Key_Right: setSelectedSegment(selected_ + 1); break;
    // Other keys go to the base class, which ignores them so that a parent widget can handle them.
    default: QWidget::keyPressEvent(event);
  }
}

}  // namespace wavemoor::ui
