#include "rules/gravity.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ntk::gravity {

namespace {

void require_level(std::int64_t level) {
    if (level < 1) {
        throw std::invalid_argument(
            "level must be >= 1 (FALL_INTERVAL_MS starts at level 1); got " +
            std::to_string(level));
    }
}

}  // namespace

int fall_interval_ms(std::int64_t level) {
    require_level(level);
    const std::int64_t curve_level = std::min<std::int64_t>(level, MAX_CURVE_LEVEL);
    return FALL_INTERVAL_MS[static_cast<std::size_t>(curve_level - 1)];
}

double soft_drop_interval_ms(std::int64_t level) {
    return static_cast<double>(fall_interval_ms(level)) / SOFT_DROP_MULTIPLIER;
}

void Gravity::set_soft_drop_factor(int soft_drop_factor) {
    if (soft_drop_factor < 0) {
        throw std::invalid_argument("soft drop factor must be >= 0; got " +
                                    std::to_string(soft_drop_factor));
    }
    soft_drop_factor_ = soft_drop_factor;
    reset_for_new_piece();
}

void Gravity::reset_for_new_piece() {
    fall_units_ = 0;
    lock_units_ = 0;
    resets_used_ = 0;
}

bool Gravity::grounded() const {
    const int landing = controller_.landing_row();  // raises first when there is no piece
    return landing == controller_.piece()->row;
}

Gravity::Fall Gravity::fall_by_threshold(std::int64_t threshold) {
    // Worked on a local copy: a controller call that raises leaves every counter as it was.
    Fall fall{fall_units_ + tick_units(soft_drop_factor_), 0, false};
    while (fall.units >= threshold) {
        fall.units -= threshold;
        if (controller_.step_down()) {
            ++fall.rows;
        } else {
            fall.units = 0;  // the surplus is discarded on landing
            fall.grounded = true;
            break;
        }
    }
    return fall;
}

Gravity::Fall Gravity::fall_to_landing_row() {
    const int landing = controller_.landing_row();  // raises first when there is no piece
    Fall fall;
    // Single steps, as every fall: the piece can never pass through the stack.
    while (controller_.piece()->row < landing && controller_.step_down()) {
        ++fall.rows;
    }
    // On its landing row, with any time stored discarded as on any landing.
    fall.grounded = true;
    return fall;
}

GravityResult Gravity::tick(std::int64_t level, bool soft_drop_held) {
    const int interval = fall_interval_ms(level);
    const bool instant = soft_drop_held && soft_drop_factor_ == INSTANT_SOFT_DROP;
    const Fall fall = instant ? fall_to_landing_row()
                              : fall_by_threshold(soft_drop_held
                                                      ? soft_fall_threshold(interval)
                                                      : normal_fall_threshold(
                                                            interval, soft_drop_factor_));
    // A piece that arrived on its resting row during this tick is grounded on this tick.
    const bool is_grounded = fall.grounded || grounded();
    fall_units_ = fall.units;

    if (!is_grounded) {
        lock_units_ = 0;
        return {fall.rows, false, {}};
    }
    const std::int64_t lock = lock_units_ + tick_units(soft_drop_factor_);
    if (lock < lock_threshold(soft_drop_factor_)) {
        lock_units_ = lock;
        return {fall.rows, false, {}};
    }
    const pieces::PieceCells cells = controller_.lock();
    fall_units_ = 0;
    lock_units_ = 0;
    return {fall.rows, true, {cells.begin(), cells.end()}};
}

int Gravity::hard_drop() {
    const int landing = controller_.landing_row();
    const int start_row = controller_.piece()->row;
    int travelled = 0;
    // Single steps rather than a jump, so the piece can never pass through the stack.
    while (start_row + travelled < landing && controller_.step_down()) {
        ++travelled;
    }
    controller_.lock();
    fall_units_ = 0;
    lock_units_ = 0;
    return travelled;
}

bool Gravity::notify_move_or_rotate() {
    if (!grounded()) {
        lock_units_ = 0;
        return false;
    }
    if (resets_used_ >= LOCK_RESET_LIMIT) {
        return false;
    }
    lock_units_ = 0;
    ++resets_used_;
    return true;
}

}  // namespace ntk::gravity
