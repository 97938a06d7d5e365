// The Voices window with a feed made here: which toggles it offers, what a
// click or a solo click says, triggered traces that stand still on a steady
// note, stand still while paused and lie flat when nothing plays.
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/scope_trace.h"
#include "ui/voices_panel.h"

namespace {

using namespace wavemoor::ui;

std::vector<std::int16_t> sine(int n, double period, double phase, double amplitude = 20000) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * (i + phase) / period));
  return s;
}

// A steady note, however the window falls on it, starts its trace at the
// same point of its cycle; silence starts at the newest samples.
TEST(ScopeTrace, TriggerHoldsASteadyNoteStill) {
  const double period = 123.4;
  for (const double phase : {0.0, 17.0, 61.5, 99.9}) {
    const auto s = sine(3072, period, phase);
    const int t = triggerPoint(s.data(), 3072, 1536);
    ASSERT_LT(t, 1536);
    // At the trigger the note crosses its middle upwards.
    EXPECT_GE(s[static_cast<std::size_t>(t)], 0) << phase;
    EXPECT_LT(s[static_cast<std::size_t>(t - 1)], 0) << phase;
    EXPECT_LT(t, period + 2) << "the first rising crossing";
  }
  const std::vector<std::int16_t> quiet(3072, 12);
  EXPECT_EQ(triggerPoint(quiet.data(), 3072, 1536), 1536);
  // Ripples within the hysteresis around a large square wave do not fire it early.
  std::vector<std::int16_t> square(3072);
  for (int i = 0; i < 3072; ++i)
    square[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(((i / 200) % 2 ? 10000 : -10000) + (i % 2 ? 300 : -300));
  const int t = triggerPoint(square.data(), 3072, 1536);
  EXPECT_EQ(t % 400, 200);
}

TEST(ScopeTrace, ColumnsHoldTheirLowestAndHighestSample) {
  const std::vector<std::int16_t> s = {1, -5, 3, 7, 0, 0, -2, 9};
  const auto r = columnRanges(s.data(), 8, 4);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].low, -5);
  EXPECT_EQ(r[0].high, 1);
  EXPECT_EQ(r[1].low, 3);
  EXPECT_EQ(r[1].high, 7);
  EXPECT_EQ(r[3].low, -2);
  EXPECT_EQ(r[3].high, 9);
  // More columns than samples: each column shows the sample under it.
  EXPECT_EQ(columnRanges(s.data(), 8, 16).size(), 16u);
  EXPECT_TRUE(columnRanges(s.data(), 8, 0).empty());
}

class FakeFeed : public VoicesFeed {
 public:
  int voicesLoaded = 6;
  bool isPlaying = true;
  std::uint32_t mask = 0;
  std::uint32_t count = 0;
  double phase = 0;
  int reads = 0;
  int voices() const override { return voicesLoaded; }
  QString chipText(int chip) const override { return QStringLiteral("Chip %1").arg(chip + 1); }
  bool playing() const override { return isPlaying; }
  std::uint32_t muted() const override { return mask; }
  std::uint32_t written() const override { return count; }
  void read(int channel, std::uint32_t end, int n, std::int16_t* out) const override {
    ++const_cast<FakeFeed*>(this)->reads;
    const auto s = sine(n, 50.0 + channel * 7, phase + end);
    std::copy(s.begin(), s.end(), out);
  }
};

struct Panel {
  FakeFeed* feed = new FakeFeed;
  VoicesPanel panel{std::unique_ptr<VoicesFeed>(feed)};
};

TEST(VoicesPanel, OffersTheTunesVoicesAndSaysWhatWasClicked) {
  Panel p;
  p.feed->mask = 0b000010;
  p.panel.refresh();
  for (int v = 0; v < 9; ++v) {
    EXPECT_EQ(p.panel.voiceButton(v)->isEnabled(), v < 6) << v;
    EXPECT_EQ(p.panel.voiceButton(v)->isChecked(), v != 1) << v;
  }
  p.panel.show();
  QSignalSpy clicks(&p.panel, &VoicesPanel::voiceClicked);
  QTest::mouseClick(p.panel.voiceButton(4), Qt::LeftButton);
  QTest::mouseClick(p.panel.voiceButton(2), Qt::LeftButton, Qt::ControlModifier);
  QTest::mouseClick(p.panel.voiceButton(0), Qt::LeftButton, Qt::ShiftModifier);
  ASSERT_EQ(clicks.size(), 3);
  EXPECT_EQ(clicks[0][0].toInt(), 4);
  EXPECT_FALSE(clicks[0][1].toBool());
  EXPECT_EQ(clicks[1][0].toInt(), 2);
  EXPECT_TRUE(clicks[1][1].toBool());
  EXPECT_TRUE(clicks[2][1].toBool());
  // The mask, not the click, decides what the toggle shows.
  EXPECT_TRUE(p.panel.voiceButton(4)->isChecked());

  QSignalSpy stereo(&p.panel, &VoicesPanel::stereoToggled);
  p.panel.setStereo(false, 200);
  EXPECT_EQ(stereo.size(), 0) << "setting the state is not the listener's toggle";
  EXPECT_FALSE(p.panel.widthSlider()->isEnabled());
  p.panel.stereoBox()->click();
  ASSERT_EQ(stereo.size(), 1);
  EXPECT_TRUE(p.panel.widthSlider()->isEnabled());
}

TEST(VoicesPanel, TracesFollowThePlayerAndTheScopesStayOpenOnlyWhileShown) {
  Panel p;
  QSignalSpy shown(&p.panel, &VoicesPanel::visibilityChanged);
  p.panel.show();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0][0].toBool());
  EXPECT_TRUE(p.panel.frameTimer()->isActive());
  EXPECT_EQ(p.panel.frameTimer()->interval(), VoicesPanel::kFrameMs);

  p.feed->count = 1000;
  p.panel.tick();
  const int start = p.panel.scope(0)->traceStart();
  EXPECT_FALSE(p.panel.scope(0)->isFlat());
  EXPECT_FALSE(p.panel.scope(9)->isFlat()) << "the mix";
  EXPECT_TRUE(p.panel.scope(7)->isFlat()) << "a six-voice tune has no eighth voice";
  // The same note a little later starts at the same point of its cycle.
  p.feed->count = 1017;
  p.panel.tick();
  EXPECT_NEAR((p.panel.scope(0)->traceStart() + 1017) % 50, (start + 1000) % 50, 1);
  // Paused: the rings stand still and so do the traces (nothing is read).
  const int reads = p.feed->reads;
  p.panel.tick();
  EXPECT_EQ(p.feed->reads, reads);
  // Stopped: flat.
  p.feed->isPlaying = false;
  p.panel.tick();
  EXPECT_TRUE(p.panel.scope(0)->isFlat());
  EXPECT_TRUE(p.panel.scope(9)->isFlat());

  p.panel.hide();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_FALSE(shown[1][0].toBool());
  EXPECT_FALSE(p.panel.frameTimer()->isActive());
}

}  // namespace
