#pragma once
// The frame script read by `ntk-diag replay` and `snapshot`: one frame per line,
// "DT [EVENT ...]", with DT*N repeating a frame whose events happen on the first copy.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/input.hpp"
#include "shell/frame_lines.hpp"

namespace ntk::diag {

struct ScriptEvent {
    enum class Type { KEY_DOWN, KEY_UP, RELEASE_UNFOCUSED, QUIT, BLUR, FOCUS };
    Type type = Type::QUIT;
    SDL_Keycode key = SDLK_UNKNOWN;
    bool gui = false;  // key-down with the GUI (Command/Windows) modifier held
    friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

struct ScriptLine {
    double dt_ms = 0.0;
    std::int64_t repeat = 1;
    std::vector<ScriptEvent> events;
    std::int64_t line_number = 0;
};

// A malformed line, an unknown key name or one frame too many: a usage error naming the
// line.
class ScriptError : public std::runtime_error {
public:
  ScriptError(std::int64_t line_number, const std::string& message);
  std::int64_t line_number() const { return line_number_; }

private:
  std::int64_t line_number_;
};

using frame_lines::key_from_script_name;

ScriptLine parse_script_line(const std::string& text, std::int64_t line_number);

// Reads a script one line at a time, as it arrives, so that a pipe that never ends can
// still be played. Comments and blank lines are dropped. Throws ScriptError for a
// malformed line, and for the line that takes the script's frames (repeats counted)
// past the most a frame number can hold: a total that wrapped round would play a
// different script. An input that fails to read (the stream goes bad) raises
// runtime_error "cannot read the frame script" with the system's error nested.
class ScriptReader {
  public:
    explicit ScriptReader(std::istream& in) : in_(in) {}
    // The next frame line; none at the end of the input.
    std::optional<ScriptLine> next_line();

  private:
    std::istream& in_;
    std::int64_t line_number_ = 0;
    std::int64_t frames_ = 0;
};

// Every frame line of the script; throws ScriptError as ScriptReader does.
std::vector<ScriptLine> parse_frame_script(std::istream& in);

using input::PressedKeys;

// One frame as the game sees it: its milliseconds, its window events in order, and
// the keys that are down after those events.
struct ScriptFrame {
    double dt_ms = 0.0;
    std::vector<SDL_Event> events;
    const PressedKeys* pressed = nullptr;
};

// Walks the script frame by frame, expanding repeats lazily so that a long idle stretch
// costs no memory, and keeps the pressed-key snapshot.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptLine> lines);
    // Reads each line only when its first frame is wanted: the frames before a line that
    // has not arrived yet (or is malformed, which throws ScriptError) are played first.
    explicit ScriptPlayer(std::istream& in);
    // Waits for the next line when the current one is used up.
    bool done();
    ScriptFrame next_frame();

private:
  std::function<std::optional<ScriptLine>()> next_line_;
  std::optional<ScriptLine> line_;
  std::int64_t copy_ = 0;
  PressedKeys pressed_;
};

SDL_Event to_sdl_event(const ScriptEvent& event);

}  // namespace ntk::diag
