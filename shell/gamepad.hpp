#pragma once
// Game controllers as a second keyboard. Each button and each direction of the left
// stick becomes the key-down and key-up of the key that stands for it on the screen
// (the binding table chooses it), so a pad goes through exactly the path a key does: the
// settings keys, the title menu, the input controller's auto-shift and the held-keys
// snapshot. A key and a button on the same key are one hold, and so are two pads: the
// game sees the first press and the last release.
#include <SDL.h>

#include <map>
#include <set>
#include <span>
#include <vector>

#include "audio/bindings.hpp"
#include "rules/game.hpp"
#include "rules/input.hpp"

namespace ntk::gamepad {

// The left stick counts as a D-pad direction from half its travel, and lets go only
// below three tenths of it: a stick resting near the line does not chatter.
inline constexpr int STICK_PRESS_AT = SDL_JOYSTICK_AXIS_MAX / 2;
inline constexpr int STICK_RELEASE_BELOW = SDL_JOYSTICK_AXIS_MAX * 3 / 10;

// Where one stick axis points after a reading: -1, 0 or +1, given where it pointed.
int stick_direction(int current, int value);

// Turns each frame's controller events into key events and merges them with the
// keyboard's. Knows nothing of devices: whoever opens the controllers hands over their
// events, and a removal event releases what that controller held.
class PadKeys {
  public:
    // The binding set must outlive this; it may be replaced where it stands, and each
    // frame reads it as it is then.
    explicit PadKeys(const bindings::Bindings& bindings = bindings::defaults())
        : bindings_(bindings) {}

    // The frame's events for the game, in order: controller button, stick and removal
    // events become key events (the keys chosen for `state`, the state the frame began
    // in); other controller events are dropped; keyboard events pass, except a key-down
    // or key-up of a key a controller holds. A controller removed while the game is
    // PLAYING also gives a press and release of a free pause key.
    std::vector<SDL_Event> translate(std::span<const SDL_Event> events, game::GameState state);

    // The keys down this frame: `keyboard` (the keyboard's snapshot, which also forgets
    // any key it reports up whose key-up was lost) and every key a controller holds.
    input::PressedKeys snapshot(const input::PressedKeys& keyboard);

    // The pad inputs pressed in the last translate, in order, whether or not they stand
    // for a key on the screen: what a card that binds buttons listens to.
    const std::vector<bindings::Input>& presses() const { return presses_; }

    // The keys the keyboard holds as far as its events tell.
    const std::set<SDL_Keycode>& keyboard_keys() const { return keyboard_; }
    // The keys the controllers hold.
    input::PressedKeys pad_keys() const;

  private:
    // A button, or a direction of the left stick.
    using Source = bindings::Input;
    struct Pad {
        std::map<Source, SDL_Keycode> down;
        int stick_x = 0;
        int stick_y = 0;
    };

    bool pads_hold(SDL_Keycode key) const;
    bool held(SDL_Keycode key) const { return keyboard_.contains(key) || pads_hold(key); }
    void press(SDL_JoystickID pad, Source source, game::GameState state,
               std::vector<SDL_Event>& out);
    void release(SDL_JoystickID pad, Source source, std::vector<SDL_Event>& out);
    void move_stick(const SDL_ControllerAxisEvent& motion, game::GameState state,
                    std::vector<SDL_Event>& out);
    void remove(SDL_JoystickID pad, game::GameState state, std::vector<SDL_Event>& out);
    void pass_key(const SDL_Event& event, std::vector<SDL_Event>& out);

    const bindings::Bindings& bindings_;
    std::map<SDL_JoystickID, Pad> pads_;
    std::set<SDL_Keycode> keyboard_;
    std::vector<bindings::Input> presses_;
};

}  // namespace ntk::gamepad
