/*
 * Keeps, for each controller, a map from every pressed input to the key it was pressed as, beside
 * a set of the keys the keyboard holds. Translating a frame walks its events in order and updates
 * these holds, and a pad's key event is sent only when a key goes from held by nobody to held, or
 * back. Stick motion is first reduced to a direction, whose changes then act like button presses
 * and releases. The snapshot reads the same holds, so it belongs after the frame's translate.
 */
#include "shell/gamepad.hpp"

#include <cstdlib>

#include "shell/pause_tap.hpp"

namespace ntk::gamepad {

namespace {

using pause_tap::synthetic_key;

bool is_controller_event(Uint32 type) {
    // Relies on SDL numbering its event types in blocks: everything from the first controller
    // event up to the touch events counts, including device added and remapped.
    return type >= SDL_CONTROLLERAXISMOTION && type < SDL_FINGERDOWN;
}

// The direction of the left stick that a reading of one of its axes points to.
bindings::Stick stick_input(Uint8 axis, int direction) {
    using bindings::StickDirection;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
        return {direction < 0 ? StickDirection::LEFT : StickDirection::RIGHT};
    }
    // SDL's vertical axes grow downwards.
    return {direction < 0 ? StickDirection::UP : StickDirection::DOWN};
}

bindings::PadButton button_input(const SDL_ControllerButtonEvent& event) {
    return {static_cast<SDL_GameControllerButton>(event.button)};
}

}  // namespace

int stick_direction(int current, int value) {
    const int side = value < 0 ? -1 : 1;
    const int travel = std::abs(value);
    // The thresholds come to 16383 for a press and 9830 for a release. A reading of 12000 keeps a
    // direction already held but does not start one from rest; -12000 after +1 gives 0, and -20000
    // gives -1 at once.
    if (current != 0 && side == current && travel >= STICK_RELEASE_BELOW) {
        return current;
    }
    return travel >= STICK_PRESS_AT ? side : 0;
}

bool PadKeys::pads_hold(SDL_Keycode key) const {
    for (const auto& [id, pad] : pads_) {
        for (const auto& [source, held_key] : pad.down) {
            if (held_key == key) {
                return true;
            }
        }
    }
    return false;
}

input::PressedKeys PadKeys::pad_keys() const {
    input::PressedKeys keys;
    for (const auto& [id, pad] : pads_) {
        for (const auto& [source, key] : pad.down) {
            keys.insert(key);
        }
    }
    return keys;
}

void PadKeys::press(SDL_JoystickID pad, Source source, game::GameState state,
                    std::vector<SDL_Event>& out) {
    const SDL_Keycode key = bindings_.key_for_pad(source, state);
    Pad& owner = pads_[pad];
    // An input with no key in this state is not stored, so its later release finds nothing and
    // sends nothing. A repeated press of a stored input is ignored too.
    if (key == SDLK_UNKNOWN || owner.down.contains(source)) {
        return;
    }
    // Must be asked before the emplace below, since held also looks through this pad's own map and
    // would then always say yes.
    const bool first = !held(key);
    // The key is kept with the press, so the release lets go of the same key even when
    // the state (and with it the row's key) changed in between.
    owner.down.emplace(source, key);
    if (first) {
        out.push_back(synthetic_key(SDL_KEYDOWN, key));
    }
}

void PadKeys::release(SDL_JoystickID pad, Source source, std::vector<SDL_Event>& out) {
    const auto owner = pads_.find(pad);
    if (owner == pads_.end()) {
        return;
    }
    const auto down = owner->second.down.find(source);
    if (down == owner->second.down.end()) {
        return;
    }
    const SDL_Keycode key = down->second;
    // Erased before held is asked, or this very press would keep the key down forever. If the
    // D-pad and the stick both hold Left, letting go of one sends nothing and letting go of the
    // other sends the key-up.
    owner->second.down.erase(down);
    if (!held(key)) {
        out.push_back(synthetic_key(SDL_KEYUP, key));
    }
}

