// The main window's construction: every widget of the top bar, the list area
// and the player bar, placed at its frame with its resizing rule. The view
// knows nothing of the controller: it returns its widgets, and the controller
// stores them in its fields and connects their signals.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>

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

// What one row of the track list shows. The controller answers these.
struct TrackRow {
  QString title;   // "#3  Last Ninja 2" or the display name alone
  QString author;  // may be empty
  bool playing = false;
  QString unplayable;  // why the engine cannot play the tune; "" when it can
};

// The track list asks its rows through this interface (the controller implements it).
class TrackRows {
 public:
  virtual ~TrackRows() = default;
  virtual int trackRowCount() const = 0;
  virtual TrackRow trackRow(int row) const = 0;
};

struct MainWindowWidgets {
  QWidget* window = nullptr;  // top-level window, content 500 x 680

  // Top bar
  QPushButton* addNewButton = nullptr;    // "+ Add New"
  QPushButton* playlistButton = nullptr;  // "Playlist"
  SegmentedControl* sortControl = nullptr;  // "Top 100" / "A-Z"
  QPushButton* aboutButton = nullptr;     // "About"

  // List area: a container placed at the list area's frame, the list inside filling it
  QWidget* scrollView = nullptr;
  QListView* tableView = nullptr;
  TrackListModel* trackModel = nullptr;
  QMenu* contextMenu = nullptr;              // "Context"
  QAction* addToPlaylistAction = nullptr;    // "Add to Playlist..."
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
  QSlider* volumeSlider = nullptr;    // 0 to 1000 = volume 0.0 to 1.0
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

// Frames in the window's own terms: (x, y, width, height) with the origin at the
// bottom-left of the parent, as the layout is written. setFrame moves a placed
// widget and keeps its resizing rule.
QRectF frameOf(const QWidget* widget);
void setFrame(QWidget* widget, const QRectF& frame);

// The list area's frame: the whole width under the top bar, ending above the
// player bar while it is shown (bottom edge 215) or at the bottom (edge 0).
void placeListArea(const MainWindowWidgets& widgets, bool abovePlayerBar);

// Centres a top-level window on the screen it is on (or the primary screen).
void centreOnScreen(QWidget* window);

// Button looks driven by the controller's state.
void drawPlayPauseButton(QPushButton* button, bool paused);
void drawModeButton(QPushButton* button, int playbackMode);

inline const QColor kAccent{255, 171, 0};  // red 1.0, green 0.67, blue 0.0

}  // namespace wavemoor::ui
