// Game controllers through the whole application, driven by SDL's virtual joystick
// driver: the same game played on a pad and on the keyboard, and pads that come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "shell/app.hpp"
#include "shell/command_line.hpp"
#include "shell/program.hpp"
#include "tests/support/fixed_clock.hpp"
#include "tests/support/key_events.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/virtual_pad.hpp"
#include "tools/diag/frame_report.hpp"
#include "tools/diag/replay.hpp"

namespace ntk::app {
namespace {

using ntk::testing::FixedClock;
using ntk::testing::VirtualPad;

constexpr std::uint64_t SEED = 11;
constexpr double FRAME_MS = 16.0;

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// An offscreen application with a silent player and settings in memory, whose frames are
// handed to `drive` before each step.
class ControllerPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        target_.reset(SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_ARGB8888));
        ASSERT_TRUE(target_);
        // Nothing a test before this one left in SDL's queue.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    std::unique_ptr<Application> make(
        InputSource drive,
        controllers::StartSubsystem start_controllers = controllers::start_sdl_controllers) {
        ApplicationOptions options;
        options.seed = SEED;
        options.target = target_.get();
        options.clock = std::make_shared<FixedClock>(FRAME_MS);
        options.store = settings_store::SettingsStore::in_memory();
        options.player =
            std::make_unique<audio::MusicPlayer>(1, std::make_unique<audio::SilentBackend>());
        options.input_source = std::move(drive);
        options.start_controllers = std::move(start_controllers);
        options.controller_notes = &notes_;
        return std::make_unique<Application>(std::move(options));
    }

    const game::Game& game(const Application& app) { return app.session().game(); }

    ntk::testing::ControllerSubsystem subsystem_;
    std::unique_ptr<SDL_Surface, SurfaceFree> target_;
    std::ostringstream notes_;
};

// One step of a game written twice: what the pad does on its first frame, and the same
// input on the keyboard as a frame script's events.
struct Step {
    int frames;
    std::function<void(VirtualPad&)> pad;
    std::string keys;
};

std::function<void(VirtualPad&)> press(SDL_GameControllerButton button, bool down = true) {
    return [=](VirtualPad& pad) { pad.set(button, down); };
}
std::function<void(VirtualPad&)> release(SDL_GameControllerButton button) {
    return press(button, false);
}
std::function<void(VirtualPad&)> stick_x(Sint16 value) {
    return [=](VirtualPad& pad) { pad.set(SDL_CONTROLLER_AXIS_LEFTX, value); };
}
void tap(std::vector<Step>& steps, SDL_GameControllerButton button, const std::string& key,
         int frames_after = 1) {
    steps.push_back({1, press(button), "+" + key});
    steps.push_back({frames_after, release(button), "-" + key});
}

