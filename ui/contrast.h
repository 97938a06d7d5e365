// Text colours that stay readable: the contrast ratio of two colours as the
// web's accessibility guidelines define it (relative luminance, sRGB), and
// the colour a text takes on a given background to reach a ratio.
#pragma once

#include <QColor>

namespace wavemoor::ui {

inline constexpr double kReadableContrast = 4.5;

// (L1 + 0.05) / (L2 + 0.05) of the lighter and the darker colour, 1 to 21.
// Alpha is ignored: the colours are taken as painted.
double contrastRatio(const QColor& a, const QColor& b);

// `preferred` where it reaches `ratio` on `background`; else `preferred`
// moved towards white or black (the side that reaches the ratio, or the
// better one) just far enough.
QColor readableOn(const QColor& background, const QColor& preferred, double ratio = kReadableContrast);

}  // namespace wavemoor::ui
