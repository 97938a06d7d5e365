#include "ui/voices_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "ui/colours.h"
#include "ui/scope_trace.h"

namespace wavemoor::ui {

namespace {

constexpr int kMix = 9;

// A voice toggle that tells whether Ctrl or Shift was held on the click.
class VoiceButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  bool soloClick = false;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    soloClick = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
    QPushButton::mouseReleaseEvent(event);
    soloClick = false;
  }
};

}  // namespace

QColor voiceColour(int channel) {
  // Chip by chip the same three hues, lighter on each further chip; the mix amber.
  static const QColor kColours[10] = {
      // clang-format off
        {90, 200, 250},  {120, 220, 120}, {240, 110, 150},   // chip 1
        {150, 225, 255}, {175, 240, 170}, {250, 160, 190},   // chip 2
        {60, 150, 230},  {80, 180, 90},   {210, 80, 120},    // chip 3
      // clang-format on
      {255, 176, 59},  // mix
  };
  return kColours[channel >= 0 && channel < 10 ? channel : kMix];
}

// ---- One trace ----------------------------------------------------------------

ScopeView::ScopeView(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
  setMinimumSize(160, 56);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScopeView::setSamples(const std::int16_t* samples, int count, int search) {
  start_ = triggerPoint(samples, count, search);
  const int shown = std::min(VoicesPanel::kTraceSamples, count - start_);
  trace_.assign(samples + start_, samples + start_ + shown);
  flat_ = false;
  update();
}

void ScopeView::setFlat() {
  trace_.clear();
  flat_ = true;
  update();
}

void ScopeView::setMuted(bool muted) {
  if (muted_ == muted) return;
  muted_ = muted;
  update();
}

void ScopeView::paintEvent(QPaintEvent*) {
  // The trace is set pixel by pixel into an image of the view's size and
  // drawn in one piece: stroking hundreds of short lines through the
  // painter costs several times more, most of it in the toolkit's helper
  // threads (measured under Xvfb: 12 % of a core for the whole player
  // against 8 %).
  const int w = std::max(1, width()), h = std::max(1, height());
  if (image_.size() != QSize(w, h)) image_ = QImage(w, h, QImage::Format_RGB32);
  image_.fill(QColor(8, 8, 16));
  const int mid = h / 2;
  const QRgb axis = qRgb(40, 40, 52);
  const QRgb ink = (muted_ ? kGrey : colour_).rgb();
  // A 32-bit image's scan lines are aligned for its pixels.
  const auto row = [this](int y) { return static_cast<QRgb*>(static_cast<void*>(image_.scanLine(y))); };
  QRgb* midRow = row(mid);
  for (int x = 0; x < w; ++x) midRow[x] = trace_.empty() ? ink : axis;
  if (!trace_.empty()) {
    // One vertical stroke per pixel column from the column's lowest to its
    // highest sample, joined to the stroke before: a dense trace stays readable.
    const std::vector<ColumnRange> ranges = columnRanges(trace_.data(), static_cast<int>(trace_.size()), w);
    int peak = 32768;
    if (fit_) {
      peak = 256;  // quieter than this stays small: no noise blown up to full height
      for (const ColumnRange& c : ranges) peak = std::max({peak, std::abs(int{c.low}), std::abs(int{c.high})});
    }
    const double scale = (h / 2.0 - 2.0) / peak;
    const auto yOf = [&](int v) { return std::clamp(mid - static_cast<int>(v * scale), 0, h - 1); };
    int prevTop = yOf(ranges[0].high), prevBottom = yOf(ranges[0].low);
    for (int x = 0; x < static_cast<int>(ranges.size()); ++x) {
      const ColumnRange& c = ranges[static_cast<std::size_t>(x)];
      const int top = yOf(c.high), bottom = yOf(c.low);
      // Reach back to the stroke before, so that a steep edge stays joined.
      const int from = std::min(top, prevBottom), to = std::max(bottom, prevTop);
      for (int y = from; y <= to; ++y) row(y)[x] = ink;
      prevTop = top;
      prevBottom = bottom;
    }
  }
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

// ---- The panel ----------------------------------------------------------------

VoicesPanel::VoicesPanel(std::unique_ptr<VoicesFeed> feed, QWidget* parent) : QWidget(parent), feed_(std::move(feed)) {
  setWindowFlag(Qt::Window);
  setWindowTitle(QStringLiteral("Voices"));
  setObjectName(QStringLiteral("voicesPanel"));
  setPalette(darkPalette(palette()));
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);

  auto* options = new QHBoxLayout;
  stereo_ = new QCheckBox(QStringLiteral("Stereo"), this);
  stereo_->setStyleSheet(
      QStringLiteral("QCheckBox { color: white; }"
                     "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #a0a0a0;"
                     " border-radius: 3px; background: #101018; }"
                     "QCheckBox::indicator:checked { background: #ffb03b; border: 1px solid #ffb03b; }"));
  stereo_->setToolTip(QStringLiteral("Chip 1 left, chip 2 right, chip 3 in the centre"));
  width_ = new QSlider(Qt::Horizontal, this);
  width_->setRange(0, 256);
  width_->setToolTip(QStringLiteral("Stereo width"));
  auto* hint = new QLabel(QStringLiteral("Click a voice to mute it, Ctrl+click to hear it alone"), this);
  hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140)"));
  options->addWidget(stereo_);
  options->addWidget(new QLabel(QStringLiteral("Width"), this));
  options->addWidget(width_, 1);
  options->addSpacing(16);
  options->addWidget(hint);
  layout->addLayout(options);

  for (int chip = 0; chip < 3; ++chip) {
    chipRows_[chip] = new QWidget(this);
    auto* grid = new QGridLayout(chipRows_[chip]);
    grid->setContentsMargins(0, 0, 0, 0);
    chipLabels_[chip] = new QLabel(chipRows_[chip]);
    chipLabels_[chip]->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140)"));
    grid->addWidget(chipLabels_[chip], 0, 0, 1, 3);
    for (int v = 0; v < 3; ++v) {
      const int ch = chip * 3 + v;
      auto* button = new VoiceButton(QStringLiteral("Voice %1").arg(ch + 1), chipRows_[chip]);
      button->setCheckable(true);
      button->setChecked(true);
      button->setObjectName(QStringLiteral("voice%1").arg(ch + 1));
      // Heard: the voice's colour; muted: dim grey on a darker face.
      button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: #1d1d2e; border: 1px solid %1;"
                                           " border-radius: 4px; padding: 3px; }"
                                           "QPushButton:!checked { color: #707070; background: #101018;"
                                           " border: 1px solid #404040; }"
                                           "QPushButton:disabled { color: #404040; border: 1px solid #282828; }")
                                .arg(voiceColour(ch).name()));
      connect(button, &QPushButton::clicked, this, [this, button, ch] {
        emit voiceClicked(ch, button->soloClick);
        refresh();  // the feed's mask decides the state, not the click
      });
      buttons_[ch] = button;
      scopes_[ch] = new ScopeView(voiceColour(ch), chipRows_[chip]);
      grid->addWidget(button, 1, v);
      grid->addWidget(scopes_[ch], 2, v);
    }
    layout->addWidget(chipRows_[chip]);
  }
  auto* mixLabel = new QLabel(QStringLiteral("Mix (scaled to fit)"), this);
  mixLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140)"));
  layout->addWidget(mixLabel);
  scopes_[kMix] = new ScopeView(voiceColour(kMix), this);
  scopes_[kMix]->setMinimumHeight(80);
  scopes_[kMix]->setFitToPeak(true);
  layout->addWidget(scopes_[kMix]);

  connect(stereo_, &QCheckBox::toggled, this, [this](bool on) {
    width_->setEnabled(on);
    emit stereoToggled(on);
  });
  connect(width_, &QSlider::valueChanged, this, &VoicesPanel::widthChanged);

  timer_ = new QTimer(this);
  timer_->setInterval(kFrameMs);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &VoicesPanel::tick);

  refresh();
  resize(640, 520);
}

