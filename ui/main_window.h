// The main window's construction: every widget of the top bar, the list area
// and the player bar, placed at its frame with its resizing rule. The view
// knows nothing of the controller: it returns its widgets, and the controller
// stores them in its fields and connects their signals.
#pragma once

#include "ui/track_rows.h"

class QAction;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QSlider;
class QWidget;

namespace wavemoor::ui {

class SegmentedControl;
class TrackListModel;

struct MainWindowWidgets {
  QWidget* window = nullptr;  // top-level window, content 500 x 680

  // Top bar
  QPushButton* addNewButton = nullptr;      // "+ Add New"
  QPushButton* playlistButton = nullptr;    // "Playlist"
  SegmentedControl* sortControl = nullptr;  // "Top 100" / "A-Z"
  QPushButton* aboutButton = nullptr;       // "About"

  // List area: a container placed at the list area's frame, the list inside filling it
  QWidget* scrollView = nullptr;
  QListView* tableView = nullptr;
  TrackListModel* trackModel = nullptr;
  QMenu* contextMenu = nullptr;                 // "Context"
  QAction* addToPlaylistAction = nullptr;       // "Add to Playlist..."
  QAction* removeFromPlaylistAction = nullptr;  // "Remove from Playlist"

  // Player bar (hidden at start)
  QWidget* playerBar = nullptr;
  QLabel* titleLabel = nullptr;
  QLabel* authorLabel = nullptr;
  QPushButton* prevBtn = nullptr;
  QPushButton* playPauseBtn = nullptr;
  QPushButton* nextBtn = nullptr;
  QPushButton* modeBtn = nullptr;
  QPushButton* stopBtn = nullptr;
  QLabel* elapsedLabel = nullptr;
  QSlider* progressSlider = nullptr;  // position in milliseconds
  QLabel* remainingLabel = nullptr;
  QSlider* volumeSlider = nullptr;  // 0 to 1000 = volume 0.0 to 1.0
  QLabel* footerLabel = nullptr;

  // The content view: every frame above is in its coordinates (the window
  // itself may be taller by a menu bar).
  QWidget* content = nullptr;
  QWidget* separatorLine = nullptr;
  QLabel* quietVolumeIcon = nullptr;  // null when the icon theme has no speaker symbol
  QLabel* loudVolumeIcon = nullptr;
};

// Builds the window (not shown) with the player bar hidden; the track list reads `rows`.
MainWindowWidgets buildMainWindow(TrackRows* rows);

// The list area's frame: the whole width under the top bar, ending above the
// player bar while it is shown (bottom edge 215) or at the bottom (edge 0).
void placeListArea(const MainWindowWidgets& widgets, bool abovePlayerBar);

// Centres a top-level window on the screen it is on (or the primary screen).
void centreOnScreen(QWidget* window);

}  // namespace wavemoor::ui
