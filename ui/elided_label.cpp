#include "ui/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace wavemoor::ui {

namespace {

// Characters measured at most: more than any screen is wide in pixels, so
// what is left out of a longer text would be elided anyway.
constexpr qsizetype kMeasured = 4096;

}  // namespace

QString elidedLine(const QString& text, const QFontMetrics& metrics, int width) {
  const QString measured = text.size() > kMeasured ? text.left(kMeasured) + QChar(0x2026) : text;
  return metrics.elidedText(measured, Qt::ElideRight, std::max(0, width));
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
}

QString ElidedLabel::shownText() const { return elidedLine(text(), fontMetrics(), contentsRect().width()); }

QString ElidedLabel::fullTextTip() const {
  const QString& all = text();
  if (shownText() == all) return {};
  // A tooltip lays out all it holds: past what a screen could show, the
  // middle of the text is left out.
  if (all.size() <= kMeasured) return all;
  return all.left(kMeasured / 2) + QChar(0x2026) + all.right(kMeasured / 2);
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  const QMargins m = contentsMargins();
  const int width = metrics.horizontalAdvance(text().left(kMeasured));
  return {width + m.left() + m.right(), metrics.height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shownText(),
                        foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    const QString tip = fullTextTip();
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
    }
    return true;
  }
  return QLabel::event(event);
}

}  // namespace wavemoor::ui
