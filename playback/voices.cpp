// The controller's side of the Voices window: the mute mask and the stereo
// option handed to the audio thread through its atomics, the scope rings
// read for the window, the option kept in the settings.
#include <QSettings>
#include <QWidget>
#include <algorithm>

#include "audio/audio_output.h"
#include "audio/voice_scope.h"
#include "engine/tansy.h"
#include "engine/voices.h"
#include "playback/controller.h"
#include "playback/voice_rules.h"
#include "playlists/settings_file.h"
#include "ui/voices_panel.h"

namespace audio = wavemoor::audio;
namespace playback = wavemoor::playback;

namespace {

// Kept in the player's settings file, beside the playlists.
const QString kStereoKey = QStringLiteral("Voices/stereo");
const QString kWidthKey = QStringLiteral("Voices/width");

// What the window reads: the engine's header view (through the controller,
// which keeps it while a seek's thread loads the tune anew), the controller's
// transport state, the audio atomics and the rings.
class Feed : public wavemoor::ui::VoicesFeed {
 public:
  explicit Feed(const RIDUrozirWindow* player) : player_(player) {}
  int voices() const override { return player_->isPlaying() ? 3 * std::clamp(player_->chipView().chips, 1, 3) : 0; }
  QString chipText(int chip) const override {
    const RIDUrozirWindow::ChipView& chips = player_->chipView();
    const std::uint32_t base = chip == 0 ? 0xD400 : chips.address[chip];
    const QString address = QString::number(base, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("Chip %1 · %2 · $%3").arg(chip + 1).arg(chips.model[chip]).arg(address);
  }
  bool playing() const override { return player_->isPlaying(); }
  std::uint32_t muted() const override { return audio::gVoiceMute.load(std::memory_order_relaxed); }
  std::uint32_t written() const override { return audio::gScopes.written(); }
  void read(int channel, std::uint32_t end, int count, std::int16_t* out) const override {
    audio::gScopes.read(channel, end, count, out);
  }

 private:
  const RIDUrozirWindow* player_;
};

}  // namespace

void RIDUrozirWindow::showVoices() {
  auto* panel = qobject_cast<wavemoor::ui::VoicesPanel*>(voicesPanel_);
  if (panel == nullptr) {
    panel = new wavemoor::ui::VoicesPanel(std::make_unique<Feed>(this), window_);
    voicesPanel_ = panel;
    const QSettings settings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor"));
    panel->setStereo(settings.value(kStereoKey, false).toBool(),
                     playback::storedWidth(settings.value(kWidthKey, tansy::kFullWidth).toInt()));
    connect(panel, &wavemoor::ui::VoicesPanel::voiceClicked, this, &RIDUrozirWindow::voiceClicked);
    connect(panel, &wavemoor::ui::VoicesPanel::stereoToggled, this, &RIDUrozirWindow::setStereoOutput);
    connect(panel, &wavemoor::ui::VoicesPanel::widthChanged, this, &RIDUrozirWindow::setStereoWidth);
    // The audio thread fills the rings only while someone looks at them.
    connect(panel, &wavemoor::ui::VoicesPanel::visibilityChanged, this,
            [](bool shown) { audio::gScopesOn.store(shown, std::memory_order_relaxed); });
    connect(panel, &QObject::destroyed, this, [this] {
      audio::gScopesOn.store(false, std::memory_order_relaxed);
      voicesPanel_ = nullptr;
    });
  }
  panel->refresh();
  panel->show();
  panel->raise();
  panel->activateWindow();
}

void RIDUrozirWindow::voiceClicked(int voice, bool solo) {
  if (!isPlaying_) return;
  const int voices = 3 * std::clamp(chipView().chips, 1, 3);
  if (voice < 0 || voice >= voices) return;
  const std::uint32_t muted = audio::gVoiceMute.load(std::memory_order_relaxed);
  audio::gVoiceMute.store(solo ? playback::soloedVoice(muted, voice, voices) : playback::toggledVoice(muted, voice),
                          std::memory_order_relaxed);
  if (auto* panel = qobject_cast<wavemoor::ui::VoicesPanel*>(voicesPanel_)) panel->refresh();
}

bool RIDUrozirWindow::voicesTuneStarted() {
  audio::gVoiceMute.store(0, std::memory_order_relaxed);
  if (auto* panel = qobject_cast<wavemoor::ui::VoicesPanel*>(voicesPanel_)) panel->refresh();
  const QSettings settings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor"));
  audio::gStereoWidth.store(playback::storedWidth(settings.value(kWidthKey, tansy::kFullWidth).toInt()),
                            std::memory_order_relaxed);
  return settings.value(kStereoKey, false).toBool();
}

void RIDUrozirWindow::setStereoOutput(bool on) {
  wavemoor::settings_file::store(kStereoKey, on);
  if (audioUnit_ == audio::kNoDevice) return;
  // The engine keeps its place: only the device is replaced, once no callback runs.
  audio::stopOutput(audioUnit_);
  audio::closeOutput(audioUnit_);
  audioUnit_ = audio::openOutput(nullptr, on);
  if (isPlaying_ && !isPaused_) audio::startOutput(audioUnit_);
}

void RIDUrozirWindow::setStereoWidth(int width) {
  const int w = playback::storedWidth(width);
  wavemoor::settings_file::store(kWidthKey, w);
  audio::gStereoWidth.store(w, std::memory_order_relaxed);
}
