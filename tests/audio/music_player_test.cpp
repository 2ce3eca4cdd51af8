/*
 * Checks the music player by feeding it game states and levels through observe and comparing the
 * exact backend calls that follow. The player alternates between two channels, so most
 * expectations depend on what earlier steps left playing, fading or paused. Volume changes are
 * counted apart from these transport calls, which lets tests show that settings never start or
 * stop a track. Further tests cover refused arguments, tracks that cannot be loaded, and the
 * silent player that results when the backend does not open.
 */
#include "audio/audio.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/audio/recording_backend.hpp"
#include "tests/audio/tiny_ogg.hpp"

namespace ntk::audio {
namespace {

using game::GameState;
using testing::Call;
using testing::RecordingBackend;

constexpr int FOREVER = LOOP_FOREVER;

// A player over a recording backend that the test can still read.
struct Recorded {
    // Ends by draining the recorded calls, so a test's first step sees only its own.
    explicit Recorded(std::int64_t start_level,
                      const MusicSettings& settings = music_settings::DEFAULT, bool opens = true) {
        auto owned = std::make_unique<RecordingBackend>(opens);
        backend = owned.get();
        player.emplace(start_level, std::move(owned), testing::fake_tracks(), settings);
        backend->take_calls();
    }
    // Borrowed from the player, which owns the backend, so it must not be used after the player is
    // gone.
    RecordingBackend* backend = nullptr;
    std::optional<MusicPlayer> player;
};

// One observe call and everything expected right after it. The calls are the complete list for
// that step, in order, so an empty list means the backend was left alone. The tier is the one in
// use, while the target tier is the one the state and level ask for; they differ when nothing has
// been started.
struct Step {
    const char* event;
    GameState state;
    std::int64_t level;
    std::vector<Call> calls;
    std::optional<int> tier;
    std::optional<int> target_tier;
    bool paused;
};

// All steps run on the same player, so each one builds on the state left by those before it.
// Taking the calls also clears them, which keeps one step's calls out of the next comparison.
void run_steps(Recorded& music, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event);
        music.player->observe(step.state, step.level);
        EXPECT_EQ(music.backend->take_calls(), step.calls);
        EXPECT_EQ(music.player->tier(), step.tier);
        EXPECT_EQ(music.player->target_tier(), step.target_tier);
        EXPECT_EQ(music.player->paused(), step.paused);
    }
}

// A level up first stops the idle channel, which may still be fading from the previous change,
// then fades out the current one and fades in the new tier on the freed channel. So tier 2 goes to
// channel 1 and tier 3 back to channel 0. Pause, resume and game over address both channels, since
// both can be sounding during a crossfade. Observing an unchanged state makes no call, so observe
// can run every frame.
TEST(MusicPlayer, FollowsTheGameThroughAWholeSession) {
    Recorded music(1);
    run_steps(
        music,
        {
            {"first title frame",
             GameState::TITLE,
             1,
             {testing::play(0, 1, FOREVER, 0)},
             1,
             1,
             false},
            {"title again", GameState::TITLE, 1, {}, 1, 1, false},
            {"title to play at the start level", GameState::PLAYING, 1, {}, 1, 1, false},
            {"level up",
             GameState::PLAYING,
             2,
             {testing::stop(1), testing::fadeout(0, CROSSFADE_MS),
              testing::play(1, 2, FOREVER, CROSSFADE_MS)},
             2,
             2,
             false},
            {"same level again", GameState::PLAYING, 2, {}, 2, 2, false},
            {"next level up swaps the channels back",
             GameState::PLAYING,
             3,
             {testing::stop(0), testing::fadeout(1, CROSSFADE_MS),
              testing::play(0, 3, FOREVER, CROSSFADE_MS)},
             3,
             3,
             false},
            {"pause", GameState::PAUSED, 3, {testing::pause(0), testing::pause(1)}, 3, 3, true},
            {"paused again", GameState::PAUSED, 3, {}, 3, 3, true},
            {"resume",
             GameState::PLAYING,
             3,
             {testing::unpause(0), testing::unpause(1)},
             3,
             3,
             false},
            {"game over",
             GameState::GAME_OVER,
             3,
             {testing::fadeout(0, GAME_OVER_FADE_MS), testing::fadeout(1, GAME_OVER_FADE_MS)},
             std::nullopt,
             std::nullopt,
             false},
            {"game over again", GameState::GAME_OVER, 3, {}, std::nullopt, std::nullopt, false},
            {"restart cuts the fade and starts the start tier at once",
             GameState::PLAYING,
             1,
             {testing::stop(0), testing::stop(1), testing::play(0, 1, FOREVER, 0)},
             1,
             1,
             false},
            {"playing on", GameState::PLAYING, 1, {}, 1, 1, false},
        });
}

