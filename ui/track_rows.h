// The track list's rows as the list asks for them: what one row shows, and
// the interface the controller implements to answer.
#pragma once

#include <QString>

namespace wavemoor::ui {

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

}  // namespace wavemoor::ui
