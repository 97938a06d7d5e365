// The controller's side of the Voices window: the mute mask handed to the
// audio thread, a new tune heard whole, the stereo option that reopens a
// playing device and is kept, the scopes fed only while the window shows.
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QWidget>

#include "audio/audio_output.h"
#include "controller_fixture.h"
#include "ui/voices_panel.h"

namespace wavemoor::testing {
namespace {

class VoicesTest : public ControllerTest {
 protected:
  void TearDown() override {
    ControllerTest::TearDown();
    audio::gVoiceMute.store(0);
    audio::gScopesOn.store(false);
  }
  static QSettings settings() { return QSettings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor")); }
};

TEST_F(VoicesTest, ClicksSetTheMuteMaskAndANewTuneIsHeardWhole) {
  RIDUrozirWindow& p = player();
  p.voiceClicked(0, false);
  EXPECT_EQ(audio::gVoiceMute.load(), 0u) << "nothing plays: nothing to mute";
  play(0);
  p.voiceClicked(1, false);
  EXPECT_EQ(audio::gVoiceMute.load(), 0b010u);
  p.voiceClicked(0, true);
  EXPECT_EQ(audio::gVoiceMute.load(), 0b110u);
  p.voiceClicked(3, false);
  EXPECT_EQ(audio::gVoiceMute.load(), 0b110u) << "a one-chip tune has three voices";
  play(1);
  EXPECT_EQ(audio::gVoiceMute.load(), 0u);
}

TEST_F(VoicesTest, StereoReopensAPlayingDeviceAndIsKept) {
  RIDUrozirWindow& p = player();
  play(0);
  ASSERT_NE(p.audioUnit(), audio::kNoDevice);
  p.setStereoOutput(true);
  EXPECT_NE(p.audioUnit(), audio::kNoDevice) << "a new device, opened in stereo";
  EXPECT_TRUE(p.isPlaying());
  p.setStereoWidth(100);
  EXPECT_EQ(audio::gStereoWidth.load(), 100);
  EXPECT_TRUE(settings().value(QStringLiteral("Voices/stereo")).toBool());

  // A new start of the player: the option and the width come back.
  start();
  audio::gStereoWidth.store(256);
  play(0);
  EXPECT_EQ(audio::gStereoWidth.load(), 100);
  player().showVoices();
  auto* panel = player().window()->findChild<wavemoor::ui::VoicesPanel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->stereoBox()->isChecked());
  EXPECT_EQ(panel->widthSlider()->value(), 100);
  player().setStereoOutput(false);
  EXPECT_FALSE(settings().value(QStringLiteral("Voices/stereo")).toBool());
}

TEST_F(VoicesTest, TheScopesAreFedWhileTheWindowShows) {
  RIDUrozirWindow& p = player();
  play(0);
  p.showVoices();
  auto* panel = p.window()->findChild<wavemoor::ui::VoicesPanel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(audio::gScopesOn.load());
  EXPECT_TRUE(panel->voiceButton(2)->isEnabled());
  EXPECT_FALSE(panel->voiceButton(3)->isEnabled());
  panel->voiceButton(2)->click();
  EXPECT_EQ(audio::gVoiceMute.load(), 0b100u);
  EXPECT_FALSE(panel->voiceButton(2)->isChecked());
  panel->hide();
  EXPECT_FALSE(audio::gScopesOn.load());
  p.barExtras().voicesBtn->click();  // the player bar's button opens it too
  EXPECT_EQ(p.window()->findChildren<wavemoor::ui::VoicesPanel*>().size(), 1) << "one window, shown again";
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(audio::gScopesOn.load());
}

}  // namespace
}  // namespace wavemoor::testing
