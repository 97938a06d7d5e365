/*
 * Lays out a small fixed-size dialog with an icon, two lines of text, a name field and two
 * buttons. The buttons lead straight to QDialog's accept() and reject(), so the opener learns the
 * outcome from the dialog's own signals or result and then reads name(). The typed text is not
 * checked on the way.
 */
#include "ui/new_playlist_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace wavemoor::ui {

NewPlaylistDialog::NewPlaylistDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("newPlaylistDialog"));
  setWindowTitle(QStringLiteral("New Playlist"));
  // Blocks input to the parent window and its ancestors only, not to the program's other windows.
  setWindowModality(Qt::WindowModal);
  setSizeGripEnabled(false);

  // An alert's look: the program's icon at the left, the message in bold,
  // the informative text under it, the name field, the buttons at the right.
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("dialogIcon"));
  QIcon appIcon = QApplication::windowIcon();
  // Without an application icon the style's question mark fills the place, so the column is not
  // left empty.
  if (appIcon.isNull()) appIcon = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
  icon->setPixmap(appIcon.pixmap(QSize(48, 48)));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* message = new QLabel(QStringLiteral("New Playlist"), this);
  message->setObjectName(QStringLiteral("messageText"));
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  auto* informative = new QLabel(QStringLiteral("Enter a name for the playlist:"), this);
  informative->setObjectName(QStringLiteral("informativeText"));

  nameField_ = new QLineEdit(this);
  nameField_->setObjectName(QStringLiteral("nameField"));
  nameField_->setPlaceholderText(QStringLiteral("My Playlist"));
  nameField_->setFixedSize(250, 24);

  // Buttons right to left in the order added: the first, "Create", at the right.
  createButton_ = new QPushButton(QStringLiteral("Create"), this);
  createButton_->setObjectName(QStringLiteral("createButton"));
  createButton_->setDefault(true);
  createButton_->setAutoDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Cancel would become the
  // default on gaining focus. With this off, Enter means Create even then; Cancel answers to
  // Space, and Escape rejects as in any QDialog.
  cancelButton_->setAutoDefault(false);
  connect(createButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(message);
  texts->addWidget(informative);
  texts->addSpacing(4);
  texts->addWidget(nameField_);
  // Takes up spare height, so the texts stay together at the top beside the icon.
  texts->addStretch();

  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts);

  auto* buttons = new QHBoxLayout;
  // The stretch pushes both buttons to the right, and Create, added last, ends up outermost in a
  // left-to-right layout.
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  buttons->addWidget(createButton_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(16);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // Ties the dialog to its size hint: the user cannot resize it, but it still follows a change in
  // its contents.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  nameField_->setFocus();
}

// Untrimmed, and empty when nothing was typed: the placeholder is never returned as a name.
QString NewPlaylistDialog::name() const { return nameField_->text(); }

}  // namespace wavemoor::ui
