// The game program with a virtual game controller plugged in before it starts, for the
// real-window test: the controller can only be made inside the process, so this program
// makes it, then runs the game's own main. It reads what to do with the pad from
// standard input, one command a line, as the frames go by:
//   tap BUTTON...   press and let go of each button in turn (SDL's names: start, a, b,
//                   back, dpup, dpdown, dpleft, dpright, leftshoulder, rightshoulder)
//   unplug          pull the controller out
// A line it cannot read ends the program with status 2.
#include <poll.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/program.hpp"
#include "tests/support/virtual_pad.hpp"

namespace {

// Frames a tap holds its button, and frames between taps: longer than one frame, so SDL
// sees every change of the button.
constexpr int HOLD_FRAMES = 4;
constexpr int GAP_FRAMES = 4;

class PadCommands {
  public:
    explicit PadCommands(ntk::testing::VirtualPad& pad) : pad_(pad) {}

    // Reads whatever arrived on standard input, then does this frame's part of it.
    void frame() {
        read_lines();
        if (!steps_.empty()) {
            if (steps_.front()) {
                steps_.front()();
            }
            steps_.pop_front();
        }
    }

  private:
    void read_lines() {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        while (::poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0) {
            char chunk[256];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                return;
            }
            pending_.append(chunk, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                schedule(pending_.substr(0, end));
                pending_.erase(0, end + 1);
            }
        }
    }

    void schedule(const std::string& line) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "unplug") {
            steps_.push_back([this] { pad_.detach(); });
            return;
        }
        if (command != "tap") {
            refuse(line);
        }
        for (std::string name; words >> name;) {
            const SDL_GameControllerButton button =
                SDL_GameControllerGetButtonFromString(name.c_str());
            if (button == SDL_CONTROLLER_BUTTON_INVALID) {
                refuse(line);
            }
            steps_.push_back([this, button] { pad_.set(button, true); });
            steps_.insert(steps_.end(), HOLD_FRAMES - 1, nullptr);
            steps_.push_back([this, button] { pad_.set(button, false); });
            steps_.insert(steps_.end(), GAP_FRAMES - 1, nullptr);
        }
    }

    [[noreturn]] static void refuse(const std::string& line) {
        std::cerr << "ntk-pad-window: cannot read the command '" << line << "'\n";
        std::_Exit(2);
    }

    ntk::testing::VirtualPad& pad_;
    std::string pending_;
    std::deque<std::function<void()>> steps_;
};

}  // namespace

int main(int argc, char** argv) {
    // Up before the game's own start of it, so the pad is there when the game begins.
    ntk::testing::ControllerSubsystem subsystem;
    ntk::testing::VirtualPad pad("Virtual test pad");
    PadCommands commands(pad);
    ntk::app::ApplicationOptions options;
    options.input_source = [&commands](std::int64_t) {
        commands.frame();
        return ntk::app::FrameInput{};  // SDL's queue and keyboard, as in the game
    };
    return ntk::app::main(std::vector<std::string>(argv + 1, argv + argc), std::move(options));
}
