// The player's controller: every command on the player, and what they act
// on (the tune lists, the playlists, the output device, the window and its
// controls). What is true of the player (the tune that plays and how, the
// list on show, the volume, the mode) lives in its PlayerState
// (player_state.h), which the commands write and the window, the desktop
// and the export read. Its methods are thin glue: they write the state,
// touch the widgets and call the rules of transport_rules.h, the library,
// the playlist store and the audio output.
//
// Main thread only. The audio thread never sees this object.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "audio/audio_output.h"
#include "library/track_library.h"
#include "playback/player_state.h"
#include "playback/ending_rules.h"
#include "playback/start_rules.h"
#include "playlists/playlist_store.h"
#include "ui/main_window.h"
#include "ui/player_bar_extras.h"

class QAction;
class QLabel;
class QListView;
class QMenu;
class QPoint;
class QPushButton;
class QSlider;
class QTimer;
class QVariant;
class QWidget;
namespace wavemoor::ui {
class SaveBanner;
}

namespace wavemoor::playback {
class CollectionBrowser;
struct SeekInProgress;
}  // namespace wavemoor::playback

class RIDUrozirWindow : public QObject, public wavemoor::ui::TrackRows {
  Q_OBJECT

 public:
  explicit RIDUrozirWindow(QObject* parent = nullptr);
  ~RIDUrozirWindow() override;

  // One action per command, made by setup and each connected once to its
  // slot. The window's buttons trigger the same actions; the application
  // puts them into its menus and gives them their shortcuts.
  struct Commands {
    QAction* openFile = nullptr;          // "Open SID File..."
    QAction* showInfo = nullptr;          // "About Wavemoor"
    QAction* playPause = nullptr;         // "Play/Pause"
    QAction* nextTrack = nullptr;         // "Next Track"
    QAction* prevTrack = nullptr;         // "Previous Track"
    QAction* stop = nullptr;              // "Stop"
    QAction* showVoices = nullptr;        // "Voices"
    QAction* nextSubtune = nullptr;       // "Next Subtune"
    QAction* prevSubtune = nullptr;       // "Previous Subtune"
    QAction* startAtStartSong = nullptr;  // "Start Each Tune at Its Own Start Song" (checkable)
    QAction* playEverySubtune = nullptr;  // "Play Every Subtune" (checkable)
    QAction* focusSearch = nullptr;       // "Find" (the search field)
    QAction* addPlaying = nullptr;        // "Add Playing Tune to Playlist..." (with its subtune)
    QAction* chooseCollection = nullptr;  // "Choose Collection Folder..."
    QAction* showCollection = nullptr;    // "Collection"
    // Playback → "SID Model": the player's choice ("As the Tune Says", "6581",
    // "8580"), then the playing tune's own (remembered by its MD5).
    QList<QAction*> sidModels;
    QList<QAction*> tuneModels;
    // Playback → "Fade Out at the End": Off, 1, 2, 3, 5, 10 s (one checked).
    QList<QAction*> fadeOuts;
    QAction* stopAfterThisTune = nullptr;  // "Stop After This Tune" (checkable; clears itself)
    QAction* repeatList = nullptr;         // "Repeat List" (checkable)
    // Playback → "Sleep Timer": Off, 15, 30, 45, 60, 90 minutes, At the End of the List.
    QList<QAction*> sleepTimers;
  };
  const Commands& commands() const { return commands_; }

