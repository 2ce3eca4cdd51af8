#pragma once
// Pricing, line detection and collapse, and the level derived from the lines cleared.
// Pure functions of their inputs, so a game is reproducible from a seed and its actions.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "rules/board.hpp"

namespace ntk::scoring {

inline constexpr int MAX_LINES_PER_CLEAR = 4;
// Base award by rows cleared in one lock, 0 to MAX_LINES_PER_CLEAR.
inline constexpr std::array<std::int64_t, MAX_LINES_PER_CLEAR + 1> LINE_CLEAR_BASE_SCORE = {
    0, 100, 300, 500, 800};
inline constexpr std::int64_t SOFT_DROP_POINTS_PER_ROW = 1;
inline constexpr std::int64_t HARD_DROP_POINTS_PER_ROW = 2;
inline constexpr std::int64_t STARTING_LEVEL = 1;
inline constexpr std::int64_t LINES_PER_LEVEL = 10;
// Playability band: a four-row clear pays at least this multiple of four single clears.
inline constexpr int BAND_PURGE_MIN_MULTIPLE = 2;

// Base award x level; raises invalid_argument for a count outside 0..4 or a level below 1.
std::int64_t line_clear_score(int count, std::int64_t level);
// Drop points are not multiplied by the level, and the row counts are never negative.
std::int64_t soft_drop_score(std::int64_t rows);
std::int64_t hard_drop_score(std::int64_t rows);
// STARTING_LEVEL + total_lines / LINES_PER_LEVEL; raises for a negative total.
std::int64_t level_for_lines(std::int64_t total_lines);

// Ascending indices of every full row, the hidden rows included.
std::vector<int> complete_rows(const Board& board);
// Removes the listed rows (duplicates count once) and lets the rows above settle.
// A row index off the board raises out_of_range before anything moves.
void collapse_rows(Board& board, std::span<const int> rows);

struct ScoreState {
    std::int64_t score = 0;
    std::int64_t lines = 0;
    std::int64_t level = STARTING_LEVEL;

    ScoreState() { reset(); }

    // Priced at the level in force before the clear; returns the points added. Without
    // `level_rises` the level stays where it is (a mode played at one speed throughout).
    std::int64_t apply_line_clear(int count, bool level_rises = true);
    std::int64_t apply_soft_drop(std::int64_t rows);
    std::int64_t apply_hard_drop(std::int64_t rows);
    // The one definition of a fresh score: 0 points, 0 lines, STARTING_LEVEL.
    void reset();

    friend bool operator==(const ScoreState&, const ScoreState&) = default;
};

}  // namespace ntk::scoring
