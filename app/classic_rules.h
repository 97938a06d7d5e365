// The "Classic Rules" preference: every tune on the play-routine rules (its
// play routine called once a frame, no interrupt model), which give the
// engine's exact reference sound of any tune and leave interrupt-driven
// tunes silent as before. Kept in the user's settings (key
// settings::kClassicRules); it holds from the next tune started, which the
// controller hands it to the engine for.
#pragma once

class QAction;
class QObject;

namespace wavemoor::app {

// Reads the preference from the user's settings and hands it to the engine
// (at start, before any tune).
bool applyClassicRulesSetting();

// A checkable action that shows and changes the stored preference; made
// once, it also applies it.
QAction* makeClassicRulesAction(QObject* parent);

}  // namespace wavemoor::app
