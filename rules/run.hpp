#pragma once
// The ways a game can be played and what one run of it adds up to. The marathon has no
// end but a top-out; the sprint ends the tick its fortieth line clears and keeps its start
// level; the ultra ends when its three minutes of ticks are spent. Every count is in whole
// ticks, so a run replays exactly from its seed and key stream.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/gravity.hpp"

namespace ntk::run {

enum class Mode { MARATHON, SPRINT, ULTRA };

inline constexpr std::array<Mode, 3> ALL_MODES = {Mode::MARATHON, Mode::SPRINT, Mode::ULTRA};

// "MARATHON", "SPRINT", "ULTRA".
std::string_view name(Mode mode);
std::optional<Mode> mode_named(std::string_view text);

inline constexpr std::int64_t SPRINT_LINES = 40;
inline constexpr std::int64_t ULTRA_SECONDS = 3 * 60;
inline constexpr std::int64_t ULTRA_TICKS = ULTRA_SECONDS * gravity::SIM_TICK_HZ;

// The whole milliseconds that `ticks` simulation ticks last (ticks x 1000 / 60, rounded
// down), so a time shown never runs ahead of the ticks played.
std::int64_t ms_for_ticks(std::int64_t ticks);
// "M:SS.hh" (minutes without a limit, then seconds and hundredths) for a count of ms.
std::string clock_text(std::int64_t ms);

// What one run has done so far: counted from the tick it enters play, reset with it.
struct RunStats {
    Mode mode = Mode::MARATHON;
    std::int64_t ticks = 0;
    std::int64_t pieces = 0;  // pieces locked
    std::int64_t lines = 0;   // lines cleared in this run (not those a start level credits)
    bool finished = false;    // a sprint or an ultra reached its end (not a top-out)
    friend bool operator==(const RunStats&, const RunStats&) = default;
};

// A sprint's lines still to clear, never below 0; none outside a sprint.
std::optional<std::int64_t> lines_left(const RunStats& run);
// An ultra's time still to play in ms, never below 0; none outside an ultra.
std::optional<std::int64_t> time_left_ms(const RunStats& run);
// Whether the run has met its mode's end (never for the marathon).
bool reached_end(const RunStats& run);

// Locked pieces per second and lines per minute of play, in hundredths (whole numbers, so
// every reader shows the same figure); 0 before the first tick.
std::int64_t pieces_per_second_x100(const RunStats& run);
std::int64_t lines_per_minute_x100(const RunStats& run);
// "12.34" for a value in hundredths.
std::string hundredths_text(std::int64_t value_x100);

// A run's result as its mode ranks it: a sprint by its ticks, the fewer the better; any
// other mode by its score, the more the better.
struct Result {
    Mode mode = Mode::MARATHON;
    std::int64_t ticks = 0;
    std::int64_t score = 0;
    friend bool operator==(const Result&, const Result&) = default;
};

// Whether `a` ranks above `b` (the same mode's): an equal result does not.
bool ranks_above(const Result& a, const Result& b);
// "SCORE {score}".
std::string score_text(std::int64_t score);
// "TIME {M:SS.hh}" for a sprint, score_text otherwise.
std::string result_text(const Result& result);

}  // namespace ntk::run
