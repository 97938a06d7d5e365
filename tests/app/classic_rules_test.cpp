#include "app/classic_rules.h"

#include <QAction>
#include <QSettings>
#include <gtest/gtest.h>

#include "engine/tansy.h"

namespace wavemoor::app {
namespace {

// The preference survives a restart and reaches the engine's loader.
TEST(ClassicRules, TheActionKeepsThePreferenceAndHandsItToTheEngine) {
  QSettings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor")).remove(QLatin1String(kClassicRulesKey));
  QObject owner;
  QAction* action = makeClassicRulesAction(&owner);
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());  // off unless chosen
  EXPECT_FALSE(tansy::sid_classic());

  action->setChecked(true);
  EXPECT_TRUE(tansy::sid_classic());
  tansy::sid_set_classic(false);  // as a fresh start would find the engine
  EXPECT_TRUE(makeClassicRulesAction(&owner)->isChecked());
  EXPECT_TRUE(tansy::sid_classic());

  action->setChecked(false);
  EXPECT_FALSE(tansy::sid_classic());
  EXPECT_FALSE(applyClassicRulesSetting());
}

}  // namespace
}  // namespace wavemoor::app