// Every control the pad has, through a whole game: the title menu, moves with the stick
// and the D-pad held into auto-repeat, turns, holds, soft and hard drops, pause and
// resume, the music key, game over, a restart, and a pad pulled out in play.
std::vector<Step> whole_game() {
    std::vector<Step> steps;
    steps.push_back({3, nullptr, ""});                      // the pad is announced and opened
    tap(steps, SDL_CONTROLLER_BUTTON_DPAD_DOWN, "Down");    // menu: MUSIC
    tap(steps, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Right");  // music off
    tap(steps, SDL_CONTROLLER_BUTTON_DPAD_UP, "Up");        // menu: BEGIN
    tap(steps, SDL_CONTROLLER_BUTTON_START, "Return", 2);   // the game begins
    tap(steps, SDL_CONTROLLER_BUTTON_BACK, "m");            // music on
    // The stick held left past the dead zone, then eased back inside the hysteresis.
    steps.push_back({3, stick_x(-30000), "+Left"});
    steps.push_back({25, stick_x(-12000), ""});
    steps.push_back({2, stick_x(0), "-Left"});
    tap(steps, SDL_CONTROLLER_BUTTON_B, "x");
    tap(steps, SDL_CONTROLLER_BUTTON_A, "z");
    tap(steps, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "c");
    tap(steps, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Right", 30);
    tap(steps, SDL_CONTROLLER_BUTTON_DPAD_DOWN, "Down", 20);  // soft drop, held
    tap(steps, SDL_CONTROLLER_BUTTON_START, "p", 10);         // pause
    tap(steps, SDL_CONTROLLER_BUTTON_START, "p", 2);          // resume
    tap(steps, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "c");
    for (int drop = 0; drop < 40; ++drop) {
        tap(steps, SDL_CONTROLLER_BUTTON_DPAD_UP, "Space", 3);
    }
    tap(steps, SDL_CONTROLLER_BUTTON_START, "Return", 5);  // restart after game over
    tap(steps, SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Left", 3);
    steps.push_back({5, [](VirtualPad& pad) { pad.detach(); }, "+p -p"});
    return steps;
}

std::string frame_script(const std::vector<Step>& steps) {
    std::ostringstream script;
    for (const Step& step : steps) {
        script << FRAME_MS << (step.keys.empty() ? "" : " ") << step.keys << "\n";
        if (step.frames > 1) {
            script << FRAME_MS << "*" << step.frames - 1 << "\n";
        }
    }
    return script.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(ControllerPlay, APadPlaysAWholeGameFrameForFrameAsTheKeyboardDoes) {
    const std::vector<Step> steps = whole_game();
    std::vector<const Step*> starting;  // the step that begins on each frame, if any
    for (const Step& step : steps) {
        starting.push_back(&step);
        starting.insert(starting.end(), step.frames - 1, nullptr);
    }
    const auto frames = static_cast<std::int64_t>(starting.size());

    VirtualPad pad;
    std::vector<std::string> pad_lines;
    Application* running = nullptr;
    auto app = make([&](std::int64_t frame) {
        if (frame > 0) {
            pad_lines.push_back(diag::frame_report(frame - 1, running->engine()).dump());
        }
        if (const Step* step = starting.at(static_cast<std::size_t>(frame)); step && step->pad) {
            step->pad(pad);
        }
        return FrameInput{};  // SDL's queue and keyboard, as in the game
    });
    running = app.get();
    app->run(frames);
    pad_lines.push_back(diag::frame_report(frames - 1, app->engine()).dump());

    std::istringstream script(frame_script(steps));
    std::ostringstream replayed;
    diag::replay(script, replayed, diag::ReplayOptions{.seed = SEED});
    const std::vector<std::string> key_lines = lines_of(replayed.str());

    ASSERT_EQ(pad_lines.size(), key_lines.size());
    for (std::size_t frame = 0; frame < key_lines.size(); ++frame) {
        ASSERT_EQ(pad_lines[frame], key_lines[frame]) << "frame " << frame;
    }
    // The game went everywhere it was meant to.
    const auto reached = [&](const std::string& needle) {
        return std::any_of(key_lines.begin(), key_lines.end(), [&](const std::string& line) {
            return line.find(needle) != std::string::npos;
        });
    };
    EXPECT_TRUE(reached(R"("music_enabled":false)"));
    EXPECT_TRUE(reached(R"("state":"PAUSED")"));
    EXPECT_TRUE(reached(R"("state":"GAME_OVER")"));
    EXPECT_FALSE(reached(R"("hold":{"kind":null)") && !reached(R"("hold":{"kind":")"))
        << "a piece went into the hold slot";
    EXPECT_EQ(app->session().state(), game::GameState::PAUSED) << "paused by the unplugging";
    EXPECT_EQ(app->session().game().lines(), 0) << "the restarted game is fresh";
}

// Frames read from SDL's queue as in the game: the pads' events, and the keyboard events
// scripted for the frame, pushed there first. Frames are counted across runs.
class Frames {
  public:
    using Action = std::function<void()>;
    // Runs `action` before the drain of frame `frame`.
    void at(std::int64_t frame, Action action) { actions_.emplace_back(frame, std::move(action)); }
    void keys(std::int64_t frame, std::vector<SDL_Event> events) {
        keys_.emplace_back(frame, std::move(events));
    }
    InputSource source() {
        return [this](std::int64_t) {
            const std::int64_t frame = next_++;
            for (auto& [when, action] : actions_) {
                if (when == frame) {
                    action();
                }
            }
            for (auto& [when, scripted] : keys_) {
                for (SDL_Event& event : scripted) {
                    if (when == frame) {
                        SDL_PushEvent(&event);
                    }
                }
            }
            return FrameInput{};
        };
    }

  private:
    std::vector<std::pair<std::int64_t, Action>> actions_;
    std::vector<std::pair<std::int64_t, std::vector<SDL_Event>>> keys_;
    std::int64_t next_ = 0;
};

const std::vector<SDL_Event> TAP_RETURN = {ntk::testing::key_down(SDLK_RETURN),
                                           ntk::testing::key_up(SDLK_RETURN)};

TEST_F(ControllerPlay, APadPluggedInDuringPlayIsTakenAtOnceAndPullingItOutPausesTheGame) {
    Frames frames;
    std::unique_ptr<VirtualPad> pad;
    frames.keys(0, TAP_RETURN);
    frames.at(5, [&] { pad = std::make_unique<VirtualPad>(); });
    frames.at(6, [&] { pad->set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); });
    auto app = make(frames.source());

    app->run(6);
    ASSERT_EQ(app->session().state(), game::GameState::PLAYING);
    EXPECT_EQ(app->controllers().open_ids(), std::vector<SDL_JoystickID>{pad->id()})
        << "opened on the frame it was announced";
    const int spawn_col = game(*app).active().piece()->col;
    app->run(25);
    // Held through SDL's keyboard snapshot, which knows nothing of the pad: still held,
    // and repeating (the first move, then 170 ms, then every 50 ms).
    EXPECT_EQ(game(*app).input().held_keys(), std::vector<SDL_Keycode>{SDLK_LEFT});
    EXPECT_LE(game(*app).active().piece()->col, spawn_col - 3);

    frames.at(31, [&] { pad->detach(); });
    app->run(1);
    EXPECT_EQ(app->session().state(), game::GameState::PAUSED);
    EXPECT_TRUE(game(*app).input().held_keys().empty());
    EXPECT_TRUE(app->pad_keys().pad_keys().empty());
    EXPECT_TRUE(app->controllers().open_ids().empty());
    const auto piece = *game(*app).active().piece();
    app->run(60);
    EXPECT_EQ(app->session().state(), game::GameState::PAUSED);
    EXPECT_EQ(game(*app).active().piece()->row, piece.row) << "nothing falls while the pad is away";
    EXPECT_EQ(notes_.str(), "");
}

TEST_F(ControllerPlay, TheStickMovesFromHalfItsTravelAndLetsGoBelowThreeTenths) {
    // The stick pushed sideways in play, then eased back part of the way: the piece moves
    // on (repeating) while the stick still counts as held, and stops once it lets go.
    struct Case {
        double pushed;  // of the stick's travel, negative to the left
        double eased;
        bool moves_on_push;
        bool keeps_moving;
    };
    const std::vector<Case> cases = {
        {0.45, 0.45, false, false},  // never past half
        {0.55, 0.35, true, true},    // back, but not below three tenths
        {0.55, 0.28, true, false},
        {0.55, 0.2, true, false},
        {0.55, 0.12, true, false},
        {-0.55, -0.2, true, false},
    };
    const auto reading = [](double fraction) {
        return static_cast<Sint16>(fraction * SDL_JOYSTICK_AXIS_MAX);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pushed to " + std::to_string(c.pushed) + ", eased to " +
                     std::to_string(c.eased));
        // Nothing of the last case's pad (its removal) reaches this one's game.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        VirtualPad pad;
        Frames frames;
        frames.at(2, [&] { pad.set(SDL_CONTROLLER_BUTTON_START, true); });
        frames.at(3, [&] { pad.set(SDL_CONTROLLER_BUTTON_START, false); });
        frames.at(5, [&] { pad.set(SDL_CONTROLLER_AXIS_LEFTX, reading(c.pushed)); });
        frames.at(7, [&] { pad.set(SDL_CONTROLLER_AXIS_LEFTX, reading(c.eased)); });
        auto app = make(frames.source());
        app->run(5);
        ASSERT_EQ(app->session().state(), game::GameState::PLAYING);
        const int spawn_col = game(*app).active().piece()->col;
        app->run(3);
        const int eased_col = game(*app).active().piece()->col;
        EXPECT_EQ(eased_col != spawn_col, c.moves_on_push);
        app->run(20);  // longer than the delay before a held move repeats
        EXPECT_EQ(game(*app).active().piece()->col != eased_col, c.keeps_moving);
        EXPECT_EQ(game(*app).input().held_keys().empty(), !c.keeps_moving);
    }
}

TEST_F(ControllerPlay, SeveralPadsDriveTheOneGameAndHoldAKeyTogether) {
    VirtualPad first("First pad");
    VirtualPad second("Second pad");
    Frames frames;
    frames.at(2, [&] { first.set(SDL_CONTROLLER_BUTTON_START, true); });
    frames.at(4, [&] {
        first.set(SDL_CONTROLLER_BUTTON_START, false);
        second.set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    });
    frames.at(8, [&] { first.set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); });
    frames.at(10, [&] { second.set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false); });
    auto app = make(frames.source());
    app->run(4);
    ASSERT_EQ(app->session().state(), game::GameState::PLAYING) << "the first pad's Start";
    ASSERT_EQ(app->controllers().open_ids().size(), 2U);
    const int spawn_col = game(*app).active().piece()->col;
    // Left from frame 4 on, on one pad or the other: the second pad letting go on frame 10
    // while the first holds on breaks neither the hold nor its repeats.
    std::vector<int> moved;  // columns moved after each frame from 4 on
    for (int frame = 4; frame < 30; ++frame) {
        app->run(1);
        moved.push_back(spawn_col - game(*app).active().piece()->col);
    }
    EXPECT_EQ(game(*app).input().held_keys(), std::vector<SDL_Keycode>{SDLK_LEFT});
    EXPECT_EQ(moved.front(), 1) << "the press moves at once";
    EXPECT_TRUE(std::is_sorted(moved.begin(), moved.end()));
    EXPECT_GT(moved.back(), moved[10 - 4] + 1) << "still repeating after one pad let go";
}

TEST_F(ControllerPlay, AJoystickSDLCannotMapIsNamedAndIgnoredUntilItIsGivenAMapping) {
    VirtualPad odd("Odd stick", false);
    Frames frames;
    frames.at(2, [&] { odd.set(SDL_CONTROLLER_BUTTON_START, true); });
    frames.at(3, [&] { odd.set(SDL_CONTROLLER_BUTTON_START, false); });
    auto app = make(frames.source());
    app->run(5);
    EXPECT_EQ(app->session().state(), game::GameState::TITLE);
    EXPECT_TRUE(app->controllers().open_ids().empty());
    EXPECT_NE(notes_.str().find("'Odd stick' is not a game controller SDL knows"),
              std::string::npos)
        << notes_.str();

    // The mapping a player would give in SDL_GAMECONTROLLERCONFIG: SDL's database lines
    // name a joystick by its GUID without the name's checksum (its third and fourth bytes).
    char guid[64];
    SDL_JoystickGetGUIDString(odd.guid(), guid, sizeof guid);
    std::string line = guid;
    line.replace(4, 4, "0000");
    line += ",Odd stick,start:b" + std::to_string(SDL_CONTROLLER_BUTTON_START) + ",";
    ASSERT_GE(SDL_GameControllerAddMapping(line.c_str()), 0) << SDL_GetError();
    // Plugged in again, it is announced as a controller, opened and plays.
    std::unique_ptr<VirtualPad> mapped;
    frames.at(5, [&] {
        odd.detach();
        mapped = std::make_unique<VirtualPad>("Odd stick", false);
    });
    frames.at(7, [&] { mapped->set(SDL_CONTROLLER_BUTTON_START, true); });
    app->run(3);
    EXPECT_EQ(app->controllers().open_ids(), std::vector<SDL_JoystickID>{mapped->id()});
    EXPECT_EQ(app->session().state(), game::GameState::PLAYING);
}

// SDL names a new device by its place in the list of devices when it announces it; a pad
// pulled out before the announcement is read moves the new one up that list. The new pad
// is still found and opened (at the start, events queue while the window is built).
TEST_F(ControllerPlay, APadPluggedInAsAnotherIsPulledOutBeforeTheEventsAreReadIsOpened) {
    auto first = std::make_unique<VirtualPad>("First pad");
    std::unique_ptr<VirtualPad> second;
    Frames frames;
    frames.at(2, [&] {
        second = std::make_unique<VirtualPad>("Second pad");
        first->detach();
    });
    frames.at(4, [&] { second->set(SDL_CONTROLLER_BUTTON_START, true); });
    auto app = make(frames.source());
    app->run(2);
    ASSERT_EQ(app->controllers().open_ids(), std::vector<SDL_JoystickID>{first->id()});
    app->run(1);
    EXPECT_EQ(app->controllers().open_ids(), std::vector<SDL_JoystickID>{second->id()});
    app->run(2);
    EXPECT_EQ(app->session().state(), game::GameState::PLAYING) << "the new pad's Start";
    EXPECT_EQ(notes_.str(), "");
}

// SDL announces the removal of every joystick as a controller's, also of one the game
// ignores: only a controller the game held may pause a game in play.
TEST_F(ControllerPlay, UnpluggingAJoystickTheGameIgnoresLeavesPlayGoing) {
    std::unique_ptr<VirtualPad> odd;
    Frames frames;
    frames.keys(0, TAP_RETURN);
    frames.at(3, [&] { odd = std::make_unique<VirtualPad>("Odd stick", false); });
    frames.at(5, [&] { odd->detach(); });
    auto app = make(frames.source());
    app->run(8);
    EXPECT_EQ(app->session().state(), game::GameState::PLAYING);
    EXPECT_TRUE(app->controllers().open_ids().empty());
}

TEST_F(ControllerPlay, WithoutControllerSupportTheGameStartsAndTheKeyboardPlays) {
    Frames frames;
    frames.keys(1, TAP_RETURN);
    frames.keys(3, {ntk::testing::key_down(SDLK_SPACE)});
    auto app = make(frames.source(), [] {
        SDL_SetError("no joystick support in this build");
        return false;
    });
    EXPECT_FALSE(app->controllers().available());
    EXPECT_EQ(notes_.str(),
              "warning: game controllers are unavailable (SDL: no joystick support in this "
              "build); the keyboard still plays.\n");
    app->run(5);
    EXPECT_EQ(app->session().state(), game::GameState::PLAYING);
    EXPECT_GT(game(*app).score(), 0) << "the hard drop scored";
}

// The whole program, quit while a pad is still plugged in: the game's own controller
// subsystem is the only one up, so closing a controller after the subsystem stopped would
// touch what SDL has already freed (the sanitizer build reports it).
TEST(ControllersAtExit, AProgramQuitWithAPadPluggedInEndsCleanly) {
    const ntk::testing::ScopedVariable offscreen("SDL_VIDEODRIVER", "dummy");
    // SDL drops a pad's events while it has a window and none of its windows has the
    // keyboard, which a window of the dummy driver never gets.
    const ntk::testing::ScopedVariable unfocused("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    // Only the joystick subsystem, which the pad needs before the game starts; SDL_Quit at
    // the program's end stops it with the rest.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    VirtualPad pad;
    std::ostringstream notes;
    ApplicationOptions options;
    options.seed = SEED;
    options.clock = std::make_shared<FixedClock>(FRAME_MS);
    options.store = settings_store::SettingsStore::in_memory();
    options.player =
        std::make_unique<audio::MusicPlayer>(1, std::make_unique<audio::SilentBackend>());
    options.controller_notes = &notes;
    options.input_source = [&pad](std::int64_t frame) {
        pad.set(SDL_CONTROLLER_BUTTON_START, frame == 2);  // the pad begins the game
        if (frame == 8) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        return FrameInput{};
    };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = main({}, std::move(options));
    const std::string complained = ::testing::internal::GetCapturedStderr();
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, EXIT_OK);
    EXPECT_NE(said.find("final state PLAYING"), std::string::npos) << said;
    EXPECT_EQ(complained, *offscreen_warning("dummy") + "\n");
    EXPECT_EQ(notes.str(), "");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0U);
}

}  // namespace
}  // namespace ntk::app

