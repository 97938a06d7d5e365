// A row source for the views' tests: the rows a controller would answer.
#pragma once

#include <QList>

#include "ui/track_rows.h"

namespace wavemoor::testing {

struct FakeRows : ui::TrackRows {
  QList<ui::TrackRow> rows;
  mutable int reads = 0;  // trackRow calls: each reads a tune's header in the player
  int trackRowCount() const override { return int(rows.size()); }
  ui::TrackRow trackRow(int row) const override {
    ++reads;
    return rows.at(row);
  }
};

}  // namespace wavemoor::testing
