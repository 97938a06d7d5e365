// A label of one line for names of any length (a tune's title, a file name):
// a text wider than the label is shown elided, and the whole text is its
// tooltip. Laying it out costs the same for a name of ten characters and one
// of ten million: only the start of a long text is ever measured, and its
// size hint never grows with the text.
#pragma once

#include <QLabel>

namespace wavemoor::ui {

// `text` as one line of `width` pixels in `metrics`' font: elided at its end
// where it is wider. Only the start of a long text is measured, so a name of
// millions of characters costs what one of a few thousand does.
QString elidedLine(const QString& text, const QFontMetrics& metrics, int width);

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // The text as painted at the label's present width.
  QString shownText() const;
  // What the tooltip shows: the whole text where it is elided (of a text
  // of thousands of characters its start and end), else nothing.
  QString fullTextTip() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace wavemoor::ui
