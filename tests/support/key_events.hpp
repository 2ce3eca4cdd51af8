#pragma once
// Keyboard events as the window would deliver them.
#include <SDL.h>

#include <vector>

namespace ntk::audio::testing {

inline SDL_Event key_event(Uint32 type, SDL_Keycode key, Uint16 modifiers, bool repeat) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    return event;
}

inline SDL_Event key_down(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
    return key_event(SDL_KEYDOWN, key, modifiers, false);
}
inline SDL_Event key_repeat(SDL_Keycode key) {
    return key_event(SDL_KEYDOWN, key, KMOD_NONE, true);
}
inline SDL_Event key_up(SDL_Keycode key) {
    return key_event(SDL_KEYUP, key, KMOD_NONE, false);
}

// (type, key) of each event, enough to tell which events were passed on and in what order.
struct KeySeen {
    Uint32 type;
    SDL_Keycode key;
    friend bool operator==(const KeySeen&, const KeySeen&) = default;
};

inline std::vector<KeySeen> keys_seen(const std::vector<SDL_Event>& events) {
    std::vector<KeySeen> seen;
    for (const SDL_Event& event : events) {
        seen.push_back({event.type, event.key.keysym.sym});
    }
    return seen;
}

}  // namespace ntk::audio::testing