  // ---- Fields, in their order, with getter and setter ----------------------
  QWidget* window() const { return window_; }
  void setWindow(QWidget* window) { window_ = window; }
  const QStringList& sidFiles() const { return sidFiles_; }
  void setSidFiles(const QStringList& files) { sidFiles_ = files; }
  QListView* tableView() const { return tableView_; }
  void setTableView(QListView* view) { tableView_ = view; }
  wavemoor::audio::AudioUnit audioUnit() const { return audioUnit_; }
  void setAudioUnit(wavemoor::audio::AudioUnit unit) { audioUnit_ = unit; }
  bool isPlaying() const { return state_->playing(); }
  void setIsPlaying(bool playing) { state_->setPlaying(playing); }
  bool isPaused() const { return state_->paused(); }
  void setIsPaused(bool paused) { state_->setPaused(paused); }
  int currentIndex() const { return state_->row(); }
  void setCurrentIndex(int index) { state_->setRow(index); }
  QLabel* titleLabel() const { return titleLabel_; }
  void setTitleLabel(QLabel* label) { titleLabel_ = label; }
  QLabel* authorLabel() const { return authorLabel_; }
  void setAuthorLabel(QLabel* label) { authorLabel_ = label; }
  QLabel* elapsedLabel() const { return elapsedLabel_; }
  void setElapsedLabel(QLabel* label) { elapsedLabel_ = label; }
  QLabel* remainingLabel() const { return remainingLabel_; }
  void setRemainingLabel(QLabel* label) { remainingLabel_ = label; }
  QSlider* progressSlider() const { return progressSlider_; }
  void setProgressSlider(QSlider* slider) { progressSlider_ = slider; }
  QPushButton* playPauseBtn() const { return playPauseBtn_; }
  void setPlayPauseBtn(QPushButton* button) { playPauseBtn_ = button; }
  QPushButton* prevBtn() const { return prevBtn_; }
  void setPrevBtn(QPushButton* button) { prevBtn_ = button; }
  QPushButton* nextBtn() const { return nextBtn_; }
  void setNextBtn(QPushButton* button) { nextBtn_ = button; }
  QPushButton* stopBtn() const { return stopBtn_; }
  void setStopBtn(QPushButton* button) { stopBtn_ = button; }
  QPushButton* modeBtn() const { return modeBtn_; }
  void setModeBtn(QPushButton* button) { modeBtn_ = button; }
  QWidget* playerBar() const { return playerBar_; }
  void setPlayerBar(QWidget* bar) { playerBar_ = bar; }
  QTimer* progressTimer() const { return progressTimer_; }
  void setProgressTimer(QTimer* timer) { progressTimer_ = timer; }
  double playbackTime() const { return state_->elapsed(); }
  void setPlaybackTime(double seconds) { state_->setElapsed(seconds); }
  double trackDuration() const { return state_->length(); }
  void setTrackDuration(double seconds) { state_->setLength(seconds); }
  bool isSeeking() const { return state_->seeking(); }
  void setIsSeeking(bool seeking) { state_->setSeeking(seeking); }
  QWidget* scrollView() const { return scrollView_; }
  void setScrollView(QWidget* view) { scrollView_ = view; }
  int sortMode() const { return state_->sortOrder(); }
  void setSortMode(int mode) { state_->setSortOrder(mode); }
  int playbackMode() const { return state_->mode(); }
  void setPlaybackMode(int mode) { state_->setMode(mode); }
  const QList<wavemoor::PlaylistPtr>& playlists() const { return playlists_; }
  void setPlaylists(const QList<wavemoor::PlaylistPtr>& lists) { playlists_ = lists; }
  const wavemoor::PlaylistPtr& currentPlaylist() const { return currentPlaylist_; }
  void setCurrentPlaylist(const wavemoor::PlaylistPtr& playlist) { currentPlaylist_ = playlist; }
  // With no playlist on show this is the library list itself; with one, a
  // copy of its paths taken by the last refresh.
  const QStringList& displayFiles() const { return displayIsLibrary_ ? sidFiles_ : displayFiles_; }
  void setDisplayFiles(const QStringList& files);

  // ---- Subtunes and failed starts ---------------------------------------------
  // The subtune that plays (counted from 1; 0 when none) and the tune's count.
  int currentSubtune() const { return state_->subtune(); }
  int subtuneCount() const { return state_->subtuneCount(); }
  // Why the tune on show in the player bar could not start; "" otherwise.
  const QString& failedReason() const { return state_->failedReason(); }
  const QString& playingPath() const { return state_->tunePath(); }
  // Unattended playback waits this short pause before moving past a failed start.
  bool moveOnPending() const;
  const wavemoor::ui::PlayerBarExtras& barExtras() const { return barExtras_; }
  // ---- The chips' model ---------------------------------------------------------
  // The player's choice (0 = as each tune's header says, 6581, 8580) and the
  // playing tune's own (0 = the player's), both stored; a change is heard at
  // once, the tune reloaded and taken back to where it was.
  void chooseSidModel(int model);
  void chooseTuneModel(int model);
  int playingTuneModel() const;
  // "Fade Out at the End" (seconds; 0 = off), stored, and heard at once.
  void chooseFadeOut(int seconds);
  // The sleep timer (minutes, or playback::kSleepAtListEnd; 0 = off), from now
  // on the sleep clock, which a test may replace (milliseconds, steady).
  void chooseSleepTimer(int minutes);
  void setSleepClock(std::function<long long()> clock);
  int sleepTimerMinutes() const;
  // The playing tune's models and machine, "8580 · PAL"; "" when none plays.
  const QString& machineInUse() const { return machineInUse_; }
  // The playlist entry's subtune of a row on show (0 = none).
  int entrySubtune(int row) const;
  // Whether the engine's rules can play the tune, from its header ("" = yes).
  static QString unplayableReasonOf(const QString& path);
  // Why the list dims the tune ("" = it does not): the header's rule, or what
  // a start of it found (a silent tune). Unattended playback passes over the
  // tunes whose header or engine rule says so; a file that cannot be read is
  // tried, and its failed start shows.
  QString rowUnplayableReason(const QString& path) const;
  bool skippedUnattended(const QString& path) const;

