/*
 * Checks the arithmetic behind a run's statistics: ticks to milliseconds to clock text, what is
 * left of a goal, the rates, and the mode names. Each function takes plain values or a RunStats
 * built on the spot, so the tests share no state. The expected numbers pin the rounding, which
 * goes down, and the results at zero ticks and past the end of a run.
 */
#include "rules/run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ntk::run {
namespace {

TEST(Run, TicksBecomeMillisecondsRoundedDownAndAClockToTheHundredth) {
    struct Case {
        std::int64_t ticks;
        std::int64_t ms;
        std::string clock;
    };
    // The rows match 60 ticks to a second: 59 ticks are 983.33 ms, cut to 983 and then shown as
    // 0.98. The last row shows that minutes run past 99 instead of rolling over into hours.
    const Case cases[] = {
        {0, 0, "0:00.00"},
        {1, 16, "0:00.01"},
        {3, 50, "0:00.05"},
        {59, 983, "0:00.98"},
        {60, 1000, "0:01.00"},
        {3599, 59983, "0:59.98"},
        {3600, 60000, "1:00.00"},
        {ULTRA_TICKS, 180000, "3:00.00"},
        {360000, 6000000, "100:00.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ms_for_ticks(c.ticks), c.ms) << c.ticks;
        EXPECT_EQ(clock_text(ms_for_ticks(c.ticks)), c.clock) << c.ticks;
    }
}

TEST(Run, OnlyItsOwnModeHasLinesOrTimeLeftAndAnEnd) {
    // Three lines over the goal of 40, so the remainder must stop at 0 and not turn negative.
    const RunStats sprint{.mode = Mode::SPRINT, .ticks = 900, .lines = 43};
    EXPECT_EQ(lines_left(sprint), 0);
    EXPECT_EQ(lines_left(RunStats{.mode = Mode::SPRINT, .lines = 12}), 28);
    EXPECT_EQ(time_left_ms(sprint), std::nullopt);
    EXPECT_TRUE(reached_end(sprint));
    EXPECT_FALSE(reached_end(RunStats{.mode = Mode::SPRINT, .lines = 39}));

    const RunStats ultra{.mode = Mode::ULTRA, .ticks = ULTRA_TICKS - 60, .lines = 50};
    EXPECT_EQ(time_left_ms(ultra), 1000);
    EXPECT_EQ(lines_left(ultra), std::nullopt);
    EXPECT_FALSE(reached_end(ultra));
    // Five ticks past the limit: the run counts as ended and the time left is held at 0.
    EXPECT_TRUE(reached_end(RunStats{.mode = Mode::ULTRA, .ticks = ULTRA_TICKS + 5}));
    EXPECT_EQ(time_left_ms(RunStats{.mode = Mode::ULTRA, .ticks = ULTRA_TICKS + 5}), 0);

    const RunStats marathon{.mode = Mode::MARATHON, .ticks = 10 * ULTRA_TICKS, .lines = 900};
    EXPECT_FALSE(reached_end(marathon));
    EXPECT_EQ(lines_left(marathon), std::nullopt);
    EXPECT_EQ(time_left_ms(marathon), std::nullopt);
}

TEST(Run, RatesAreHundredthsOfPlayTimeAndZeroBeforeAnyTick) {
    // 100 pieces and 40 lines in 60 seconds.
    const RunStats run{.ticks = 3600, .pieces = 100, .lines = 40};
    // 100 pieces in 60 seconds are 1.666 per second, kept as the whole number 166 because
    // fractions are dropped.
    EXPECT_EQ(pieces_per_second_x100(run), 166);
    EXPECT_EQ(lines_per_minute_x100(run), 4000);
    EXPECT_EQ(hundredths_text(166), "1.66");
    EXPECT_EQ(hundredths_text(4000), "40.00");
    EXPECT_EQ(hundredths_text(7), "0.07");
    // With no ticks played there is no time to divide by, so the rate is defined as 0.
    EXPECT_EQ(pieces_per_second_x100(RunStats{.pieces = 3}), 0);
    EXPECT_EQ(lines_per_minute_x100(RunStats{.lines = 3}), 0);
}

TEST(Run, ModesAreNamedBothWays) {
    for (const Mode mode : ALL_MODES) {
        EXPECT_EQ(mode_named(name(mode)), mode);
    }
    EXPECT_EQ(mode_named("sprint"), std::nullopt);
    EXPECT_EQ(mode_named(""), std::nullopt);
}

}  // namespace
}  // namespace ntk::run
