// The real controller with its real window (offscreen), a temporary "sids"
// folder of small tunes and empty playlist settings.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "engine/tansy.h"
#include "playback/controller.h"
#include "playback/psid_image.h"
#include "playlists/playlist_store.h"

namespace wavemoor::testing {

class ControllerTest : public ::testing::Test {
 protected:
  // In "Top 100" order: Commando (rank 1, 235 s), Last_Ninja_2 (rank 3,
  // 267 s), Wizball (rank 5, 60 s), then My_Own_Tune (not in the chart,
  // 180 s, empty title and author fields).
  static constexpr int kTunes = 4;

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    clearSettings();
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sids")));
    addTune(QStringLiteral("Commando.sid"), "Commando", "Test Composer");
    addTune(QStringLiteral("Last_Ninja_2.sid"), "Last Ninja 2", "Test Composer");
    addTune(QStringLiteral("Wizball.sid"), "Wizball", "Another Composer");
    addTune(QStringLiteral("My_Own_Tune.sid"), "", "");
    start();
  }

  void TearDown() override {
    player_.reset();
    flushDeletes();
  }

  static void clearSettings() {
    QSettings settings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor"));
    settings.clear();
    settings.sync();
  }

  // A new controller on the same settings and tunes, as at a new start.
  void start(bool withTunes = true) {
    player_.reset();
    flushDeletes();
    player_ = std::make_unique<RIDUrozirWindow>();
    const QString root = withTunes ? dir_.path() : dir_.filePath(QStringLiteral("nothing"));
    player_->setTuneFolderCandidates(
        {dir_.filePath(QStringLiteral("no-resources")), dir_.filePath(QStringLiteral("no-executable")), root});
    player_->setup();
  }

  QString addTune(const QString& name, const std::string& title, const std::string& author) {
    const QString path = dir_.filePath(QStringLiteral("sids/") + name);
    EXPECT_TRUE(writeFile(path.toStdString(), psidImage(title, author)));
    return path;
  }

  // A tune outside the "sids" folder, as the user opens one.
  QString looseTune(const QString& name, std::size_t truncateTo = 0) {
    const QString path = dir_.filePath(name);
    std::vector<std::uint8_t> bytes = psidImage("Loose", "Someone");
    if (truncateTo != 0) bytes.resize(truncateTo);
    EXPECT_TRUE(writeFile(path.toStdString(), bytes));
    return path;
  }

  QString sid(const QString& name) const { return dir_.filePath(QStringLiteral("sids/") + name); }

  RIDUrozirWindow& player() { return *player_; }

  void play(int row) { player_->tableDoubleClick(row); }

  // The play routine's call count; only read while no device pulls samples.
  static int framesPlayed() { return tansy::memory[kFrameCounter] | (tansy::memory[kFrameCounter + 1] << 8); }

  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  QTemporaryDir dir_;
  std::unique_ptr<RIDUrozirWindow> player_;
};

}  // namespace wavemoor::testing
