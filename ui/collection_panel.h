// The collection window: a search field whose results show as you type in
// the main list, the sort order (A-Z, composer, year), the scan's progress
// with its cancel button, and the tune-information view of the tune on show.
// A view only: it emits what the listener did and shows what it is given.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace wavemoor::ui {

class CollectionPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CollectionPanel(QWidget* parent = nullptr);

  QLineEdit* searchField() const { return search_; }
  QComboBox* sortChoice() const { return sort_; }  // 0 A-Z, 1 composer, 2 year
  QLabel* folderLabel() const { return folder_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* resultsLabel() const { return results_; }  // "1,234 tunes" or "5,000 of 60,000 tunes shown"
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* rescanButton() const { return rescan_; }
  QPushButton* chooseButton() const { return choose_; }
  QPushButton* addToPlaylistButton() const { return addTo_; }
  QTextBrowser* information() const { return info_; }

  // "Scanning: 1,200 of 60,000" while `scanning`; the summary after.
  void showScan(bool scanning, const QString& text);

 signals:
  void shown();  // the window came on screen (opened, or back from minimised)

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* search_;
  QComboBox* sort_;
  QLabel* folder_;
  QLabel* status_;
  QLabel* results_;
  QPushButton* cancel_;
  QPushButton* rescan_;
  QPushButton* choose_;
  QPushButton* addTo_;
  QTextBrowser* info_;
};

}  // namespace wavemoor::ui
