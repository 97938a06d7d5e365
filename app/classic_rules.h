// The "Classic Rules" preference: every tune on the play-routine rules (its
// play routine called once a frame, no interrupt model), which give the
// engine's exact reference sound of any tune and leave interrupt-driven
// tunes silent as before. Kept in the user's settings; it holds from the
// next tune started.
#pragma once

class QAction;
class QObject;

namespace wavemoor::app {

inline constexpr char kClassicRulesKey[] = "playback/classicRules";

// Reads the preference from the user's settings and hands it to the engine.
bool applyClassicRulesSetting();

// A checkable action that shows and changes the preference; made once, it
// also applies the stored preference.
QAction* makeClassicRulesAction(QObject* parent);

}  // namespace wavemoor::app
