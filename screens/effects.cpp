/*
 * Works out which visual effects to play by comparing the game before and after it advances.
 * EffectDriver::advance() ages the running effects, takes an observation, steps the game and
 * passes both to settle(), which takes a second observation and starts effects for cleared lines,
 * a landing or a higher level. The game itself reports no events here; everything is inferred from
 * line count, level, occupied cells and the ghost's landing. EffectTimeline holds the running
 * effects, at most one of a kind, and replaces an effect instead of changing its frame.
 */
#include "screens/effects.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "poster/render_field.hpp"

namespace ntk::effects {

std::string_view name(EffectKind kind) {
    switch (kind) {
        case EffectKind::LINE_CLEAR: return "LINE_CLEAR";
        case EffectKind::HARD_DROP: return "HARD_DROP";
        case EffectKind::LEVEL_UP: return "LEVEL_UP";
    }
    return "?";
}

// Frames count from 1 to effect_frames(kind) inclusive. The check runs on construction, so
// advance() must drop an effect on its last frame instead of building the next one.
Effect::Effect(EffectKind kind, int frame, std::vector<int> rows, std::optional<int> landing_row)
    : kind_(kind), frame_(frame), rows_(std::move(rows)), landing_row_(landing_row) {
    const int total = effect_frames(kind);
    if (frame < 1 || frame > total) {
        throw std::invalid_argument(
            std::string(name(kind)) + " runs frames 1.." + std::to_string(total) + "; got " +
            std::to_string(frame) +
            ". Frames are 1-based and bounded: the sequence has a stated length and a frame "
            "outside it is a sequence that has run long, not a frame to clamp");
    }
}

namespace {

// The playfield's cell mapping is the one judge of which rows are drawn.
void require_visible_row(int row) { (void)render_field::cell_rect(row, 0); }

// A plain yes or no, so settle() can leave out hidden rows before they reach the timeline's own
// check.
bool is_visible_row(int row) {
    return row >= board::FIRST_VISIBLE_ROW && row < board::BOARD_ROWS;
}

}  // namespace

void EffectTimeline::begin_line_clear(std::span<const int> rows) {
    std::vector<int> sorted(rows.begin(), rows.end());
    // std::unique removes neighbouring duplicates alone, so the sort has to come first: 21, 19, 21
    // becomes 19, 21.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Rows are checked before start(), so a throw here leaves the running effects untouched.
    for (int row : sorted) {
        require_visible_row(row);
    }
    start(Effect(EffectKind::LINE_CLEAR, 1, std::move(sorted)));
}

void EffectTimeline::begin_hard_drop(int row) {
    require_visible_row(row);
    start(Effect(EffectKind::HARD_DROP, 1, {}, row));
}

void EffectTimeline::begin_level_up() { start(Effect(EffectKind::LEVEL_UP, 1)); }

void EffectTimeline::start(Effect effect) {
    // A second effect of the same kind restarts the animation at frame 1 instead of overlapping
    // the first. The erase must precede the move below, since it still reads effect.kind().
    std::erase_if(effects_, [&](const Effect& running) { return running.kind() == effect.kind(); });
    effects_.push_back(std::move(effect));
}

void EffectTimeline::advance() {
    std::vector<Effect> aged;
    aged.reserve(effects_.size());
    for (const Effect& effect : effects_) {
        // An effect on its last frame is left out, which is how it ends; the others are rebuilt
        // one frame older with the same rows and landing row.
        if (effect.frame() < effect_frames(effect.kind())) {
            aged.emplace_back(effect.kind(), effect.frame() + 1, effect.rows(),
                              effect.landing_row());
        }
    }
    effects_ = std::move(aged);
}

// Finds the rows that would be full if `cells` were locked on the board, without writing to it. If
// a row lacks just column 4 and one of the cells covers it, the row counts as complete. The set
// makes the result ascending and free of duplicates.
std::vector<int> pending_clear_rows(const Board& board, std::span<const CellPos> cells) {
    std::set<int> candidates;
    for (const CellPos& cell : cells) {
        candidates.insert(cell.row);
    }
    std::vector<int> complete;
    for (int row : candidates) {
        // A row off the board starts as not full, which skips the column loop and its get_cell()
        // calls.
        bool full = Board::in_bounds(row, 0);
        for (int col = 0; full && col < board::BOARD_COLS; ++col) {
            const bool in_cells = std::any_of(cells.begin(), cells.end(), [&](const CellPos& cell) {
                return cell.row == row && cell.col == col;
            });
            full = in_cells || board.get_cell(row, col).has_value();
        }
        if (full) {
            complete.push_back(row);
        }
    }
    return complete;
}

GameObservation observe_game(const game::Game& game) {
    GameObservation observation;
    observation.lines = game.lines();
    observation.level = game.level();
    for (const auto& cell : game.board().occupied_cells()) {
        observation.occupied.emplace(cell.row, cell.col);
    }
    observation.playing = game.state() == game::GameState::PLAYING;
    observation.run = game.runs_begun();
    const active::ActiveController& active = game.active();
    // With no active piece, grounded, landing_row and pending_rows keep their defaults, and
    // settle() then sees no airborne piece.
    if (active.piece()) {
        const auto piece_cells = active.piece()->cells();
        const auto ghost = active.ghost_cells();
        // A piece whose cells match its ghost's has nowhere left to fall.
        observation.grounded = piece_cells == ghost;
        int lowest = ghost.front().row;
        // Rows grow downward, so the lowest row on screen is the largest index.
        for (const CellPos& cell : ghost) {
            lowest = std::max(lowest, cell.row);
        }
        observation.landing_row = lowest;
        // Uses the ghost's cells, not the piece's current ones, because the rows to predict are
        // those filled on landing.
        observation.pending_rows = pending_clear_rows(game.board(), ghost);
    }
    return observation;
}

namespace {

// Which rows a clear of `cleared` lines took: the ghost's prediction, unless a move in
// the locking tick changed the landing; then the run of rows ending at the lowest row
// whose contents changed.
std::vector<int> cleared_rows(const GameObservation& before, const GameObservation& after,
                              std::int64_t cleared) {
    // The prediction is trusted when its size matches the lines gained; a mismatch means the piece
    // locked somewhere else.
    if (static_cast<std::int64_t>(before.pending_rows.size()) == cleared) {
        return before.pending_rows;
    }
    OccupiedSet changed_cells;
    // Yields the cells present in just one of the two observations. The algorithm needs both
    // ranges sorted the same way.
    std::set_symmetric_difference(before.occupied.begin(), before.occupied.end(),
                                  after.occupied.begin(), after.occupied.end(),
                                  std::inserter(changed_cells, changed_cells.end()));
    if (changed_cells.empty()) {
        return before.pending_rows;
    }
    int lowest = changed_cells.begin()->first;
    for (const auto& cell : changed_cells) {
        lowest = std::max(lowest, cell.first);
    }
    std::vector<int> rows;
    // With the lowest change on row 21 and two lines cleared, this gives rows 20 and 21. A long
    // clear near the top could give indices above the board, which settle() filters out.
    for (std::int64_t row = lowest - cleared + 1; row <= lowest; ++row) {
        rows.push_back(static_cast<int>(row));
    }
    return rows;
}

}  // namespace

// `observation` must date from just before the game advanced; the differences measured here are
// what start effects.
void EffectDriver::settle(const game::Game& game, const GameObservation& observation) {
    GameObservation after = observe_game(game);
    // A run begun again in play owes nothing to the last one: its clears and drops are gone.
    if (!after.playing || after.run != observation.run) {
        timeline_.clear();
        // The observation is still stored on this early exit, so previous_ matches the game as it
        // now stands.
        previous_ = std::move(after);
        return;
    }
    const std::int64_t cleared = after.lines - observation.lines;
    if (cleared > 0) {
        // A clear can reach into the hidden rows; only the rows on screen are shown.
        std::vector<int> rows = cleared_rows(observation, after, cleared);
        std::erase_if(rows, [](int row) { return !is_visible_row(row); });
        if (!rows.empty()) {
            timeline_.begin_line_clear(rows);
        }
    }
    // grounded has three states: none without a piece, false above the ghost and true on it. Only
    // false counts as airborne.
    const bool was_airborne = observation.grounded.has_value() && !*observation.grounded;
    // An airborne piece alone proves nothing, as it may still be falling; the occupied cells must
    // also have changed during the advance. The landing row is the one predicted before the step.
    if (was_airborne && observation.landing_row && after.occupied != observation.occupied &&
        is_visible_row(*observation.landing_row)) {
        timeline_.begin_hard_drop(*observation.landing_row);
    }
    if (after.level > observation.level) {
        timeline_.begin_level_up();
    }
    previous_ = std::move(after);
}

int EffectDriver::advance(game::Game& game, double dt_ms) {
    // Ageing comes before settle(), so an effect started in this call is seen at frame 1 instead
    // of skipping to 2.
    timeline_.advance();
    // Must be taken before game.advance(), or settle() would compare the game with itself and find
    // no change.
    const GameObservation observation = observe_game(game);
    const int ticks = game.advance(dt_ms);
    settle(game, observation);
    return ticks;
}

void EffectDriver::reset() {
    timeline_.clear();
    previous_.reset();
}

// The returned function holds references, so game and driver must outlive it. It ignores its first
// argument and the tick count, and returns true on each call.
std::function<bool(std::int64_t, double)> effects_on_frame(game::Game& game, EffectDriver& driver) {
    return [&game, &driver](std::int64_t, double dt_ms) {
        driver.advance(game, dt_ms);
        return true;
    };
}

}  // namespace ntk::effects
