/*
 * Drives the playlist name dialog as a user would, by typing, pressing Return and clicking Cancel.
 * The checks read the texts, the default button, the signals sent and the result left behind.
 */
#include "ui/new_playlist_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace wavemoor::ui {
namespace {

TEST(NewPlaylistDialog, AsksForANameWithCreateAsTheDefault) {
  QWidget parent;
  parent.show();
  NewPlaylistDialog dialog(&parent);
  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("messageText"))->text(), QStringLiteral("New Playlist"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("informativeText"))->text(),
            QStringLiteral("Enter a name for the playlist:"));
  EXPECT_EQ(dialog.nameField()->size(), QSize(250, 24));
  EXPECT_EQ(dialog.nameField()->placeholderText(), QStringLiteral("My Playlist"));
  EXPECT_EQ(dialog.createButton()->text(), QStringLiteral("Create"));
  EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
  EXPECT_TRUE(dialog.createButton()->isDefault());

  QSignalSpy accepted(&dialog, &QDialog::accepted);
  // open() returns at once, unlike exec(), so the test itself can go on to send keys to the
  // dialog.
  dialog.open();
  QTest::keyClicks(dialog.nameField(), QStringLiteral("Road trip"));
  // Return in the name field must reach the default button, Create, and so accept the dialog
  // exactly once.
  QTest::keyClick(dialog.nameField(), Qt::Key_Return);
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.name(), QStringLiteral("Road trip"));
  // An alert's order: the first button, "Create", at the right.
  EXPECT_GT(dialog.createButton()->x(), dialog.cancelButton()->x());
}

TEST(NewPlaylistDialog, CancelRejects) {
  NewPlaylistDialog dialog;
  QSignalSpy rejected(&dialog, &QDialog::rejected);
  dialog.open();
  QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
  // This dialog has no parent, and cancelling must still reject it once, with no name typed.
  EXPECT_EQ(rejected.count(), 1);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace wavemoor::ui
