#include "rules/rotation.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "rules/errors.hpp"

namespace ntk::rotation {
namespace {

using pieces::cells_at;

struct TurnCase {
    const char* label;
    std::vector<CellPos> occupied;
    PieceKind kind;
    Rotation rotation;
    int row;
    int col;
    RotationDirection direction;
    std::optional<RotationResult> expected;
    std::vector<CellPos> expected_cells;
};

Board board_with(const std::vector<CellPos>& occupied) {
    Board board;
    board.place(occupied, PieceKind::Z);
    return board;
}

std::vector<CellPos> pocket_board_cells() {
    // Rows 2 to 25 full except a T-shaped pocket at (18,4) (19,3) (19,4) (19,5).
    std::vector<CellPos> cells;
    for (int row = 2; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            const bool pocket = (row == 18 && col == 4) || (row == 19 && col >= 3 && col <= 5);
            if (!pocket) {
                cells.push_back({row, col});
            }
        }
    }
    return cells;
}

TEST(Rotation, NextRotationWrapsBothWays) {
    const std::vector<Rotation> order = {Rotation::SPAWN, Rotation::RIGHT, Rotation::TWO,
                                         Rotation::LEFT};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(next_rotation(order[i], RotationDirection::CW), order[(i + 1) % 4]);
        EXPECT_EQ(next_rotation(order[(i + 1) % 4], RotationDirection::CCW), order[i]);
    }
}

TEST(Rotation, KickOffsetsPickTheKindsTableAndRefuseNonNeighbours) {
    for (const KickEntry& entry : KICKS_JLSTZ) {
        for (PieceKind kind :
             {PieceKind::T, PieceKind::S, PieceKind::Z, PieceKind::J, PieceKind::L}) {
            const auto offsets = kick_offsets(kind, entry.from, entry.to);
            EXPECT_TRUE(std::equal(offsets.begin(), offsets.end(), entry.candidates.begin(),
                                   entry.candidates.end()));
        }
        const auto o_offsets = kick_offsets(PieceKind::O, entry.from, entry.to);
        ASSERT_EQ(o_offsets.size(), 1u);
        EXPECT_EQ(o_offsets[0], (KickOffset{0, 0}));
    }
    for (const KickEntry& entry : KICKS_I) {
        const auto offsets = kick_offsets(PieceKind::I, entry.from, entry.to);
        EXPECT_EQ(offsets[0], (KickOffset{0, 0}));
        EXPECT_TRUE(std::equal(offsets.begin(), offsets.end(), entry.candidates.begin(),
                               entry.candidates.end()));
    }
    for (PieceKind kind : board::ALL_KINDS) {
        EXPECT_THROW(kick_offsets(kind, Rotation::SPAWN, Rotation::TWO), LookupError);
        EXPECT_THROW(kick_offsets(kind, Rotation::LEFT, Rotation::RIGHT), LookupError);
        EXPECT_THROW(kick_offsets(kind, Rotation::TWO, Rotation::TWO), LookupError);
    }
}

TEST(Rotation, KicksAndRefusals) {
    // clang-format off
    const std::vector<TurnCase> cases = {
        {"left wall", {}, PieceKind::I, Rotation::RIGHT, 16, -2, RotationDirection::CCW,
         RotationResult{Rotation::SPAWN, 16, 0}, {{17, 0}, {17, 1}, {17, 2}, {17, 3}}},
        {"right wall", {}, PieceKind::L, Rotation::LEFT, 17, 10, RotationDirection::CW,
         RotationResult{Rotation::SPAWN, 17, 9}, {{17, 11}, {18, 9}, {18, 10}, {18, 11}}},
        {"stack", {{17, 5}, {18, 5}, {19, 5}}, PieceKind::T, Rotation::LEFT, 17, 3,
         RotationDirection::CW, RotationResult{Rotation::SPAWN, 17, 2},
         {{17, 3}, {18, 2}, {18, 3}, {18, 4}}},
        {"unobstructed turn stays put", {}, PieceKind::T, Rotation::SPAWN, 10, 4,
         RotationDirection::CW, RotationResult{Rotation::RIGHT, 10, 4},
         {{10, 5}, {11, 5}, {11, 6}, {12, 5}}},
        {"pocket CW", pocket_board_cells(), PieceKind::T, Rotation::SPAWN, 18, 3,
         RotationDirection::CW, std::nullopt, {}},
        {"pocket CCW", pocket_board_cells(), PieceKind::T, Rotation::SPAWN, 18, 3,
         RotationDirection::CCW, std::nullopt, {}},
    };
    // clang-format on
    for (const TurnCase& c : cases) {
        const Board board = board_with(c.occupied);
        const Board before = board;
        const auto result = try_rotate(board, c.kind, c.rotation, c.row, c.col, c.direction);
        EXPECT_EQ(result, c.expected) << c.label;
        if (result) {
            const auto cells = cells_at(c.kind, result->rotation, result->row, result->col);
            EXPECT_EQ(std::vector<CellPos>(cells.begin(), cells.end()), c.expected_cells)
                << c.label;
        }
        EXPECT_EQ(board, before) << c.label;
    }
}

TEST(Rotation, TheOTurnsInPlaceWherever) {
    const Board board = board_with(pocket_board_cells());
    for (RotationDirection direction : {RotationDirection::CW, RotationDirection::CCW}) {
        for (Rotation rotation : pieces::ALL_ROTATIONS) {
            // Standing on the floor of an empty board, and hemmed in at the top.
            for (auto [row, col] : std::vector<std::pair<int, int>>{{24, 0}, {0, 10}}) {
                const auto result =
                    try_rotate(Board{}, PieceKind::O, rotation, row, col, direction);
                ASSERT_TRUE(result.has_value());
                EXPECT_EQ(*result, (RotationResult{next_rotation(rotation, direction), row, col}));
            }
            EXPECT_TRUE(try_rotate(board, PieceKind::O, rotation, 0, 0, direction).has_value());
        }
    }
}

}  // namespace
}  // namespace ntk::rotation
