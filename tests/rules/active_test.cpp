/*
 * Checks the life of one falling piece under ActiveController: spawn() asks the source for a kind
 * and places it, move(), rotate() and step_down() shift it, and lock() writes it into the board
 * and leaves the controller empty. The controller works on the caller's board, so a cell set after
 * construction still blocks it. Kinds come from a ScriptedSource or from a lambda that repeats one
 * kind.
 */
#include "rules/active.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/support/expect_error.hpp"

namespace ntk::active {
namespace {

using testing::message_of;
using testing::starts_with;

// A piece source that deals a fixed cycle of kinds and counts its calls.
struct ScriptedSource {
    std::vector<PieceKind> kinds;
    // Doubles as the position in the cycle: with seven kinds, the eighth call wraps round to
    // kinds[0].
    std::size_t calls = 0;
    // The callable keeps a pointer to this object, so the ScriptedSource has to stay in place and
    // outlive the controller it feeds. kinds must not be empty, since the index is taken modulo
    // its size.
    PieceSource source() {
        return [this] { return kinds[calls++ % kinds.size()]; };
    }
};

std::vector<CellPos> as_vector(const PieceCells& cells) {
    return {cells.begin(), cells.end()};
}

TEST(ActiveController, SpawnsEachKindOnItsSpawnPlacementAndCallsTheSourceOncePerSpawn) {
    Board board;
    ScriptedSource dealer{{board::ALL_KINDS.begin(), board::ALL_KINDS.end()}};
    ActiveController controller(board, dealer.source());
    EXPECT_FALSE(controller.piece().has_value());
    // 21 spawns are three rounds of the seven kinds. Each spawn() replaces the piece before it
    // without a lock, so the board is still empty at the end.
    for (int i = 0; i < 21; ++i) {
        const PieceKind kind = board::ALL_KINDS[static_cast<std::size_t>(i % 7)];
        ASSERT_TRUE(controller.spawn());
        EXPECT_EQ(dealer.calls, static_cast<std::size_t>(i + 1));
        EXPECT_EQ(*controller.piece(),
                  (ActivePiece{kind, Rotation::SPAWN, pieces::SPAWN_ROW, pieces::spawn_col(kind)}));
        EXPECT_EQ(controller.cells(),
                  as_vector(pieces::cells_at(kind, Rotation::SPAWN, 1, pieces::spawn_col(kind))));
    }
    EXPECT_TRUE(board.occupied_cells().empty());
}

TEST(ActiveController, AnyOccupiedSpawnCellIsATopOutAndNoOtherCellIs) {
    for (PieceKind kind : board::ALL_KINDS) {
        const PieceCells spawn_cells =
            pieces::cells_at(kind, Rotation::SPAWN, pieces::SPAWN_ROW, pieces::spawn_col(kind));
        // Tries a single block on each of 48 cells (4 rows by 12 columns), with a new board each
        // time. The spawn must fail exactly when the block lies in the kind's own footprint.
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < board::BOARD_COLS; ++col) {
                Board board;
                board.set_cell(row, col, PieceKind::Z);
                const Board before = board;
                ScriptedSource dealer{{kind}};
                ActiveController controller(board, dealer.source());
                const bool blocked = std::find(spawn_cells.begin(), spawn_cells.end(),
                                               CellPos{row, col}) != spawn_cells.end();
                EXPECT_EQ(controller.spawn(), !blocked) << name(kind) << row << "," << col;
                EXPECT_EQ(controller.piece().has_value(), !blocked);
                EXPECT_EQ(board, before);
            }
        }
    }
}

TEST(ActiveController, ATopOutConsumesTheKindAndDropsTheCurrentPiece) {
    Board board;
    ScriptedSource dealer{{PieceKind::T, PieceKind::O, PieceKind::I}};
    ActiveController controller(board, dealer.source());
    ASSERT_TRUE(controller.spawn());
    board.set_cell(1, 5, PieceKind::Z);  // blocks the O, not the I
    EXPECT_FALSE(controller.spawn());
    EXPECT_FALSE(controller.piece().has_value());
    EXPECT_TRUE(controller.spawn());
    EXPECT_EQ(controller.piece()->kind, PieceKind::I);
}

TEST(ActiveController, MovesStopAtWallsAndStackWithoutChangingAnythingElse) {
    for (PieceKind kind : board::ALL_KINDS) {
        Board board;
        ActiveController controller(board, [kind] { return kind; });
        ASSERT_TRUE(controller.spawn());
        while (controller.move(-1)) {
        }
        const ActivePiece at_left = *controller.piece();
        EXPECT_FALSE(controller.move(-1));
        EXPECT_EQ(*controller.piece(), at_left);
        // Starts one past the last column so that any cell lowers it. The wall is judged by the
        // leftmost cell, as the origin may lie elsewhere.
        int min_col = board::BOARD_COLS;
        for (CellPos cell : at_left.cells()) {
            min_col = std::min(min_col, cell.col);
        }
        EXPECT_EQ(min_col, 0) << name(kind);

        while (controller.move(+1)) {
        }
        const ActivePiece at_right = *controller.piece();
        EXPECT_FALSE(controller.move(+1));
        EXPECT_EQ(*controller.piece(), at_right);
        int max_col = -1;
        for (CellPos cell : at_right.cells()) {
            max_col = std::max(max_col, cell.col);
        }
        EXPECT_EQ(max_col, board::BOARD_COLS - 1) << name(kind);
        EXPECT_EQ(at_right.row, pieces::SPAWN_ROW);
        EXPECT_EQ(at_right.rotation, Rotation::SPAWN);
    }

    Board board;
    ActiveController controller(board, [] { return PieceKind::T; });
    ASSERT_TRUE(controller.spawn());
    // The T at column 4 has its lower left cell at (2, 4), so a block at (2, 3) stops the move
    // left well before the wall.
    board.set_cell(2, 3, PieceKind::L);
    const ActivePiece before = *controller.piece();
    EXPECT_FALSE(controller.move(-1));
    EXPECT_EQ(*controller.piece(), before);
}

