// Each mode played to its end through the engine's real input path: key events from a
// player driven from code, the mode taken from the player's options.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/audio.hpp"
#include "rules/run.hpp"
#include "shell/app.hpp"
#include "tests/support/steady_player.hpp"
#include "tools/autoplay/key_events.hpp"

namespace ntk::app {
namespace {

using game::GameState;
using run::Mode;

// A frame a little longer than a tick, so that now and then one runs two.
constexpr double FRAME_MS = 17.0;
// Far more frames than any run here needs: a run that never ends fails, not hangs.
constexpr std::int64_t FRAME_LIMIT = 4 * run::ULTRA_TICKS;

std::unique_ptr<Engine> engine_for(Mode mode, std::int64_t start_level = DEFAULT_START_LEVEL) {
    EngineOptions options;
    options.seed = 11;
    options.start_level = start_level;
    options.store = settings_store::SettingsStore::in_memory();
    options.options_store = options_store::OptionsStore::in_memory();
    options.player =
        std::make_unique<audio::MusicPlayer>(start_level, std::make_unique<audio::SilentBackend>());
    options.sounds =
        std::make_unique<sound_player::SoundPlayer>(std::make_unique<audio::SilentSoundBackend>());
    auto engine = std::make_unique<Engine>(std::move(options));
    Options chosen = engine->options();
    chosen.mode = mode;
    engine->set_options(chosen);
    return engine;
}

// Plays from the title until the game leaves play for good; returns the frames stepped.
std::int64_t play_to_the_end(Engine& engine, bool drop_only = false) {
    testing::SteadyPlayer player;
    std::int64_t frame = 0;
    bool began = false;
    for (; frame < FRAME_LIMIT; ++frame) {
        const std::vector<SDL_Event> events = player.next(engine.session().game(), drop_only);
        engine.step(FRAME_MS, events, &player.pressed());
        began = began || engine.session().state() == GameState::PLAYING;
        if (began && engine.session().state() == GameState::GAME_OVER) {
            return frame;
        }
    }
    ADD_FAILURE() << "the run did not end in " << FRAME_LIMIT << " frames";
    return frame;
}

TEST(RunModes, ASprintEndsTheTickItsFortiethLineClearsAtItsStartLevel) {
    const std::unique_ptr<Engine> engine = engine_for(Mode::SPRINT, 5);
    play_to_the_end(*engine);
    const game::Game& game = engine->session().game();
    const run::RunStats& run = game.run();
    EXPECT_TRUE(run.finished);
    EXPECT_GE(run.lines, run::SPRINT_LINES);
    EXPECT_LT(run.lines, run::SPRINT_LINES + 4);  // ended by the clear that reached 40
    EXPECT_EQ(run::lines_left(run), 0);
    EXPECT_EQ(game.level(), 5);
    EXPECT_EQ(game.lines(), 40 + run.lines);  // the start level's credit, then the run's
    EXPECT_FALSE(game.active().piece().has_value());
    EXPECT_GT(run.pieces, run::SPRINT_LINES * board::BOARD_COLS / 4 - 1);

    // The clock stops with the run: more frames add no tick and no line.
    const run::RunStats ended = run;
    const input::PressedKeys none;
    for (int frame = 0; frame < 30; ++frame) {
        engine->step(FRAME_MS, {}, &none);
    }
    EXPECT_EQ(game.run(), ended);
}

TEST(RunModes, AnUltraEndsWhenItsThreeMinutesOfTicksAreSpent) {
    const std::unique_ptr<Engine> engine = engine_for(Mode::ULTRA);
    const std::int64_t frames = play_to_the_end(*engine);
    const game::Game& game = engine->session().game();
    const run::RunStats& run = game.run();
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.ticks, run::ULTRA_TICKS);
    EXPECT_EQ(run::time_left_ms(run), 0);
    EXPECT_EQ(run::ms_for_ticks(run.ticks), 180'000);
    // 17 ms frames buy 1.02 ticks each: the run took about 10800 / 1.02 frames.
    EXPECT_NEAR(static_cast<double>(frames), run::ULTRA_TICKS / 1.02, 5.0);
    EXPECT_GT(game.score(), 0);
    EXPECT_EQ(game.level(), scoring::level_for_lines(game.lines()));  // levels rose as usual
    EXPECT_GE(game.level(), 2);
}

TEST(RunModes, ATopOutEndsAnyModeUnfinished) {
    for (const Mode mode : run::ALL_MODES) {
        SCOPED_TRACE(std::string(run::name(mode)));
        const std::unique_ptr<Engine> engine = engine_for(mode);
        play_to_the_end(*engine, true);
        const run::RunStats& run = engine->session().game().run();
        EXPECT_FALSE(run.finished);
        EXPECT_EQ(run.mode, mode);
        EXPECT_GT(run.pieces, 0);
        EXPECT_LT(run.ticks, run::ULTRA_TICKS);
    }
}

TEST(RunModes, TheMarathonGoesOnPastFortyLinesAndItsLevelRises) {
    const std::unique_ptr<Engine> engine = engine_for(Mode::MARATHON);
    testing::SteadyPlayer player;
    const game::Game& game = engine->session().game();
    for (std::int64_t frame = 0; frame < FRAME_LIMIT && game.run().lines < 45; ++frame) {
        const std::vector<SDL_Event> events = player.next(game);
        engine->step(FRAME_MS, events, &player.pressed());
    }
    EXPECT_GE(game.run().lines, 45);
    EXPECT_EQ(game.state(), GameState::PLAYING);
    EXPECT_FALSE(game.run().finished);
    EXPECT_EQ(game.level(), scoring::level_for_lines(game.lines()));
}

TEST(RunModes, ARestartBeginsTheSameModeAfresh) {
    const std::unique_ptr<Engine> engine = engine_for(Mode::SPRINT);
    play_to_the_end(*engine, true);
    const input::PressedKeys none;
    const SDL_Event enter[] = {autoplay::key_down(SDLK_RETURN), autoplay::key_up(SDLK_RETURN)};
    engine->step(FRAME_MS, enter, &none);
    const run::RunStats& run = engine->session().game().run();
    EXPECT_EQ(engine->session().state(), GameState::PLAYING);
    EXPECT_EQ(run.mode, Mode::SPRINT);
    EXPECT_EQ(run.pieces, 0);
    EXPECT_EQ(run.lines, 0);
    EXPECT_LE(run.ticks, 2);
}

// Presses a key and lets it go within one frame.
void tap(Engine& engine, SDL_Keycode key) {
    const input::PressedKeys none;
    const SDL_Event events[] = {autoplay::key_down(key), autoplay::key_up(key)};
    engine.step(FRAME_MS, events, &none);
}

// Plays from the title until `pieces` pieces of the run have locked.
void play_pieces(Engine& engine, std::int64_t pieces) {
    testing::SteadyPlayer player;
    const game::Game& game = engine.session().game();
    for (std::int64_t frame = 0; frame < FRAME_LIMIT && game.run().pieces < pieces; ++frame) {
        const std::vector<SDL_Event> events = player.next(game);
        engine.step(FRAME_MS, events, &player.pressed());
    }
    ASSERT_GE(game.run().pieces, pieces);
}

TEST(RunModes, TheRestartKeyBeginsTheSameModeAfreshFromPlayAPauseAndEitherCard) {
    struct Case {
        const char* where;
        std::function<void(Engine&)> reach;
        GameState reached;
    };
    const Case cases[] = {
        {"in play", [](Engine& e) { play_pieces(e, 12); }, GameState::PLAYING},
        {"paused",
         [](Engine& e) {
             play_pieces(e, 12);
             tap(e, SDLK_p);
         },
         GameState::PAUSED},
        {"on the result card", [](Engine& e) { play_to_the_end(e); }, GameState::GAME_OVER},
        {"on the game-over card", [](Engine& e) { play_to_the_end(e, true); },
         GameState::GAME_OVER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::unique_ptr<Engine> engine = engine_for(Mode::SPRINT, 5);
        c.reach(*engine);
        const game::Game& game = engine->session().game();
        ASSERT_EQ(game.state(), c.reached);
        ASSERT_GT(game.run().pieces, 0);
        const std::int64_t runs = game.runs_begun();

        tap(*engine, SDLK_r);
        EXPECT_EQ(game.state(), GameState::PLAYING);
        EXPECT_EQ(game.runs_begun(), runs + 1);
        const run::RunStats& run = game.run();
        EXPECT_EQ(run.mode, Mode::SPRINT);
        EXPECT_EQ(run.pieces, 0);
        EXPECT_EQ(run.lines, 0);
        EXPECT_FALSE(run.finished);
        EXPECT_LE(run.ticks, 2);
        // At the start level, with its credit, whatever the last run reached.
        EXPECT_EQ(game.level(), 5);
        EXPECT_EQ(game.lines(), 40);
        EXPECT_EQ(game.score(), 0);
        EXPECT_TRUE(game.board().occupied_cells().empty());
        EXPECT_FALSE(game.hold().kind().has_value());
        // A fresh game to the ear and the eye: no lock, drop or resume of the last one.
        EXPECT_EQ(engine->last_sounds(), std::vector{sound_names::Sound::MENU_CONFIRM});
        EXPECT_TRUE(engine->session().effects().timeline().active().empty());
    }
}

TEST(RunModes, ReturnInPlayOrAPauseBeginsNoNewRun) {
    const std::unique_ptr<Engine> engine = engine_for(Mode::SPRINT);
    play_pieces(*engine, 3);
    const game::Game& game = engine->session().game();
    const std::int64_t runs = game.runs_begun();
    tap(*engine, SDLK_RETURN);
    EXPECT_EQ(game.runs_begun(), runs);
    EXPECT_EQ(game.run().pieces, 3);
    tap(*engine, SDLK_p);
    tap(*engine, SDLK_RETURN);
    EXPECT_EQ(game.state(), GameState::PAUSED);
    EXPECT_EQ(game.runs_begun(), runs);
}

}  // namespace
}  // namespace ntk::app
