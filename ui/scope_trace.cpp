/*
 * Pure functions over 16-bit samples, with no state between calls: one finds the sample at which a
 * trace should start, the other reduces samples to a low and a high per pixel column.
 */
#include "ui/scope_trace.h"

#include <algorithm>

namespace wavemoor::ui {

int triggerPoint(const std::int16_t* s, int n, int search) {
  // Too little to search: the answer is search clamped to 0 … n, so it stays a usable offset.
  if (search < 2 || n < search) return std::max(0, std::min(search, n));
  const auto [lo, hi] = std::minmax_element(s, s + n);
  // Widened to int, because high - low can reach 65535. With a range of -800 to 800, mid is 0 and
  // hysteresis 200: a dip to -100 does not arm the trigger, one to -300 does, and the next sample
  // at 0 or above is the answer.
  const int low = *lo, high = *hi;
  const int mid = (low + high) / 2;
  const int hysteresis = (high - low) / 8;
  // Integer division makes this zero for any range below 8, so faint noise counts as flat too.
  if (hysteresis == 0) return search;  // flat
  bool armed = false;
  for (int i = 0; i < search; ++i) {
    if (s[i] < mid - hysteresis)
      armed = true;
    else if (armed && s[i] >= mid)
      return i;
  }
  return search;
}

std::vector<ColumnRange> columnRanges(const std::int16_t* s, int n, int columns) {
  std::vector<ColumnRange> out;
  if (columns <= 0 || n <= 0) return out;
  out.reserve(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    // The product is taken in long long so that it cannot overflow int. Ten samples in 4 columns
    // split at 0, 2, 5, 7 and 10, without gap or overlap.
    const int from = static_cast<int>(static_cast<long long>(c) * n / columns);
    // With more columns than samples a stretch could be empty, and dereferencing its minimum would
    // be invalid. At least one sample is taken instead: 2 samples in 4 columns give sample 0
    // twice, then sample 1 twice.
    const int to = std::max(from + 1, static_cast<int>(static_cast<long long>(c + 1) * n / columns));
    const auto [lo, hi] = std::minmax_element(s + from, s + std::min(to, n));
    out.push_back({*lo, *hi});
  }
  return out;
}

}  // namespace wavemoor::ui
