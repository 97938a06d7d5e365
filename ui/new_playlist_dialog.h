// The sheet that asks for a new playlist's name.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace wavemoor::ui {

// "New Playlist" / "Enter a name for the playlist:", a 250 x 24 name field
// with the placeholder "My Playlist", and the buttons "Create" (the default,
// accepts) and "Cancel". Window-modal over its parent: open it with open().
class NewPlaylistDialog : public QDialog {
  Q_OBJECT

 public:
  explicit NewPlaylistDialog(QWidget* parent = nullptr);

  // The name field's text as typed (the caller decides about empty names).
  QString name() const;

  QLineEdit* nameField() const { return nameField_; }
  QPushButton* createButton() const { return createButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 private:
  QLineEdit* nameField_;
  QPushButton* createButton_;
  QPushButton* cancelButton_;
};

}  // namespace wavemoor::ui
