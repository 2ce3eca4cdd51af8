#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/render_scale.hpp"
#include "tests/shell/renderer_output.hpp"
#include "tests/support/fake_frame_timer.hpp"
#include "tests/support/fixed_clock.hpp"
#include "tests/support/key_events.hpp"
#include "tools/diag/frame_script.hpp"

namespace ntk::app {
namespace {

namespace fs = std::filesystem;

using ntk::testing::FixedClock;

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

    // Everything but the target: the seed, a fixed clock, the script as input and the
    // preferences in the test's own folder.
    ApplicationOptions options_for(const std::string& script, std::int64_t start_level = 1) {
        std::istringstream in(script);
        auto player = std::make_shared<diag::ScriptPlayer>(diag::parse_frame_script(in));
        ApplicationOptions options;
        options.seed = 11;
        options.start_level = start_level;
        options.clock = std::make_shared<FixedClock>(16.0);
        options.store = settings_store::SettingsStore(settings_dir_ / "settings.json");
        options.input_source = [player](std::int64_t) {
            if (player->done()) {
                return FrameInput{std::vector<SDL_Event>{}, input::PressedKeys{}};
            }
            const diag::ScriptFrame frame = player->next_frame();
            return FrameInput{frame.events, *frame.pressed};
        };
        return options;
    }

    std::unique_ptr<Application> make(const std::string& script, std::int64_t start_level = 1) {
        ApplicationOptions options = options_for(script, start_level);
        options.target = target_.get();
        return std::make_unique<Application>(std::move(options));
    }

