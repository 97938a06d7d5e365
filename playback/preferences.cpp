// Reading the preferences at start and writing each one when it changes; a
// preference never changed is never written, so a settings file of an
// earlier release stays as it was.
#include "playback/preferences.h"

#include <QAction>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include "playback/controller.h"
#include "playlists/settings_file.h"
#include "ui/segmented_control.h"

namespace settings = wavemoor::settings;

namespace {

const QString kOrganisation = QStringLiteral("Wavemoor");
const QString kApplication = QStringLiteral("Wavemoor");

constexpr int kVolumeRestMs = 500;

}  // namespace

int settings::boundedNumber(const QString& stored, int low, int high, int fallback) {
  bool ok = false;
  const int value = stored.toInt(&ok);
  return ok && value >= low && value <= high ? value : fallback;
}

bool settings::classicRules() { return QSettings(kOrganisation, kApplication).value(kClassicRules, false).toBool(); }

void RIDUrozirWindow::loadPreferences() {
  const QSettings stored(kOrganisation, kApplication);
  QSlider* volume = widgets_.volumeSlider;
  if (stored.contains(settings::kVolume))
    volume->setValue(
        settings::boundedNumber(stored.value(settings::kVolume).toString(), 0, volume->maximum(), volume->value()));
  if (stored.contains(settings::kSortOrder))
    widgets_.sortControl->setSelectedSegment(
        settings::boundedNumber(stored.value(settings::kSortOrder).toString(), 0, 1, 0));
  if (stored.contains(settings::kWindowGeometry))
    window_->restoreGeometry(stored.value(settings::kWindowGeometry).toByteArray());
  startAtStartSong_ = stored.value(settings::kStartAtStartSong, false).toBool();
  playEverySubtune_ = stored.value(settings::kPlayEverySubtune, false).toBool();
  commands_.startAtStartSong->setChecked(startAtStartSong_);
  commands_.playEverySubtune->setChecked(playEverySubtune_);

  // From here on every change is written; the volume once it has rested for
  // a moment, so that a turn of the wheel or a held key writes the file once.
  volumeSaveTimer_ = new QTimer(this);
  volumeSaveTimer_->setSingleShot(true);
  volumeSaveTimer_->setInterval(kVolumeRestMs);
  connect(volumeSaveTimer_, &QTimer::timeout, this,
          [this, volume] { savePreference(settings::kVolume, volume->value()); });
  connect(volume, &QSlider::valueChanged, this, [this, volume] {
    if (!volume->isSliderDown()) volumeSaveTimer_->start();
  });
  connect(volume, &QSlider::sliderReleased, volumeSaveTimer_, qOverload<>(&QTimer::start));
  connect(widgets_.sortControl, &wavemoor::ui::SegmentedControl::selectedSegmentChanged, this,
          [this](int segment) { savePreference(settings::kSortOrder, segment); });
  connect(commands_.startAtStartSong, &QAction::toggled, this, [this](bool on) {
    startAtStartSong_ = on;
    savePreference(settings::kStartAtStartSong, on);
  });
  connect(commands_.playEverySubtune, &QAction::toggled, this, [this](bool on) {
    playEverySubtune_ = on;
    savePreference(settings::kPlayEverySubtune, on);
  });
}

void RIDUrozirWindow::savePreference(const QString& key, const QVariant& value) {
  // Through the one rule of the settings file's writers: a file that cannot
  // be read in full is copied aside first.
  wavemoor::settings_file::store(key, value);
}

bool RIDUrozirWindow::hasStoredWindowGeometry() const {
  return QSettings(kOrganisation, kApplication).contains(settings::kWindowGeometry);
}

void RIDUrozirWindow::saveWindowGeometry() {
  // A volume change still waiting to be written goes too.
  if (volumeSaveTimer_ != nullptr && volumeSaveTimer_->isActive()) {
    volumeSaveTimer_->stop();
    savePreference(settings::kVolume, widgets_.volumeSlider->value());
  }
  if (window_ != nullptr) savePreference(settings::kWindowGeometry, window_->saveGeometry());
}
