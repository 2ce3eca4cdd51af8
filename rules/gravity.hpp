#pragma once
// Gravity, lock delay and the two drops, and the simulation tick rate that every
// timed part of the game reads. All timing is counted in whole ticks with exact
// integer accumulators, so the tick on which anything happens is the same everywhere.
#include <array>
#include <cstdint>
#include <vector>

#include "rules/active.hpp"

namespace ntk::gravity {

inline constexpr int SIM_TICK_HZ = 60;
// For duration arithmetic only; never enters an accumulator.
inline constexpr double SIM_TICK_MS = 1000.0 / SIM_TICK_HZ;
inline constexpr int FALL_INTERVAL_L1_MS = 1000;
inline constexpr int FALL_INTERVAL_FLOOR_MS = 100;
inline constexpr int FALL_CURVE_RATIO_NUM = 17;
inline constexpr int FALL_CURVE_RATIO_DEN = 20;
inline constexpr int MAX_CURVE_LEVEL = 16;
inline constexpr int LOCK_DELAY_MS = 500;
inline constexpr int LOCK_RESET_LIMIT = 15;
inline constexpr int SOFT_DROP_MULTIPLIER = 20;

// Playability bands the chosen values lie within; nothing reads them at run time.
inline constexpr int BAND_L1_INTERVAL_MIN_MS = 800;
inline constexpr int BAND_L1_INTERVAL_MAX_MS = 1200;
inline constexpr int BAND_INTERVAL_FLOOR_MS = 100;
inline constexpr int BAND_MIN_RENDER_FRAMES_PER_ROW = 2;
inline constexpr int BAND_LOCK_DELAY_MIN_MS = 300;
inline constexpr int BAND_LOCK_DELAY_MAX_MS = 700;

// Milliseconds per row for levels 1 to MAX_CURVE_LEVEL (index level - 1): the larger of
// the floor and floor(L1 x (NUM/DEN)^(level-1)). Stored, because the exact intermediate
// values overflow 64 bits from level 14 on; the tests recompute it from the rule.
inline constexpr std::array<int, MAX_CURVE_LEVEL> FALL_INTERVAL_MS = {
    1000, 850, 722, 614, 522, 443, 377, 320, 272, 231, 196, 167, 142, 120, 102, 100};

// The curve's value, clamped at MAX_CURVE_LEVEL; a level below 1 raises invalid_argument.
int fall_interval_ms(std::int64_t level);
// fall_interval_ms / SOFT_DROP_MULTIPLIER, for callers that want a duration.
double soft_drop_interval_ms(std::int64_t level);

// The soft drop's factor that sends the piece straight to its landing row (without
// locking it) instead of falling at a multiple of gravity.
inline constexpr int INSTANT_SOFT_DROP = 0;

// Accumulator units: 1 / (SIM_TICK_HZ x the soft drop's factor) ms, in which every
// quantity below is an exact integer: the soft threshold is the normal one divided by the
// factor with no division made. The instant soft drop has no threshold, so its units are
// 1 / SIM_TICK_HZ ms.
constexpr std::int64_t unit_multiplier(int soft_drop_factor) {
    return soft_drop_factor == INSTANT_SOFT_DROP ? 1 : soft_drop_factor;
}
constexpr std::int64_t tick_units(int soft_drop_factor = SOFT_DROP_MULTIPLIER) {
    return std::int64_t{1000} * unit_multiplier(soft_drop_factor);
}
constexpr std::int64_t normal_fall_threshold(int interval_ms,
                                             int soft_drop_factor = SOFT_DROP_MULTIPLIER) {
    return std::int64_t{interval_ms} * SIM_TICK_HZ * unit_multiplier(soft_drop_factor);
}
constexpr std::int64_t soft_fall_threshold(int interval_ms) {
    return std::int64_t{interval_ms} * SIM_TICK_HZ;
}
constexpr std::int64_t lock_threshold(int soft_drop_factor = SOFT_DROP_MULTIPLIER) {
    return std::int64_t{LOCK_DELAY_MS} * SIM_TICK_HZ * unit_multiplier(soft_drop_factor);
}

// What one tick did.
struct GravityResult {
    int rows_fallen = 0;
    bool locked = false;
    std::vector<CellPos> locked_cells;  // empty unless locked
    friend bool operator==(const GravityResult&, const GravityResult&) = default;
};

class Gravity {
  public:
    explicit Gravity(active::ActiveController& controller) : controller_(controller) {}

    // Soft drop falls at this whole multiple of gravity, or straight to the landing row
    // for INSTANT_SOFT_DROP. The accumulators count in units that depend on it, so they
    // start again from 0, as for a new piece. A negative factor raises invalid_argument.
    void set_soft_drop_factor(int soft_drop_factor);
    int soft_drop_factor() const { return soft_drop_factor_; }

    // Both accumulators and the reset counter to 0: after a spawn, a hold, a game reset.
    void reset_for_new_piece();
    GravityResult tick(std::int64_t level, bool soft_drop_held = false);
    // Walks the piece to its landing row, locks it at once, returns the rows travelled.
    int hard_drop();
    // After a successful move or turn: true when a lock-delay reset was spent.
    bool notify_move_or_rotate();

    std::int64_t fall_accumulator() const { return fall_units_; }
    std::int64_t lock_accumulator() const { return lock_units_; }
    int reset_count() const { return resets_used_; }

  private:
    // Asked as a query, never as a trial step: a step cannot be undone.
    bool grounded() const;
    // The fall step of a tick on a local copy of the fall accumulator: the rows fallen,
    // and whether the piece was found grounded on the way.
    struct Fall {
        std::int64_t units = 0;
        int rows = 0;
        bool grounded = false;
    };
    Fall fall_by_threshold(std::int64_t threshold);
    Fall fall_to_landing_row();

    active::ActiveController& controller_;
    int soft_drop_factor_ = SOFT_DROP_MULTIPLIER;
    std::int64_t fall_units_ = 0;
    std::int64_t lock_units_ = 0;
    int resets_used_ = 0;
};

}  // namespace ntk::gravity
