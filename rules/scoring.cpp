/*
 * Prices clears and drops, finds full rows and removes them from the board. The free functions
 * hold the rules, and ScoreState applies them to its running totals. Detection and removal are
 * separate steps: the indices from complete_rows() describe the board as it stood, so they must
 * reach collapse_rows() before the board changes again.
 */
#include "rules/scoring.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace ntk::scoring {

std::int64_t line_clear_score(int count, std::int64_t level) {
    // The range check also guards the table index below. Four rows at level 3 pay 800 * 3 = 2400.
    if (count < 0 || count > MAX_LINES_PER_CLEAR) {
        throw std::invalid_argument("count must be in 0.." + std::to_string(MAX_LINES_PER_CLEAR) +
                                    " (MAX_LINES_PER_CLEAR); got " + std::to_string(count));
    }
    if (level < STARTING_LEVEL) {
        throw std::invalid_argument("level must be at least STARTING_LEVEL (" +
                                    std::to_string(STARTING_LEVEL) + "); got " +
                                    std::to_string(level));
    }
    return LINE_CLEAR_BASE_SCORE[static_cast<std::size_t>(count)] * level;
}

std::int64_t soft_drop_score(std::int64_t rows) {
    return rows * SOFT_DROP_POINTS_PER_ROW;
}

std::int64_t hard_drop_score(std::int64_t rows) {
    return rows * HARD_DROP_POINTS_PER_ROW;
}

std::int64_t level_for_lines(std::int64_t total_lines) {
    if (total_lines < 0) {
        throw std::invalid_argument("total_lines cannot be negative; got " +
                                    std::to_string(total_lines));
    }
    // Integer division makes the level step at whole multiples: 9 lines give level 1, 10 give
    // level 2 and 25 give level 3.
    return STARTING_LEVEL + total_lines / LINES_PER_LEVEL;
}

std::vector<int> complete_rows(const Board& board) {
    std::vector<int> rows;
    for (int row = 0; row < board::BOARD_ROWS; ++row) {
        bool full = true;
        for (int col = 0; col < board::BOARD_COLS && full; ++col) {
            full = board.get_cell(row, col).has_value();
        }
        if (full) {
            rows.push_back(row);
        }
    }
    return rows;
}

void collapse_rows(Board& board, std::span<const int> rows) {
    // Flags rather than a list make duplicates harmless and let the walk below test a row
    // directly, whatever order the caller listed them in.
    std::array<bool, board::BOARD_ROWS> removed{};
    bool any = false;
    for (int row : rows) {
        if (row < 0 || row >= board::BOARD_ROWS) {
            throw std::out_of_range("row " + std::to_string(row) + " is outside the " +
                                    std::to_string(board::BOARD_ROWS) +
                                    " rows of the board and cannot be collapsed");
        }
        removed[static_cast<std::size_t>(row)] = true;
        any = true;
    }
    if (!any) {
        return;
    }
    // Walk upward from the floor: each surviving row lands below the rows already placed.
    std::array<std::array<Cell, board::BOARD_COLS>, board::BOARD_ROWS> settled{};
    // target moves up for surviving rows alone, so the gap between it and row equals the rows
    // removed so far. With the two lowest rows removed, the row above them lands on the floor and
    // the top two rows of settled keep their empty default cells.
    int target = board::BOARD_ROWS - 1;
    for (int row = board::BOARD_ROWS - 1; row >= 0; --row) {
        if (removed[static_cast<std::size_t>(row)]) {
            continue;
        }
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            settled[static_cast<std::size_t>(target)][static_cast<std::size_t>(col)] =
                board.get_cell(row, col);
        }
        --target;
    }
    // The whole board is rewritten, top rows included, so cells left behind by rows that moved
    // down are cleared too.
    for (int row = 0; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            board.set_cell(row, col,
                           settled[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]);
        }
    }
}

std::int64_t ScoreState::apply_line_clear(int count, bool level_rises) {
    // Pricing comes first because the level may change below. With 9 lines at level 1, a two-row
    // clear adds 300 * 1, then lines becomes 11 and level 2. A rejected count throws here, before
    // any total has changed.
    const std::int64_t points = line_clear_score(count, level);
    score += points;
    lines += count;
    if (level_rises) {
        // Derived from the total instead of incremented, so a clear that crosses a multiple of ten
        // needs no special case.
        level = level_for_lines(lines);
    }
    return points;
}

std::int64_t ScoreState::apply_soft_drop(std::int64_t rows) {
    const std::int64_t points = soft_drop_score(rows);
    score += points;
    return points;
}

std::int64_t ScoreState::apply_hard_drop(std::int64_t rows) {
    const std::int64_t points = hard_drop_score(rows);
    score += points;
    return points;
}

void ScoreState::reset() {
    score = 0;
    lines = 0;
    level = STARTING_LEVEL;
}

}  // namespace ntk::scoring
