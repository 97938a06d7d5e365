// The Voices window: per voice of the tune a toggle and an oscilloscope
// trace, one trace of the mix, and the stereo option with its width. It
// knows nothing of the controller or the audio thread: it reads what to show
// through a VoicesFeed and says what the listener did through its signals.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace wavemoor::ui {

class VoicesFeed {
 public:
  virtual ~VoicesFeed() = default;
  virtual int voices() const = 0;                // 3 per chip of the tune loaded; 0 with none
  virtual QString chipText(int chip) const = 0;  // e.g. "Chip 2 · 8580 · $D420"
  virtual bool playing() const = 0;              // a tune plays or is paused
  virtual std::uint32_t muted() const = 0;       // bit per voice left out of the mix
  // The scope rings: samples written so far, and a copy of the `count`
  // samples of a channel (voices 0 … 8, then the mix) that end at `end`.
  virtual std::uint32_t written() const = 0;
  virtual void read(int channel, std::uint32_t end, int count, std::int16_t* out) const = 0;
};

class ScopeView;

class VoicesPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTraceSamples = 1536;  // about 35 ms shown per trace
  static constexpr int kFrameMs = 16;         // about 60 pictures a second

  explicit VoicesPanel(std::unique_ptr<VoicesFeed> feed, QWidget* parent = nullptr);
  ~VoicesPanel() override;

  // Reads the tune's voices and the mute mask anew (a new tune, a toggle).
  void refresh();
  void setStereo(bool on, int width);
  // One picture: new traces when the rings moved, flat ones when nothing plays.
  void tick();

  ScopeView* scope(int channel) const { return scopes_[channel]; }
  QPushButton* voiceButton(int voice) const { return buttons_[voice]; }
  QCheckBox* stereoBox() const { return stereo_; }
  QSlider* widthSlider() const { return width_; }
  QTimer* frameTimer() const { return timer_; }

 signals:
  // A voice's toggle was clicked; `solo` when with Ctrl or Shift held.
  void voiceClicked(int voice, bool solo);
  void stereoToggled(bool on);
  void widthChanged(int width);  // 0 … 256
  void visibilityChanged(bool shown);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::unique_ptr<VoicesFeed> feed_;
  QLabel* chipLabels_[3] = {};
  QWidget* chipRows_[3] = {};
  QPushButton* buttons_[9] = {};
  ScopeView* scopes_[10] = {};
  QCheckBox* stereo_ = nullptr;
  QSlider* width_ = nullptr;
  QTimer* timer_ = nullptr;
  std::uint32_t lastWritten_ = 0;
  bool showingFlat_ = false;
};

// One trace: triggered, drawn in its voice's colour (grey when muted).
class ScopeView : public QWidget {
  Q_OBJECT

 public:
  explicit ScopeView(QColor colour, QWidget* parent = nullptr);
  // `samples` holds search + kTraceSamples values; the trace starts at the trigger.
  void setSamples(const std::int16_t* samples, int count, int search);
  void setFlat();
  void setMuted(bool muted);
  // Scaled to the window's own peak rather than to full scale (the mix, far below it).
  void setFitToPeak(bool fit) { fit_ = fit; }
  bool isFlat() const { return flat_; }
  int traceStart() const { return start_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
  bool muted_ = false;
  bool fit_ = false;
  bool flat_ = true;
  int start_ = 0;
  std::vector<std::int16_t> trace_;
  QImage image_;
};

// The colour of each voice's trace (chip by chip), and of the mix.
QColor voiceColour(int channel);

}  // namespace wavemoor::ui
