/*
 * Measures the contrast between two colours by their relative luminance, and shifts a preferred
 * colour towards white or black until it reaches a wanted contrast with a background.
 */
#include "ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace wavemoor::ui {
namespace {

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor& c) {
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor& from, const QColor& to, double t) {
  auto at = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
  return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()));
}

}  // namespace

// The lighter colour goes on top, so argument order does not matter; results run from 1 for equal
// colours to 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, const QColor& preferred, double ratio) {
  const QColor opaque = QColor(preferred.red(), preferred.green(), preferred.blue());
  if (contrastRatio(background, opaque) >= ratio) return opaque;
  const QColor white(255, 255, 255), black(0, 0, 0);
  const QColor target = contrastRatio(background, white) >= contrastRatio(background, black) ? white : black;
  // The smallest step towards the target that reaches the ratio, in 1/64ths.
  for (int step = 1; step <= 64; ++step) {
    const QColor candidate = mix(opaque, target, step / 64.0);
    if (contrastRatio(background, candidate) >= ratio) return candidate;
  }
  // Reached when even pure white or black misses the ratio, as happens for a ratio above 21; the
  // better of the two is returned.
  return target;
}

}  // namespace wavemoor::ui
