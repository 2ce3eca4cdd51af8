#pragma once
// Every input the program answers, in one table. A row is an input (a key, a game
// controller button or a direction of the left stick), the screens (game states) where
// the row holds, and the command it gives there: a game action, a settings command, a
// move of the title menu or a window command. The game's key map, the settings keys,
// the title menu, the window's keys and the pads all read one binding set, which is
// checked when it is made: a clash is found then, not when a key is pressed.
//
// The default rows are in bindings.cpp, after the game's own keys (input::KEY_BINDINGS,
// which the rules keep because the game runs on them without the rest of the program).
#include <SDL.h>

#include <compare>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rules/game.hpp"
#include "rules/input.hpp"

namespace ntk::settings_keys {
// Defined with the settings keys, which act on it; the table only names it.
enum class SettingsCommand;
}  // namespace ntk::settings_keys

namespace ntk::bindings {

using game::GameState;
using settings_keys::SettingsCommand;

// What the title menu makes of a key: which row it selects, or what the selected row does.
enum class MenuMove { UP, DOWN, LEFT, RIGHT, ENTER };
// "UP", "DOWN", "LEFT", "RIGHT", "ENTER".
std::string_view name(MenuMove move);

enum class WindowCommand { TOGGLE_FULL_SCREEN };
// "TOGGLE_FULL_SCREEN".
std::string_view name(WindowCommand command);

using Command = std::variant<input::Action, SettingsCommand, MenuMove, WindowCommand>;

// A key, known by its symbol (not its place on the keyboard). With `needs_one_of` set,
// one of those modifiers must be held (Alt+Return), and the key is another input than
// the key alone; without, any modifiers may be held or none.
struct Key {
    SDL_Keycode code = SDLK_UNKNOWN;
    Uint16 needs_one_of = KMOD_NONE;
    auto operator<=>(const Key&) const = default;
};

struct PadButton {
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
    auto operator<=>(const PadButton&) const = default;
};

enum class StickDirection { LEFT, RIGHT, UP, DOWN };
// "left", "right", "up", "down".
std::string_view name(StickDirection direction);

// A direction of the left stick, held past the stick's press point.
struct Stick {
    StickDirection direction = StickDirection::LEFT;
    auto operator<=>(const Stick&) const = default;
};

using Input = std::variant<Key, PadButton, Stick>;

// "key 'Left'", "key 'Alt+Return'", "pad button 'dpup'", "left stick 'up'".
std::string describe(const Input& input);
// The command's name; a menu move is "menu UP".
std::string describe(const Command& command);

// A set of game states.
class Screens {
  public:
    constexpr Screens() = default;
    constexpr Screens(std::initializer_list<GameState> states) {
        for (const GameState state : states) {
            bits_ |= bit(state);
        }
    }
    constexpr bool contains(GameState state) const { return (bits_ & bit(state)) != 0; }
    friend constexpr bool operator==(Screens, Screens) = default;

  private:
    static constexpr unsigned bit(GameState state) { return 1U << static_cast<unsigned>(state); }
    unsigned bits_ = 0;
};

inline constexpr Screens EVERY_SCREEN = {GameState::TITLE, GameState::PLAYING, GameState::PAUSED,
                                         GameState::GAME_OVER};
inline constexpr Screens ON_TITLE = {GameState::TITLE};
inline constexpr Screens IN_PLAY = {GameState::PLAYING, GameState::PAUSED};

struct Binding {
    Input input;
    Screens screens;
    Command command;
    friend bool operator==(const Binding&, const Binding&) = default;
};

// Whether a command means anything on a screen: a game action where the game accepts it
// (the game hears its keys everywhere and refuses the rest); any other command wherever
// its row holds, since what reads it acts on every screen the row names.
bool applies(const Command& command, GameState state);

// The one table every input is read from: a value, replaced whole when a binding changes.
class Bindings {
  public:
    // Raises logic_error, naming the rows, when
    // - one input gives two commands in a screen where both apply (a clash); Enter's START
    //   beside the title menu's ENTER is none: on the BEGIN row the menu lets Enter through;
    // - a key bound to a game action needs a modifier or leaves out a screen (the game
    //   sees only key codes, on every screen, and refuses what does not apply there), or a
    //   key bound to a window command leaves out a screen (the window is always there);
    // - a pad input gives something on a screen where no key gives just that: a pad
    //   presses the key that stands for it, so that it goes the keyboard's way.
    explicit Bindings(std::vector<Binding> rows);

    const std::vector<Binding>& rows() const { return rows_; }

    // The keys bound to game actions, in the table's order: what the game's controller
    // is handed.
    const input::KeyMap& key_map() const { return key_map_; }

    // What a key (whatever modifiers are held) gives on a screen, of each kind.
    std::optional<SettingsCommand> settings_command(SDL_Keycode key, GameState state) const;
    std::optional<MenuMove> menu_move(SDL_Keycode key, GameState state) const;
    // The window command a key-down gives with its modifiers; the window's keys hold on
    // every screen.
    std::optional<WindowCommand> window_command(const SDL_Keysym& key) const;

    // The key a pad input presses on a screen (the same key on every screen where one key
    // does it all, so a hold across a change of screen stays one key); SDLK_UNKNOWN
    // where the input gives nothing.
    SDL_Keycode key_for_pad(const Input& pad_input, GameState state) const;

    // The keys that give the action on their own (no modifier needed), in the table's order.
    std::vector<SDL_Keycode> keys_for(input::Action action) const;

  private:
    std::vector<Command> commands_of(const Input& input, GameState state) const;
    bool stands_for(SDL_Keycode key, const Input& pad_input, GameState state,
                    bool loosely = false) const;
    void choose_pad_keys();

    std::vector<Binding> rows_;
    input::KeyMap key_map_;
    std::map<std::pair<Input, GameState>, SDL_Keycode> pad_keys_;
};

// The game's keys (every screen), then the settings keys, the title menu's keys, the
// window's keys, the pad's buttons and the left stick, which gives what the D-pad does.
std::vector<Binding> default_rows();

// The default set, built and checked once; a binding set of the player's own replaces
// it where it is held, never this.
const Bindings& defaults();

}  // namespace ntk::bindings
