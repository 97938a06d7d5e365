// The two transport buttons whose look follows the player's state.
#pragma once

class QPushButton;

namespace wavemoor::ui {

// Play/pause shows what a click does: the play symbol while paused.
void drawPlayPauseButton(QPushButton* button, bool paused);
// The mode button shows the playback mode (0 Sequential, 1 Shuffle, 2 Repeat One).
void drawModeButton(QPushButton* button, int playbackMode);

}  // namespace wavemoor::ui
