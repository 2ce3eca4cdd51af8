#pragma once
// Keyboard events as the window would deliver them (the builders the players share), and
// a short record of which ones a routing passed on.
#include <SDL.h>

#include <vector>

#include "tools/autoplay/key_events.hpp"

namespace ntk::testing {

using autoplay::key_down;
using autoplay::key_event;
using autoplay::key_repeat;
using autoplay::key_up;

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

}  // namespace ntk::testing
