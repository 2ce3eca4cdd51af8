#pragma once
// The keys that belong to the window, not the game: those the binding table gives a
// window command (F11 and Alt+Enter toggle full screen). They are taken out of a frame's
// events before the game sees them, so that Alt+Enter never also reaches the game as
// Enter.
#include <SDL.h>

#include <span>
#include <vector>

#include "audio/bindings.hpp"

namespace ntk::window_keys {

struct Sorted {
    std::vector<SDL_Event> for_game;  // every other event, in order
    int toggles = 0;                  // full-screen toggles asked for, repeats not counted
};

// Sorts a frame's events. Holds the keys it took down, so that their repeats and their
// key-ups are taken too (an Enter let go after Alt still never reaches the game).
class WindowKeys {
  public:
    // The binding set must outlive this; it may be replaced where it stands, and each
    // frame reads it as it is then.
    explicit WindowKeys(const bindings::Bindings& bindings = bindings::defaults())
        : bindings_(bindings) {}

    Sorted sort(std::span<const SDL_Event> events);

  private:
    bool taken(SDL_Keycode key) const;

    const bindings::Bindings& bindings_;
    std::vector<SDL_Keycode> held_;
};

}  // namespace ntk::window_keys
