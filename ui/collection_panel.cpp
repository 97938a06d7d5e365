/*
 * Lays out the collection window and reports when it is shown. The constructor creates the
 * controls, stacks them in rows and starts in the idle state through showScan(), which switches
 * the scan row between its two forms. No control is connected to anything here: the accessors hand
 * the controls out for that.
 */
#include "ui/collection_panel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/colours.h"

namespace wavemoor::ui {

// Each control has the panel as its parent, so Qt deletes them with it; the members are plain
// pointers that own nothing.
CollectionPanel::CollectionPanel(QWidget* parent)
    : QWidget(parent, Qt::Window),
      search_(new QLineEdit(this)),
      sort_(new QComboBox(this)),
      folder_(new QLabel(this)),
      status_(new QLabel(this)),
      results_(new QLabel(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      rescan_(new QPushButton(QStringLiteral("Rescan"), this)),
      choose_(new QPushButton(QStringLiteral("Choose Folder..."), this)),
      addTo_(new QPushButton(QStringLiteral("Add to Playlist..."), this)),
      info_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("collectionPanel"));
  setWindowTitle(QStringLiteral("Collection"));
  setPalette(darkPalette(palette()));
  setAutoFillBackground(true);
  resize(420, 560);

  // Folder row: where the collection is, and choosing another.
  auto* folderRow = new QHBoxLayout;
  folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  folder_->setWordWrap(true);
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(choose_);

  // Search row: the words, and the order of the results.
  auto* searchRow = new QHBoxLayout;
  search_->setPlaceholderText(QStringLiteral("Search title, composer, year, path"));
  search_->setClearButtonEnabled(true);
  search_->setObjectName(QStringLiteral("collectionSearch"));
  sort_->addItems({QStringLiteral("A-Z"), QStringLiteral("Composer"), QStringLiteral("Year")});
  searchRow->addWidget(search_, 1);
  searchRow->addWidget(sort_);
  results_->setObjectName(QStringLiteral("collectionResults"));

  // Scan row: progress (done / found) with its cancel button, or the summary.
  auto* scanRow = new QHBoxLayout;
  status_->setWordWrap(true);
  scanRow->addWidget(status_, 1);
  scanRow->addWidget(cancel_);
  scanRow->addWidget(rescan_);

  // The tune on show.
  info_->setOpenLinks(false);
  info_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  info_->setPlaceholderText(QStringLiteral("Select a tune in the list, or play one, to see its information."));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(folderRow);
  layout->addLayout(searchRow);
  layout->addWidget(results_);
  layout->addLayout(scanRow);
  layout->addWidget(addTo_);
  layout->addWidget(info_, 1);
  // Without this call both Cancel and Rescan would be visible until the first scan report.
  showScan(false, QString());
}

// Exactly one of the two buttons is left unhidden: Cancel while scanning, Rescan otherwise. The
// text is replaced on each call, so an empty string clears the status.
void CollectionPanel::showScan(bool scanning, const QString& text) {
  status_->setText(text);
  cancel_->setVisible(scanning);
  rescan_->setVisible(!scanning);
}

// The base class handles the event first, so listeners to shown() run after it.
void CollectionPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  emit shown();
}

}  // namespace wavemoor::ui
