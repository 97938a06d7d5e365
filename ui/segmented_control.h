// A control of two segments, exactly one of them selected, like a pair of
// radio buttons drawn as one rounded bar.
#pragma once

#include <QStringList>
#include <QWidget>

namespace wavemoor::ui {

class SegmentedControl : public QWidget {
  Q_OBJECT

 public:
  explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

  int selectedSegment() const { return selected_; }
  // Selecting the segment already selected changes nothing and signals nothing.
  void setSelectedSegment(int segment);

  int segmentCount() const { return int(labels_.size()); }
  QString labelForSegment(int segment) const { return labels_.value(segment); }
  // The segment under a point of the widget, -1 outside every segment.
  int segmentAt(const QPoint& point) const;
  QRect segmentRect(int segment) const;

  QSize sizeHint() const override;

 signals:
  // Once per change of the selection, from a click, a key or setSelectedSegment.
  void selectedSegmentChanged(int segment);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QStringList labels_;
  int selected_ = 0;
};

}  // namespace wavemoor::ui
