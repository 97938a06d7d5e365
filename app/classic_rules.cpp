#include "app/classic_rules.h"

#include <QAction>

#include "engine/tansy.h"
#include "playback/preferences.h"
#include "playlists/settings_file.h"

namespace wavemoor::app {

bool applyClassicRulesSetting() {
  const bool classic = settings::classicRules();
  // Read by the loader; the audio thread never looks at it.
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
  // Only stored: the engine takes it at the next tune's start, never in the
  // middle of a tune, whose seeks reload it under the rules it started with.
  QObject::connect(action, &QAction::toggled, action,
                   [](bool on) { settings_file::store(settings::kClassicRules, on); });
  return action;
}

}  // namespace wavemoor::app