namespace ntk::app {
namespace {

// The whole round with a pad alone: the card opened from the title menu, the handling
// and the sounds changed, a button bound, the card left, and a game played with it.
TEST_F(ControllerPlay, APadAloneSetsTheOptionsOnTheCard) {
    Frames frames;
    std::unique_ptr<VirtualPad> pad;
    frames.at(0, [&] { pad = std::make_unique<VirtualPad>(); });
    std::int64_t next = 3;  // once the pad is announced and opened
    const auto tap = [&](SDL_GameControllerButton button, int times = 1) {
        for (int i = 0; i < times; ++i) {
            frames.at(next++, [&, button] { pad->set(button, true); });
            frames.at(next++, [&, button] { pad->set(button, false); });
        }
    };
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 3);   // the menu's OPTIONS row
    tap(SDL_CONTROLLER_BUTTON_START);          // opens the card
    tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);     // DAS 180
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 4);   // SOUNDS
    tap(SDL_CONTROLLER_BUTTON_A);              // off
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);      // SOUND VOLUME
    tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2);   // 6
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 7);   // down to HOLD
    tap(SDL_CONTROLLER_BUTTON_A);              // waits for a button
    tap(SDL_CONTROLLER_BUTTON_Y);              // Y joins HOLD
    tap(SDL_CONTROLLER_BUTTON_A);
    tap(SDL_CONTROLLER_BUTTON_BACK);           // waiting, cancelled
    tap(SDL_CONTROLLER_BUTTON_B);              // the card is left
    const std::int64_t card_left = next;
    tap(SDL_CONTROLLER_BUTTON_DPAD_UP, 3);     // BEGIN
    tap(SDL_CONTROLLER_BUTTON_START);          // the game begins
    tap(SDL_CONTROLLER_BUTTON_Y);              // and Y holds
    auto app = make(frames.source());

    app->run(card_left - 2);
    EXPECT_TRUE(app->engine().screen().options_card);
    app->run(1);
    EXPECT_FALSE(app->engine().screen().options_card);
    const Options& options = app->engine().options();
    EXPECT_EQ(options.handling.das_ms, 180);
    EXPECT_EQ(options.sounds, (SoundSettings{false, 6}));
    EXPECT_EQ(app->engine().sounds().settings(), options.sounds);
    EXPECT_EQ(options.controls[player_bindings::index_of(Control::HOLD)].pad.back(),
              bindings::Input{bindings::PadButton{SDL_CONTROLLER_BUTTON_Y}});
    EXPECT_TRUE(app->engine().controls().settings().enabled) << "Back left the music alone";

    app->run(next - card_left + 2);
    EXPECT_EQ(app->session().state(), game::GameState::PLAYING);
    EXPECT_TRUE(game(*app).hold().kind()) << "Y holds";
    EXPECT_EQ(notes_.str(), "");
}

}  // namespace
}  // namespace ntk::app

