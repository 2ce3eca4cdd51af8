#pragma once
// Lets the reliability tests lay out boards and counts that play could only reach slowly.
#include "rules/game.hpp"

namespace ntk::game {

struct GameTestAccess {
    static Board& board(Game& game) { return game.board_; }
    static scoring::ScoreState& score(Game& game) { return game.score_; }
};

}  // namespace ntk::game
