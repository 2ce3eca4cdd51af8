#pragma once
// The one test hook into Game: lets tests lay out boards, pieces, holds and counts that
// play could only reach slowly. Game declares it a friend.
#include <gtest/gtest.h>

#include "rules/game.hpp"

namespace ntk::game {

struct GameTestAccess {
    static Board& board(Game& game) { return game.board_; }
    static active::ActiveController& active(Game& game) { return game.active_; }
    static randomizer::HoldSlot& hold(Game& game) { return game.hold_; }
    static scoring::ScoreState& score(Game& game) { return game.score_; }
    static run::RunStats& run(Game& game) { return game.run_; }
    // Replaces the falling piece with a fresh one of `kind`, as a hold exchange would.
    static void respawn(Game& game, PieceKind kind) {
        game.pending_kind_ = kind;
        ASSERT_TRUE(game.active_.spawn());
        game.gravity_.reset_for_new_piece();
    }
};

}  // namespace ntk::game