    fs::path settings_dir_;
    render::SurfacePtr target_;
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

TEST_F(OffscreenApplication, AReplacedBindingSetIsWhatEveryInputIsReadThrough) {
    // Hold moves from C to V and the music from M to K; Alt+Return is left to the game.
    std::vector<bindings::Binding> rows;
    for (bindings::Binding row : bindings::default_rows()) {
        if (row.input == bindings::Input{bindings::Key{SDLK_RETURN, KMOD_ALT}}) {
            continue;
        }
        if (row.input == bindings::Input{bindings::Key{SDLK_c}}) {
            row.input = bindings::Key{SDLK_v};
        }
        if (row.input == bindings::Input{bindings::Key{SDLK_m}}) {
            row.input = bindings::Key{SDLK_k};
        }
        rows.push_back(row);
    }
    using ntk::testing::key_down;
    using ntk::testing::key_up;
    const auto back_button = [](bool down) {
        SDL_Event event{};
        event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = 4;
        event.cbutton.button = SDL_CONTROLLER_BUTTON_BACK;
        return event;
    };
    const std::vector<std::vector<SDL_Event>> frames = {
        {key_down(SDLK_m)},                                      // 0: no longer the music's
        {key_up(SDLK_m), key_down(SDLK_k)},                      // 1: music off
        {key_up(SDLK_k), back_button(true)},                     // 2: the pad's music key: on
        {back_button(false), key_down(SDLK_RETURN, KMOD_LALT)},  // 3: Enter: the game begins
        {key_up(SDLK_RETURN)},
        {key_down(SDLK_c)},
        {key_up(SDLK_c)},
        {},
        {},  // 4-8: no hold
        {key_down(SDLK_v)},
        {key_up(SDLK_v)},
        {},  // 9-11: held
    };
    ApplicationOptions options = options_for("16\n");
    options.target = target_.get();
    auto next = std::make_shared<std::size_t>(0);
    options.input_source = [frames, next](std::int64_t) {
        const std::size_t at = (*next)++;
        return FrameInput{at < frames.size() ? frames[at] : std::vector<SDL_Event>{},
                          input::PressedKeys{}};
    };
    Application app(std::move(options));
    app.engine().set_bindings(bindings::Bindings(rows));

    const auto music_after = [&](std::int64_t frame_count) {
        app.run(frame_count);
        return app.controls().settings().enabled;
    };
    EXPECT_TRUE(music_after(1));
    EXPECT_FALSE(music_after(1));
    EXPECT_TRUE(music_after(1));
    app.run(2);
    EXPECT_EQ(app.session().state(), game::GameState::PLAYING);
    app.run(4);
    EXPECT_FALSE(app.session().game().hold().kind().has_value());
    app.run(3);
    EXPECT_TRUE(app.session().game().hold().kind().has_value());
}

TEST_F(OffscreenApplication, AFrameWhoseEventsLoseTheWindowGoesOutWhole) {
    ApplicationOptions options = options_for("16*10\n");
    options.target = target_.get();
    constexpr std::int64_t EXPOSED_AT = 5;
    options.input_source = [inner = std::move(options.input_source)](std::int64_t index) {
        FrameInput input = inner(index);
        if (index == EXPOSED_AT) {
            SDL_Event exposed{};
            exposed.type = SDL_WINDOWEVENT;
            exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
            input.events->push_back(exposed);
        }
        return input;
    };
    auto whole = std::make_shared<std::vector<bool>>();
    options.presenter = std::make_shared<render::FramePresenter>(
        [whole](SDL_Surface&, const std::optional<render::Damage>& damage) {
            whole->push_back(!damage.has_value());
            return render::PushResult::SHOWN;
        });
    Application app(std::move(options));
    app.run(10);
    std::vector<bool> expected(10, false);
    expected[0] = true;  // nothing shown yet
    expected[EXPOSED_AT] = true;
    EXPECT_EQ(*whole, expected);
}

// The default clock on a time source where each frame's work and each wake-up wander as
// on a busy machine. A game begins at a frame's edge (its first tick runs as the frame
// starts); frames left there would run none or two ticks as they wandered either side of
// it, so a key read in a frame that ran none would show a frame late and the picture
// would stall. The clock is aimed into the middle of the ticks within a few frames.
TEST_F(OffscreenApplication, OnceTheClockHasFoundTheTicksEveryFrameRunsExactlyOne) {
    constexpr int FRAMES = 600;
    constexpr int FRAMES_TO_FIND_THE_TICKS = 8;
    testing::FakeFrameTimer fake;
    fake.max_random_late_us = 2000;
    ApplicationOptions options =
        options_for("16 +Return\n16*" + std::to_string(FRAMES) + " -Return\n");
    options.target = target_.get();
    options.clock = std::make_shared<render::SteadyFrameClock>(fake.timer());
    // Each frame's input is read as it begins: the ticks the frame before ran are noted
    // then, and the frame's work takes its time.
    Application* running = nullptr;
    std::vector<int> ticks;
    std::mt19937 work(9);
    options.input_source = [&, inner = std::move(options.input_source)](std::int64_t index) {
        if (index > 0) {
            ticks.push_back(running->engine().last_ticks());
        }
        fake.now_us += std::uniform_int_distribution<std::int64_t>(500, 6000)(work);
        return inner(index);
    };
    Application app(std::move(options));
    running = &app;
    app.run(FRAMES + 1);
    ticks.push_back(app.engine().last_ticks());
    ASSERT_EQ(app.session().state(), game::GameState::PLAYING);
    std::vector<std::string> off;  // "frame: ticks" for every frame that ran other than one
    for (std::size_t frame = 1 + FRAMES_TO_FIND_THE_TICKS; frame < ticks.size(); ++frame) {
        if (ticks[frame] != 1) {
            off.push_back(std::to_string(frame) + ": " + std::to_string(ticks[frame]));
        }
    }
    EXPECT_EQ(off, std::vector<std::string>{});
}

// ---- The window mended in play ------------------------------------------------------

// A game begun, pieces moved, turned, held and dropped, then left to fall: 99 frames.
const std::string PLAY_SCRIPT =
    "16 +Return\n16*10 -Return\n16 +Left\n16*3 -Left\n16 +Space\n16*20 -Space\n"
    "16 +Up\n16*3 -Up\n16 +c\n16*3 -c\n16 +Right\n16*3 -Right\n16 +Space\n16*20 -Space\n"
    "16*30\n";
constexpr std::int64_t PLAY_FRAMES = 99;

// The play is the same move for move: the window's troubles never reach the game.
void expect_same_play(const game::Game& game, const game::Game& twin) {
    EXPECT_EQ(game.state(), twin.state());
    EXPECT_EQ(game.score_state(), twin.score_state());
    EXPECT_EQ(game.board().occupied_cells(), twin.board().occupied_cells());
    EXPECT_EQ(game.active().cells(), twin.active().cells());
    EXPECT_EQ(game.next_queue(), twin.next_queue());
    EXPECT_EQ(game.hold().kind(), twin.hold().kind());
}

// An application in a real window under the dummy driver, whose input source also runs
// the test's own doing just before the input of a chosen frame (counted from the first
// frame of the first run).
class WindowedApplication : public OffscreenApplication {
  protected:
    void TearDown() override {
        app_.reset();                       // the window closes before video stops
        SDL_QuitSubSystem(SDL_INIT_VIDEO);  // started by create_display
        OffscreenApplication::TearDown();
    }