VoicesPanel::~VoicesPanel() = default;

void VoicesPanel::refresh() {
  const int voices = feed_->voices();
  const std::uint32_t muted = feed_->muted();
  for (int chip = 0; chip < 3; ++chip) {
    // A tune with no chip loaded yet still shows the first chip's row.
    chipRows_[chip]->setVisible(chip == 0 || chip * 3 < voices);
    chipLabels_[chip]->setText(feed_->chipText(chip));
  }
  for (int ch = 0; ch < 9; ++ch) {
    const bool heard = !((muted >> ch) & 1);
    buttons_[ch]->setChecked(heard);
    buttons_[ch]->setText(heard ? QStringLiteral("Voice %1").arg(ch + 1)
                                : QStringLiteral("Voice %1 · muted").arg(ch + 1));
    buttons_[ch]->setEnabled(ch < voices);
    scopes_[ch]->setMuted(!heard);
  }
}

void VoicesPanel::setStereo(bool on, int width) {
  const QSignalBlocker a(stereo_), b(width_);
  stereo_->setChecked(on);
  width_->setValue(width);
  width_->setEnabled(on);
}

void VoicesPanel::tick() {
  if (!feed_->playing()) {
    // Stopped: flat lines, drawn once.
    if (!showingFlat_)
      for (ScopeView* s : scopes_) s->setFlat();
    showingFlat_ = true;
    return;
  }
  // Paused, or no buffer since the last picture: the traces stand still.
  const std::uint32_t end = feed_->written();
  if (end == lastWritten_ && !showingFlat_) return;
  lastWritten_ = end;
  showingFlat_ = false;
  constexpr int kSearch = kTraceSamples;
  std::int16_t window[kSearch + kTraceSamples];
  const int voices = feed_->voices();
  for (int ch = 0; ch < 10; ++ch) {
    if (ch < 9 && ch >= voices) continue;
    feed_->read(ch, end, kSearch + kTraceSamples, window);
    scopes_[ch]->setSamples(window, kSearch + kTraceSamples, kSearch);
  }
}

void VoicesPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_->start();
  emit visibilityChanged(true);
}

void VoicesPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
  emit visibilityChanged(false);
}

}  // namespace wavemoor::ui
