// Putting the player into its first state: the engine, the playlists, the
// window with every control wired to its command, the tunes, and the window
// on screen.
#include <QAction>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include "audio/audio_output.h"
#include "engine/tansy.h"
#include "library/catalogue.h"
#include "playback/collection_browser.h"
#include "playback/controller.h"
#include "playback/transport_rules.h"
#include "ui/about_window.h"
#include "ui/player_bar_texts.h"
#include "ui/segmented_control.h"

// The order of the steps matters: the commands need this window, the wiring needs both the widgets
// and the commands, and the two button drawings read the pause flag and the mode from state_.
void RIDUrozirWindow::setup() {
  // Row -1 means no current tune. Row 0 would name the first tune of the list, and Next would then
  // go on to the second instead of starting the first.
  state_->setRow(-1);
  // Only a placeholder until a tune starts; playTune() then sets the length of the chosen subtune.
  state_->setLength(wavemoor::library::kDefaultLength);
  state_->setMode(wavemoor::playback::kSequential);

  // No device exists yet, so the engine is the main thread's.
  tansy::tansy_init(wavemoor::audio::kSampleRate);

  store_ = std::make_unique<wavemoor::PlaylistStore>();
  playlists_ = store_->load();
  // With no playlist chosen, entrySubtune() gives 0, so a start from the list names no particular
  // subtune.
  currentPlaylist_ = nullptr;

  // The members set below are second copies of pointers held in widgets_. Both are in use
  // (wireControls() goes through widgets_, the transport methods mostly through the members), so a
  // control that is replaced must be replaced in both.
  widgets_ = wavemoor::ui::buildMainWindow(this);
  window_ = widgets_.window;
  tableView_ = widgets_.tableView;
  titleLabel_ = widgets_.titleLabel;
  authorLabel_ = widgets_.authorLabel;
  elapsedLabel_ = widgets_.elapsedLabel;
  remainingLabel_ = widgets_.remainingLabel;
  progressSlider_ = widgets_.progressSlider;
  playPauseBtn_ = widgets_.playPauseBtn;
  prevBtn_ = widgets_.prevBtn;
  nextBtn_ = widgets_.nextBtn;
  stopBtn_ = widgets_.stopBtn;
  modeBtn_ = widgets_.modeBtn;
  playerBar_ = widgets_.playerBar;
  scrollView_ = widgets_.scrollView;
  installSaveBanner();

  // This comes before wireControls(), which connects the buttons to the actions made here; until
  // then there is no action for a click to trigger.
  createCommands();
  wireControls();
  showStateInWindow();
  wireSubtunesAndKeys();
  updatePlayPauseButton();
  updateModeButton();
  loadPreferences();

  loadSIDFiles();

  // The browser is handed this window, so it is made only after the widgets, the commands and the
  // list are set up.
  collection_ = std::make_unique<wavemoor::playback::CollectionBrowser>(this);
  collection_->start();

  window_->show();
  // A window placed by the listener in an earlier run stays where it was.
  if (!hasStoredWindowGeometry()) wavemoor::ui::centreOnScreen(window_);
}

void RIDUrozirWindow::showStateInWindow() { wavemoor::ui::showPlayerBarTexts(titleLabel_, authorLabel_, *state_); }

void RIDUrozirWindow::showInfo() { wavemoor::ui::showAboutWindow(); }

