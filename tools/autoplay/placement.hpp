#pragma once
// Choosing where a piece goes, for the players that drive the game from code: the
// placements open to a piece and what a board looks like once one has settled.
#include <array>
#include <optional>
#include <vector>

#include "rules/active.hpp"
#include "rules/board.hpp"

namespace ntk::autoplay {

// Where a piece should end up: its rotation and the column of its box.
struct Placement {
    pieces::Rotation rotation = pieces::Rotation::SPAWN;
    int col = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// Every rotation and column from which the piece can fall straight down, as reached
// from the piece's own row.
std::vector<Placement> reachable_placements(const Board& board, const active::ActivePiece& piece);

// The placement a simple evaluation of the settled board likes best (fewer holes,
// a flatter and lower stack, cleared rows); none when the piece has nowhere to go.
std::optional<Placement> best_placement(const Board& board, const active::ActivePiece& piece);

// The stack a board leaves once its complete rows are cleared: what an evaluation of
// a placement weighs.
struct Stack {
    int rows_cleared = 0;
    std::array<int, board::BOARD_COLS> heights{};  // filled height of each column
    int holes = 0;  // empty cells with a filled cell somewhere above them
};

Stack settle(Board board);

// The summed height steps between neighbouring columns among the first `columns`.
int bumpiness(const Stack& stack, int columns = board::BOARD_COLS);

}  // namespace ntk::autoplay