void PadKeys::move_stick(const SDL_ControllerAxisEvent& motion, game::GameState state,
                         std::vector<SDL_Event>& out) {
    if (motion.axis != SDL_CONTROLLER_AXIS_LEFTX && motion.axis != SDL_CONTROLLER_AXIS_LEFTY) {
        return;
    }
    Pad& pad = pads_[motion.which];
    int& direction = motion.axis == SDL_CONTROLLER_AXIS_LEFTX ? pad.stick_x : pad.stick_y;
    const int next = stick_direction(direction, motion.value);
    if (next == direction) {
        return;
    }
    const int previous = direction;
    direction = next;
    // A stick thrown from one side to the other in a single reading releases the old key before
    // pressing the new one, so opposite directions of one axis are not held together.
    if (previous != 0) {
        release(motion.which, stick_input(motion.axis, previous), out);
    }
    if (next != 0) {
        presses_.push_back(stick_input(motion.axis, next));
        press(motion.which, stick_input(motion.axis, next), state, out);
    }
}

void PadKeys::remove(SDL_JoystickID pad, game::GameState state, std::vector<SDL_Event>& out) {
    const auto gone = pads_.find(pad);
    if (gone != pads_.end()) {
        while (!gone->second.down.empty()) {
            // Each release erases the entry it is given, which ends the loop. The input is passed
            // by value, so it survives that erase, and a key still held by the keyboard or another
            // pad gets no key-up.
            release(pad, gone->second.down.begin()->first, out);
        }
        pads_.erase(gone);
    }
    if (state != game::GameState::PLAYING) {
        return;  // a pause now would resume a paused game
    }
    // The piece must not fall while the player reaches for the cable.
    const std::vector<SDL_Event> pause =
        pause_tap::tap(bindings_, [this](SDL_Keycode key) { return held(key); });
    out.insert(out.end(), pause.begin(), pause.end());
}

void PadKeys::pass_key(const SDL_Event& event, std::vector<SDL_Event>& out) {
    const SDL_Keycode key = event.key.keysym.sym;
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        // Recorded even when the event is swallowed below. If a pad holds Left and the keyboard
        // presses it too, the pad's release then sends no key-up, and the keyboard's own key-up
        // passes later.
        keyboard_.insert(key);
    } else if (event.type == SDL_KEYUP) {
        keyboard_.erase(key);
    }
    // A controller holding the key already pressed it for the game, and will release it.
    if (event.key.repeat == 0 && pads_hold(key)) {
        return;
    }
    out.push_back(event);
}

std::vector<SDL_Event> PadKeys::translate(std::span<const SDL_Event> events,
                                          game::GameState state) {
    std::vector<SDL_Event> out;
    out.reserve(events.size());
    // The list covers one frame only, so presses must be read before the next translate.
    presses_.clear();
    for (const SDL_Event& event : events) {
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                pass_key(event, out);
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                presses_.push_back(button_input(event.cbutton));
                press(event.cbutton.which, button_input(event.cbutton), state, out);
                break;
            case SDL_CONTROLLERBUTTONUP:
                release(event.cbutton.which, button_input(event.cbutton), out);
                break;
            case SDL_CONTROLLERAXISMOTION:
                move_stick(event.caxis, state, out);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                remove(event.cdevice.which, state, out);
                break;
            default:
                if (!is_controller_event(event.type)) {
                    out.push_back(event);
                }
                break;
        }
    }
    return out;
}

input::PressedKeys PadKeys::snapshot(const input::PressedKeys& keyboard) {
    // Drops stale keys without sending a key-up. Left in the set, such a key would make held
    // answer true, and a pad press of it would never reach the game as a key-down.
    std::erase_if(keyboard_, [&](SDL_Keycode key) { return !keyboard.contains(key); });
    input::PressedKeys pressed = keyboard;
    pressed.merge(pad_keys());
    return pressed;
}

}  // namespace ntk::gamepad