    Application& open(hidpi::Presentation presentation,
                      std::map<std::int64_t, std::function<void()>> at_frame,
                      std::shared_ptr<render::FramePresenter> presenter) {
        ApplicationOptions options = options_for(PLAY_SCRIPT);
        options.presentation = presentation;
        options.presenter = std::move(presenter);
        auto frame = std::make_shared<std::int64_t>(0);
        options.input_source = [frame, at_frame = std::move(at_frame),
                                inner = std::move(options.input_source)](std::int64_t index) {
            if (const auto found = at_frame.find((*frame)++); found != at_frame.end()) {
                found->second();
            }
            return inner(index);
        };
        app_ = std::make_unique<Application>(std::move(options));
        return *app_;
    }

    // The application's own push, through its display, for a presenter made before it.
    render::FramePush display_push() {
        return [this](SDL_Surface& target, const std::optional<render::Damage>& damage) {
            return app_->display()->push(target, damage);
        };
    }

    // The same play offscreen, for comparison.
    std::pair<RunStats, std::unique_ptr<Application>> twin() {
        auto twin = make(PLAY_SCRIPT);
        const RunStats stats = twin->run(PLAY_FRAMES);
        return {stats, std::move(twin)};
    }

    std::unique_ptr<Application> app_;
};

TEST_F(WindowedApplication, ALostWindowSurfaceIsFetchedAgainAndPlayGoesOn) {
    // The dummy driver invalidates the window surface whenever the window's size changes,
    // and SDL_UpdateWindowSurface then fails: twice in this game.
    SDL_Window* window = nullptr;
    const auto lose_the_surface = [&window] {
        SDL_SetWindowSize(window, 1281, 800);
        SDL_SetWindowSize(window, 1280, 800);
    };
    std::ostringstream log;
    Application& app =
        open(hidpi::PRESENTATION_SURFACE, {{20, lose_the_surface}, {50, lose_the_surface}},
             std::make_shared<render::FramePresenter>(display_push(), log));
    ASSERT_NE(app.display(), nullptr);
    window = app.display()->window_showing(app.target());
    ASSERT_NE(window, nullptr);

    const RunStats stats = app.run(PLAY_FRAMES);
    EXPECT_EQ(stats.advanced, PLAY_FRAMES);
    EXPECT_EQ(app.display()->window_showing(app.target()), window);
    EXPECT_EQ(&app.target(), SDL_GetWindowSurface(window))
        << "frames go to the window's new surface, not the one it lost";
    const std::string written = log.str();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << "one line, the first time";
    EXPECT_EQ(written.rfind("warning: a frame did not reach the window (", 0), 0u) << written;

    const auto [twin_stats, twin_app] = twin();
    EXPECT_EQ(stats.frames, twin_stats.frames) << "no frame of the game was lost";
    expect_same_play(app.session().game(), twin_app->session().game());
}

TEST_F(WindowedApplication, TheHighDensityFrameIsRebuiltAndPlayGoesOn) {
    // The dummy driver's output follows the window's size in pixels, which stands in for
    // the window moving to a display of the other density.
    SDL_Window* window = nullptr;
    const auto move_to = [&window](int w, int h) {
        return [&window, w, h] { SDL_SetWindowSize(window, w, h); };
    };
    // A present that fails once, as after a lost device.
    auto fail_next = std::make_shared<bool>(false);
    const render::FramePush push = [fail_next, through_display = display_push()](
                                       SDL_Surface& target,
                                       const std::optional<render::Damage>& damage) {
        if (std::exchange(*fail_next, false)) {
            SDL_SetError("the device was lost");
            return render::PushResult::FAILED;
        }
        return through_display(target, damage);
    };
    struct Step {
        const char* what;
        std::int64_t frame;
        std::function<void()> act;
        int scale;
    };
    const Step steps[] = {
        {"moved to a 2x display", 30, move_to(2560, 1600), 2},
        {"a present failed", 50, [fail_next] { *fail_next = true; }, 2},
        {"moved back to a 1x display", 70, move_to(1280, 800), 1},
    };
    std::map<std::int64_t, std::function<void()>> at_frame;
    for (const Step& step : steps) {
        at_frame[step.frame] = step.act;
    }
    std::ostringstream log;
    Application& app = open(hidpi::PRESENTATION_HIDPI, at_frame,
                            std::make_shared<render::FramePresenter>(push, log));
    const auto frame_shown = [&app] { return app.display()->frame_showing(app.target()); };
    ASSERT_NE(app.display(), nullptr);
    ASSERT_NE(frame_shown(), nullptr);
    window = &frame_shown()->window();
    SDL_Renderer* const renderer = &frame_shown()->renderer();

    std::int64_t done = 0;
    RunStats stats;
    const auto run = [&](std::int64_t frames) {
        const RunStats part = app.run(frames);
        done += part.advanced;
        stats.frames += part.frames;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const hidpi::FrameSurface* before = frame_shown();
        run(step.frame + 1 - done);  // up to and including the frame it happens in
        const hidpi::FrameSurface* frame = frame_shown();
        ASSERT_NE(frame, nullptr);
        EXPECT_NE(frame, before) << "a new frame";
        EXPECT_EQ(&frame->window(), window);
        EXPECT_EQ(&frame->renderer(), renderer);
        EXPECT_EQ(frame->scale(), step.scale);
        EXPECT_EQ(app.stack().scale(), step.scale);
        EXPECT_EQ(app.stack().composites(), 0) << "a new stack, nothing drawn on it yet";

        run(1);
        EXPECT_FALSE(app.stack().last_damage().has_value()) << "composited in full";
        auto reference_target = testing::make_surface(1280 * step.scale, 800 * step.scale);
        render::RenderStack reference(*reference_target);
        reference.composite(app.engine().scene());
        EXPECT_EQ(testing::masked(testing::read_output(*renderer)),
                  testing::rgb_of(*reference_target))
            << "the window shows the whole new frame";
    }
    run(PLAY_FRAMES - done);
    EXPECT_EQ(done, PLAY_FRAMES);
    const std::string written = log.str();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;

    const auto [twin_stats, twin_app] = twin();
    EXPECT_EQ(stats.frames, twin_stats.frames);
    expect_same_play(app.session().game(), twin_app->session().game());
}

TEST_F(WindowedApplication, FullScreenKeysToggleTheWindowAndNeverReachTheGame) {
    // The title screen, where Enter would start the game: Alt+Enter and F11 must not.
    ApplicationOptions options = options_for("16*40\n");
    options.presentation = hidpi::PRESENTATION_SURFACE;
    using ntk::testing::key_down;
    using ntk::testing::key_up;
    const std::map<std::int64_t, std::vector<SDL_Event>> extra = {
        {5, {key_down(SDLK_RETURN, KMOD_LALT)}},
        {6, {key_up(SDLK_RETURN)}},
        {20, {key_down(SDLK_F11), key_up(SDLK_F11)}},
    };
    options.input_source = [extra, inner = std::move(options.input_source)](std::int64_t index) {
        FrameInput input = inner(index);
        if (const auto found = extra.find(index); found != extra.end()) {
            input.events->insert(input.events->end(), found->second.begin(), found->second.end());
        }
        return input;
    };
    // The application's own presenter, pushing through the display it rebuilds.
    app_ = std::make_unique<Application>(std::move(options));
    ASSERT_NE(app_->display(), nullptr);
    SDL_Window* const window = app_->display()->window_showing(app_->target());
    ASSERT_NE(window, nullptr);

    RunStats stats = app_->run(10);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u) << "Alt+Enter: full screen";
    EXPECT_NE(&app_->target(), SDL_GetWindowSurface(window))
        << "the 1280x800 frame is scaled into the full-screen window";
    EXPECT_EQ(app_->display()->window_showing(app_->target()), window);
    EXPECT_TRUE(testing::window_shows_scaled(*window, app_->target()))
        << "the frames reach the rebuilt window";

