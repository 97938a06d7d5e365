// Placing child widgets by frame and resizing rule, the way the window's
// layout is written: a frame is (x, y, width, height) with the origin at the
// bottom-left corner of the parent and y growing upwards, and the resizing
// rule says which margins and sizes follow a change of the parent's size.
// This is the one place where bottom-left frames become Qt geometry.
#pragma once

#include <QRect>
#include <QRectF>
#include <QSizeF>

class QWidget;

namespace wavemoor::ui {

// Resizing rule bits; a mask is their sum.
enum ResizingMask : unsigned {
  kFixed = 0,
  kFlexibleLeftMargin = 1,
  kFlexibleWidth = 2,
  kFlexibleRightMargin = 4,
  kFlexibleBottomMargin = 8,
  kFlexibleHeight = 16,
  kFlexibleTopMargin = 32,
};

// The frame a child placed at `frame` in a parent of `oldParent` size gets
// when the parent becomes `newParent`. Along each axis the change of the
// parent's size is shared by the flexible parts (the two margins and the
// size) in proportion to their extent, so a view with both margins flexible
// keeps its relative position; when every flexible part is empty they share
// it evenly. With no flexible part on an axis the view keeps its distance to
// the left (bottom) edge and its size.
QRectF autoresizedFrame(const QRectF& frame, unsigned mask, const QSizeF& oldParent, const QSizeF& newParent);

// Qt geometry (origin top-left) of a bottom-left frame in a parent of the
// given height; edges are rounded, not sizes, so neighbours stay flush.
QRect toTopLeft(const QRectF& frame, double parentHeight);

// Puts `child` (a child of its parent widget) at `frame` of the parent as it
// is now, and keeps applying `mask` on every later resize of the parent.
void place(QWidget* child, const QRectF& frame, unsigned mask);

// The resizing rule a placed widget follows (kFixed for one never placed).
unsigned resizingMaskOf(const QWidget* widget);

// Frames in the window's own terms: (x, y, width, height) with the origin at the
// bottom-left of the parent, as the layout is written. setFrame moves a placed
// widget and keeps its resizing rule.
QRectF frameOf(const QWidget* widget);
void setFrame(QWidget* widget, const QRectF& frame);

}  // namespace wavemoor::ui
