/*
 * Picks a resting place by trying each one the piece can reach on a copy of the board.
 * reachable_placements lists the candidates, resting_row drops each one, and evaluate scores the
 * heights, holes and cleared rows that settle measures.
 */
#include "tools/autoplay/placement.hpp"

#include <cstdlib>
#include <limits>

#include "rules/pieces.hpp"
#include "rules/scoring.hpp"

namespace ntk::autoplay {

namespace {

using board::BOARD_COLS;
using board::BOARD_ROWS;

// The usual weights of a one-piece look-ahead; they only need to be good enough that
// games last and levels rise.
constexpr double HEIGHT_WEIGHT = -0.51;
// The only positive weight: cleared rows raise the value, while height, holes and bumpiness lower
// it.
constexpr double LINES_WEIGHT = 0.76;
constexpr double HOLES_WEIGHT = -0.36;
constexpr double BUMPINESS_WEIGHT = -0.18;

pieces::PieceCells cells_for(const active::ActivePiece& piece, const Placement& placement,
                             int row) {
    return pieces::cells_at(piece.kind, placement.rotation, row, placement.col);
}

// The row the placement comes to rest on when dropped from `row`.
int resting_row(const Board& board, const active::ActivePiece& piece, const Placement& placement) {
    // The starting row is not tested here, so the placement must already be free at the piece's
    // row, as reachable_placements ensures.
    int row = piece.row;
    while (!board.collides(cells_for(piece, placement, row + 1))) {
        ++row;
    }
    return row;
}

double evaluate(const Board& board) {
    const Stack stack = settle(board);
    int height = 0;
    for (const int column_height : stack.heights) {
        height += column_height;
    }
    // With heights adding up to 10, one row cleared, 2 holes and a bumpiness of 3, this is -5.1 +
    // 0.76 - 0.72 - 0.54 = -5.6.
    return HEIGHT_WEIGHT * height + LINES_WEIGHT * static_cast<double>(stack.rows_cleared) +
           HOLES_WEIGHT * stack.holes + BUMPINESS_WEIGHT * bumpiness(stack);
}

}  // namespace

// Takes the board by value, so collapsing rows leaves the caller's board alone.
Stack settle(Board board) {
    const std::vector<int> full = scoring::complete_rows(board);
    scoring::collapse_rows(board, full);
    Stack stack;
    stack.rows_cleared = static_cast<int>(full.size());
    for (int col = 0; col < BOARD_COLS; ++col) {
        bool covered = false;
        // Row 0 is the top, so the first filled cell sets the height: one in the last row gives 1.
        // Empty cells met after it are holes.
        for (int row = 0; row < BOARD_ROWS; ++row) {
            if (board.get_cell(row, col)) {
                if (!covered) {
                    stack.heights[static_cast<std::size_t>(col)] = BOARD_ROWS - row;
                    covered = true;
                }
            } else if (covered) {
                ++stack.holes;
            }
        }
    }
    return stack;
}

// Heights 3, 5, 4 give 2 + 1 = 3. `columns` must not be negative or exceed the board's width.
int bumpiness(const Stack& stack, int columns) {
    int steps = 0;
    for (std::size_t col = 1; col < static_cast<std::size_t>(columns); ++col) {
        steps += std::abs(stack.heights[col] - stack.heights[col - 1]);
    }
    return steps;
}

std::vector<Placement> reachable_placements(const Board& board, const active::ActivePiece& piece) {
    std::vector<Placement> placements;
    for (const pieces::Rotation rotation : pieces::ALL_ROTATIONS) {
        // Starts left of the wall because a piece's box may have empty columns on that side; the
        // collision test drops what does not fit.
        for (int col = -pieces::box_size(piece.kind); col < BOARD_COLS; ++col) {
            const Placement placement{rotation, col};
            if (!board.collides(cells_for(piece, placement, piece.row))) {
                placements.push_back(placement);
            }
        }
    }
    return placements;
}

std::optional<Placement> best_placement(const Board& board, const active::ActivePiece& piece) {
    std::optional<Placement> best;
    double best_value = -std::numeric_limits<double>::infinity();
    for (const Placement& placement : reachable_placements(board, piece)) {
        Board settled = board;
        settled.place(cells_for(piece, placement, resting_row(board, piece, placement)),
                      piece.kind);
        // Strictly greater, so the earliest of equal placements wins.
        if (const double value = evaluate(settled); value > best_value) {
            best_value = value;
            best = placement;
        }
    }
    return best;
}

}  // namespace ntk::autoplay
