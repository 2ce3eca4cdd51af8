/*
 * Checks the volume scale and the pure operations on music settings. Steps run from 1 to 10 and
 * map to a gain that is zero while music is off. The operations return new settings, so the tests
 * chain them and compare whole values.
 */
#include "audio/music_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ntk::music_settings {
namespace {

std::string describe(const MusicSettings& settings) {
    return "(" + std::string(settings.enabled ? "true" : "false") + ", " +
           std::to_string(settings.volume) + ")";
}

// Steps are 3 dB apart and end at 0 dB: step 8 is -6 dB, and 10^(-6 / 20) is 0.5012.
TEST(Gain, EveryStepMatchesItsDecibelsAndFourPlaceAmplitude) {
    struct Row {
        int step;
        double db;
        double amplitude;
    };
    const std::vector<Row> table{
        {1, -27, 0.0447}, {2, -24, 0.0631}, {3, -21, 0.0891}, {4, -18, 0.1259},
        {5, -15, 0.1778}, {6, -12, 0.2512}, {7, -9, 0.3548},  {8, -6, 0.5012},
        {9, -3, 0.7079},  {10, 0, 1.0000},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.step);
        EXPECT_NEAR(20.0 * std::log10(gain(row.step)), row.db, 1e-9);
        // Half a unit in the fourth decimal, since the table is rounded; the decibel check above
        // is the strict one.
        EXPECT_NEAR(gain(row.step), row.amplitude, 0.00005);
    }
    EXPECT_EQ(gain(VOLUME_MAX), 1.0);
}

TEST(Gain, EffectiveGainIsSilentWhileOffAndTheStepGainWhileOn) {
    EXPECT_EQ(effective_gain(MusicSettings{false, 10}), 0.0);
    EXPECT_EQ(effective_gain(MusicSettings{false, 1}), 0.0);
    // The default is step 8, whose -6 dB is an amplitude of 10^-0.3.
    EXPECT_DOUBLE_EQ(effective_gain(DEFAULT), std::pow(10.0, -0.3));
    EXPECT_DOUBLE_EQ(effective_gain(MusicSettings{true, 3}), gain(3));
}

TEST(Operations, ChangeOnlyTheirOwnFieldAndClampAtTheEnds) {
    using Operation = MusicSettings (*)(const MusicSettings&);
    // All three operations share one signature, so a plain function pointer can hold any of them.
    struct Case {
        const char* operation_name;
        Operation operation;
        MusicSettings start;
        MusicSettings expected;
    };
    const std::vector<Case> cases{
        {"louder", louder, {true, 8}, {true, 9}},
        {"louder", louder, {true, 10}, {true, 10}},
        {"louder", louder, {false, 4}, {false, 5}},  // never turns music on
        {"louder", louder, {false, 10}, {false, 10}},
        {"quieter", quieter, {true, 8}, {true, 7}},
        {"quieter", quieter, {true, 1}, {true, 1}},
        {"quieter", quieter, {false, 2}, {false, 1}},
        {"toggled", toggled, {true, 8}, {false, 8}},
        {"toggled", toggled, {false, 1}, {true, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation_name) + " of " + describe(c.start));
        EXPECT_EQ(c.operation(c.start), c.expected);
    }
}

TEST(Operations, TenStepsUpAndDownCoverTheWholeScale) {
    MusicSettings settings{true, VOLUME_MIN};
    // Nine presses lead from 1 to 10, and the other three must stay at the limit. The way down
    // works the same.
    for (int press = 0; press < 12; ++press) {
        settings = louder(settings);
    }
    EXPECT_EQ(settings, (MusicSettings{true, VOLUME_MAX}));
    for (int press = 0; press < 12; ++press) {
        settings = quieter(settings);
    }
    EXPECT_EQ(settings, (MusicSettings{true, VOLUME_MIN}));
    EXPECT_EQ(toggled(toggled(settings)), settings);
}

}  // namespace
}  // namespace ntk::music_settings
