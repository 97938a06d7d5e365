/*
 * Connects the player state's signals to the two labels, which then follow the state without
 * further calls.
 */
#include "ui/player_bar_texts.h"

#include <QLabel>
#include <QObject>

#include "playback/player_state.h"
#include "playback/transport_rules.h"

namespace wavemoor::ui {

void showPlayerBarTexts(QLabel* title, QLabel* author, const playback::PlayerState& state) {
  using playback::PlayerState;
  QObject::connect(&state, &PlayerState::titleChanged, title, &QLabel::setText);
  // Reads everything afresh from the state, so one lambda serves both signals: the line depends on
  // the status as well as on the author.
  auto showAuthor = [author, &state] {
    if (state.status() == PlayerState::Status::Stopped) return;
    if (state.status() == PlayerState::Status::Failed)
      author->setText(QStringLiteral("can't be played: ") + state.failedReason());
    else
      author->setText(state.author().isEmpty() ? playback::kUnknownAuthor : state.author());
  };
  // With the label as context, the connection ends when either object is destroyed, so the
  // captures are not used after that.
  QObject::connect(&state, &PlayerState::authorChanged, author, showAuthor);
  QObject::connect(&state, &PlayerState::statusChanged, author, showAuthor);
}

}  // namespace wavemoor::ui