  // The other widgets the window set-up made (top bar, list model, menus).
  const wavemoor::ui::MainWindowWidgets& widgets() const { return widgets_; }

  // ---- Collection -------------------------------------------------------------
  // The collection's search results (absolute paths), shown as the list's
  // "Collection" source while it is selected.
  // `titles` gives the header title of each path, as the rows show them.
  void setCollectionFiles(const QStringList& files, const QHash<QString, QString>& titles = {});
  bool collectionOnShow() const { return collectionOnShow_; }
  wavemoor::playback::CollectionBrowser* collection() const { return collection_.get(); }

  // Where loadSIDFiles looks for "sids"; the executable's places by default.
  void setTuneFolderCandidates(const wavemoor::library::TuneFolderCandidates& candidates);

  // ---- Catalogue -------------------------------------------------------------
  static const QHash<QString, int>& topRankings();
  static const QHash<QString, int>& trackLengths();
  double durationForFile(const QString& path) const;
  QString authorFromFile(const QString& path) const;

  // ---- Track library ---------------------------------------------------------
  void loadSIDFiles();
  void sortFiles();
  void refreshDisplayFiles();

  // ---- Progress --------------------------------------------------------------
  static QString formatTime(double seconds);

  // ---- Track rows ------------------------------------------------------------
  int trackRowCount() const override;
  wavemoor::ui::TrackRow trackRow(int row) const override;
  // The row under the pointer when the context menu opened; -1 for none.
  int clickedRow() const { return clickedRow_; }
  void setClickedRow(int row) { clickedRow_ = row; }

  // ---- Playlist menus (built anew each time; the caller owns them) -----------
  QMenu* buildPlaylistMenu(QWidget* parent);
  QMenu* buildAddToMenu(const QString& path, QWidget* parent);
  bool validateMenuItem(const QAction* item) const;

  // ---- Saving (playlist_saving.cpp) --------------------------------------------
  // The strip above the list that says why the playlists were not saved.
  wavemoor::ui::SaveBanner* saveBanner() const { return saveBanner_; }
  // Saves run on a thread of their own. Waits for the one in progress and
  // runs one asked for meanwhile; the destructor calls it, so no change is
  // lost at quitting.
  void finishSaves();

  // ---- Seeking (seek.cpp) ----------------------------------------------------
  // A seek reloads and skips on a thread of its own; its sound starts when
  // the skip ends. This waits for the seek in progress and starts its sound
  // now, as the event loop would at its end.
  void finishSeek();
  // The loaded tune's chips as the Voices window shows them: read from the
  // engine, and during a seek (whose thread owns the engine) as before it.
  using ChipView = wavemoor::playback::ChipView;
  const ChipView& chipView() const;

  // ---- The player's state (player_state.h) -------------------------------------
  // What the window, the desktop and the export show; the commands write it.
  wavemoor::playback::PlayerState& state() { return *state_; }
  const wavemoor::playback::PlayerState& state() const { return *state_; }
  // The volume from 0 to 1, as the volume slider would set it.
  void setVolume(double volume);

 public slots:
  void setup();
  void openFile();
  // What "+ Add New" does with the chosen files: new paths join the library
  // at its end, and the first new one plays when it is on show.
  void addFiles(const QStringList& paths);
  void showInfo();

