/*
 * Records a run as text, one line per frame: the frame's duration, then a token for each event the
 * game reads, then a "~" token for each key that is down by the lines so far but missing from the
 * pressed set. begin opens a recording, add appends to it, and finish hands the lines over and
 * closes it. down_ carries the held keys from one line to the next.
 */
#include "shell/frame_lines.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

namespace ntk::frame_lines {

namespace {

// The token for an event that reaches the game, or none for one the game never reads.
std::optional<std::string> token_of(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return "quit";
        case SDL_WINDOWEVENT:
            // A minimised window loses the focus as far as the game is concerned.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                return "blur";
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                return "focus";
            }
            return std::nullopt;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A key without a script name yields no token, so it never enters down_ either.
            const std::optional<std::string> name = script_name_of(event.key.keysym.sym);
            if (!name) {
                return std::nullopt;
            }
            if (event.type == SDL_KEYUP) {
                return "-" + *name;
            }
            // Only presses carry the GUI mark: Left pressed with it held is "+GUI-Left", and its
            // release is "-Left".
            return ((event.key.keysym.mod & KMOD_GUI) != 0 ? "+GUI-" : "+") + *name;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

SDL_Keycode key_from_script_name(const std::string& name) {
    // SDL reads the name up to its first NUL, which would let "Left\0junk" pass as Left.
    if (name.empty() || name.find('\0') != std::string::npos) {
        return SDLK_UNKNOWN;
    }
    std::string spaced = name;
    // A lone underscore is the key itself; elsewhere it stands for a space, so "Left_Shift" is
    // looked up as "Left Shift".
    if (spaced != "_") {
        std::replace(spaced.begin(), spaced.end(), '_', ' ');
    }
    return SDL_GetKeyFromName(spaced.c_str());
}

std::optional<std::string> script_name_of(SDL_Keycode key) {
    std::string name = SDL_GetKeyName(key);
    std::replace(name.begin(), name.end(), ' ', '_');
    // A name is given only if it leads back to the same key, so a written token cannot come to
    // mean another one.
    if (name.empty() || name.find('#') != std::string::npos || key_from_script_name(name) != key) {
        return std::nullopt;
    }
    return name;
}

std::string duration_text(double dt_ms) {
    // Fixed notation writes very large and very small values out in full, which takes over 300
    // characters at the extremes of a double. Negative durations become "0".
    char text[512];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, std::max(dt_ms, 0.0), std::chars_format::fixed);
    return error == std::errc{} ? std::string(text, end) : std::string("0");
}

void RunRecorder::begin(double played_ms, const input::PressedKeys* pressed) {
    frames_.emplace();
    outgrown_ = false;
    // The first line itself presses Return, so it must count as down; if the pressed set lacks it,
    // the line ends in "~Return".
    down_ = {SDLK_RETURN};
    push(duration_text(played_ms) + " +Return", pressed);
}

void RunRecorder::add(double dt_ms, std::span<const SDL_Event> events,
                      const input::PressedKeys* pressed) {
    if (!frames_) {
        return;
    }
    std::string line = duration_text(dt_ms);
    for (const SDL_Event& event : events) {
        const std::optional<std::string> token = token_of(event);
        if (!token) {
            continue;
        }
        line += ' ' + *token;
        if (event.type == SDL_KEYDOWN) {
            down_.insert(event.key.keysym.sym);
        } else if (event.type == SDL_KEYUP) {
            down_.erase(event.key.keysym.sym);
        }
    }
    push(std::move(line), pressed);
}

void RunRecorder::push(std::string line, const input::PressedKeys* pressed) {
    if (pressed) {
        // This runs even once the recording is outgrown, so down_ stays current.
        for (auto key = down_.begin(); key != down_.end();) {
            if (pressed->contains(*key)) {
                ++key;
                continue;
            }
            // The name is dereferenced unchecked: down_ holds only Return and keys whose token was
            // written, which therefore have a name.
            line += " ~" + *script_name_of(*key);
            key = down_.erase(key);
        }
    }
    if (outgrown_) {
        return;
    }
    // A run that needs more than max_frames_ lines is dropped whole, not cut short. frames_ stays
    // engaged but empty, so finish returns no lines.
    if (frames_->size() >= max_frames_) {
        outgrown_ = true;
        frames_->clear();
        frames_->shrink_to_fit();
        return;
    }
    frames_->push_back(std::move(line));
}

std::vector<std::string> RunRecorder::finish() {
    std::vector<std::string> frames = frames_ ? std::move(*frames_) : std::vector<std::string>{};
    // Moving the lines out leaves the optional engaged; without the reset, add would go on
    // recording.
    frames_.reset();
    return frames;
}

}  // namespace ntk::frame_lines
