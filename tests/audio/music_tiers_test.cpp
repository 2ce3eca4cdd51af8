/*
 * Checks how levels map to the ten music tiers and how tiers map to track files. Some checks run
 * at build time: the concepts test whether a call compiles for a given argument type.
 */
#include "audio/music_tiers.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/expect_error.hpp"

namespace ntk::music_tiers {
namespace {

template <class T>
concept AcceptedAsLevel = requires(T level) {
    tier_for_level(level);
};
template <class T>
concept AcceptedAsTier = requires(T tier) {
    track_path(tier);
};

static_assert(AcceptedAsLevel<int> && AcceptedAsLevel<std::int64_t>);
// A bool or floating-point value would normally convert to an integer silently, so the functions
// have to reject these types themselves.
static_assert(!AcceptedAsLevel<bool> && !AcceptedAsLevel<double> && !AcceptedAsLevel<float>);
static_assert(AcceptedAsTier<int>);
static_assert(!AcceptedAsTier<bool> && !AcceptedAsTier<double>);

// The cases sit around the wrap. Level 20 gives (20 - 1) % 10 + 1 = 10 and level 21 gives 1; a
// plain remainder would give 0 for level 20.
TEST(TierForLevel, CyclesThroughTheTenTiers) {
    const struct {
        std::int64_t level;
        int tier;
    } cases[] = {{1, 1}, {2, 2}, {9, 9}, {10, 10}, {11, 1}, {20, 10}, {21, 1}, {100, 10}, {101, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(tier_for_level(c.level), c.tier) << "level " << c.level;
    }
}

// Returns the message of the expected exception, so tests can compare its full text.
std::string refusal(auto&& call) {
    return ntk::testing::message_of<std::invalid_argument>(call);
}

TEST(TierForLevel, RefusesALevelBelowOne) {
    EXPECT_EQ(refusal([] { tier_for_level(0); }), "level must be >= 1, got 0");
    EXPECT_EQ(refusal([] { tier_for_level(-7); }), "level must be >= 1, got -7");
}

TEST(TrackPath, NamesEveryTierWithTwoDigits) {
    const std::filesystem::path folder = "/base/assets/music";
    EXPECT_EQ(track_path(1, folder), folder / "anthem_tier01.ogg");
    EXPECT_EQ(track_path(10, folder), folder / "anthem_tier10.ogg");
    const auto paths = track_paths(folder);
    // Asserted, because the loop below indexes by tier and must not run past a shorter list.
    ASSERT_EQ(paths.size(), static_cast<std::size_t>(TIER_COUNT));
    for (int tier = 1; tier <= TIER_COUNT; ++tier) {
        EXPECT_EQ(paths[static_cast<std::size_t>(tier - 1)], track_path(tier, folder));
    }
}

// Tries the nearest value on either side of the range.
TEST(TrackPath, RefusesATierOutsideTheTen) {
    EXPECT_EQ(refusal([] { track_path(11); }), "tier must be in 1..10, got 11");
    EXPECT_EQ(refusal([] { track_path(0); }), "tier must be in 1..10, got 0");
}

TEST(MusicDir, LiesBesideTheProgramNotInTheWorkingDirectory) {
    const std::filesystem::path dir = music_dir();
    EXPECT_TRUE(dir.is_absolute()) << dir;
    EXPECT_EQ(dir.filename(), "music");
    EXPECT_EQ(dir.parent_path().filename(), "assets");
    // Without a folder argument, track_path falls back to music_dir.
    EXPECT_EQ(track_path(3), dir / "anthem_tier03.ogg");
}

}  // namespace
}  // namespace ntk::music_tiers
