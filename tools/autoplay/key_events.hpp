#pragma once
// Keyboard events as the window would deliver them, for everything that plays the game
// from code: the scripted frames of the diagnostic driver, the soak's player, the
// benchmarks' recorded play and the tests.
#include <SDL.h>

namespace ntk::autoplay {

inline SDL_Event key_event(Uint32 type, SDL_Keycode key, Uint16 modifiers = KMOD_NONE,
                           bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    return event;
}

inline SDL_Event key_down(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
    return key_event(SDL_KEYDOWN, key, modifiers);
}

// A key held long enough for the system's own auto-repeat to send it again.
inline SDL_Event key_repeat(SDL_Keycode key) {
    return key_event(SDL_KEYDOWN, key, KMOD_NONE, true);
}

inline SDL_Event key_up(SDL_Keycode key) {
    return key_event(SDL_KEYUP, key);
}

}  // namespace ntk::autoplay
