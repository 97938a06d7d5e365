// What is true of the player at this moment: the list on show, the tune in
// the player bar and how it plays, the volume and the modes. The controller
// writes it in its commands; the window, the desktop's media interface and
// the export read it and listen to its signals, and none of them reads a
// widget to learn it. Each setter signals only when the value changes.
//
// Main thread only, like the controller that owns it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace wavemoor::playback {

// Where the list on show comes from.
enum class ListSource { Library, Playlist, Collection };

// The loaded tune's chips as the Voices window shows them.
struct ChipView {
  std::int32_t chips = 1;
  std::int32_t model[3] = {};
  std::uint32_t address[3] = {};
  friend bool operator==(const ChipView&, const ChipView&) = default;
};

class PlayerState : public QObject {
  Q_OBJECT

 public:
  // Stopped: no tune in the player bar. Failed: the tune in the bar could not start.
  enum class Status { Stopped, Playing, Paused, Failed };

  explicit PlayerState(QObject* parent = nullptr) : QObject(parent) {}

  // ---- The list on show ---------------------------------------------------------
  const QStringList& list() const { return list_; }
  ListSource listSource() const { return listSource_; }
  // The playlist's name when a playlist is on show; "" otherwise.
  const QString& listName() const { return listName_; }
  void setList(const QStringList& files, ListSource source, const QString& name);
  // The row of the tune last started in the list on show; -1 for none.
  int row() const { return row_; }
  void setRow(int row);

  // ---- The tune in the player bar -------------------------------------------------
  // Its path as the list holds it ("" when the bar is empty), its subtune
  // (counted from 1; 0 when none) and the tune's count of subtunes.
  const QString& tunePath() const { return tunePath_; }
  void setTunePath(const QString& path);
  int subtune() const { return subtune_; }
  void setSubtune(int subtune);
  int subtuneCount() const { return subtuneCount_; }
  void setSubtuneCount(int count);
  // How many tunes have started so far: a restart of the same tune counts too.
  quint64 starts() const { return starts_; }
  void noteStart();
  // The header's title (the file's name where the header has none) and author
  // ("" when the header names none) of the tune last in the player bar.
  const QString& title() const { return title_; }
  void setTitle(const QString& title);
  const QString& author() const { return author_; }
  void setAuthor(const QString& author);
  // Seconds played and the tune's length.
  double elapsed() const { return elapsed_; }
  void setElapsed(double seconds);
  double length() const { return length_; }
  void setLength(double seconds);
  // A seek in progress: the time stands at its target until the sound starts there.
  bool seeking() const { return seeking_; }
  void setSeeking(bool seeking);
  void noteSeek(double seconds);

  // ---- Playing, paused, stopped, failed ---------------------------------------------
  bool playing() const { return playing_; }
  void setPlaying(bool playing);
  bool paused() const { return paused_; }
  void setPaused(bool paused);
  // Why the tune in the player bar could not start; "" otherwise.
  const QString& failedReason() const { return failedReason_; }
  void setFailedReason(const QString& reason);
  Status status() const;

  // ---- Volume, modes, chips ---------------------------------------------------------
  // The output volume, 0 to 1.
  double volume() const { return volume_; }
  void setVolume(double volume);
  // The playback mode (transport_rules.h's PlaybackMode) and the library's sort order.
  int mode() const { return mode_; }
  void setMode(int mode);
  int sortOrder() const { return sortOrder_; }
  void setSortOrder(int order);
  const ChipView& chipView() const { return chipView_; }
  void setChipView(const ChipView& view);

 signals:
  void listChanged();
  void rowChanged(int row);
  void tunePathChanged(const QString& path);
  void subtuneChanged(int subtune, int count);
  void tuneStarted(const QString& path);
  void titleChanged(const QString& title);
  void authorChanged(const QString& author);
  void elapsedChanged(double seconds);
  void lengthChanged(double seconds);
  void seekingChanged(bool seeking);
  void seeked(double seconds);
  // The status changed, or the reason of a failed start did.
  void statusChanged(wavemoor::playback::PlayerState::Status status);
  void volumeChanged(double volume);
  void modeChanged(int mode);
  void sortOrderChanged(int order);
  void chipViewChanged();

 private:
  void statusMayHaveChanged(Status before);

  QStringList list_;
  ListSource listSource_ = ListSource::Library;
  QString listName_;
  int row_ = 0;
  QString tunePath_;
  int subtune_ = 0;
  int subtuneCount_ = 0;
  quint64 starts_ = 0;
  QString title_;
  QString author_;
  double elapsed_ = 0.0;
  double length_ = 0.0;
  bool seeking_ = false;
  bool playing_ = false;
  bool paused_ = false;
  QString failedReason_;
  double volume_ = 0.8;  // the volume slider's first place
  int mode_ = 0;
  int sortOrder_ = 0;
  ChipView chipView_;
};

}  // namespace wavemoor::playback
