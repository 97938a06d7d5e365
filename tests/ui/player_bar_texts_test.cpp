// The player bar's title and author follow the player's state, with no controller.
#include <QLabel>
#include <gtest/gtest.h>

#include "playback/player_state.h"
#include "ui/player_bar_texts.h"

namespace wavemoor::ui {
namespace {

using playback::PlayerState;

TEST(PlayerBarTexts, FollowTheState) {
  PlayerState state;
  QLabel title, author;
  showPlayerBarTexts(&title, &author, state);
  state.setPlaying(true);
  state.setTitle(QStringLiteral("Dawn"));
  state.setAuthor(QStringLiteral("Someone"));
  EXPECT_EQ(title.text(), QStringLiteral("Dawn"));
  EXPECT_EQ(author.text(), QStringLiteral("Someone"));
  state.setAuthor({});
  EXPECT_EQ(author.text(), QStringLiteral("Unknown"));
  // Stopped: the hidden bar keeps its texts.
  state.setPlaying(false);
  EXPECT_EQ(author.text(), QStringLiteral("Unknown"));
  // A failed start says why, and a second failure its own reason.
  state.setTitle(QStringLiteral("Short"));
  state.setFailedReason(QStringLiteral("the file is missing"));
  EXPECT_EQ(title.text(), QStringLiteral("Short"));
  EXPECT_EQ(author.text(), QStringLiteral("can't be played: the file is missing"));
  state.setFailedReason(QStringLiteral("the file is too short to be a tune"));
  EXPECT_EQ(author.text(), QStringLiteral("can't be played: the file is too short to be a tune"));
}

}  // namespace
}  // namespace wavemoor::ui
