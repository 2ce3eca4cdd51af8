/*
 * Turns script text into frames that an engine can step. A line is cut at its comment, its first
 * token gives the time and repeat count, and the remaining tokens become events. The reader pulls
 * such lines from a stream and keeps the line number and the running frame total. The player holds
 * one line at a time, hands it out once per repeat, and updates a set of held keys that outlasts
 * the line. Errors in the text surface as ScriptError when the line is read, which with a stream
 * is after the earlier frames were handed out.
 */
#include "tools/diag/frame_script.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <sstream>
#include <system_error>

#include "rules/errors.hpp"
#include "tools/autoplay/key_events.hpp"

namespace ntk::diag {

ScriptError::ScriptError(std::int64_t line_number, const std::string& message)
    : std::runtime_error("line " + std::to_string(line_number) + ": " + message),
      line_number_(line_number) {}

namespace {

// Accepts "16" and "16.7" but not "", ".5", "5." or "1.2.3". Signs, exponents, "inf" and "nan"
// fail on their first other character, so strtod never sees them. The digit test comes first
// because front() and back() need a non-empty string.
bool is_decimal(const std::string& text) {
    std::size_t digits = 0;
    std::size_t dots = 0;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else if (c == '.') {
            ++dots;
        } else {
            return false;
        }
    }
    return digits > 0 && dots <= 1 && text.front() != '.' && text.back() != '.';
}

// For "16.7*3" the star is at index 4, giving a time of 16.7 and a count of 3. Without a star the
// whole token is the time and repeat keeps its default of 1.
void parse_duration(const std::string& token, std::int64_t line_number, ScriptLine& line) {
    const std::size_t star = token.find('*');
    const std::string dt_text = token.substr(0, star);
    if (!is_decimal(dt_text)) {
        throw ScriptError(line_number, "frame time must be a non-negative decimal number of "
                                       "milliseconds; got " + quoted(dt_text));
    }
    // strtod, not stod: a long run of digits below the smallest double is still a valid
    // time (it reads as 0), and stod would throw out_of_range for it.
    line.dt_ms = std::strtod(dt_text.c_str(), nullptr);
    // A digit string beyond the range of a double comes back from strtod as infinity.
    if (std::isinf(line.dt_ms)) {
        throw ScriptError(line_number, "frame time is too large; got " + quoted(dt_text));
    }
    if (star == std::string::npos) {
        return;
    }
    const std::string count_text = token.substr(star + 1);
    std::int64_t count = 0;
    const auto [end, error] =
        std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
    // The end check refuses trailing text such as "3x", where from_chars stops early without an
    // error. An overflowing count sets the error, and "0" or "-2" parse but fall below 1.
    if (count_text.empty() || error != std::errc{} || end != count_text.data() + count_text.size() ||
        count < 1) {
        throw ScriptError(line_number,
                          "repeat count must be a whole number of at least 1; got " +
                              quoted(count_text));
    }
    line.repeat = count;
}

ScriptEvent parse_event(const std::string& token, std::int64_t line_number) {
    if (token == "quit") {
        return {ScriptEvent::Type::QUIT, SDLK_UNKNOWN, false};
    }
    if (token == "blur") {
        return {ScriptEvent::Type::BLUR, SDLK_UNKNOWN, false};
    }
    if (token == "focus") {
        return {ScriptEvent::Type::FOCUS, SDLK_UNKNOWN, false};
    }
    ScriptEvent event;
    switch (token.front()) {
        case '+': event.type = ScriptEvent::Type::KEY_DOWN; break;
        case '-': event.type = ScriptEvent::Type::KEY_UP; break;
        case '~': event.type = ScriptEvent::Type::RELEASE_UNFOCUSED; break;
        default:
            throw ScriptError(line_number, "an event is +KEY, -KEY, ~KEY, +GUI-KEY, quit, blur or focus; got " +
                                               quoted(token));
    }
    std::string name = token.substr(1);
    // The prefix counts only on a key-down and only with a name after it: "+gui-q" gives key "q"
    // with gui set, while "-gui-q" is looked up whole as a key name. Letter case of the prefix
    // does not matter.
    if (event.type == ScriptEvent::Type::KEY_DOWN && name.size() > 4) {
        std::string prefix = name.substr(0, 4);
        std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (prefix == "GUI-") {
            event.gui = true;
            name = name.substr(4);
        }
    }
    event.key = key_from_script_name(name);
    if (event.key == SDLK_UNKNOWN) {
        throw ScriptError(line_number, "unknown key name " + quoted(name));
    }
    return event;
}

}  // namespace

// Cuts the comment itself so that it also works on raw text. The reader skips blank lines
// beforehand, so the empty-line error concerns direct callers.
ScriptLine parse_script_line(const std::string& text, std::int64_t line_number) {
    std::istringstream tokens(text.substr(0, text.find('#')));
    ScriptLine line;
    line.line_number = line_number;
    std::string token;
    if (!(tokens >> token)) {
        throw ScriptError(line_number, "empty frame line");
    }
    parse_duration(token, line_number, line);
    while (tokens >> token) {
        line.events.push_back(parse_event(token, line_number));
    }
    return line;
}

