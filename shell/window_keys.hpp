#pragma once
// The keys that belong to the window, not the game: F11 and Alt+Enter toggle full
// screen. They are taken out of a frame's events before the game sees them, so that
// Alt+Enter never also reaches the game as Enter.
#include <SDL.h>

#include <span>
#include <vector>

namespace ntk::window_keys {

// True for a key-down that toggles full screen: F11, or Enter (either Enter key) with
// Alt held.
bool toggles_full_screen(const SDL_KeyboardEvent& key);

struct Sorted {
    std::vector<SDL_Event> for_game;  // every other event, in order
    int toggles = 0;                  // full-screen toggles asked for, repeats not counted
};

// Sorts a frame's events. Holds the keys it took down, so that their repeats and their
// key-ups are taken too (an Enter let go after Alt still never reaches the game).
class WindowKeys {
  public:
    Sorted sort(std::span<const SDL_Event> events);

  private:
    bool taken(SDL_Keycode key) const;

    std::vector<SDL_Keycode> held_;
};

}  // namespace ntk::window_keys