namespace ntk::app {
namespace {

// A pad plugged in on the first frame, whose buttons are tapped one after another (down
// for a frame, up for a frame) from the frame it is open.
class TappedPad {
  public:
    explicit TappedPad(Frames& frames) : frames_(frames) {
        frames_.at(0, [this] { pad_ = std::make_unique<VirtualPad>(); });
    }
    TappedPad(const TappedPad&) = delete;
    TappedPad& operator=(const TappedPad&) = delete;

    void tap(SDL_GameControllerButton button) {
        frames_.at(next_++, [this, button] { pad_->set(button, true); });
        frames_.at(next_++, [this, button] { pad_->set(button, false); });
    }
    // The frame the next tap would begin on.
    std::int64_t next() const { return next_; }

  private:
    Frames& frames_;
    std::unique_ptr<VirtualPad> pad_;
    std::int64_t next_ = 3;  // once the pad is announced and opened
};

TEST_F(ControllerPlay, APadChoosesTheModeOnTheBeginRowAndStartsIt) {
    Frames frames;
    TappedPad pad(frames);
    pad.tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // SPRINT
    pad.tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // ULTRA
    pad.tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);   // SPRINT
    const std::int64_t chosen = pad.next();
    pad.tap(SDL_CONTROLLER_BUTTON_START);  // the sprint begins
    auto app = make(frames.source());

