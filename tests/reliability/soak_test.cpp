// Random play through the whole application, offscreen, with memory watched: once the
// caches have filled, nothing may keep growing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/soak/soak.hpp"

namespace ntk::soak {
namespace {

// Sized for CI: a few minutes of play in the optimised build, less under the sanitizer,
// which runs every frame many times slower. NTK_SOAK_FRAMES asks for a longer run.
constexpr std::int64_t CI_FRAMES = UNDER_ADDRESS_SANITIZER ? 3'000 : 20'000;
// The store of rendered text runs is bounded (512 runs, several MiB) and starts over when
// full; a run this short may end while it is fuller than it was during the warm-up, and
// its runs widen as the score gains digits. The tolerance leaves it that room and still
// catches a leak of a few hundred bytes a frame. Under the sanitizer the run is shorter
// still, so only a gross leak is caught there.
constexpr std::int64_t HEAP_TOLERANCE_BYTES =
    (UNDER_ADDRESS_SANITIZER ? 16 : 4) * 1024 * 1024;
constexpr std::int64_t RSS_TOLERANCE_BYTES = 8 * 1024 * 1024;

std::int64_t frames_asked() {
    const char* asked = std::getenv("NTK_SOAK_FRAMES");
    return asked ? std::stoll(asked) : CI_FRAMES;
}

TEST(Soak, RandomPlayRunsOnAndMemoryStaysFlat) {
    SoakOptions options;
    options.seed = 20240611;
    options.frames = frames_asked();
    options.warmup_frames = options.frames / 2;
    const SoakReport report = run_soak(options);
    std::cout << describe(report);

    EXPECT_EQ(report.frames_stepped, options.frames);
    // Only frames that changed the state go undrawn.
    EXPECT_GT(report.frames_composited, options.frames * 9 / 10);
    // The run covered what it should: games that ended and began again, levels gained,
    // pauses, the music keys.
    EXPECT_GE(report.tally.games, 2);
    EXPECT_GT(report.tally.max_level, 1);
    EXPECT_GT(report.tally.pauses, 0);
    EXPECT_GT(report.tally.settings_keys, 0);
    for (const char* state : {"TITLE", "PLAYING", "PAUSED", "GAME_OVER"}) {
        EXPECT_GT(report.frames_by_state.count(state), 0u) << state;
    }
    EXPECT_LE(report.heap_growth(), HEAP_TOLERANCE_BYTES);
    if (!UNDER_ADDRESS_SANITIZER) {
        EXPECT_LE(report.rss_growth(), RSS_TOLERANCE_BYTES);
    }
}

}  // namespace
}  // namespace ntk::soak
