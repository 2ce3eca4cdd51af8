/*
 * Pins the piece geometry to hand-written values: where each kind appears on the board, how its
 * cells sit in its box in each rotation, and what the rotations are called. The spawn test goes
 * through cells_at, which turns a shape into board cells, while the box and lookup tests read the
 * shape table directly. Cell lists are compared element by element, so their order counts as well
 * as their content.
 */
#include "rules/pieces.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "rules/errors.hpp"
#include "tests/support/expect_error.hpp"

namespace ntk::pieces {
namespace {

TEST(Pieces, EachKindSpawnsOnItsListedCells) {
    const std::map<PieceKind, std::vector<CellPos>> expected = {
        {PieceKind::I, {{2, 4}, {2, 5}, {2, 6}, {2, 7}}},
        {PieceKind::O, {{1, 5}, {1, 6}, {2, 5}, {2, 6}}},
        {PieceKind::T, {{1, 5}, {2, 4}, {2, 5}, {2, 6}}},
        {PieceKind::S, {{1, 5}, {1, 6}, {2, 4}, {2, 5}}},
        {PieceKind::Z, {{1, 4}, {1, 5}, {2, 5}, {2, 6}}},
        {PieceKind::J, {{1, 4}, {2, 4}, {2, 5}, {2, 6}}},
        {PieceKind::L, {{1, 6}, {2, 4}, {2, 5}, {2, 6}}},
    };
    for (PieceKind kind : board::ALL_KINDS) {
        const PieceCells cells = cells_at(kind, Rotation::SPAWN, SPAWN_ROW, spawn_col(kind));
        EXPECT_EQ(std::vector<CellPos>(cells.begin(), cells.end()), expected.at(kind))
            << name(kind);
    }
}

TEST(Pieces, EveryShapeFitsItsBoxInRowMajorOrderAndTheOIsTheSameInEveryState) {
    for (PieceKind kind : board::ALL_KINDS) {
        for (Rotation rotation : ALL_ROTATIONS) {
            const PieceShape& shape = piece_cells(kind, rotation);
            for (std::size_t i = 0; i < shape.size(); ++i) {
                EXPECT_GE(shape[i].d_row, 0);
                EXPECT_GE(shape[i].d_col, 0);
                EXPECT_LT(shape[i].d_row, box_size(kind));
                EXPECT_LT(shape[i].d_col, box_size(kind));
                // The comparison is strict, so it also rules out a repeated cell: within one row
                // the column has to grow.
                if (i > 0) {
                    const CellOffset prev = shape[i - 1];
                    EXPECT_TRUE(prev.d_row < shape[i].d_row ||
                                (prev.d_row == shape[i].d_row && prev.d_col < shape[i].d_col))
                        << name(kind) << " " << name(rotation);
                }
            }
            EXPECT_EQ(piece_cells(PieceKind::O, rotation),
                      piece_cells(PieceKind::O, Rotation::SPAWN));
        }
    }
}

TEST(Pieces, APairOutsideTheTableIsALookupError) {
    // Values just past either end of the four rotations must throw instead of indexing outside the
    // table.
    EXPECT_THROW(piece_cells(PieceKind::T, static_cast<Rotation>(4)), LookupError);
    EXPECT_THROW(piece_cells(PieceKind::T, static_cast<Rotation>(-1)), LookupError);
    EXPECT_THROW(piece_cells(static_cast<PieceKind>(7), Rotation::SPAWN), LookupError);
}

TEST(Pieces, RotationNames) {
    std::vector<std::string_view> names;
    for (Rotation rotation : ALL_ROTATIONS) {
        names.push_back(name(rotation));
    }
    // The extra parentheses keep the commas inside the braces from being read as macro arguments.
    EXPECT_EQ(names, (std::vector<std::string_view>{"SPAWN", "RIGHT", "TWO", "LEFT"}));
}

}  // namespace
}  // namespace ntk::pieces
