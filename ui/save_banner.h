// The strip above the track list that says the playlists could not be saved
// and why, with a button that tries again. Hidden while saves succeed.
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace wavemoor::ui {

class SaveBanner : public QFrame {
  Q_OBJECT

 public:
  explicit SaveBanner(QWidget* parent = nullptr);

  // Shows "Playlists not saved: <problem>" and the "Save Again" button.
  void showProblem(const QString& problem);
  // Shows a passing note (another player's playlists were merged in); no button.
  void showNote(const QString& note);

  QLabel* textLabel() const { return text_; }
  QPushButton* retryButton() const { return retry_; }

 signals:
  void retryRequested();

 private:
  QLabel* text_;
  QPushButton* retry_;
};

}  // namespace wavemoor::ui