// The title step passes level 1 but expects tier 10, so on the title the start level decides and
// not the observed one. Starting at level 10 then needs no call, and level 11 gives (11 - 1) % 10
// + 1 = 1.
TEST(MusicPlayer, TheTitlePlaysTheStartTierAndTheFirstLevelUpWrapsToTierOne) {
    Recorded music(10);
    EXPECT_EQ(music.player->start_tier(), 10);
    run_steps(music,
              {
                  {"title", GameState::TITLE, 1, {testing::play(0, 10, FOREVER, 0)}, 10, 10, false},
                  {"start at level 10", GameState::PLAYING, 10, {}, 10, 10, false},
                  {"level 11",
                   GameState::PLAYING,
                   11,
                   {testing::stop(1), testing::fadeout(0, CROSSFADE_MS),
                    testing::play(1, 1, FOREVER, CROSSFADE_MS)},
                   1,
                   1,
                   false},
              });
}

TEST(MusicPlayer, AGameOverWhilePausedCutsAtOnceAndTheRestartNeedsNoStop) {
    // The rules never end a paused game, but the player must stay consistent if asked.
    Recorded music(1);
    // Paused channels are stopped instead of faded. Nothing is left to cut afterwards, so the
    // restart is a single play, unlike the restart after a normal game over, which stops both
    // channels first.
    run_steps(
        music,
        {
            {"title", GameState::TITLE, 1, {testing::play(0, 1, FOREVER, 0)}, 1, 1, false},
            {"pause", GameState::PAUSED, 1, {testing::pause(0), testing::pause(1)}, 1, 1, true},
            {"game over",
             GameState::GAME_OVER,
             1,
             {testing::stop(0), testing::stop(1)},
             std::nullopt,
             std::nullopt,
             false},
            {"restart", GameState::PLAYING, 1, {testing::play(0, 1, FOREVER, 0)}, 1, 1, false},
        });
}

// With no track started there is nothing to pause: the player records target tier 4 but does not
// count as paused. The next step therefore begins with a play and not an unpause.
TEST(MusicPlayer, PausingBeforeAnythingPlaysDoesNothing) {
    Recorded music(1);
    run_steps(
        music,
        {
            {"paused first", GameState::PAUSED, 4, {}, std::nullopt, 4, false},
            {"then play", GameState::PLAYING, 4, {testing::play(0, 4, FOREVER, 0)}, 4, 4, false},
        });
}

TEST(MusicPlayer, ConstructionOpensLoadsInTierOrderAndAppliesTheSettings) {
    auto owned = std::make_unique<RecordingBackend>();
    // The reference is taken before the move and stays valid because the player keeps the backend
    // alive.
    RecordingBackend& backend = *owned;
    const MusicPlayer player(1, std::move(owned), testing::fake_tracks(), MusicSettings{true, 6});
    EXPECT_EQ(backend.open_calls(), 1);
    EXPECT_EQ(backend.loaded(), testing::fake_tracks());
    EXPECT_FALSE(player.silent());
    EXPECT_DOUBLE_EQ(player.output_gain(), music_settings::gain(6));
    // One call per track, so construction sets each volume once.
    EXPECT_EQ(backend.volume_calls(), music_tiers::TIER_COUNT);
    for (const auto& volume : backend.volumes()) {
        EXPECT_EQ(volume, music_settings::gain(6));
    }
    EXPECT_TRUE(backend.take_calls().empty()) << "construction must not start anything";
    // No tier is chosen until the first observe, not even the start tier.
    EXPECT_EQ(player.tier(), std::nullopt);
    EXPECT_EQ(player.target_tier(), std::nullopt);
}

TEST(MusicPlayer, MusicOffAndOnWhilePausedOnlyChangesTheSoundVolumes) {
    Recorded music(1);
    music.player->observe(GameState::PLAYING, 1);
    music.player->observe(GameState::PAUSED, 1);
    music.backend->take_calls();
    // Construction has already set volumes, so the later check counts from here: two changes over
    // ten tracks add 20 calls.
    const int volume_calls = music.backend->volume_calls();

    music.player->apply_settings(MusicSettings{false, 8});
    EXPECT_EQ(music.player->output_gain(), 0.0);
    for (const auto& volume : music.backend->volumes()) {
        EXPECT_EQ(volume, 0.0);
    }
    music.player->apply_settings(MusicSettings{true, 8});
    EXPECT_DOUBLE_EQ(music.player->output_gain(), music_settings::gain(8));
    for (const auto& volume : music.backend->volumes()) {
        EXPECT_EQ(volume, music_settings::gain(8));
    }
    EXPECT_EQ(music.backend->volume_calls(), volume_calls + 2 * music_tiers::TIER_COUNT);
    EXPECT_TRUE(music.backend->take_calls().empty());
    EXPECT_TRUE(music.player->paused());
}

