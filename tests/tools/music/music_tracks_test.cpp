/*
 * Checks the built anthem files against the plan for their tier: format, length, loudness, loop
 * seam, rising tempo, growing arrangement and distinct contents. Tiers run from 1 to TIER_COUNT,
 * and `built_track` turns a tier into a path under NTK_TEST_MUSIC_DIR, which is fixed at compile
 * time. The last test runs the generator afresh and compares its files with the built ones, so the
 * tracks must exist before the suite runs.
 */
#include "tests/support/temp_folder.hpp"
#include "tools/music/anthem.hpp"
#include "tools/music/ogg_codec.hpp"
#include "tools/music/track_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ntk::anthem {
namespace {

namespace fs = std::filesystem;

std::string track_name(int tier) {
    char name[32];
    // Two digits at least, so tier 7 gives anthem_tier07.ogg; the generator must write the same
    // names, since the last test looks them up in both folders.
    std::snprintf(name, sizeof name, "anthem_tier%02d.ogg", tier);
    return name;
}

fs::path built_track(int tier) { return fs::path(NTK_TEST_MUSIC_DIR) / track_name(tier); }

std::vector<int> all_tiers() {
    std::vector<int> tiers;
    for (int tier = 1; tier <= TIER_COUNT; ++tier) {
        tiers.push_back(tier);
    }
    return tiers;
}

class BuiltTrack : public ::testing::TestWithParam<int> {};

TEST_P(BuiltTrack, IsAWholeNumberOfBarsOfUnclippedSeamlessStereo) {
    const int tier = GetParam();
    const track_check::TrackReport report = track_check::check_track(built_track(tier));
    ASSERT_TRUE(report.ok()) << report.message;
    EXPECT_EQ(report.rate, 44100);
    EXPECT_EQ(report.channels, 2);
    EXPECT_GE(report.seconds, 20.0);
    EXPECT_LE(report.seconds, 40.0);
    const TierPlan plan = plan_for(tier);
    // The length must match the plan to the frame; the remainder check below then shows the loop
    // ends on a bar line, so the beat carries over the wrap.
    EXPECT_EQ(report.frames, loop_frames(plan));
    EXPECT_EQ(report.frames % bar_frames(plan), 0);
    EXPECT_LE(report.peak_dbfs, -1.0);
    EXPECT_NEAR(report.rms_dbfs, -16.0, 1.0);
    EXPECT_LT(report.seam, 0.5) << "the loop jumps where it wraps";
}

// Cases are named by index from 0, so a failure ending in /0 is tier 1.
INSTANTIATE_TEST_SUITE_P(AllTiers, BuiltTrack, ::testing::ValuesIn(all_tiers()));

TEST(BuiltTracks, SoundEquallyLoudWhileTheTempoRisesTierByTier) {
    // Starting values that the first track replaces: its RMS lies below 0 and above -100 dBFS, and
    // no bar lasts 1e9 seconds.
    double quietest = 0.0;
    double loudest = -100.0;
    double previous_seconds_per_bar = 1e9;
    for (const int tier : all_tiers()) {
        const track_check::TrackReport report = track_check::check_track(built_track(tier));
        ASSERT_TRUE(report.ok()) << report.message;
        quietest = std::min(quietest, report.rms_dbfs);
        loudest = std::max(loudest, report.rms_dbfs);
        const double seconds_per_bar = report.seconds / BARS;
        EXPECT_LT(seconds_per_bar, previous_seconds_per_bar) << "tier " << tier;
        previous_seconds_per_bar = seconds_per_bar;
    }
    // Tighter than the check on one track: RMS levels of -16.9 and -15.1 dBFS each pass there, but
    // are 1.8 dB apart here.
    EXPECT_LE(loudest - quietest, 1.0);
    EXPECT_NEAR(plan_for(1).bpm, 96.0, 4.0);
    EXPECT_NEAR(plan_for(TIER_COUNT).bpm, 168.0, 4.0);
}

TEST(BuiltTracks, TheArrangementOnlyGrowsWithTheTier) {
    const auto layers = [](const TierPlan& p) {
        return std::vector<bool>{p.pad, p.drums, p.arpeggio, p.counter_melody, p.hats, p.march_snare, p.horn_double,
                                 p.chord_stabs, p.toms, p.busy_hats, p.crash, p.driving_bass};
    };
    const TierPlan first = plan_for(1);
    for (const bool layer : layers(first)) {
        EXPECT_FALSE(layer) << "the first tier is bass and lead alone";
    }
    for (int tier = 2; tier <= TIER_COUNT; ++tier) {
        const std::vector<bool> before = layers(plan_for(tier - 1));
        const std::vector<bool> now = layers(plan_for(tier));
        for (std::size_t i = 0; i < now.size(); ++i) {
            // Fails just when the tier before had the layer and this one lacks it; gaining a layer
            // or keeping it absent passes.
            EXPECT_TRUE(now[i] || !before[i]) << "tier " << tier << " drops layer " << i;
        }
    }
    for (const bool layer : layers(plan_for(TIER_COUNT))) {
        EXPECT_TRUE(layer) << "the last tier plays everything";
    }
    EXPECT_THROW(plan_for(0), std::invalid_argument);
    EXPECT_THROW(plan_for(TIER_COUNT + 1), std::invalid_argument);
}

TEST(BuiltTracks, AreTenDifferentPieces) {
    std::vector<std::vector<unsigned char>> seen;
    for (const int tier : all_tiers()) {
        const std::vector<unsigned char> bytes = ogg_codec::read_file(built_track(tier));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), bytes), 0) << "tier " << tier;
        seen.push_back(bytes);
    }
}

// Covers each lead voice and every layer: the first, a middle and the last tier.
TEST(Generator, WritesTheSameBytesEveryTime) {
    // A folder of its own: two runs of the suite at once must not share one.
    const testing::TempFolder folder;
    const fs::path& dir = folder.path();
    const std::vector<int> tiers{1, 6, TIER_COUNT};
    // The quotes keep a path with spaces as one argument; the tier numbers follow it unquoted.
    std::string command = std::string("\"") + NTK_TEST_MUSIC_GEN + "\" \"" + dir.string() + "\"";
    for (const int tier : tiers) {
        command += " " + std::to_string(tier);
    }
    command += " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const int tier : tiers) {
        // Comparing inside EXPECT_TRUE keeps a mismatch to the short message instead of printing
        // elements of both files.
        EXPECT_TRUE(ogg_codec::read_file(dir / track_name(tier)) == ogg_codec::read_file(built_track(tier)))
            << "tier " << tier << " came out different";
    }
}

}  // namespace
}  // namespace ntk::anthem
