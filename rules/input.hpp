#pragma once
// The player's actions, the keys bound to them and the input controller, which turns
// key events and injected actions into one ordered list per simulation tick. Delayed
// auto-shift and auto-repeat for the sideways moves are counted in ticks here; the
// platform's own key repeat is never used.
#include <SDL_keycode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/board.hpp"
#include "rules/gravity.hpp"

// Window events only pass through here by reference; the source reads their fields.
union SDL_Event;

namespace ntk::input {

enum class Action {
    MOVE_LEFT,
    MOVE_RIGHT,
    SOFT_DROP_ON,
    SOFT_DROP_OFF,
    HARD_DROP,
    ROTATE_CW,
    ROTATE_CCW,
    HOLD,
    START,
    PAUSE,
    RESTART,
    // A new run of the same mode at once, from play, a pause or the end of a run.
    NEW_RUN,
    QUIT,
};

// "MOVE_LEFT", "MOVE_RIGHT", ...
std::string_view name(Action action);

inline constexpr std::array<Action, 13> ALL_ACTIONS = {
    Action::MOVE_LEFT, Action::MOVE_RIGHT, Action::SOFT_DROP_ON, Action::SOFT_DROP_OFF,
    Action::HARD_DROP, Action::ROTATE_CW,  Action::ROTATE_CCW,   Action::HOLD,
    Action::START,     Action::PAUSE,      Action::RESTART,      Action::NEW_RUN,
    Action::QUIT,
};

inline constexpr std::array<Action, 8> PLAY_ACTIONS = {
    Action::MOVE_LEFT, Action::MOVE_RIGHT, Action::SOFT_DROP_ON, Action::SOFT_DROP_OFF,
    Action::HARD_DROP, Action::ROTATE_CW,  Action::ROTATE_CCW,   Action::HOLD,
};
inline constexpr std::array<Action, 5> CONTROL_ACTIONS = {
    Action::START, Action::PAUSE, Action::RESTART, Action::NEW_RUN, Action::QUIT};
inline constexpr std::array<Action, 2> REPEATING_ACTIONS = {Action::MOVE_LEFT, Action::MOVE_RIGHT};

bool is_play_action(Action action);
bool is_control_action(Action action);
bool is_repeating_action(Action action);

struct KeyBinding {
    SDL_Keycode key;
    Action action;
    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

// clang-format off
inline constexpr std::array<KeyBinding, 20> KEY_BINDINGS = {{
    {SDLK_LEFT, Action::MOVE_LEFT},      {SDLK_a, Action::MOVE_LEFT},
    {SDLK_RIGHT, Action::MOVE_RIGHT},    {SDLK_d, Action::MOVE_RIGHT},
    {SDLK_DOWN, Action::SOFT_DROP_ON},   {SDLK_s, Action::SOFT_DROP_ON},
    {SDLK_SPACE, Action::HARD_DROP},     {SDLK_UP, Action::ROTATE_CW},
    {SDLK_x, Action::ROTATE_CW},         {SDLK_z, Action::ROTATE_CCW},
    {SDLK_LCTRL, Action::ROTATE_CCW},    {SDLK_RCTRL, Action::ROTATE_CCW},
    {SDLK_c, Action::HOLD},              {SDLK_LSHIFT, Action::HOLD},
    {SDLK_RSHIFT, Action::HOLD},         {SDLK_p, Action::PAUSE},
    {SDLK_ESCAPE, Action::PAUSE},        {SDLK_RETURN, Action::START},
    {SDLK_KP_ENTER, Action::START},      {SDLK_r, Action::NEW_RUN},
}};

// clang-format on
// Enter means START on the title screen and RESTART after game over; the controller
// cannot tell which, so it queues both and the game accepts the one that fits.
inline constexpr std::array<SDL_Keycode, 2> ENTER_KEYS = {SDLK_RETURN, SDLK_KP_ENTER};
inline constexpr std::array<Action, 2> ENTER_ACTIONS = {Action::START, Action::RESTART};

// Which actions each key asks for: a value the controller is handed and keeps until it is
// handed another. A key may ask for several, queued together in the map's order when it
// goes down; the controller cannot see the game's state, so a key that means one action
// on one screen and another elsewhere asks for both and the game accepts the one that fits.
class KeyMap {
  public:
    // Binds no key.
    KeyMap() = default;
    explicit KeyMap(std::vector<KeyBinding> bindings) : bindings_(std::move(bindings)) {}

    // KEY_BINDINGS, with each Enter key asking for both ENTER_ACTIONS.
    static KeyMap defaults();

    const std::vector<KeyBinding>& bindings() const { return bindings_; }
    // The actions a key asks for, in the map's order; none for an unbound key.
    std::vector<Action> actions_for(SDL_Keycode key) const;
    bool asks_for(SDL_Keycode key, Action action) const;
    // The sideways move a key asks for, which its auto-repeat repeats; none for a key that
    // asks for no sideways move.
    std::optional<Action> repeating_action(SDL_Keycode key) const;

