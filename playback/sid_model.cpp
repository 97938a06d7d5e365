// The chips' model the listener chooses: for every tune, or for the tune that
// plays (by the MD5 of its file). The engine takes the choice at each load.
#include <QAction>
#include <QActionGroup>

#include "playback/controller.h"
#include "playback/preferences.h"

namespace settings = wavemoor::settings;

namespace {
constexpr int kModels[] = {0, 6581, 8580};
}  // namespace

void RIDUrozirWindow::createModelCommands() {
  auto group = [this](QList<QAction*>& into, const QStringList& texts, void (RIDUrozirWindow::*choose)(int)) {
    auto* exclusive = new QActionGroup(this);
    for (int i = 0; i < 3; ++i) {
      auto* action = new QAction(texts[i], exclusive);
      action->setCheckable(true);
      action->setData(kModels[i]);
      connect(action, &QAction::triggered, this, [this, choose, i] { (this->*choose)(kModels[i]); });
      into << action;
    }
  };
  group(commands_.sidModels, {QStringLiteral("As the Tune Says"), QStringLiteral("6581"), QStringLiteral("8580")},
        &RIDUrozirWindow::chooseSidModel);
  group(commands_.tuneModels,
        {QStringLiteral("This Tune: As Above"), QStringLiteral("This Tune: 6581"), QStringLiteral("This Tune: 8580")},
        &RIDUrozirWindow::chooseTuneModel);
  showModelChoices();
}

void RIDUrozirWindow::showModelChoices() {
  const int player = settings::sidModel();
  const int tune = playingTuneModel();
  for (QAction* a : commands_.sidModels) a->setChecked(a->data().toInt() == player);
  for (QAction* a : commands_.tuneModels) {
    a->setChecked(a->data().toInt() == tune);
    a->setEnabled(!playingMd5_.isEmpty());
  }
}

int RIDUrozirWindow::playingTuneModel() const { return settings::tuneModel(playingMd5_); }

void RIDUrozirWindow::chooseSidModel(int model) {
  settings::setSidModel(model);
  showModelChoices();
  reloadForModel();
}

void RIDUrozirWindow::chooseTuneModel(int model) {
  settings::setTuneModel(playingMd5_, model);
  showModelChoices();
  reloadForModel();
}

void RIDUrozirWindow::reloadForModel() {
  if (!state_->playing() || state_->tunePath().isEmpty()) return;
  // The tune starts again with the new model and goes back to its place.
  const double at = state_->elapsed();
  playTune(state_->tunePath(), state_->subtune());
  if (state_->playing() && at > 0.0) seekToTime(at);
}