// Meant to run once: each call makes a new set of actions, and the earlier set would live on,
// still connected, until this window is destroyed.
void RIDUrozirWindow::createCommands() {
  // Takes a slot without parameters, so the checked flag that triggered() carries is dropped. The
  // window is the action's parent and deletes it.
  auto command = [this](const QString& text, void (RIDUrozirWindow::*slot)()) {
    auto* action = new QAction(text, this);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  commands_.openFile = command(QStringLiteral("Open SID File..."), &RIDUrozirWindow::openFile);
  commands_.showInfo = command(QStringLiteral("About Wavemoor"), &RIDUrozirWindow::showInfo);
  commands_.playPause = command(QStringLiteral("Play/Pause"), &RIDUrozirWindow::togglePlayPause);
  commands_.nextTrack = command(QStringLiteral("Next Track"), &RIDUrozirWindow::nextTrack);
  commands_.prevTrack = command(QStringLiteral("Previous Track"), &RIDUrozirWindow::prevTrack);
  commands_.stop = command(QStringLiteral("Stop"), &RIDUrozirWindow::stopPlayback);
  commands_.showVoices = command(QStringLiteral("Voices"), &RIDUrozirWindow::showVoices);
  commands_.nextSubtune = command(QStringLiteral("Next Subtune"), &RIDUrozirWindow::nextSubtune);
  commands_.prevSubtune = command(QStringLiteral("Previous Subtune"), &RIDUrozirWindow::prevSubtune);
  commands_.focusSearch = command(QStringLiteral("Find"), &RIDUrozirWindow::focusSearch);
  commands_.addPlaying =
      command(QStringLiteral("Add Playing Tune to Playlist..."), &RIDUrozirWindow::addPlayingToPlaylist);
  // An on/off choice, made without the helper because that would tie it to a plain command slot.
  // playTune() goes by startAtStartSong_, not by this action's tick.
  commands_.startAtStartSong = new QAction(QStringLiteral("Start Each Tune at Its Own Start Song"), this);
  commands_.startAtStartSong->setCheckable(true);
  commands_.playEverySubtune = new QAction(QStringLiteral("Play Every Subtune"), this);
  commands_.playEverySubtune->setCheckable(true);
  commands_.chooseCollection =
      command(QStringLiteral("Choose Collection Folder..."), &RIDUrozirWindow::chooseCollectionFolder);
  commands_.showCollection = command(QStringLiteral("Collection"), &RIDUrozirWindow::selectCollection);
  // Also ticks the current choices at once. While no tune's MD5 is known, the entries for the
  // playing tune are disabled.
  createModelCommands();
  createEndingCommands();
}

void RIDUrozirWindow::wireControls() {
  const wavemoor::ui::MainWindowWidgets& w = widgets_;
  // The buttons and the menus share one action per command.
  auto triggers = [](QPushButton* button, QAction* action) {
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
  };
  triggers(w.addNewButton, commands_.openFile);
  triggers(w.aboutButton, commands_.showInfo);
  triggers(w.prevBtn, commands_.prevTrack);
  triggers(w.playPauseBtn, commands_.playPause);
  triggers(w.nextBtn, commands_.nextTrack);
  triggers(w.stopBtn, commands_.stop);

  // These three controls call their slots directly, with no action in between.
  connect(w.playlistButton, &QPushButton::clicked, this, &RIDUrozirWindow::showPlaylistMenu);
  connect(w.sortControl, &wavemoor::ui::SegmentedControl::selectedSegmentChanged, this, &RIDUrozirWindow::sortChanged);
  connect(w.modeBtn, &QPushButton::clicked, this, &RIDUrozirWindow::cyclePlaybackMode);

  // The track list: a double click plays, the context menu acts on the row
  // under the pointer.
  connect(w.tableView, &QListView::doubleClicked, this,
          [this](const QModelIndex& index) { tableDoubleClick(index.isValid() ? index.row() : -1); });
  // Qt emits customContextMenuRequested only under this policy; without it the connection below
  // would stay silent.
  w.tableView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(w.tableView, &QWidget::customContextMenuRequested, this, &RIDUrozirWindow::contextMenuRequested);
  connect(w.addToPlaylistAction, &QAction::triggered, this, &RIDUrozirWindow::addToPlaylistContext);
  connect(w.removeFromPlaylistAction, &QAction::triggered, this, &RIDUrozirWindow::removeFromPlaylistContext);
  // The items are enabled or disabled anew at each opening. contextMenuRequested() stores the row
  // under the pointer in clickedRow_ before it pops the menu up, so that row is already current
  // here.
  connect(w.contextMenu, &QMenu::aboutToShow, this, [this] {
    for (QAction* item : widgets_.contextMenu->actions()) item->setEnabled(validateMenuItem(item));
  });

  // The position slider: every change moves the labels, the end of a mouse
  // gesture (a drag, or a click on the groove) seeks. Keys never seek.
  connect(w.progressSlider, &QSlider::valueChanged, this, [this] { sliderChanged(false); });
  // valueChanged fires for moves made by code as well, which is why playTune() blocks the slider's
  // signals while it sets the range and returns it to 0. sliderReleased comes only from the mouse,
  // so it can stand for a wish to seek.
  connect(w.progressSlider, &QSlider::sliderReleased, this, [this] { sliderChanged(true); });
  connect(w.volumeSlider, &QSlider::valueChanged, this, &RIDUrozirWindow::volumeChanged);
}
