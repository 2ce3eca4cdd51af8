#include "audio/music_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace ntk::music_settings {
namespace {

std::string describe(const MusicSettings& settings) {
    return "(" + std::string(settings.enabled ? "true" : "false") + ", " +
           std::to_string(settings.volume) + ")";
}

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
        EXPECT_NEAR(gain(row.step), row.amplitude, 0.00005);
    }
    EXPECT_EQ(gain(VOLUME_MAX), 1.0);
}

TEST(Gain, EffectiveGainIsSilentWhileOffAndTheStepGainWhileOn) {
    EXPECT_EQ(effective_gain(MusicSettings{false, 10}), 0.0);
    EXPECT_EQ(effective_gain(MusicSettings{false, 1}), 0.0);
    EXPECT_DOUBLE_EQ(effective_gain(DEFAULT), std::pow(10.0, -0.3));
    EXPECT_DOUBLE_EQ(effective_gain(MusicSettings{true, 3}), gain(3));
}

TEST(Operations, ChangeOnlyTheirOwnFieldAndClampAtTheEnds) {
    using Operation = MusicSettings (*)(const MusicSettings&);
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

// The cases are written as JSON text and parsed, so integers, reals and booleans
// reach the reader exactly as a file would deliver them.
struct MappingCase {
    const char* json;
    MusicSettings expected;
};

void PrintTo(const MappingCase& c, std::ostream* out) { *out << c.json; }

class FromMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(FromMapping, ReadsToleratingEveryBadField) {
    const MappingCase& c = GetParam();
    EXPECT_EQ(from_mapping(Mapping::parse(c.json)), c.expected) << c.json;
}

INSTANTIATE_TEST_SUITE_P(
    NotAnObject, FromMapping,
    testing::Values(MappingCase{R"([{"music_enabled": false, "music_volume": 3}])", DEFAULT},
                    MappingCase{R"("music_volume")", DEFAULT}, MappingCase{"3", DEFAULT},
                    MappingCase{"null", DEFAULT}, MappingCase{"false", DEFAULT}));

INSTANTIATE_TEST_SUITE_P(
    Schema, FromMapping,
    testing::Values(
        MappingCase{R"({"music_enabled": false, "music_volume": 3})", {false, 3}},
        MappingCase{R"({"schema": 1, "music_enabled": false, "music_volume": 3})", {false, 3}},
        MappingCase{R"({"schema": 1.0, "music_enabled": false, "music_volume": 3})", {false, 3}},
        MappingCase{R"({"schema": 1e0, "music_enabled": false, "music_volume": 3})", {false, 3}},
        MappingCase{R"({"schema": 2, "music_enabled": false, "music_volume": 3})", DEFAULT},
        MappingCase{R"({"schema": true, "music_enabled": false, "music_volume": 3})", DEFAULT},
        MappingCase{R"({"schema": "1", "music_enabled": false, "music_volume": 3})", DEFAULT},
        MappingCase{R"({"schema": null, "music_enabled": false, "music_volume": 3})", DEFAULT},
        MappingCase{R"({"schema": 1.5, "music_enabled": false, "music_volume": 3})", DEFAULT},
        MappingCase{R"({"schema": -1, "music_enabled": false, "music_volume": 3})", DEFAULT},
        MappingCase{R"({"schema": [1], "music_enabled": false, "music_volume": 3})", DEFAULT},
        // 2^32 + 1 and 2^64 - 1 must not wrap around to 1.
        MappingCase{R"({"schema": 4294967297, "music_enabled": false, "music_volume": 3})", DEFAULT},
        MappingCase{R"({"schema": 18446744073709551615, "music_enabled": false, "music_volume": 3})",
                    DEFAULT}));

INSTANTIATE_TEST_SUITE_P(
    Enabled, FromMapping,
    testing::Values(MappingCase{R"({})", {true, 8}},
                    MappingCase{R"({"music_enabled": false})", {false, 8}},
                    MappingCase{R"({"music_enabled": 1, "music_volume": 3})", {true, 3}},
                    MappingCase{R"({"music_enabled": 0, "music_volume": 3})", {true, 3}},
                    MappingCase{R"({"music_enabled": "false", "music_volume": 3})", {true, 3}},
                    MappingCase{R"({"music_enabled": null, "music_volume": 3})", {true, 3}}));

INSTANTIATE_TEST_SUITE_P(
    Volume, FromMapping,
    testing::Values(MappingCase{R"({"music_volume": "loud", "music_enabled": false})", {false, 8}},
                    MappingCase{R"({"music_enabled": false, "music_volume": 1})", {false, 1}},
                    MappingCase{R"({"music_enabled": false, "music_volume": 10})", {false, 10}},
                    MappingCase{R"({"music_enabled": false, "music_volume": 0})", {false, 8}},
                    MappingCase{R"({"music_enabled": false, "music_volume": 11})", {false, 8}},
                    MappingCase{R"({"music_enabled": false, "music_volume": -3})", {false, 8}},
                    MappingCase{R"({"music_enabled": false, "music_volume": true})", {false, 8}},
                    MappingCase{R"({"music_enabled": false, "music_volume": 3.0})", {false, 8}},
                    MappingCase{R"({"music_enabled": false, "music_volume": 3e0})", {false, 8}},
                    MappingCase{R"({"music_enabled": false, "music_volume": "3"})", {false, 8}},
                    MappingCase{R"({"music_enabled": false, "music_volume": null})", {false, 8}},
                    // 2^32 + 3 and 2^63 + 3 must not be cut down to 3.
                    MappingCase{R"({"music_enabled": false, "music_volume": 4294967299})", {false, 8}},
                    MappingCase{R"({"music_enabled": false, "music_volume": 9223372036854775811})",
                                {false, 8}}));

INSTANTIATE_TEST_SUITE_P(
    OtherKeys, FromMapping,
    testing::Values(MappingCase{R"({"volume": 3, "enabled": false, "extra": {"music_volume": 2}})",
                                {true, 8}},
                    MappingCase{R"({"music_volume": 2, "theme": "dark", "music_enabled": false})",
                                {false, 2}}));

TEST(ToMapping, WritesTheThreeKeysInOrderWithIntegerNumbers) {
    const Mapping mapping = to_mapping(DEFAULT);
    EXPECT_EQ(mapping.dump(), R"({"schema":1,"music_enabled":true,"music_volume":8})");
    EXPECT_TRUE(mapping.at("schema").is_number_integer());
    EXPECT_TRUE(mapping.at("music_volume").is_number_integer());
    EXPECT_EQ(to_mapping(MusicSettings{false, 3}).dump(),
              R"({"schema":1,"music_enabled":false,"music_volume":3})");
}

TEST(ToMapping, EverySettingReadsBackEqualAlsoThroughText) {
    for (const bool enabled : {true, false}) {
        for (int volume = VOLUME_MIN; volume <= VOLUME_MAX; ++volume) {
            const MusicSettings settings{enabled, volume};
            SCOPED_TRACE(describe(settings));
            EXPECT_EQ(from_mapping(to_mapping(settings)), settings);
            EXPECT_EQ(from_mapping(Mapping::parse(to_mapping(settings).dump())), settings);
        }
    }
}

TEST(FromMapping, AcceptsAnUnorderedJsonValueToo) {
    const nlohmann::json plain = nlohmann::json::parse(R"({"music_volume": 4, "music_enabled": false})");
    EXPECT_EQ(from_mapping(plain), (MusicSettings{false, 4}));
}

}  // namespace
}  // namespace ntk::music_settings
