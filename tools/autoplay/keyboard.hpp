#pragma once
// The keyboard of a player driven from code: keys pressed now and let go a number of
// frames later, so that taps, held keys and auto-repeat reach the game as a hand makes
// them.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <vector>

#include "rules/input.hpp"

namespace ntk::autoplay {

class Keyboard {
  public:
    // Presses the key now and lets it go `frames` frames later (a tap is one frame); a
    // key already down stays as it is.
    void hold(std::vector<SDL_Event>& events, SDL_Keycode key, int frames,
              Uint16 modifiers = KMOD_NONE);
    void tap(std::vector<SDL_Event>& events, SDL_Keycode key) { hold(events, key, 1); }

    // The key-ups due by this frame, in the order the keys were pressed.
    std::vector<SDL_Event> due_releases();
    // On to the next frame.
    void advance() { ++frame_; }

    // The window lost focus: every key is let go with no key-up, and only the next
    // keyboard snapshot tells the game.
    void lose_focus() { pressed_.clear(); }

    bool releases_pending() const { return !releases_.empty(); }
    const input::PressedKeys& pressed() const { return pressed_; }
    std::int64_t frame() const { return frame_; }

  private:
    input::PressedKeys pressed_;
    std::multimap<std::int64_t, SDL_Keycode> releases_;
    std::int64_t frame_ = 0;
};

}  // namespace ntk::autoplay