  // ---- Transport -------------------------------------------------------------
  void playSIDFile(const QString& path);
  void stopPlayback();
  void togglePlayPause();
  void prevTrack();
  void nextTrack();
  void cyclePlaybackMode();
  void updatePlayPauseButton();
  void updateModeButton();
  // Starts `path` at `subtune` (counted from 1; 0 = the start rule's choice).
  void playTune(const QString& path, int subtune);
  void nextSubtune();
  void prevSubtune();
  // The short pause after a failed unattended start is over.
  void moveOnAfterFailedStart();
  // Enter: plays the first selected row. Delete: removes the selection from
  // the playlist on show. Ctrl+F: the search field, where the window has one.
  void playSelection();
  void removeSelectionFromPlaylist();
  void focusSearch();
  // The bar's "Add to Playlist" for the tune (and subtune) that plays.
  void addPlayingToPlaylist();
  void addEntryToPlaylist(int tag, const QString& path, int subtune);

  // ---- Progress and seeking -------------------------------------------------
  // The progress tick: the elapsed time for the display (and, without a
  // device, the end of the tune).
  void updateProgress();
  // The tune's last sample has been played (the audio path tells it): the
  // next subtune, or what the mode and the last row say.
  void tuneReachedEnd();
  // The position slider moved; `leftMouseUp` when the change ends a mouse
  // gesture on the slider (a drag or a click on the groove), which seeks.
  void sliderChanged(bool leftMouseUp);
  void seekToTime(double seconds);

  // ---- Audio -------------------------------------------------------------------
  void setupAudioUnit();
  void cleanupAudio();
  // The volume slider's position, 0 to 1000.
  void volumeChanged(int sliderValue);

  // ---- Voices (playback/voices.cpp) -------------------------------------------
  // Opens the Voices window: toggles and scopes per voice, the stereo option.
  void showVoices();
  // A click on a voice's toggle; `solo` hears it alone (or all again).
  void voiceClicked(int voice, bool solo);
  // Stereo on or off: a playing device is opened anew in the other layout.
  void setStereoOutput(bool on);
  void setStereoWidth(int width);

  // ---- Track library ---------------------------------------------------------
  void sortChanged(int selectedSegment);

  // ---- Playlists ---------------------------------------------------------------
  void savePlaylists();
  void showPlaylistMenu();
  void selectAllTracks();
  void selectCollection();
  void chooseCollectionFolder();
  void selectPlaylist(int tag);
  void createNewPlaylist();
  void deletePlaylist(int tag);
  void addToPlaylistContext();
  void addTrackToPlaylist(int tag, const QString& path);
  void removeFromPlaylistContext();

  // ---- Track rows --------------------------------------------------------------
  void tableDoubleClick(int clickedRow);

  // ---- Playlists out and in (M3U) ---------------------------------------------
  // Asks for an M3U/M3U8 file and makes a playlist of the tunes it names.
  void importPlaylist();
  // Asks where to write the playlist `tag` as M3U (UTF-8).
  void exportPlaylist(int tag);

 public:
  // What the two do with the chosen file, and the notice they give (what was
  // skipped, or why nothing happened; empty when all went well). The import
  // reads and resolves the list on a thread of its own: the playlist is made
  // when the read comes back by a queued call, which then calls `done` and
  // emits playlistImported with the notice. The export returns its notice.
  void importPlaylistFile(const QString& listPath, std::function<void(const QString&)> done = {});
  QString exportPlaylistFile(int tag, const QString& listPath);

 signals:
  // For the desktop's media interface and the export: a tune began to play
  // (`path` as the list holds it), the playing/paused/stopped state changed,
  // the position jumped by a seek.
  void tuneStarted(const QString& path);
  void playbackChanged();
  void seeked(double seconds);
  // A list given to importPlaylistFile has been read, and its playlist made.
  void playlistImported(const QString& listPath, const QString& notice);

 private:
  void wireControls();
  // The window follows the state: the labels of the player bar.
  void showStateInWindow();
  void createCommands();
  void reloadTable();
  void setWindowTitle(const QString& title);
  void showTimes(double elapsed);
  void showListChangedUnder(const QString& playingPath);
  QString playingPathOnShow() const;
  void contextMenuRequested(const QPoint& pos);
  // A new tune: every voice heard; returns whether its device opens in stereo.
  bool voicesTuneStarted();
  void failStart(const QString& path, const QString& reason, wavemoor::playback::StartOrigin origin);
  void wireSubtunesAndKeys();
  void rememberSelection();
  void restoreSelection();
  void removeEntriesOf(const QString& path);
  void scrollToPlaying();
  void loadPreferences();
  void savePreference(const QString& key, const QVariant& value);

 public:
  // The window's size and place, written for the next run (at the end of this one).
  void saveWindowGeometry();
  bool hasStoredWindowGeometry() const;

