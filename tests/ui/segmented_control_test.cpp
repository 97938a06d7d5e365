/*
 * Checks that the control reports a new selection once, whether it comes from a click, a key or a
 * call, and stays silent when nothing changes.
 */
#include "ui/segmented_control.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace wavemoor::ui {
namespace {

TEST(SegmentedControl, SignalsOncePerChangeOfTheSelection) {
  SegmentedControl control({QStringLiteral("Top 100"), QStringLiteral("A-Z")});
  control.resize(140, 26);
  control.show();
  QSignalSpy changes(&control, &SegmentedControl::selectedSegmentChanged);
  ASSERT_EQ(control.selectedSegment(), 0);

  const QPoint right = control.segmentRect(1).center();
  const QPoint left = control.segmentRect(0).center();
  QTest::mouseClick(&control, Qt::LeftButton, {}, right);
  QTest::mouseClick(&control, Qt::LeftButton, {}, right);  // already selected: no change
  // ASSERT rather than EXPECT, since the next line reads the first entry.
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0][0].toInt(), 1);
  EXPECT_EQ(control.selectedSegment(), 1);

  QTest::mouseClick(&control, Qt::LeftButton, {}, left);
  control.setSelectedSegment(0);  // no change
  control.setSelectedSegment(5);  // no such segment
  control.setSelectedSegment(1);
  QTest::keyClick(&control, Qt::Key_Left);
  QTest::keyClick(&control, Qt::Key_Left);  // no segment further left
  // The spy counts from the start: right click 1, left click 0, call 1, left key 0. Repeats and
  // the missing segment 5 add nothing.
  ASSERT_EQ(changes.count(), 4);
  EXPECT_EQ(changes[1][0].toInt(), 0);
  EXPECT_EQ(changes[2][0].toInt(), 1);
  EXPECT_EQ(changes[3][0].toInt(), 0);
  // A point outside the control belongs to no segment, which is -1.
  EXPECT_EQ(control.segmentAt(QPoint(-1, 5)), -1);
}

}  // namespace
}  // namespace wavemoor::ui
