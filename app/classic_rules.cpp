#include "app/classic_rules.h"

#include <QAction>
#include <QSettings>

#include "engine/tansy.h"

namespace wavemoor::app {

namespace {
QSettings userSettings() { return QSettings(QStringLiteral("Wavemoor"), QStringLiteral("Wavemoor")); }
}  // namespace

bool applyClassicRulesSetting() {
  const bool classic = userSettings().value(QLatin1String(kClassicRulesKey), false).toBool();
  // Read by the loader on this thread; the audio thread never looks at it.
  tansy::sid_set_classic(classic);
  return classic;
}

QAction* makeClassicRulesAction(QObject* parent) {
  auto* action = new QAction(QStringLiteral("Classic Rules (Play Routine Only)"), parent);
  action->setObjectName(QStringLiteral("classicRules"));
  action->setCheckable(true);
  action->setToolTip(
      QStringLiteral("Play every tune by calling its play routine once a frame, without the interrupt model: "
                     "the reference sound; interrupt-driven tunes stay silent. Takes effect from the next tune."));
  action->setChecked(applyClassicRulesSetting());
  QObject::connect(action, &QAction::toggled, action, [](bool on) {
    userSettings().setValue(QLatin1String(kClassicRulesKey), on);
    tansy::sid_set_classic(on);
  });
  return action;
}

}  // namespace wavemoor::app
