/*
 * Covers how points, lines and levels follow from clears and drops, and how completed rows are
 * found and removed. The free scoring functions are checked against a small table of values first;
 * ScoreState, which combines them and carries the running totals, is then played through a level
 * change. The board tests build their own boards, one of them striped so that each row can be
 * recognised after it has moved.
 */
#include "rules/scoring.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/support/expect_error.hpp"

namespace ntk::scoring {
namespace {

using testing::message_of;

TEST(Scoring, LineClearScoreIsTheBaseTimesTheLevel) {
    std::vector<std::int64_t> levels;
    for (std::int64_t level = 1; level <= 40; ++level) {
        levels.push_back(level);
    }
    levels.insert(levels.end(), {50, 99, 1000});
    const std::vector<std::int64_t> base = {0, 100, 300, 500, 800};
    for (std::int64_t level : levels) {
        for (int count = 0; count <= MAX_LINES_PER_CLEAR; ++count) {
            EXPECT_EQ(line_clear_score(count, level),
                      base[static_cast<std::size_t>(count)] * level);
        }
        // The four-row clear has to be worth at least the stated multiple of four separate single
        // clears, at each level tried: 800 against 400 times the multiple at level 1.
        EXPECT_GE(line_clear_score(4, level),
                  BAND_PURGE_MIN_MULTIPLE * 4 * line_clear_score(1, level));
    }
    EXPECT_EQ(line_clear_score(4, 1), 800);
    EXPECT_EQ(soft_drop_score(7), 7);
    EXPECT_EQ(hard_drop_score(7), 14);
}

TEST(Scoring, BrokenInvariantsRaise) {
    // The nearest counts outside the accepted range of 0 to 4.
    for (int count : {-1, 5}) {
        const std::string message =
            message_of<std::invalid_argument>([&] { line_clear_score(count, 1); });
        EXPECT_TRUE(testing::starts_with(message, "count must be in 0..4")) << message;
        EXPECT_TRUE(testing::ends_with(message, "; got " + std::to_string(count))) << message;
    }
    EXPECT_EQ(message_of<std::invalid_argument>([] { line_clear_score(1, 0); }),
              "level must be at least STARTING_LEVEL (1); got 0");
    EXPECT_EQ(message_of<std::invalid_argument>([] { level_for_lines(-1); }),
              "total_lines cannot be negative; got -1");
}

TEST(Scoring, LevelStepsAtEveryTenLines) {
    // The level is the lines divided by ten, rounded down, plus one; the pairs sit on both sides
    // of a step, such as 149 giving 15 and 150 giving 16.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {0, 1}, {9, 1}, {10, 2}, {19, 2}, {20, 3}, {149, 15}, {150, 16}, {100000, 10001}};
    for (auto [lines, level] : cases) {
        EXPECT_EQ(level_for_lines(lines), level) << lines;
    }
}

TEST(Scoring, AClearIsPricedAtTheLevelItWasEarnedAt) {
    ScoreState state;
    EXPECT_EQ(state, ScoreState{});
    EXPECT_EQ(state.level, 1);
    state.apply_line_clear(4);
    state.apply_line_clear(4);
    state.apply_line_clear(1);
    // One line short of level 2, so the next clear crosses the step. If this fails, the checks
    // below would prove nothing.
    ASSERT_EQ(state.lines, 9);
    const std::int64_t before = state.score;
    // Two lines at level 1 pay 300. Raising the level before pricing the clear would give 600.
    EXPECT_EQ(state.apply_line_clear(2), 300);
    EXPECT_EQ(state.score, before + 300);
    EXPECT_EQ(state.lines, 11);
    EXPECT_EQ(state.level, 2);
    // Drops pay per cell regardless of level: three cells still give 3 and 6 although the level is
    // now 2.
    EXPECT_EQ(state.apply_soft_drop(3), 3);
    EXPECT_EQ(state.apply_hard_drop(3), 6);
    state.reset();
    EXPECT_EQ(state, ScoreState{});
}

TEST(Scoring, CompleteRowsIncludeTheHiddenRows) {
    Board board;
    for (int col = 0; col < board::BOARD_COLS; ++col) {
        board.set_cell(0, col, PieceKind::I);
        board.set_cell(25, col, PieceKind::O);
        // One gap leaves row 24 incomplete, so it must be missing from the result between 0 and
        // 25.
        if (col != 7) {
            board.set_cell(24, col, PieceKind::T);
        }
    }
    EXPECT_EQ(complete_rows(board), (std::vector<int>{0, 25}));
    EXPECT_TRUE(complete_rows(Board{}).empty());
}

// A board whose every cell has a kind that encodes its row, with one gap per row so
// that no row is complete.
Board striped_board() {
    Board board;
    for (int row = 0; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            if (col != row % board::BOARD_COLS) {
                // Kinds repeat every 7 rows and gaps every 12, so no two of the 26 rows look alike
                // and a misplaced row shows up.
                board.set_cell(row, col, board::ALL_KINDS[static_cast<std::size_t>(row % 7)]);
            }
        }
    }
    return board;
}

TEST(Scoring, CollapseSettlesTheSurvivingRowsInOrder) {
    const Board original = striped_board();
    Board board = original;
    // Unsorted and with a duplicate, so two distinct rows go. Row 24 has one removed row below it
    // and falls by one; rows 0 to 22 have two and fall by two, which empties the top two.
    const std::vector<int> removed = {25, 23, 25};
    collapse_rows(board, removed);
    for (int col = 0; col < board::BOARD_COLS; ++col) {
        EXPECT_EQ(board.get_cell(25, col), original.get_cell(24, col));
        for (int row = 0; row <= 22; ++row) {
            EXPECT_EQ(board.get_cell(row + 2, col), original.get_cell(row, col));
        }
        EXPECT_FALSE(board.get_cell(0, col).has_value());
        EXPECT_FALSE(board.get_cell(1, col).has_value());
    }

    Board untouched = original;
    collapse_rows(untouched, std::vector<int>{});
    EXPECT_EQ(untouched, original);

    Board guarded = original;
    // The valid row 3 comes first, so an unchanged board shows that the whole list is checked
    // before any row is moved.
    EXPECT_THROW(collapse_rows(guarded, std::vector<int>{3, 26}), std::out_of_range);
    EXPECT_EQ(guarded, original);
}

}  // namespace
}  // namespace ntk::scoring
