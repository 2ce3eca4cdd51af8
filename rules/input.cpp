/*
 * Collects key events and injected actions between ticks and hands them out as one ordered list
 * per call to tick. A key-down or key-up goes through handle_event to press or release, which keep
 * held_keys_ in press order, queue actions in pending_ and choose the one key that auto-repeats.
 * tick drains injected_ and pending_, then asks repeat_step for further moves, so the repeat clock
 * advances only when tick is called. sync_held_keys releases keys whose key-up never arrived.
 * Replacing the key map or the handling, like reset, assigns a freshly built controller.
 */
#include "rules/input.hpp"

#include <SDL_events.h>
#include <SDL_keyboard.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "rules/errors.hpp"
#include "rules/gravity.hpp"

namespace ntk::input {

namespace {

template <std::size_t N>
bool contains(const std::array<Action, N>& set, Action action) {
    return std::find(set.begin(), set.end(), action) != set.end();
}

// Units of 1/SIM_TICK_HZ ms: one tick is 1000 units, so no division is made.
constexpr std::int64_t TICK_UNITS = 1000;
// Example: a 170 ms delay gives 10200 units, first reached on the 11th counted tick; a 50 ms
// interval gives 3000, exactly 3 ticks.
constexpr std::int64_t threshold(int ms) {
    return std::int64_t{ms} * gravity::SIM_TICK_HZ;
}

// Runs inside the constructor's initializer list, so no controller ever starts with a negative
// threshold. Zero is valid for both values.
Handling checked(const Handling& handling) {
    if (handling.das_ms < 0 || handling.arr_ms < 0) {
        throw std::invalid_argument("the auto-shift's delay and interval must be >= 0 ms; got " +
                                    std::to_string(handling.das_ms) + " and " +
                                    std::to_string(handling.arr_ms));
    }
    return handling;
}

}  // namespace

std::string_view name(Action action) {
    switch (action) {
        case Action::MOVE_LEFT:
            return "MOVE_LEFT";
        case Action::MOVE_RIGHT:
            return "MOVE_RIGHT";
        case Action::SOFT_DROP_ON:
            return "SOFT_DROP_ON";
        case Action::SOFT_DROP_OFF:
            return "SOFT_DROP_OFF";
        case Action::HARD_DROP:
            return "HARD_DROP";
        case Action::ROTATE_CW:
            return "ROTATE_CW";
        case Action::ROTATE_CCW:
            return "ROTATE_CCW";
        case Action::HOLD:
            return "HOLD";
        case Action::START:
            return "START";
        case Action::PAUSE:
            return "PAUSE";
        case Action::RESTART:
            return "RESTART";
        case Action::NEW_RUN:
            return "NEW_RUN";
        case Action::QUIT:
            return "QUIT";
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new action lacks a case.
    throw LookupError("no action with value " + std::to_string(static_cast<int>(action)));
}

// PLAY_ACTIONS and CONTROL_ACTIONS split the thirteen actions with no overlap, so a named action
// satisfies exactly one of the two queries. A new action belongs in one of those arrays as well as
// in the enum.
bool is_play_action(Action action) {
    return contains(PLAY_ACTIONS, action);
}
bool is_control_action(Action action) {
    return contains(CONTROL_ACTIONS, action);
}
bool is_repeating_action(Action action) {
    return contains(REPEATING_ACTIONS, action);
}

KeyMap KeyMap::defaults() {
    std::vector<KeyBinding> bindings;
    for (const KeyBinding& binding : KEY_BINDINGS) {
        const bool enter =
            std::find(ENTER_KEYS.begin(), ENTER_KEYS.end(), binding.key) != ENTER_KEYS.end();
        if (!enter) {
            bindings.push_back(binding);
            continue;
        }
        // Both actions take the place of the single START binding, so the 20 table entries become
        // 22 bindings and the table's order is kept.
        for (const Action action : ENTER_ACTIONS) {
            bindings.push_back({binding.key, action});
        }
    }
    return KeyMap(std::move(bindings));
}

std::vector<Action> KeyMap::actions_for(SDL_Keycode key) const {
    std::vector<Action> actions;
    for (const KeyBinding& binding : bindings_) {
        if (binding.key == key) {
            actions.push_back(binding.action);
        }
    }
    return actions;
}

bool KeyMap::asks_for(SDL_Keycode key, Action action) const {
    return std::find(bindings_.begin(), bindings_.end(), KeyBinding{key, action}) !=
           bindings_.end();
}

// The first match in map order wins: a key bound to both sideways moves queues both when pressed
// but repeats only the earlier one.
std::optional<Action> KeyMap::repeating_action(SDL_Keycode key) const {
    for (const KeyBinding& binding : bindings_) {
        if (binding.key == key && is_repeating_action(binding.action)) {
            return binding.action;
        }
    }
    return std::nullopt;
}

InputController::InputController(KeyMap key_map, Handling handling)
    : key_map_(std::move(key_map)), handling_(checked(handling)) {}

// Queued actions are dropped too, and soft_drop_held_ falls back to false without a SOFT_DROP_OFF
// being queued.
void InputController::set_key_map(KeyMap key_map) {
    *this = InputController{std::move(key_map), handling_};
}

void InputController::set_handling(Handling handling) {
    *this = InputController{std::move(key_map_), handling};
}

void InputController::handle_event(const InputEvent& event) {
    switch (event.type) {
        case SDL_QUIT:
            pending_.push_back(Action::QUIT);
            break;
        case SDL_KEYDOWN:
            press(event.key);
            break;
        case SDL_KEYUP:
            release(event.key);
            break;
        default:
            break;
    }
}

void InputController::handle_event(const SDL_Event& event) {
    const bool keyed = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
    // SDL_Event is a union, so its key member is read only when the type says that a key event is
    // stored there.
    handle_event(InputEvent{event.type, keyed ? event.key.keysym.sym : SDLK_UNKNOWN});
}

bool InputController::is_held(SDL_Keycode key) const {
    return std::find(held_keys_.begin(), held_keys_.end(), key) != held_keys_.end();
}

void InputController::press(SDL_Keycode key) {
    const std::vector<Action> actions = key_map_.actions_for(key);
    // A key-down of a held key only arrives with platform repeat on; it is not a press.
    if (actions.empty() || is_held(key)) {
        return;
    }
    held_keys_.push_back(key);
    pending_.insert(pending_.end(), actions.begin(), actions.end());
    // The newest sideways key takes over the repeat even while an older one is still held.
    if (key_map_.repeating_action(key)) {
        start_repeat(key);
    }
}

// Actions already queued by the press stay queued, so a tap that starts and ends between two ticks
// still gives its one move.
void InputController::release(SDL_Keycode key) {
    if (key == SDLK_UNKNOWN || !is_held(key)) {
        return;
    }
    // Erased before the search below, so the released key cannot be picked as its own successor.
    // With left held, then right, releasing right hands the repeat to left; releasing left instead
    // leaves right's repeat undisturbed.
    held_keys_.erase(std::find(held_keys_.begin(), held_keys_.end(), key));
    if (key_map_.asks_for(key, Action::SOFT_DROP_ON)) {
        pending_.push_back(Action::SOFT_DROP_OFF);
    }
    if (repeat_key_ == key) {
        // Hand over to the most recent sideways key still held, from a full delay.
        std::optional<SDL_Keycode> successor;
        for (auto it = held_keys_.rbegin(); it != held_keys_.rend(); ++it) {
            if (key_map_.repeating_action(*it)) {
                successor = *it;
                break;
            }
        }
        start_repeat(successor);
    }
}

// An empty key stops the repeat. The counters restart in either case, so no key inherits time
// gathered by another.
void InputController::start_repeat(std::optional<SDL_Keycode> key) {
    repeat_key_ = key;
    delay_units_ = 0;
    rate_units_ = 0;
    armed_ = false;
    fresh_ = key.has_value();
}

void InputController::sync_held_keys(const PressedKeys& pressed) {
    // A copy: releasing edits the list being walked.
    const std::vector<SDL_Keycode> held_at_start = held_keys_;
    for (SDL_Keycode key : held_at_start) {
        if (!pressed.contains(key)) {
            release(key);
        }
    }
}

void InputController::sync_held_keys() {
    sync_held_keys(pressed_on_keyboard(held_keys_));
}

PressedKeys pressed_on_keyboard(std::span<const SDL_Keycode> keys) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    PressedKeys pressed;
    for (SDL_Keycode key : keys) {
        const SDL_Scancode scancode = SDL_GetScancodeFromKey(key);
        // A key without a scancode, or one past the end of SDL's array, counts as up, so
        // sync_held_keys releases it.
        if (scancode > SDL_SCANCODE_UNKNOWN && scancode < count && state[scancode] != 0) {
            pressed.insert(key);
        }
    }
    return pressed;
}

void InputController::inject(Action action) {
    injected_.push_back(action);
}

// With the default handling the moves come on ticks 11, 14, 17 and so on, counted after the tick
// that drained the press.
int InputController::repeat_step() {
    if (!repeat_key_) {
        return 0;
    }
    if (fresh_) {
        // The tick that drains the press leaves the delay alone: the first repeat comes
        // on the first whole tick past the delay (tick 11 for 170 ms, not 10).
        fresh_ = false;
        return 0;
    }
    const int moves = handling_.arr_ms == INSTANT_AUTO_REPEAT ? MOVES_TO_THE_WALL : 1;
    if (!armed_) {
        delay_units_ += TICK_UNITS;
        if (delay_units_ >= threshold(handling_.das_ms)) {
            armed_ = true;
            rate_units_ = 0;  // the overshoot of the delay is not carried
            return moves;
        }
        return 0;
    }
    rate_units_ += TICK_UNITS;
    // Overshoot is dropped here as well, which rounds the interval up to whole ticks: 20 ms needs
    // 1200 units and so fires on every second tick. An interval of 0 fires on each tick.
    if (rate_units_ >= threshold(handling_.arr_ms)) {
        rate_units_ = 0;
        return moves;
    }
    return 0;
}

std::vector<Action> InputController::tick() {
    std::vector<Action> actions(injected_.begin(), injected_.end());
    actions.insert(actions.end(), pending_.begin(), pending_.end());
    injected_.clear();
    pending_.clear();
    // A positive count implies that repeat_key_ is set, and only keys with a sideways move are
    // stored there, so both dereferences below hold a value. The key map never changes without
    // clearing repeat_key_.
    if (const int moves = repeat_step(); moves > 0) {
        actions.insert(actions.end(), static_cast<std::size_t>(moves),
                       *key_map_.repeating_action(*repeat_key_));
    }
    // Applied in list order, so the last soft-drop action decides: on and off within one tick
    // leave it off. Injected actions count like keyed ones.
    for (Action action : actions) {
        if (action == Action::SOFT_DROP_ON) {
            soft_drop_held_ = true;
        } else if (action == Action::SOFT_DROP_OFF) {
            soft_drop_held_ = false;
        }
    }
    return actions;
}

// The handling is carried over along with the key map.
void InputController::reset() {
    *this = InputController{std::move(key_map_), handling_};
}

}  // namespace ntk::input