    stats = app_->run(20);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u) << "F11: windowed again";
    EXPECT_EQ(app_->session().state(), game::GameState::TITLE);
    EXPECT_EQ(stats.frames_by_state,
              (std::map<std::string, std::int64_t>{{"TITLE", stats.frames}}));
    EXPECT_EQ(app_->display()->window_showing(app_->target()), window);
}

TEST_F(WindowedApplication, FullScreenThenAWindowThenFullScreenAgainShowTheGameEachTime) {
    // In play, F11 three times: full screen (the frame scaled into the screen), back to a
    // window of exactly the poster's size (frames drawn straight onto the window's own
    // surface), and full screen again on the same screen. Each time the window must show
    // the game as it is now, not a frame kept from before.
    ApplicationOptions options = options_for(PLAY_SCRIPT);
    options.presentation = hidpi::PRESENTATION_SURFACE;
    const std::set<std::int64_t> toggles = {20, 40, 60};
    // The dummy driver leaves full screen at the screen's size; a window manager gives the
    // window back its own, as this does the frame after.
    constexpr std::int64_t WINDOW_SIZE_BACK = 41;
    auto window = std::make_shared<SDL_Window*>(nullptr);
    auto frame = std::make_shared<std::int64_t>(0);  // counted across runs
    options.input_source = [toggles, frame, window,
                            inner = std::move(options.input_source)](std::int64_t index) {
        const std::int64_t now = (*frame)++;
        if (now == WINDOW_SIZE_BACK) {
            SDL_SetWindowSize(*window, render::WINDOW_WIDTH, render::WINDOW_HEIGHT);
        }
        FrameInput input = inner(index);
        if (toggles.contains(now)) {
            input.events->push_back(ntk::testing::key_down(SDLK_F11));
            input.events->push_back(ntk::testing::key_up(SDLK_F11));
        }
        return input;
    };
    // Leaving full screen invalidates the window's surface once; that is said on the log.
    std::ostringstream log;
    options.presenter = std::make_shared<render::FramePresenter>(display_push(), log);
    app_ = std::make_unique<Application>(std::move(options));
    ASSERT_NE(app_->display(), nullptr);
    *window = app_->display()->window_showing(app_->target());
    ASSERT_NE(*window, nullptr);

    struct Look {
        std::int64_t after_frames;
        bool full_screen;
    };
    std::int64_t done = 0;
    for (const Look look : {Look{25, true}, Look{45, false}, Look{65, true}}) {
        SCOPED_TRACE("after " + std::to_string(look.after_frames) + " frames");
        done += app_->run(look.after_frames - done).advanced;
        ASSERT_EQ(done, look.after_frames);
        EXPECT_EQ((SDL_GetWindowFlags(*window) & SDL_WINDOW_FULLSCREEN) != 0, look.full_screen);
        const SDL_Surface& shown = *SDL_GetWindowSurface(*window);
        if (!look.full_screen) {
            ASSERT_EQ(shown.w, render::WINDOW_WIDTH);
            ASSERT_EQ(shown.h, render::WINDOW_HEIGHT);
        }
        EXPECT_EQ(&app_->target() == &shown, !look.full_screen)
            << "the window's own surface is the frame exactly when it has the poster's size";
        EXPECT_EQ(app_->display()->window_showing(app_->target()), *window);
        auto now = testing::make_surface(render::WINDOW_WIDTH, render::WINDOW_HEIGHT,
                                         app_->target().format->format);
        render::RenderStack reference(*now);
        reference.composite(app_->engine().scene());
        EXPECT_TRUE(testing::window_shows_scaled(**window, *now)) << "the game's frame of now";
    }
    EXPECT_EQ(app_->session().state(), game::GameState::PLAYING);
}

TEST(SessionStartLevel, EveryFreshGameEntersAtTheStartLevelAndAResumeKeepsItsLevel) {
    Session session(std::uint64_t{5}, 10);
    const auto tap = [](SDL_Keycode code) {
        return std::vector<SDL_Event>{ntk::testing::key_down(code), ntk::testing::key_up(code)};
    };
    const input::PressedKeys none;
    const std::vector<SDL_Event> enter = tap(SDLK_RETURN);
    const std::vector<SDL_Event> pause = tap(SDLK_p);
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
        return std::vector<SDL_Event>{ntk::testing::key_down(code), ntk::testing::key_up(code)};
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
