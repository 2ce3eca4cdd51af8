#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "tools/diag/frame_script.hpp"

namespace ntk::app {
namespace {

namespace fs = std::filesystem;

// Every frame takes exactly the same time, so a run is the same on any machine.
class FixedClock final : public render::FrameClock {
public:
    explicit FixedClock(double ms) : ms_(ms) {}
    double tick(int) override { return ms_; }

private:
    double ms_;
};

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// An offscreen application driven by a frame script, with its preferences in a
// folder of its own.
class OffscreenApplication : public ::testing::Test {
protected:
    void SetUp() override {
        settings_dir_ = fs::temp_directory_path() /
                        ("ntk-app-test-" + std::to_string(::getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(settings_dir_);
        target_.reset(SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_ARGB8888));
        ASSERT_TRUE(target_);
    }
    void TearDown() override { fs::remove_all(settings_dir_); }

    std::unique_ptr<Application> make(const std::string& script, std::int64_t start_level = 1) {
        std::istringstream in(script);
        auto player = std::make_shared<diag::ScriptPlayer>(diag::parse_frame_script(in));
        ApplicationOptions options;
        options.seed = 11;
        options.start_level = start_level;
        options.target = target_.get();
        options.clock = std::make_shared<FixedClock>(16.0);
        options.store = settings_store::SettingsStore(settings_dir_ / "settings.json");
        options.input_source = [player](std::int64_t) {
            if (player->done()) {
                return FrameInput{std::vector<SDL_Event>{}, input::PressedKeys{}};
            }
            const diag::ScriptFrame frame = player->next_frame();
            return FrameInput{frame.events, *frame.pressed};
        };
        return std::make_unique<Application>(std::move(options));
    }

    fs::path settings_dir_;
    std::unique_ptr<SDL_Surface, SurfaceFree> target_;
};

TEST_F(OffscreenApplication, ABudgetOfNoFramesDrawsAndStepsNothing) {
    auto app = make("16\n");
    const RunStats stats = app->run(0);
    EXPECT_EQ(stats.frames, 0);
    EXPECT_EQ(stats.advanced, 0);
    EXPECT_TRUE(stats.frames_by_state.empty());
    EXPECT_FALSE(stats.quit_requested);
    EXPECT_THROW(app->run(-1), std::invalid_argument);
}

TEST_F(OffscreenApplication, ClosingOnTheTitleReportsOnlyTitleFrames) {
    auto app = make("16*5\n16 quit\n");
    const std::int64_t composites_before = app->stack().composites();
    const RunStats stats = app->run(100);
    EXPECT_TRUE(stats.quit_requested);
    EXPECT_EQ(stats.advanced, 6);
    EXPECT_EQ(stats.frames, 5) << "the closing frame is stepped, not drawn";
    EXPECT_EQ(stats.frames, app->stack().composites() - composites_before);
    EXPECT_EQ(stats.frames_by_state, (std::map<std::string, std::int64_t>{{"TITLE", 5}}));
    EXPECT_DOUBLE_EQ(stats.simulated_ms, 6 * 16.0);
    EXPECT_EQ(app->session().game().score(), 0);
}

TEST_F(OffscreenApplication, EveryChangeOfStateCostsOneUndrawnFrame) {
    auto app = make("16*3\n16 +Return\n16*10 -Return\n16 +p\n16*4 -p\n16 +p\n16*3 -p\n");
    const RunStats stats = app->run(23);
    EXPECT_EQ(stats.advanced, 23);
    // TITLE -> PLAYING -> PAUSED -> PLAYING: three changes, three frames not drawn.
    EXPECT_EQ(stats.frames, 20);
    EXPECT_EQ(stats.frames_by_state.at("TITLE"), 3);
    EXPECT_EQ(stats.frames_by_state.at("PAUSED"), 4);
    EXPECT_EQ(stats.frames_by_state.at("PLAYING"), 13);
    EXPECT_EQ(app->session().state(), game::GameState::PLAYING);
}

TEST_F(OffscreenApplication, AStartedGameRunsAtTheStartLevelFromItsFirstFrame) {
    auto app = make("16 +Return\n16*20 -Return\n", 10);
    app->run(21);
    const game::Game& game = app->session().game();
    EXPECT_EQ(game.level(), 10);
    EXPECT_EQ(game.lines(), 90);
    EXPECT_TRUE(app->session().effects().timeline().active().empty())
        << "setting the start level is not a level-up";
}

TEST_F(OffscreenApplication, SettingsKeysChangeTheSavedSettingsAndNeverReachTheGame) {
    auto app = make("16 +m\n16 -m +-\n16 --\n");
    app->run(3);
    EXPECT_EQ(app->controls().settings(), (music_settings::MusicSettings{false, 7}));
    EXPECT_EQ(app->session().state(), game::GameState::TITLE);
    const settings_store::SettingsStore reread(settings_dir_ / "settings.json");
    EXPECT_EQ(reread.load(), (music_settings::MusicSettings{false, 7}));
}

TEST(SessionStartLevel, EveryFreshGameEntersAtTheStartLevelAndAResumeKeepsItsLevel) {
    Session session(std::uint64_t{5}, 10);
    const auto key = [](SDL_Keycode code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = code;
        return event;
    };
    const input::PressedKeys none;
    const std::vector<SDL_Event> enter{key(SDLK_RETURN, true), key(SDLK_RETURN, false)};
    const std::vector<SDL_Event> pause{key(SDLK_p, true), key(SDLK_p, false)};
    session.step(16, enter, &none);
    EXPECT_EQ(session.game().level(), 10);
    session.step(16, pause, &none);
    session.step(16, pause, &none);
    EXPECT_EQ(session.state(), game::GameState::PLAYING);
    EXPECT_EQ(session.game().lines(), 90);
    EXPECT_THROW(Session(std::nullopt, 0), std::invalid_argument);
    try {
        Session(std::nullopt, -2);
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "start level must be at least 1; got -2");
    }
}

TEST(SessionStartLevel, ARestartAfterTheGameEndsBeginsAgainAtTheStartLevel) {
    Session session(std::uint64_t{9}, 10);
    const input::PressedKeys none;
    const auto tap = [](SDL_Keycode code) {
        std::vector<SDL_Event> events(2);
        events[0].type = SDL_KEYDOWN;
        events[1].type = SDL_KEYUP;
        events[0].key.keysym.sym = events[1].key.keysym.sym = code;
        return events;
    };
    session.step(16, tap(SDLK_RETURN), &none);
    // Hard drops at the spawn column stack the pieces up until one cannot enter.
    for (int frame = 0; frame < 400 && session.state() == game::GameState::PLAYING; ++frame) {
        session.step(17, tap(SDLK_SPACE), &none);
    }
    ASSERT_EQ(session.state(), game::GameState::GAME_OVER);
    session.step(16, tap(SDLK_RETURN), &none);
    EXPECT_EQ(session.state(), game::GameState::PLAYING);
    EXPECT_EQ(session.game().level(), 10);
    EXPECT_EQ(session.game().lines(), 90);
    EXPECT_EQ(session.game().score(), 0);
}

}  // namespace
}  // namespace ntk::app
