/*
 * Turns a loss of focus into ordinary key input: after_focus_loss finds the event with loses_focus
 * and splices in the pair from tap, keeping no state between calls.
 */
#include "shell/pause_tap.hpp"

#include <algorithm>

namespace ntk::pause_tap {

SDL_Event synthetic_key(Uint32 type, SDL_Keycode key) {
    // Zeroed first, so the modifiers, scancode and repeat count left unset below read as none.
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return event;
}

std::vector<SDL_Event> tap(const bindings::Bindings& bindings,
                           const std::function<bool(SDL_Keycode)>& held) {
    // With two pause keys, the first held and the second up, the pair carries the second.
    for (const SDL_Keycode key : bindings.keys_for(input::Action::PAUSE)) {
        if (!held(key)) {
            return {synthetic_key(SDL_KEYDOWN, key), synthetic_key(SDL_KEYUP, key)};
        }
    }
    return {};
}

bool loses_focus(const SDL_Event& event) {
    // The type is tested first because SDL_Event is a union: window.event means nothing in other
    // events.
    return event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                                             event.window.event == SDL_WINDOWEVENT_MINIMIZED);
}

std::vector<SDL_Event> after_focus_loss(std::span<const SDL_Event> events, game::GameState state,
                                        const bindings::Bindings& bindings,
                                        const std::function<bool(SDL_Keycode)>& held) {
    std::vector<SDL_Event> out(events.begin(), events.end());
    if (state != game::GameState::PLAYING) {
        return out;  // a pause now would resume a paused game
    }
    const auto lost = std::find_if(out.begin(), out.end(), loses_focus);
    if (lost != out.end()) {
        const std::vector<SDL_Event> pause = tap(bindings, held);
        // Events A, focus lost, B become A, focus lost, press, release, B; an empty tap inserts
        // nothing.
        out.insert(lost + 1, pause.begin(), pause.end());
    }
    return out;
}

}  // namespace ntk::pause_tap