    app->run(chosen);
    EXPECT_EQ(app->engine().options().mode, run::Mode::SPRINT);
    EXPECT_EQ(app->engine().view().mode, run::Mode::SPRINT);
    EXPECT_EQ(app->session().state(), game::GameState::TITLE);
    app->run(pad.next() - chosen + 2);
    EXPECT_EQ(app->session().state(), game::GameState::PLAYING);
    EXPECT_EQ(game(*app).run().mode, run::Mode::SPRINT);
    EXPECT_EQ(notes_.str(), "");
}


TEST_F(ControllerPlay, TheRightStickPressedInBeginsANewRunInPlayAndNothingOnTheTitle) {
    Frames frames;
    TappedPad pad(frames);
    pad.tap(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    const std::int64_t on_title = pad.next();
    pad.tap(SDL_CONTROLLER_BUTTON_START);
    for (int drop = 0; drop < 3; ++drop) {
        pad.tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
    }
    const std::int64_t dropped = pad.next();
    pad.tap(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    auto app = make(frames.source());

    app->run(on_title);
    EXPECT_EQ(app->session().state(), game::GameState::TITLE);
    EXPECT_EQ(game(*app).runs_begun(), 0);
    app->run(dropped - on_title);
    ASSERT_EQ(app->session().state(), game::GameState::PLAYING);
    EXPECT_EQ(game(*app).run().pieces, 3);
    const std::int64_t runs = game(*app).runs_begun();
    app->run(pad.next() - dropped + 1);
    EXPECT_EQ(app->session().state(), game::GameState::PLAYING);
    EXPECT_EQ(game(*app).runs_begun(), runs + 1);
    EXPECT_EQ(game(*app).run().pieces, 0);
    EXPECT_TRUE(game(*app).board().occupied_cells().empty());
    EXPECT_EQ(notes_.str(), "");
}

}  // namespace
}  // namespace ntk::app