std::optional<ScriptLine> ScriptReader::next_line() {
    std::string text;
    while (std::getline(in_, text)) {
        // Counted before blank and comment lines are skipped, so errors name the line as an editor
        // shows it.
        ++line_number_;
        const std::string content = text.substr(0, text.find('#'));
        if (content.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        ScriptLine line = parse_script_line(content, line_number_);
        // Compares against the room left instead of adding first, since signed overflow is
        // undefined. With room for 2 more frames, a repeat of 2 passes and 3 throws.
        if (line.repeat > std::numeric_limits<std::int64_t>::max() - frames_) {
            throw ScriptError(line_number_,
                              "the script's frames, repeats counted, pass " +
                                  std::to_string(std::numeric_limits<std::int64_t>::max()));
        }
        frames_ += line.repeat;
        return line;
    }
    // An input that cannot be read (a folder, a failing device) is no empty script.
    if (in_.bad()) {
        // Saved at once, before later calls can overwrite errno.
        const int cause = errno;
        try {
            // throw_with_nested attaches the exception being handled, so the system error has to
            // be thrown and caught first.
            throw std::system_error(cause != 0 ? cause : EIO, std::generic_category());
        } catch (const std::system_error&) {
            std::throw_with_nested(std::runtime_error("cannot read the frame script"));
        }
    }
    return std::nullopt;
}

// Returns only at the end of the input and gives no lines at all if one is malformed.
std::vector<ScriptLine> parse_frame_script(std::istream& in) {
    ScriptReader reader(in);
    std::vector<ScriptLine> lines;
    while (std::optional<ScriptLine> line = reader.next_line()) {
        lines.push_back(std::move(*line));
    }
    return lines;
}

// The closure owns the lines and its position, moving each line out once; past the end it keeps
// returning none.
ScriptPlayer::ScriptPlayer(std::vector<ScriptLine> lines)
    : next_line_([lines = std::move(lines), at = std::size_t{0}]() mutable {
          return at < lines.size() ? std::optional<ScriptLine>(std::move(lines[at++]))
                                   : std::nullopt;
      }) {}

// Copies of the function share one reader, and so one line number and frame total. The stream is
// held by reference and must outlive the player.
ScriptPlayer::ScriptPlayer(std::istream& in)
    : next_line_([reader = std::make_shared<ScriptReader>(in)] { return reader->next_line(); }) {}

// Repeated calls fetch nothing more while a line is pending. Fetching can block on the stream or
// throw.
bool ScriptPlayer::done() {
    if (!line_) {
        line_ = next_line_();
    }
    return !line_;
}

// Calling done() first loads the pending line, so a caller need not have asked. For "16*3" the
// copy counter runs 0, 1, 2 and reaches 3, which drops the line.
ScriptFrame ScriptPlayer::next_frame() {
    if (done()) {
        throw std::logic_error("the frame script has no frame left");
    }
    const ScriptLine& line = *line_;
    ScriptFrame frame;
    frame.dt_ms = line.dt_ms;
    // Later copies carry no events, but pressed_ is left alone, so a key pressed on the first copy
    // stays held through all of them.
    if (copy_ == 0) {
        for (const ScriptEvent& event : line.events) {
            switch (event.type) {
                case ScriptEvent::Type::KEY_DOWN:
                    pressed_.insert(event.key);
                    frame.events.push_back(to_sdl_event(event));
                    break;
                case ScriptEvent::Type::KEY_UP:
                    pressed_.erase(event.key);
                    frame.events.push_back(to_sdl_event(event));
                    break;
                // The key leaves the held set without an event, so the game can notice this
                // release only through the snapshot.
                case ScriptEvent::Type::RELEASE_UNFOCUSED:
                    pressed_.erase(event.key);
                    break;
                case ScriptEvent::Type::QUIT:
                case ScriptEvent::Type::BLUR:
                case ScriptEvent::Type::FOCUS:
                    frame.events.push_back(to_sdl_event(event));
                    break;
            }
        }
    }
    // Points into the player: the next call may change the set, and the pointer is valid only
    // while the player lives.
    frame.pressed = &pressed_;
    if (++copy_ >= line.repeat) {
        copy_ = 0;
        // Comes last because `line` refers into line_ and dangles after the reset.
        line_.reset();
    }
    return frame;
}

// Anything that is not quit, blur, focus or a key-down becomes a key-up, so the player never
// passes it an unfocused release.
SDL_Event to_sdl_event(const ScriptEvent& event) {
    SDL_Event sdl{};
    if (event.type == ScriptEvent::Type::QUIT) {
        sdl.type = SDL_QUIT;
        return sdl;
    }
    if (event.type == ScriptEvent::Type::BLUR || event.type == ScriptEvent::Type::FOCUS) {
        // As the window delivers them; there is one window, so no window id is read.
        sdl.type = SDL_WINDOWEVENT;
        sdl.window.event = event.type == ScriptEvent::Type::BLUR ? SDL_WINDOWEVENT_FOCUS_LOST
                                                                 : SDL_WINDOWEVENT_FOCUS_GAINED;
        return sdl;
    }
    sdl = autoplay::key_event(event.type == ScriptEvent::Type::KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP,
                              event.key, event.gui ? KMOD_LGUI : KMOD_NONE);
    // Set after the assignment above, which replaces the whole event. SDL derives the scancode
    // from the key code through the current keyboard layout.
    sdl.key.keysym.scancode = SDL_GetScancodeFromKey(event.key);
    return sdl;
}

}  // namespace ntk::diag
