#pragma once
// The frame script read by `ntk-diag replay` and `snapshot`: one frame per line,
// "DT [EVENT ...]", with DT*N repeating a frame whose events happen on the first copy.
#include <SDL.h>

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/input.hpp"

namespace ntk::diag {

struct ScriptEvent {
    enum class Type { KEY_DOWN, KEY_UP, RELEASE_UNFOCUSED, QUIT };
    Type type = Type::QUIT;
    SDL_Keycode key = SDLK_UNKNOWN;
    bool gui = false;  // key-down with the GUI (Command/Windows) modifier held
    friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

struct ScriptLine {
    double dt_ms = 0.0;
    std::int64_t repeat = 1;
    std::vector<ScriptEvent> events;
    int line_number = 0;
};

// A malformed line or an unknown key name: a usage error naming the line.
class ScriptError : public std::runtime_error {
public:
    ScriptError(int line_number, const std::string& message);
    int line_number() const { return line_number_; }

private:
    int line_number_;
};

// The keycode for a script key name (underscores for spaces, any case), or SDLK_UNKNOWN.
SDL_Keycode key_from_script_name(const std::string& name);

ScriptLine parse_script_line(const std::string& text, int line_number);
// Every frame line of the script, comments and blank lines dropped; throws ScriptError.
std::vector<ScriptLine> parse_frame_script(std::istream& in);

using input::PressedKeys;

// One frame as the game sees it: its milliseconds, its window events in order, and
// the keys that are down after those events.
struct ScriptFrame {
    double dt_ms = 0.0;
    std::vector<SDL_Event> events;
    const PressedKeys* pressed = nullptr;
};

// Walks the parsed lines frame by frame, expanding repeats lazily so that a long
// idle stretch costs no memory, and keeps the pressed-key snapshot.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptLine> lines);
    bool done() const;
    ScriptFrame next_frame();

private:
    std::vector<ScriptLine> lines_;
    std::size_t line_ = 0;
    std::int64_t copy_ = 0;
    PressedKeys pressed_;
};

SDL_Event to_sdl_event(const ScriptEvent& event);

}  // namespace ntk::diag
