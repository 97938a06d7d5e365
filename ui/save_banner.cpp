/*
 * A coloured strip with a text and a retry button, built hidden. The owner shows it through
 * showProblem or showNote and hides it itself; a click on the button is passed on as
 * retryRequested and changes nothing in the banner.
 */
#include "ui/save_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/colours.h"

namespace wavemoor::ui {

SaveBanner::SaveBanner(QWidget* parent) : QFrame(parent), text_(new QLabel(this)), retry_(new QPushButton(this)) {
  setObjectName(QStringLiteral("saveBanner"));
  // Without this a child widget does not paint its Window colour, and the red below would not
  // show.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(90, 24, 16));  // a dark red that white text reads on
  p.setColor(QPalette::WindowText, kWhite);
  setPalette(p);
  text_->setObjectName(QStringLiteral("saveBannerText"));
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the path can be copied
  retry_->setObjectName(QStringLiteral("saveBannerRetry"));
  retry_->setText(QStringLiteral("Save Again"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 6, 10, 6);
  // The text takes all spare width through its stretch of 1, while the button keeps its natural
  // size.
  layout->addWidget(text_, 1);
  layout->addWidget(retry_, 0, Qt::AlignVCenter);
  connect(retry_, &QPushButton::clicked, this, &SaveBanner::retryRequested);
  hide();
}

void SaveBanner::showProblem(const QString& problem) {
  text_->setText(QStringLiteral("Playlists not saved: %1. Your changes stay in this window; the next change "
                                "tries again.")
                     .arg(problem));
  // An earlier showNote may have hidden the button, so it is shown again explicitly.
  retry_->show();
  show();
}

void SaveBanner::showNote(const QString& note) {
  text_->setText(note);
  retry_->hide();
  show();
}

}  // namespace wavemoor::ui
