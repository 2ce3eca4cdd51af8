// The whole program quit with pads plugged in: every controller it opened is closed once,
// while SDL's controller and joystick subsystems are still up. A close after they stopped
// reads memory SDL has already freed, inside SDL itself, where the sanitizer build sees
// nothing; so this binary is linked with its own stand-ins for SDL's open and close of a
// controller (the linker's --wrap), which note each handle and the subsystems at each close.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "shell/command_line.hpp"
#include "shell/program.hpp"
#include "tests/support/fixed_clock.hpp"
#include "tests/support/key_events.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/virtual_pad.hpp"

namespace {

// What became of the controller handles the program opened.
struct Closes {
    int opened = 0;
    int closed_while_up = 0;
    int closed_after_stop = 0;  // SDL had already closed and freed it
    int closed_not_open = 0;    // closed twice, or never opened
    int left_open = 0;
    friend bool operator==(const Closes&, const Closes&) = default;
};

void PrintTo(const Closes& closes, std::ostream* out) {
    *out << "opened " << closes.opened << ", closed while the subsystems were up "
         << closes.closed_while_up << ", after they stopped " << closes.closed_after_stop
         << ", when not open " << closes.closed_not_open << ", left open " << closes.left_open;
}

Closes closes;
// SDL gives a device opened twice the same handle twice, to be closed once per open.
std::multiset<SDL_GameController*> open_handles;

bool controller_subsystems_up() {
    constexpr Uint32 both = SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK;
    return SDL_WasInit(both) == both;
}

}  // namespace

// SDL's own functions, and the stand-ins the linker puts in their place for every call the
// program's libraries make.
extern "C" SDL_GameController* sdl_controller_open(int device_index) __asm__(
    "__real_SDL_GameControllerOpen");
extern "C" void sdl_controller_close(SDL_GameController* controller) __asm__(
    "__real_SDL_GameControllerClose");

extern "C" SDL_GameController* noted_controller_open(int device_index) __asm__(
    "__wrap_SDL_GameControllerOpen");
extern "C" SDL_GameController* noted_controller_open(int device_index) {
    SDL_GameController* controller = sdl_controller_open(device_index);
    if (controller != nullptr) {
        ++closes.opened;
        open_handles.insert(controller);
    }
    return controller;
}

extern "C" void noted_controller_close(SDL_GameController* controller) __asm__(
    "__wrap_SDL_GameControllerClose");
extern "C" void noted_controller_close(SDL_GameController* controller) {
    // A handle that is not open, or that SDL freed as it stopped the subsystem (it closes
    // every controller then), is not handed back to SDL, which would read freed memory.
    const auto handle = open_handles.find(controller);
    if (handle == open_handles.end()) {
        ++closes.closed_not_open;
        return;
    }
    open_handles.erase(handle);
    if (!controller_subsystems_up()) {
        ++closes.closed_after_stop;
        return;
    }
    ++closes.closed_while_up;
    sdl_controller_close(controller);
}

namespace ntk::app {
namespace {

using ntk::testing::VirtualPad;

constexpr std::int64_t GAME_BEGUN = 2;  // Return was tapped on the frame before
constexpr std::int64_t PADS_PLUGGED = 3;
constexpr std::int64_t PADS_PULLED = 5;
constexpr std::int64_t QUIT = 8;

TEST(ControllersAtExit, EveryControllerIsClosedOnceBeforeItsSubsystemStops) {
    struct Case {
        const char* what;
        int before_start;
        int plugged_in_play;
        int pulled_in_play;  // of those plugged in play
    };
    const std::vector<Case> cases = {
        {"a pad plugged in before the start", 1, 0, 0},
        {"a pad plugged in during play", 0, 1, 0},
        {"pads before and during play, one pulled out again", 2, 2, 1},
    };
    const ntk::testing::ScopedVariable offscreen("SDL_VIDEODRIVER", "dummy");
    // SDL drops a pad's events while it has a window and none of its windows has the
    // keyboard, which a window of the dummy driver never gets.
    const ntk::testing::ScopedVariable unfocused("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closes = {};
        open_handles.clear();
        // Only the joystick subsystem, which the pads need; the program starts the
        // controllers' own, and SDL_Quit at its end stops both.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        std::vector<std::unique_ptr<VirtualPad>> pads;
        for (int pad = 0; pad < c.before_start; ++pad) {
            pads.push_back(std::make_unique<VirtualPad>());
        }
        std::ostringstream notes;
        ApplicationOptions options;
        options.clock = std::make_shared<ntk::testing::FixedClock>(16.0);
        options.store = settings_store::SettingsStore::in_memory();
        options.player =
            std::make_unique<audio::MusicPlayer>(1, std::make_unique<audio::SilentBackend>());
        options.controller_notes = &notes;
        options.input_source = [&](std::int64_t frame) {
            std::vector<SDL_Event> pushed;
            if (frame == GAME_BEGUN - 1) {
                pushed = {ntk::testing::key_down(SDLK_RETURN), ntk::testing::key_up(SDLK_RETURN)};
            }
            if (frame == PADS_PLUGGED) {
                for (int pad = 0; pad < c.plugged_in_play; ++pad) {
                    pads.push_back(std::make_unique<VirtualPad>());
                }
            }
            if (frame == PADS_PULLED) {
                for (int pad = 0; pad < c.pulled_in_play; ++pad) {
                    pads.at(static_cast<std::size_t>(c.before_start + pad))->detach();
                }
            }
            if (frame == QUIT) {
                pushed.push_back(SDL_Event{.type = SDL_QUIT});
            }
            for (SDL_Event& event : pushed) {
                SDL_PushEvent(&event);
            }
            return FrameInput{};
        };
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = main({}, std::move(options));
        ::testing::internal::GetCapturedStderr();
        const std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, EXIT_OK);
        const bool in_play = said.find("final state PLAYING") != std::string::npos ||
                             said.find("final state PAUSED") != std::string::npos;
        EXPECT_TRUE(in_play) << said;
        EXPECT_EQ(notes.str(), "") << "every pad could be opened";
        closes.left_open = static_cast<int>(open_handles.size());
        const int opened = c.before_start + c.plugged_in_play;
        EXPECT_EQ(closes, (Closes{.opened = opened, .closed_while_up = opened}));
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0U);
    }
}

}  // namespace
}  // namespace ntk::app
