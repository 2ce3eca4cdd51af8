/*
 * Turns a run's raw counters into its end condition, remaining goal, rates and display text. Times
 * start as tick counts, become milliseconds in ms_for_ticks() and are cut to hundredths in
 * clock_text(). The arithmetic is integer throughout and rounds down, so equal counters give equal
 * text.
 */
#include "rules/run.hpp"

#include <algorithm>
#include <cstdio>

namespace ntk::run {

namespace {

constexpr std::int64_t MS_PER_SECOND = 1000;
constexpr std::int64_t SECONDS_PER_MINUTE = 60;

// `count` per `per_ticks` ticks of play, in hundredths; rounded down.
std::int64_t rate_x100(std::int64_t count, std::int64_t ticks, std::int64_t per_ticks) {
    // A run that has not ticked yet would otherwise divide by zero.
    if (ticks <= 0) {
        return 0;
    }
    // Multiplying first keeps the fraction: 7 pieces in 600 ticks at 60 ticks per second is 7 * 60
    // * 100 / 600 = 70, shown as 0.70.
    return count * per_ticks * 100 / ticks;
}

}  // namespace

std::string_view name(Mode mode) {
    switch (mode) {
        case Mode::MARATHON:
            return "MARATHON";
        case Mode::SPRINT:
            return "SPRINT";
        case Mode::ULTRA:
            return "ULTRA";
    }
    return "?";
}

std::optional<Mode> mode_named(std::string_view text) {
    for (const Mode mode : ALL_MODES) {
        if (name(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

std::int64_t ms_for_ticks(std::int64_t ticks) {
    return ticks * MS_PER_SECOND / gravity::SIM_TICK_HZ;
}

std::string clock_text(std::int64_t ms) {
    // 83456 ms becomes 8345 hundredths, then 83 whole seconds, and prints as 1:23.45. A negative
    // time prints as 0:00.00.
    const std::int64_t hundredths = std::max<std::int64_t>(ms, 0) / 10;
    const std::int64_t seconds = hundredths / 100;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld",
                  static_cast<long long>(seconds / SECONDS_PER_MINUTE),
                  static_cast<long long>(seconds % SECONDS_PER_MINUTE),
                  static_cast<long long>(hundredths % 100));
    return text;
}

std::optional<std::int64_t> lines_left(const RunStats& run) {
    if (run.mode != Mode::SPRINT) {
        return std::nullopt;
    }
    // One clear can overshoot the goal: from 38 lines, a four-row clear gives 42, and the clamp
    // turns -2 into 0.
    return std::max<std::int64_t>(SPRINT_LINES - run.lines, 0);
}

std::optional<std::int64_t> time_left_ms(const RunStats& run) {
    if (run.mode != Mode::ULTRA) {
        return std::nullopt;
    }
    return ms_for_ticks(std::max<std::int64_t>(ULTRA_TICKS - run.ticks, 0));
}

bool reached_end(const RunStats& run) {
    switch (run.mode) {
        case Mode::SPRINT:
            return run.lines >= SPRINT_LINES;
        case Mode::ULTRA:
            return run.ticks >= ULTRA_TICKS;
        case Mode::MARATHON:
            break;
    }
    return false;
}

std::int64_t pieces_per_second_x100(const RunStats& run) {
    return rate_x100(run.pieces, run.ticks, gravity::SIM_TICK_HZ);
}

std::int64_t lines_per_minute_x100(const RunStats& run) {
    // The unit here is the ticks in a minute, so 40 lines in 7200 ticks at 60 per second give
    // 2000, or 20.00.
    return rate_x100(run.lines, run.ticks, gravity::SIM_TICK_HZ * SECONDS_PER_MINUTE);
}

std::string hundredths_text(std::int64_t value_x100) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(value_x100 / 100),
                  static_cast<long long>(value_x100 % 100));
    return text;
}

// The mode is read from `a` alone, so both results must share it. The strict comparisons make
// equal results rank neither way, as a sort's ordering requires.
bool ranks_above(const Result& a, const Result& b) {
    if (a.mode == Mode::SPRINT) {
        return a.ticks < b.ticks;
    }
    return a.score > b.score;
}

std::string score_text(std::int64_t score) {
    return "SCORE " + std::to_string(score);
}

std::string result_text(const Result& result) {
    if (result.mode == Mode::SPRINT) {
        return "TIME " + clock_text(ms_for_ticks(result.ticks));
    }
    return score_text(result.score);
}

}  // namespace ntk::run