    friend bool operator==(const KeyMap&, const KeyMap&) = default;

  private:
    std::vector<KeyBinding> bindings_;
};

inline constexpr int DAS_DELAY_MS = 170;
inline constexpr int ARR_RATE_MS = 50;

// Playability bands the chosen values lie within; nothing reads them at run time.
inline constexpr int BAND_DAS_MIN_MS = 100;
inline constexpr int BAND_DAS_MAX_MS = 300;
inline constexpr int BAND_ARR_MIN_MS = 20;
inline constexpr int BAND_ARR_MAX_MS = 100;
inline constexpr int BAND_TAP_DURATION_MS = 80;

// The auto-repeat interval that moves a held piece to the wall at once, on every tick the
// auto-shift fires.
inline constexpr int INSTANT_AUTO_REPEAT = 0;
// Moves enough to carry any piece from one wall to the other: the moves past the wall are
// refused by the board and change nothing.
inline constexpr int MOVES_TO_THE_WALL = board::BOARD_COLS - 1;

// How the player's moves feel: the delay before a held sideways move repeats, the interval
// between its repeats, and the soft drop's speed as a whole multiple of gravity. The
// default is the game as it was designed.
struct Handling {
    int das_ms = DAS_DELAY_MS;
    int arr_ms = ARR_RATE_MS;
    int soft_drop_factor = gravity::SOFT_DROP_MULTIPLIER;
    friend bool operator==(const Handling&, const Handling&) = default;
};
inline constexpr Handling DEFAULT_HANDLING{};

// The two fields of a window event that the controller reads. `key` is SDLK_UNKNOWN
// for events that carry none.
struct InputEvent {
    std::uint32_t type = 0;
    SDL_Keycode key = SDLK_UNKNOWN;
};

// The keys that are physically down.
using PressedKeys = std::set<SDL_Keycode>;

// Those of `keys` that SDL's keyboard state reports down (needs an initialised video
// system), each looked up through its scancode.
PressedKeys pressed_on_keyboard(std::span<const SDL_Keycode> keys);

class InputController {
  public:
    // A negative delay or interval raises invalid_argument; the soft drop's factor is
    // the gravity's business and is not looked at here.
    explicit InputController(KeyMap key_map = KeyMap::defaults(),
                             Handling handling = DEFAULT_HANDLING);

    const KeyMap& key_map() const { return key_map_; }
    // Takes another key map and forgets everything else, as reset does: a key held under
    // the old map must not be released (or repeat) under the new one.
    void set_key_map(KeyMap key_map);
    const Handling& handling() const { return handling_; }
    // Takes another delay and interval and forgets everything else, as reset does.
    void set_handling(Handling handling);

    void handle_event(const InputEvent& event);
    void handle_event(const SDL_Event& event);

    // Releases every held key that the snapshot reports up, as a key-up would; never
    // invents a press for a key that is down but not held.
    void sync_held_keys(const PressedKeys& pressed);
    // The same, against SDL's current keyboard state (needs an initialised video system).
    void sync_held_keys();

    // Queued for the next tick; touches no held-key state, so it never auto-repeats.
    void inject(Action action);

    // Injected actions, then key actions, then the auto-repeat: at most one move, or with
    // an instant interval the moves that carry the piece to the wall. Each call is one
    // tick of the repeat clock.
    std::vector<Action> tick();

    bool soft_drop_held() const { return soft_drop_held_; }

    // Forgets everything but the key map, queues nothing: no key counts as held until
    // pressed again.
    void reset();

    // For observers: the held keys in press order, and whether anything is queued.
    const std::vector<SDL_Keycode>& held_keys() const { return held_keys_; }
    std::optional<SDL_Keycode> repeat_key() const { return repeat_key_; }
    bool has_queued_actions() const { return !injected_.empty() || !pending_.empty(); }

    friend bool operator==(const InputController&, const InputController&) = default;

  private:
    void press(SDL_Keycode key);
    void release(SDL_Keycode key);
    void start_repeat(std::optional<SDL_Keycode> key);
    // The auto-repeat's moves on this tick: none, one, or MOVES_TO_THE_WALL.
    int repeat_step();
    bool is_held(SDL_Keycode key) const;

    KeyMap key_map_;
    Handling handling_;
    std::deque<Action> injected_;
    std::deque<Action> pending_;
    bool soft_drop_held_ = false;
    std::vector<SDL_Keycode> held_keys_;
    std::optional<SDL_Keycode> repeat_key_;
    std::int64_t delay_units_ = 0;
    std::int64_t rate_units_ = 0;
    bool armed_ = false;
    bool fresh_ = false;
};

}  // namespace ntk::input
