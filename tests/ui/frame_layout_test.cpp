/*
 * Checks the arithmetic that keeps widgets in place when their parent changes size. Frames are
 * measured from the parent's bottom-left corner, while Qt measures from the top-left. The first
 * tests cover the resizing rule and the conversion as plain functions, and the last one runs both
 * on real widgets. Those are placed once with a frame and a mask, and must then follow later
 * resizes of their parent by themselves.
 */
#include "ui/frame_layout.h"

#include <QWidget>
#include <gtest/gtest.h>

#include "ui/main_window.h"

namespace wavemoor::ui {
namespace {

void expectFrame(const QRectF& actual, const QRectF& expected, const char* what) {
  EXPECT_NEAR(actual.x(), expected.x(), 0.01) << what;
  EXPECT_NEAR(actual.y(), expected.y(), 0.01) << what;
  EXPECT_NEAR(actual.width(), expected.width(), 0.01) << what;
  EXPECT_NEAR(actual.height(), expected.height(), 0.01) << what;
}

struct ResizeCase {
  const char* what;
  QRectF frame;
  unsigned mask;
  QSizeF from, to;
  QRectF expected;
};

// Mask bits 1, 2 and 4 free the left margin, width and right margin; 8 and 16 free the bottom
// margin and height. Free parts share a change by their old size: with mask 5, margins of 165 and
// 295 make 460, so the left one gets 100 * 165 / 460 = 35.87 of 100.
TEST(FrameLayout, ResizingRulesShareTheChangeAmongTheFlexibleParts) {
  const QSizeF base{500, 680};
  const ResizeCase cases[] = {
      {"fixed keeps distance to bottom-left", {10, 66, 45, 18}, 0, base, {600, 780}, {10, 66, 45, 18}},
      {"flexible left margin follows the right edge", {445, 86, 36, 32}, 1, base, {600, 680}, {545, 86, 36, 32}},
      {"flexible width keeps both margins", {60, 66, 380, 20}, 2, base, {600, 780}, {60, 66, 480, 20}},
      {"both margins keep the relative position",
       {165, 82, 40, 36},
       5,
       base,
       {600, 680},
       {165 + 100.0 * 165 / 460, 82, 40, 36}},
      {"centred stays centred", {228, 78, 44, 44}, 5, base, {600, 680}, {278, 78, 44, 44}},
      {"flexible bottom margin keeps the distance to the top",
       {10, 638, 70, 30},
       8,
       base,
       {600, 780},
       {10, 738, 70, 30}},
      {"mask 9 keeps the top-right corner", {430, 640, 60, 26}, 9, base, {600, 780}, {530, 740, 60, 26}},
      {"mask 18 takes the whole change", {0, 0, 500, 630}, 18, base, {600, 780}, {0, 0, 600, 730}},
      {"mask 18 shrinks", {0, 215, 500, 415}, 18, base, {400, 450}, {0, 215, 400, 185}},
      {"empty flexible parts share evenly", {0, 0, 0, 10}, 7, {0, 10}, {30, 10}, {10, 0, 10, 10}},
      {"a size never goes below zero", {0, 0, 50, 10}, 2, {100, 10}, {20, 10}, {0, 0, 0, 10}},
  };
  for (const ResizeCase& c : cases) {
    expectFrame(autoresizedFrame(c.frame, c.mask, c.from, c.to), c.expected, c.what);
  }
}

TEST(FrameLayout, BottomLeftFramesBecomeTopLeftGeometry) {
  // The new y is the parent's height less the frame's upper edge: 680 - (638 + 30) = 12.
  EXPECT_EQ(toTopLeft({10, 638, 70, 30}, 680), QRect(10, 12, 70, 30));
  EXPECT_EQ(toTopLeft({0, 0, 500, 215}, 680), QRect(0, 465, 500, 215));
  // Edges are rounded, so a fractional frame keeps its neighbours flush.
  EXPECT_EQ(toTopLeft({200.87, 82, 40, 36}, 215), QRect(201, 97, 40, 36));
}

TEST(FrameLayout, PlacedChildrenFollowEveryResizeOfTheirParent) {
  QWidget parent;
  parent.resize(500, 680);
  auto* corner = new QWidget(&parent);
  auto* bar = new QWidget(&parent);
  auto* inBar = new QWidget(bar);
  place(corner, {430, 640, 60, 26}, kFlexibleLeftMargin | kFlexibleBottomMargin);
  place(bar, {0, 0, 500, 215}, kFlexibleWidth);
  place(inBar, {445, 86, 36, 32}, kFlexibleLeftMargin);
  parent.show();
  bar->hide();  // a hidden bar's children follow all the same

  // Several uneven steps come before the final size, so rounding errors that pile up from one
  // resize to the next would show in the final geometry.
  for (int step = 0; step < 5; ++step) parent.resize(500 + 37 * step, 680 + 11 * step);
  parent.resize(600, 780);
  EXPECT_EQ(corner->geometry(), QRect(530, 14, 60, 26));
  EXPECT_EQ(bar->geometry(), QRect(0, 565, 600, 215));
  EXPECT_EQ(inBar->geometry(), QRect(545, 97, 36, 32));
  expectFrame(frameOf(inBar), {545, 86, 36, 32}, "frame in the hidden bar");

  // A new frame is taken at the parent's present size, and the rule stays.
  setFrame(corner, {400, 700, 60, 26});
  // Only the width grows, by 100, so the left margin goes from 400 to 500 and y stays at 700.
  parent.resize(700, 780);
  expectFrame(frameOf(corner), {500, 700, 60, 26}, "moved, then resized");
  EXPECT_EQ(resizingMaskOf(corner), kFlexibleLeftMargin | kFlexibleBottomMargin);
}

}  // namespace
}  // namespace wavemoor::ui
