/*
 * Checks how a stack is measured after a piece lands and which placement the search then picks.
 * Boards are built from rows with a single gap, so the expected heights, holes and open columns
 * can be worked out by hand. The search is tried with one clearly best well and with a board that
 * has no room at all.
 */
#include "tools/autoplay/placement.hpp"

#include <gtest/gtest.h>

#include "rules/pieces.hpp"

namespace ntk::autoplay {
namespace {

using board::BOARD_COLS;
using board::BOARD_ROWS;

constexpr int BOTTOM = BOARD_ROWS - 1;

void fill_row_except(Board& board, int row, int open_col) {
    for (int col = 0; col < BOARD_COLS; ++col) {
        if (col != open_col) {
            board.set_cell(row, col, PieceKind::T);
        }
    }
}

TEST(Settle, ClearsCompleteRowsThenMeasuresHeightsAndHoles) {
    Board board;
    // No column equals -1, so nothing is skipped and the row is full.
    fill_row_except(board, BOTTOM, -1);           // complete: cleared
    board.set_cell(BOTTOM - 2, 0, PieceKind::O);  // over an empty cell once the row goes
    board.set_cell(BOTTOM - 1, 3, PieceKind::O);
    const Stack stack = settle(board);
    EXPECT_EQ(stack.rows_cleared, 1);
    // The cell in column 0 drops one row with the clear, to height 2 with one hole beneath it.
    EXPECT_EQ(stack.heights[0], 2);
    EXPECT_EQ(stack.heights[3], 1);
    EXPECT_EQ(stack.heights[1], 0);
    EXPECT_EQ(stack.holes, 1);
    // Steps 0|1: 2, 2|3: 1, 3|4: 1.
    EXPECT_EQ(bumpiness(stack), 4);
    // Both steps touching column 3 are left out, so only the 2 between columns 0 and 1 remains.
    EXPECT_EQ(bumpiness(stack, 3), 2);
}

// Four rows open in the rightmost column only: the upright I goes down that well.
TEST(BestPlacement, SendsAnUprightPieceDownTheOnlyWell) {
    Board board;
    const int well = BOARD_COLS - 1;
    for (int row = BOTTOM - 3; row <= BOTTOM; ++row) {
        fill_row_except(board, row, well);
    }
    const active::ActivePiece piece{PieceKind::I, pieces::Rotation::SPAWN, 0,
                                    pieces::spawn_col(PieceKind::I)};
    const std::optional<Placement> best = best_placement(board, piece);
    ASSERT_TRUE(best);
    for (const CellPos& cell : pieces::cells_at(PieceKind::I, best->rotation, 0, best->col)) {
        EXPECT_EQ(cell.col, well);
    }
}

TEST(BestPlacement, NoneWhenThePieceHasNowhereToGo) {
    Board board;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        // Each row has a gap one cell wide, too narrow for the O in any row.
        fill_row_except(board, row, row % 2 == 0 ? 0 : BOARD_COLS - 1);
    }
    const active::ActivePiece piece{PieceKind::O, pieces::Rotation::SPAWN, 0,
                                    pieces::spawn_col(PieceKind::O)};
    EXPECT_TRUE(reachable_placements(board, piece).empty());
    EXPECT_EQ(best_placement(board, piece), std::nullopt);
}

}  // namespace
}  // namespace ntk::autoplay