// The player compares gains, not settings. Going from off at 8 to off at 3 and back keeps the gain
// at 0.0, so no volume is sent.
TEST(MusicPlayer, SettingsWithTheSameGainMakeNoCall) {
    Recorded music(1, MusicSettings{false, 8});
    const int volume_calls = music.backend->volume_calls();
    // Off at any volume is the same silence.
    music.player->apply_settings(MusicSettings{false, 3});
    music.player->apply_settings(MusicSettings{false, 8});
    EXPECT_EQ(music.backend->volume_calls(), volume_calls);
}

TEST(MusicPlayer, RefusesBadArgumentsBeforeTouchingTheBackend) {
    auto owned = std::make_unique<RecordingBackend>();
    // The constructor throws and may take the backend with it, so the counts are read through the
    // record and not through a backend pointer.
    const auto record = owned->record();
    auto nine = testing::fake_tracks();
    nine.pop_back();
    try {
        MusicPlayer(1, std::move(owned), nine);
        // Reached only if the constructor did not throw.
        ADD_FAILURE() << "nine tracks were accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "expected 10 tracks, got 9");
    }
    EXPECT_EQ(record->open_calls, 0);
    EXPECT_THROW(MusicPlayer(0, std::make_unique<RecordingBackend>(), testing::fake_tracks()),
                 std::invalid_argument);
}

// The backend is told to refuse the third track. Index 2 is tier 3, and loading stops there, so
// only the first two tracks are recorded as loaded.
TEST(MusicPlayer, AnUndecodableTrackRaisesForItsTierWithTheCauseAttached) {
    const auto tracks = testing::fake_tracks();
    auto owned = std::make_unique<RecordingBackend>(true, std::set{tracks[2]});
    const auto record = owned->record();
    try {
        MusicPlayer(1, std::move(owned), tracks);
        ADD_FAILURE() << "no TrackLoadError";
    } catch (const TrackLoadError& error) {
        EXPECT_EQ(error.tier(), 3);
        EXPECT_EQ(error.path(), tracks[2]);
        EXPECT_EQ(std::string(error.what()), "music tier 3: cannot load " + tracks[2].string());
        EXPECT_EQ(record->loaded, (std::vector{tracks[0], tracks[1]}));
        try {
            // Throws the attached cause into the inner handler. If there is none it simply
            // returns, and the next line reports the failure.
            std::rethrow_if_nested(error);
            ADD_FAILURE() << "no cause attached";
        } catch (const std::runtime_error& cause) {
            EXPECT_NE(std::string(cause.what()).find("not an Ogg Vorbis stream"),
                      std::string::npos);
        }
    }
}

TEST(SilentMusicPlayer, FollowsTheLevelButNeverCallsTheBackend) {
    const testing::TempFolder folder;
    // The track files have to exist even though no sound is loaded, because a silent player still
    // refuses a missing one.
    const auto tracks = testing::write_tiny_tracks(folder.path());
    auto owned = std::make_unique<RecordingBackend>(false);
    RecordingBackend& backend = *owned;
    MusicPlayer player(1, std::move(owned), tracks);
    EXPECT_TRUE(player.silent());
    EXPECT_TRUE(backend.loaded().empty());

    // The target follows the level as usual, with level 12 giving tier 2, and is empty after a
    // game over. Tier and paused never change, since nothing really plays.
    const struct {
        GameState state;
        std::int64_t level;
        std::optional<int> target;
    } frames[] = {{GameState::TITLE, 1, 1},
                  {GameState::PLAYING, 1, 1},
                  {GameState::PLAYING, 12, 2},
                  {GameState::PAUSED, 12, 2},
                  {GameState::GAME_OVER, 12, std::nullopt},
                  {GameState::PLAYING, 1, 1}};
    for (const auto& frame : frames) {
        player.observe(frame.state, frame.level);
        EXPECT_EQ(player.target_tier(), frame.target);
        EXPECT_EQ(player.tier(), std::nullopt);
        EXPECT_FALSE(player.paused());
    }
    player.apply_settings(MusicSettings{false, 2});
    // The gain is still kept up to date, although no volume call is made.
    EXPECT_EQ(player.output_gain(), 0.0);
    EXPECT_TRUE(backend.take_calls().empty());
    EXPECT_EQ(backend.volume_calls(), 0);
}

TEST(SilentMusicPlayer, StillRefusesAMissingTrack) {
    const testing::TempFolder folder;
    // Leaves out the file for tier 7, which is index 6. The backend does not open and loads
    // nothing, so the player itself has to notice the gap.
    const auto tracks = testing::write_tiny_tracks(folder.path(), {7});
    try {
        MusicPlayer(1, std::make_unique<RecordingBackend>(false), tracks);
        ADD_FAILURE() << "no TrackLoadError";
    } catch (const TrackLoadError& error) {
        EXPECT_EQ(error.tier(), 7);
        EXPECT_EQ(error.path(), tracks[6]);
    }
}

}  // namespace
}  // namespace ntk::audio
