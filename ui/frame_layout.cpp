#include "ui/frame_layout.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/main_window.h"

namespace wavemoor::ui {
namespace {

// What a placed child remembers: its frame at the parent size it was set for,
// and its rule. Every later frame is computed from these, so repeated resizes
// never accumulate rounding.
constexpr char kFrameProperty[] = "wavemoorFrame";
constexpr char kMaskProperty[] = "wavemoorResizingMask";
constexpr char kReferenceProperty[] = "wavemoorFrameParentSize";

struct Span {
  double origin;
  double extent;
};

// One axis of the resizing rule: low margin, extent and high margin share
// the change of the parent's extent in proportion to their own.
Span resizeAxis(Span span, double oldParent, double newParent, bool flexLow, bool flexExtent, bool flexHigh) {
  const double delta = newParent - oldParent;
  if ((!flexLow && !flexExtent && !flexHigh) || delta == 0.0) return span;
  const double low = span.origin;
  const double high = oldParent - span.origin - span.extent;
  const double parts[3] = {flexLow ? std::max(low, 0.0) : 0.0, flexExtent ? std::max(span.extent, 0.0) : 0.0,
                           flexHigh ? std::max(high, 0.0) : 0.0};
  const double total = parts[0] + parts[1] + parts[2];
  const int flexibleCount = int(flexLow) + int(flexExtent) + int(flexHigh);
  auto share = [&](int i, bool flexible) {
    if (!flexible) return 0.0;
    return total > 0.0 ? delta * parts[i] / total : delta / flexibleCount;
  };
  Span out{span.origin + share(0, flexLow), span.extent + share(1, flexExtent)};
  out.extent = std::max(out.extent, 0.0);
  return out;
}

class FrameLayoutFilter;
void relayout(QWidget* parent);

// Watches one parent and re-applies its children's rules when it is resized.
class FrameLayoutFilter : public QObject {
 public:
  explicit FrameLayoutFilter(QWidget* parent) : QObject(parent) {
    setObjectName(QStringLiteral("wavemoorFrameLayout"));
    parent->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == parent()) {
      relayout(static_cast<QWidget*>(watched));
    }
    return false;
  }
};

FrameLayoutFilter* filterOf(const QWidget* parent) {
  return parent->findChild<FrameLayoutFilter*>(QStringLiteral("wavemoorFrameLayout"), Qt::FindDirectChildrenOnly);
}

bool isPlaced(const QWidget* widget) { return widget->property(kFrameProperty).isValid(); }

QSizeF parentSize(const QWidget* child) {
  const QWidget* parent = child->parentWidget();
  return parent ? QSizeF(parent->size()) : QSizeF();
}

QRectF currentFrame(const QWidget* child) {
  return autoresizedFrame(child->property(kFrameProperty).toRectF(), child->property(kMaskProperty).toUInt(),
                          child->property(kReferenceProperty).toSizeF(), parentSize(child));
}

void apply(QWidget* child) {
  const QWidget* parent = child->parentWidget();
  if (!parent) return;
  child->setGeometry(toTopLeft(currentFrame(child), parent->height()));
  // A hidden child gets its resize event only when shown; its own children
  // must follow now, so that their frames hold while it is hidden too.
  if (filterOf(child)) relayout(child);
}

void relayout(QWidget* parent) {
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child && isPlaced(child)) apply(child);
  }
}

}  // namespace

QRectF autoresizedFrame(const QRectF& frame, unsigned mask, const QSizeF& oldParent, const QSizeF& newParent) {
  const Span x = resizeAxis({frame.x(), frame.width()}, oldParent.width(), newParent.width(),
                            mask & kFlexibleLeftMargin, mask & kFlexibleWidth, mask & kFlexibleRightMargin);
  const Span y = resizeAxis({frame.y(), frame.height()}, oldParent.height(), newParent.height(),
                            mask & kFlexibleBottomMargin, mask & kFlexibleHeight, mask & kFlexibleTopMargin);
  return {x.origin, y.origin, x.extent, y.extent};
}

QRect toTopLeft(const QRectF& frame, double parentHeight) {
  const int left = int(std::lround(frame.x()));
  const int right = int(std::lround(frame.x() + frame.width()));
  const int top = int(std::lround(parentHeight - frame.y() - frame.height()));
  const int bottom = int(std::lround(parentHeight - frame.y()));
  return {left, top, right - left, bottom - top};
}

void place(QWidget* child, const QRectF& frame, unsigned mask) {
  QWidget* parent = child->parentWidget();
  Q_ASSERT(parent);
  if (!filterOf(parent)) new FrameLayoutFilter(parent);
  child->setProperty(kFrameProperty, frame);
  child->setProperty(kMaskProperty, mask);
  child->setProperty(kReferenceProperty, QSizeF(parent->size()));
  apply(child);
}

unsigned resizingMaskOf(const QWidget* widget) {
  return isPlaced(widget) ? widget->property(kMaskProperty).toUInt() : kFixed;
}

QRectF frameOf(const QWidget* widget) {
  if (isPlaced(widget)) return currentFrame(widget);
  const QRect g = widget->geometry();
  const double parentHeight = parentSize(widget).height();
  return {double(g.x()), parentHeight - g.y() - g.height(), double(g.width()), double(g.height())};
}

void setFrame(QWidget* widget, const QRectF& frame) { place(widget, frame, resizingMaskOf(widget)); }

}  // namespace wavemoor::ui