TEST(ActiveController, AVerticalIReachesBothWallsWithItsOriginOffTheGrid) {
    Board board;
    ActiveController controller(board, [] { return PieceKind::I; });
    ASSERT_TRUE(controller.spawn());
    ASSERT_TRUE(controller.rotate(RotationDirection::CW));
    while (controller.move(-1)) {
    }
    EXPECT_EQ(controller.piece()->col, -2);
    EXPECT_EQ(controller.cells(), (std::vector<CellPos>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    while (controller.move(+1)) {
    }
    EXPECT_EQ(controller.piece()->col, 9);
    EXPECT_EQ(controller.cells(), (std::vector<CellPos>{{1, 11}, {2, 11}, {3, 11}, {4, 11}}));
}

TEST(ActiveController, LandingRowAndGhost) {
    Board board;
    ActiveController controller(board, [] { return PieceKind::T; });
    ASSERT_TRUE(controller.spawn());
    // The T is two rows tall, so with the last row at 25 its origin stops at 24.
    EXPECT_EQ(controller.landing_row(), 24);
    EXPECT_EQ(controller.piece()->row, 1) << "asking moves nothing";
    while (controller.step_down()) {
    }
    EXPECT_EQ(controller.piece()->row, 24);
    EXPECT_EQ(as_vector(controller.ghost_cells()), controller.cells());
}

TEST(ActiveController, LandingRowUnderAnOverhangStopsOnTheLid) {
    Board board;
    for (int col = 3; col <= 6; ++col) {
        board.set_cell(10, col, PieceKind::Z);
    }
    // With rows 18 and below full, a gap remains in rows 11 to 17 under the lid. The O would fit
    // there at row 16 but can't pass row 10, so the landing row must be the first stop on the way
    // down: origin 8, cells in rows 8 and 9.
    for (int row = 18; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            board.set_cell(row, col, PieceKind::S);
        }
    }
    ActiveController controller(board, [] { return PieceKind::O; });
    ASSERT_TRUE(controller.spawn());
    ASSERT_TRUE(controller.move(-1));
    EXPECT_EQ(controller.piece()->col, 4);
    EXPECT_EQ(controller.landing_row(), 8);
    EXPECT_EQ(as_vector(controller.ghost_cells()),
              (std::vector<CellPos>{{8, 4}, {8, 5}, {9, 4}, {9, 5}}));
    EXPECT_EQ(controller.piece()->row, 1);
}

TEST(ActiveController, LockWritesExactlyThePieceAndEndsIt) {
    Board board;
    ActiveController controller(board, [] { return PieceKind::S; });
    ASSERT_TRUE(controller.spawn());
    ASSERT_TRUE(controller.rotate(RotationDirection::CW));
    const std::vector<CellPos> cells = controller.cells();
    EXPECT_EQ(as_vector(controller.lock()), cells);
    std::vector<board::OccupiedCell> expected;
    for (CellPos cell : cells) {
        expected.push_back({cell.row, cell.col, PieceKind::S});
    }
    // occupied_cells() reports in row-major order, so this match also relies on the turned S
    // listing its cells in that order.
    EXPECT_EQ(board.occupied_cells(), expected);
    EXPECT_FALSE(controller.piece().has_value());
    EXPECT_TRUE(controller.cells().empty());
}

TEST(ActiveController, EveryPieceRequiringCallRaisesWithoutAPiece) {
    Board board;
    ActiveController controller(board, [] { return PieceKind::J; });
    // Only the start of the message is compared, so a call may add its own ending, but rewording
    // this part in the controller breaks all six cases.
    const std::string prefix =
        "there is no active piece: call spawn() first. Only cells() is defined on an empty "
        "controller";
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"move", [&] { controller.move(1); }},
        {"rotate", [&] { controller.rotate(RotationDirection::CCW); }},
        {"step_down", [&] { controller.step_down(); }},
        {"landing_row", [&] { (void)controller.landing_row(); }},
        {"ghost_cells", [&] { (void)controller.ghost_cells(); }},
        {"lock", [&] { controller.lock(); }},
    };
    for (const auto& [label, call] : calls) {
        EXPECT_TRUE(starts_with(message_of<std::runtime_error>(call), prefix)) << label;
    }
    EXPECT_TRUE(controller.cells().empty());
    EXPECT_TRUE(board.occupied_cells().empty());
}

}  // namespace
}  // namespace ntk::active
