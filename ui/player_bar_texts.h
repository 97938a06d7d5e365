// The player bar's title and author lines, shown from the player's state:
// the header's title and author ("Unknown" for none), or for a tune that
// failed to start its name and why. A stopped player's bar is hidden and
// keeps its last texts.
#pragma once

class QLabel;

namespace wavemoor::playback {
class PlayerState;
}

namespace wavemoor::ui {

// The labels follow `state` from now on, for as long as both live.
void showPlayerBarTexts(QLabel* title, QLabel* author, const playback::PlayerState& state);

}  // namespace wavemoor::ui
