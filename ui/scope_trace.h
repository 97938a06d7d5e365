// The oscilloscope's arithmetic, apart from any widget: where a trace starts
// so that a steady note stands still, and what each pixel column shows.
#pragma once

#include <cstdint>
#include <vector>

namespace wavemoor::ui {

// The first rising crossing of the middle of the signal's range among
// samples [1, search) of `s` (n samples in all, n ≥ search), with a
// hysteresis of an eighth of the range so that small ripples do not fire
// it; `search` when there is none (silence, or too little of a cycle):
// the trace then shows the newest samples, untriggered.
int triggerPoint(const std::int16_t* s, int n, int search);

// The lowest and highest sample of each of `columns` equal stretches of
// s[0 … n), as the trace draws them: a vertical stroke per column.
struct ColumnRange {
  std::int16_t low;
  std::int16_t high;
};
std::vector<ColumnRange> columnRanges(const std::int16_t* s, int n, int columns);

}  // namespace wavemoor::ui
