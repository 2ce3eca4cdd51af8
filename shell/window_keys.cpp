/*
 * Filters a frame's events in one ordered pass, with the list of held window keys carried from
 * frame to frame, so a press in one frame still claims its key-up in a later one.
 */
#include "shell/window_keys.hpp"

#include <algorithm>

namespace ntk::window_keys {

bool WindowKeys::taken(SDL_Keycode key) const {
    return std::find(held_.begin(), held_.end(), key) != held_.end();
}

Sorted WindowKeys::sort(std::span<const SDL_Event> events) {
    Sorted sorted;
    for (const SDL_Event& event : events) {
        const bool keyed = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
        // The key member of the event union is only meaningful for key events.
        const SDL_Keycode code = keyed ? event.key.keysym.sym : SDLK_UNKNOWN;
        if (event.type == SDL_KEYDOWN) {
            if (event.key.repeat != 0 && taken(code)) {
                continue;  // a window key held down
            }
            if (bindings_.window_command(event.key.keysym) ==
                bindings::WindowCommand::TOGGLE_FULL_SCREEN) {
                // A second press with no key-up between counts as another toggle but is listed
                // once.
                if (!taken(code)) {
                    held_.push_back(code);
                }
                ++sorted.toggles;
                continue;
            }
            // A fresh press for the game, even of a key whose key-up never came.
            std::erase(held_, code);
        }
        if (event.type == SDL_KEYUP && taken(code)) {
            std::erase(held_, code);
            continue;
        }
        sorted.for_game.push_back(event);
    }
    return sorted;
}

}  // namespace ntk::window_keys
