#pragma once
// When the three play effects run: their kinds and lengths, the record of one running
// effect, the timeline that ages them, and the driver that derives line clears, hard
// drops and level-ups from the game before and after each frame's advance.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/game.hpp"

namespace ntk::effects {

enum class EffectKind { LINE_CLEAR, HARD_DROP, LEVEL_UP };

std::string_view name(EffectKind kind);

// Lengths in rendered frames at 60 frames per second.
inline constexpr int LINE_CLEAR_FLASH_FRAMES = 4;
inline constexpr int LINE_CLEAR_HOLD_FRAMES = 8;
inline constexpr int LINE_CLEAR_COLLAPSE_FRAMES = 8;
inline constexpr int LINE_CLEAR_FRAMES =
    LINE_CLEAR_FLASH_FRAMES + LINE_CLEAR_HOLD_FRAMES + LINE_CLEAR_COLLAPSE_FRAMES;
inline constexpr int HARD_DROP_FRAMES = 6;
inline constexpr int LEVEL_UP_FRAMES = 45;
// A clear of at least this many rows also gets the band sweep.
inline constexpr int FOUR_LINE_CLEAR = 4;

// EFFECT_FRAMES[kind]: indexed by the kind's value.
inline constexpr std::array<int, 3> EFFECT_FRAMES = {LINE_CLEAR_FRAMES, HARD_DROP_FRAMES,
                                                     LEVEL_UP_FRAMES};
constexpr int effect_frames(EffectKind kind) { return EFFECT_FRAMES[static_cast<std::size_t>(kind)]; }

// One running effect at one frame of its life (frames count from 1). Never changed:
// ageing makes a new record.
class Effect {
public:
    Effect(EffectKind kind, int frame, std::vector<int> rows = {},
           std::optional<int> landing_row = std::nullopt);

    EffectKind kind() const { return kind_; }
    int frame() const { return frame_; }
    const std::vector<int>& rows() const { return rows_; }
    std::optional<int> landing_row() const { return landing_row_; }
    bool four_line() const { return static_cast<int>(rows_.size()) >= FOUR_LINE_CLEAR; }

    friend bool operator==(const Effect&, const Effect&) = default;

private:
    EffectKind kind_;
    int frame_;
    std::vector<int> rows_;
    std::optional<int> landing_row_;
};

// The running effects in start order, which is also drawing order; at most one per kind.
class EffectTimeline {
public:
    std::vector<Effect> active() const { return effects_; }

    // Rows are deduplicated and sorted; a hidden or off-board row is refused before
    // anything changes.
    void begin_line_clear(std::span<const int> rows);
    void begin_hard_drop(int row);
    void begin_level_up();
    void advance();
    void clear() { effects_.clear(); }

private:
    void start(Effect effect);

    std::vector<Effect> effects_;
};

using OccupiedSet = std::set<std::pair<int, int>>;

// What the driver needs from the game, copied out so it can be compared after the
// game has advanced.
struct GameObservation {
    std::int64_t lines = 0;
    std::int64_t level = 0;
    OccupiedSet occupied;
    std::optional<bool> grounded;     // none without a falling piece
    std::optional<int> landing_row;   // lowest row the ghost occupies; none without a ghost
    std::vector<int> pending_rows;    // rows the ghost would complete
    bool playing = false;
    std::int64_t run = 0;  // the game's runs_begun
    friend bool operator==(const GameObservation&, const GameObservation&) = default;
};

// Rows that would be complete if `cells` were locked into `board`; reads only.
std::vector<int> pending_clear_rows(const Board& board, std::span<const CellPos> cells);
GameObservation observe_game(const game::Game& game);

class EffectDriver {
public:
    EffectDriver() = default;
    explicit EffectDriver(EffectTimeline timeline) : timeline_(std::move(timeline)) {}

    const EffectTimeline& timeline() const { return timeline_; }
    EffectTimeline& timeline() { return timeline_; }
    const std::optional<GameObservation>& previous() const { return previous_; }

    // Age, observe, advance the game, settle; returns the ticks the game ran.
    int advance(game::Game& game, double dt_ms);
    // Starts whatever the change from `observation` to the game's present state earned.
    void settle(const game::Game& game, const GameObservation& observation);
    void reset();

private:
    EffectTimeline timeline_;
    std::optional<GameObservation> previous_;
};

// A frame-loop callback that advances the driver (and so the game) and never stops the loop.
std::function<bool(std::int64_t, double)> effects_on_frame(game::Game& game, EffectDriver& driver);

}  // namespace ntk::effects