 private:
  void seekEnded(int serial);
  // The end of the tune (endings.cpp): handed to the audio path from
  // `fromSeconds` on and watched for.
  void armTuneEnd(double fromSeconds);
  void createEndingCommands();
  void createStopCommands();
  void checkTuneEnd();
  // Stops a seek in progress and waits for its thread to let go of the engine.
  void cancelSeek();
  void showSeekBusy(bool busy);
  void installSaveBanner();
  void startSave();
  void completeSave(int generation);
  void showSaveResult(const wavemoor::SaveResult& result);
  struct ListRead;
  void listReadDone(int id, const QString& listPath, const ListRead& list,
                    const std::function<void(const QString&)>& done);
  // The playlist of a list read; returns the notice.
  QString makeImportedPlaylist(const QString& listPath, const ListRead& list);

  // Fields, in their order.
  QWidget* window_ = nullptr;
  QStringList sidFiles_;
  QListView* tableView_ = nullptr;
  wavemoor::audio::AudioUnit audioUnit_ = wavemoor::audio::kNoDevice;
  QLabel* titleLabel_ = nullptr;
  QLabel* authorLabel_ = nullptr;
  QLabel* elapsedLabel_ = nullptr;
  QLabel* remainingLabel_ = nullptr;
  QSlider* progressSlider_ = nullptr;
  QPushButton* playPauseBtn_ = nullptr;
  QPushButton* prevBtn_ = nullptr;
  QPushButton* nextBtn_ = nullptr;
  QPushButton* stopBtn_ = nullptr;
  QPushButton* modeBtn_ = nullptr;
  QWidget* playerBar_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  QTimer* endWatch_ = nullptr;  // looks for the end the audio path tells
  wavemoor::playback::SleepTimer sleep_;
  std::function<long long()> sleepClock_;
  QWidget* scrollView_ = nullptr;
  QList<wavemoor::PlaylistPtr> playlists_;
  wavemoor::PlaylistPtr currentPlaylist_;
  QStringList displayFiles_;

  // The player's state; made with the controller, so a controller without
  // a window has one too.
  std::unique_ptr<wavemoor::playback::PlayerState> state_;

  // Not part of the player's state: what the set-up and the table provide.
  bool displayIsLibrary_ = true;
  int clickedRow_ = -1;
  wavemoor::ui::MainWindowWidgets widgets_;
  Commands commands_;
  std::unique_ptr<wavemoor::PlaylistStore> store_;
  wavemoor::ui::SaveBanner* saveBanner_ = nullptr;
  // The save in progress: its thread writes `saveOutcome_` and ends; the
  // main thread reads it only after joining the thread.
  std::thread saveThread_;
  wavemoor::SaveOutcome saveOutcome_;
  QList<wavemoor::PlaylistPtr> saveRequested_;
  int saveGeneration_ = 0;
  bool saving_ = false;
  bool saveAgain_ = false;  // a change came while a save was in progress
  // The M3U lists being read, each on its thread, by the serial of the read.
  std::map<int, std::thread> listReads_;
  int listReadSerial_ = 0;
  std::unique_ptr<wavemoor::library::TuneFolderCandidates> candidates_;
  QWidget* voicesPanel_ = nullptr;  // made on first use, a window of its own owned by window_

  // Subtunes, failed starts, the list's selection, preferences.
  wavemoor::ui::PlayerBarExtras barExtras_;
  QTimer* moveOnTimer_ = nullptr;
  bool startUnattended_ = false;  // set by the command that starts a tune unattended
  int failuresInARow_ = 0;
  void createModelCommands();
  void showModelChoices();
  void reloadForModel();
  QByteArray playingMd5_;  // the MD5 (hex) of the file the state's tune path held when it started
  QString machineInUse_;
  QHash<QString, QString> knownUnplayable_;  // tunes whose start found them silent
  QStringList selectedPaths_;                // the list's selection, by path, across reloads
  bool restoringSelection_ = false;
  bool startAtStartSong_ = false;
  bool playEverySubtune_ = false;
  QTimer* volumeSaveTimer_ = nullptr;
  bool collectionOnShow_ = false;
  QStringList collectionFiles_;
  QHash<QString, QString> collectionTitles_;
  std::unique_ptr<wavemoor::playback::CollectionBrowser> collection_;
  std::unique_ptr<wavemoor::playback::SeekInProgress> seek_;  // made at the first seek
};
