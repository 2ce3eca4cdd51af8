/*
 * Checks the grid of locked cells on its own, without a falling piece. The board is 26 rows by 12
 * columns, and off-grid coordinates are treated in two ways: collides() counts them as hits, so a
 * position can be tried before it is known to fit, while get_cell(), set_cell() and place() throw
 * std::out_of_range.
 */
#include "rules/board.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ntk::board {
namespace {

TEST(Board, WallsFloorAndCeilingCollideOnAnEmptyBoard) {
    const Board board;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        EXPECT_TRUE(board.collides(std::vector<CellPos>{{row, -1}}));
        EXPECT_TRUE(board.collides(std::vector<CellPos>{{row, BOARD_COLS}}));
        EXPECT_FALSE(board.collides(std::vector<CellPos>{{row, 0}, {row, BOARD_COLS - 1}}));
    }
    for (int col = 0; col < BOARD_COLS; ++col) {
        EXPECT_TRUE(board.collides(std::vector<CellPos>{{-1, col}}));
        EXPECT_TRUE(board.collides(std::vector<CellPos>{{BOARD_ROWS, col}}));
        EXPECT_FALSE(board.collides(std::vector<CellPos>{{0, col}, {BOARD_ROWS - 1, col}}));
    }
    // Points far outside must collide as well, not just those one step past an edge; a check for
    // equality with -1 or the size would let them through.
    for (CellPos far : {CellPos{100, 100}, CellPos{-5, -5}, CellPos{5, -100}, CellPos{76, 3}}) {
        EXPECT_TRUE(board.collides(std::vector<CellPos>{far}));
    }
    EXPECT_FALSE(board.collides({}));
}

TEST(Board, LockedCellsCollideInHiddenAndVisibleRowsAlike) {
    Board board;
    board.set_cell(0, 3, PieceKind::T);
    board.set_cell(2, 3, PieceKind::L);
    // One hit in the list is enough: (5, 5) is free and (0, 3) is locked.
    EXPECT_TRUE(board.collides(std::vector<CellPos>{{5, 5}, {0, 3}}));
    EXPECT_TRUE(board.collides(std::vector<CellPos>{{2, 3}}));
    EXPECT_FALSE(board.collides(std::vector<CellPos>{{1, 3}, {0, 4}}));
}

TEST(Board, OffGridReadsAndWritesRaiseWithTheirMessages) {
    Board board;
    try {
        (void)board.get_cell(-1, 0);
        FAIL() << "a negative row must not wrap";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(),
                     "(-1, 0) is outside the 26x12 grid; use Board.collides() for coordinates "
                     "that may be off-grid");
    }
    try {
        board.set_cell(26, 12, PieceKind::I);
        FAIL();
    } catch (const std::out_of_range& error) {
        // (26, 12) is one past both limits. Both messages are matched in full, and only the one
        // for reads points to collides().
        EXPECT_STREQ(error.what(), "(26, 12) is outside the 26x12 grid");
    }
    // The bad cell follows a valid one, so place() has to check more than the first.
    const std::vector<CellPos> off_grid{{3, 3}, {3, -1}};
    EXPECT_THROW(board.place(off_grid, PieceKind::S), std::out_of_range);
}

TEST(Board, PlaceReportsCellsInRowMajorOrderAndClearAllEmptiesThem) {
    Board board;
    EXPECT_TRUE(board.occupied_cells().empty());
    // The input is out of order: (7, 2) goes in first but is reported last.
    const std::vector<CellPos> cells{{7, 2}, {5, 9}, {7, 1}, {5, 3}};
    board.place(cells, PieceKind::J);
    const std::vector<OccupiedCell> expected{
        {5, 3, PieceKind::J}, {5, 9, PieceKind::J}, {7, 1, PieceKind::J}, {7, 2, PieceKind::J}};
    EXPECT_EQ(board.occupied_cells(), expected);

    const Board second;
    EXPECT_TRUE(second.occupied_cells().empty()) << "boards never share storage";
    EXPECT_EQ(board.occupied_cells(), expected);

    board.clear_all();
    EXPECT_TRUE(board.occupied_cells().empty());
    EXPECT_FALSE(board.collides(cells));
}

TEST(Board, KindLettersRoundTrip) {
    std::string letters;
    for (PieceKind kind : ALL_KINDS) {
        letters += letter(kind);
        EXPECT_EQ(kind_from_letter(letter(kind)), kind);
    }
    // Pins the order of ALL_KINDS as well as the letters, so reordering the kinds fails here.
    EXPECT_EQ(letters, "IOTSZJL");
    EXPECT_EQ(kind_from_letter('.'), std::nullopt);
}

}  // namespace
}  // namespace ntk::board
