#include "app/classic_rules.h"

#include <QAction>
#include <QSettings>
#include <gtest/gtest.h>

#include "engine/tansy.h"
#include "playback/preferences.h"

namespace wavemoor::app {
namespace {

// The preference survives a restart; the engine's loader gets it at the
// start, and a change waits for the next tune (the controller hands it over
// then), so that a tune's seeks reload it under the rules it started with.
TEST(ClassicRules, TheActionKeepsThePreferenceForTheNextTune) {
  QSettings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor")).remove(settings::kClassicRules);
  QObject owner;
  QAction* action = makeClassicRulesAction(&owner);
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());  // off unless chosen
  EXPECT_FALSE(tansy::sid_classic());

  action->setChecked(true);
  EXPECT_TRUE(settings::classicRules());
  EXPECT_FALSE(tansy::sid_classic());  // the tune that plays keeps its rules
  EXPECT_TRUE(makeClassicRulesAction(&owner)->isChecked());
  EXPECT_TRUE(tansy::sid_classic());  // as a fresh start applies it

  action->setChecked(false);
  EXPECT_FALSE(settings::classicRules());
  EXPECT_FALSE(applyClassicRulesSetting());
  EXPECT_FALSE(tansy::sid_classic());
}

}  // namespace
}  // namespace wavemoor::app
