// Reading the preferences at start and writing each one when it changes; a
// preference never changed is never written, so a settings file of an
// earlier release stays as it was.
#include "playback/preferences.h"

#include <QAction>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <algorithm>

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

namespace {
int storedFade(int seconds) {
  for (int choice : settings::kFadeChoices)
    if (seconds == choice) return seconds;
  return 0;
}
}  // namespace

int settings::fadeOutSeconds() {
  return storedFade(boundedNumber(QSettings(kOrganisation, kApplication).value(kFadeOut).toString(), 0, 10, 0));
}

void settings::setFadeOutSeconds(int seconds) {
  QSettings(kOrganisation, kApplication).setValue(kFadeOut, storedFade(seconds));
}

bool settings::classicRules() { return QSettings(kOrganisation, kApplication).value(kClassicRules, false).toBool(); }

namespace {
// A stored model: 6581 or 8580; anything else (a damaged file) is no choice.
int storedModel(const QVariant& v) {
  const int model = v.toInt();
  return model == 6581 || model == 8580 ? model : 0;
}
QString tuneModelKey(const QByteArray& md5Hex) {
  return settings::kTuneModels + QLatin1Char('/') + QString::fromLatin1(md5Hex.toLower());
}
}  // namespace

int settings::sidModel() { return storedModel(QSettings(kOrganisation, kApplication).value(kSidModel)); }

void settings::setSidModel(int model) {
  QSettings(kOrganisation, kApplication).setValue(kSidModel, storedModel(model));
}

int settings::tuneModel(const QByteArray& md5Hex) {
  if (md5Hex.isEmpty()) return 0;
  return storedModel(QSettings(kOrganisation, kApplication).value(tuneModelKey(md5Hex)));
}

void settings::setTuneModel(const QByteArray& md5Hex, int model) {
  if (md5Hex.isEmpty()) return;
  QSettings stored(kOrganisation, kApplication);
  if (storedModel(model) == 0)
    stored.remove(tuneModelKey(md5Hex));
  else
    stored.setValue(tuneModelKey(md5Hex), model);
}

QString settings::machineText(const int* models, int chips, bool ntsc) {
  QStringList kinds;
  for (int chip = 0; chip < chips; ++chip)
    if (!kinds.contains(QString::number(models[chip]))) kinds << QString::number(models[chip]);
  std::sort(kinds.begin(), kinds.end());
  return kinds.join(QStringLiteral(" + ")) + QStringLiteral(" \u00B7 ") +
         (ntsc ? QStringLiteral("NTSC") : QStringLiteral("PAL"));
}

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
