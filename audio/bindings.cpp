/*
 * Holds the default rows and builds from any row list a checked set that answers what an input
 * gives on a screen. Construction does the heavy work: the rows are refused if they clash or limit
 * a key that is heard everywhere, then the game's key map and the pad-to-key table are derived
 * from them. Later lookups read only those three members and change nothing. Lookups by key or pad
 * input for a given screen go through commands_of, while window_command and keys_for walk the rows
 * themselves. Table order matters throughout, since the first matching row or key wins.
 */
#include "audio/bindings.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>

#include "audio/settings_keys.hpp"
#include "rules/errors.hpp"

namespace ntk::bindings {

namespace {

using input::Action;

// Every default row but the game's keys, which come from the rules' key map.
// clang-format off
constexpr std::array DEFAULT_ROWS = {
    // The settings keys, on every screen.
    Binding{Key{SDLK_m},            EVERY_SCREEN, SettingsCommand::TOGGLE_MUSIC},
    Binding{Key{SDLK_MINUS},        EVERY_SCREEN, SettingsCommand::VOLUME_DOWN},
    Binding{Key{SDLK_KP_MINUS},     EVERY_SCREEN, SettingsCommand::VOLUME_DOWN},
    Binding{Key{SDLK_LEFTBRACKET},  EVERY_SCREEN, SettingsCommand::VOLUME_DOWN},
    Binding{Key{SDLK_EQUALS},       EVERY_SCREEN, SettingsCommand::VOLUME_UP},
    Binding{Key{SDLK_PLUS},         EVERY_SCREEN, SettingsCommand::VOLUME_UP},
    Binding{Key{SDLK_KP_PLUS},      EVERY_SCREEN, SettingsCommand::VOLUME_UP},
    Binding{Key{SDLK_RIGHTBRACKET}, EVERY_SCREEN, SettingsCommand::VOLUME_UP},
    // The title menu.
    Binding{Key{SDLK_UP},       ON_TITLE, MenuMove::UP},
    Binding{Key{SDLK_w},        ON_TITLE, MenuMove::UP},
    Binding{Key{SDLK_DOWN},     ON_TITLE, MenuMove::DOWN},
    Binding{Key{SDLK_s},        ON_TITLE, MenuMove::DOWN},
    Binding{Key{SDLK_LEFT},     ON_TITLE, MenuMove::LEFT},
    Binding{Key{SDLK_a},        ON_TITLE, MenuMove::LEFT},
    Binding{Key{SDLK_RIGHT},    ON_TITLE, MenuMove::RIGHT},
    Binding{Key{SDLK_d},        ON_TITLE, MenuMove::RIGHT},
    Binding{Key{SDLK_RETURN},   ON_TITLE, MenuMove::ENTER},
    Binding{Key{SDLK_KP_ENTER}, ON_TITLE, MenuMove::ENTER},
    // The window's keys, taken before anything else sees them.
    Binding{Key{SDLK_F11},                EVERY_SCREEN, WindowCommand::TOGGLE_FULL_SCREEN},
    Binding{Key{SDLK_RETURN, KMOD_ALT},   EVERY_SCREEN, WindowCommand::TOGGLE_FULL_SCREEN},
    Binding{Key{SDLK_KP_ENTER, KMOD_ALT}, EVERY_SCREEN, WindowCommand::TOGGLE_FULL_SCREEN},
    // The pad. D-pad up drops in play but moves the title menu, as the Up arrow does
    // there; Start pauses in play and confirms on the title and the game-over card, as P
    // and Return do.
    Binding{PadButton{SDL_CONTROLLER_BUTTON_DPAD_LEFT},     EVERY_SCREEN, Action::MOVE_LEFT},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_DPAD_LEFT},     ON_TITLE,     MenuMove::LEFT},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_DPAD_RIGHT},    EVERY_SCREEN, Action::MOVE_RIGHT},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_DPAD_RIGHT},    ON_TITLE,     MenuMove::RIGHT},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_DPAD_DOWN},     EVERY_SCREEN, Action::SOFT_DROP_ON},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_DPAD_DOWN},     ON_TITLE,     MenuMove::DOWN},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_DPAD_UP},       IN_PLAY,      Action::HARD_DROP},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_DPAD_UP},       ON_TITLE,     MenuMove::UP},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_A},             EVERY_SCREEN, Action::ROTATE_CCW},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_B},             EVERY_SCREEN, Action::ROTATE_CW},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_LEFTSHOULDER},  EVERY_SCREEN, Action::HOLD},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, EVERY_SCREEN, Action::HOLD},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_START},         IN_PLAY,      Action::PAUSE},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_START},         ON_TITLE,     Action::START},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_START},         ON_TITLE,     MenuMove::ENTER},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_START},         Screens{GameState::GAME_OVER},
            Action::RESTART},
    Binding{PadButton{SDL_CONTROLLER_BUTTON_BACK},          EVERY_SCREEN,
            SettingsCommand::TOGGLE_MUSIC},
    // A new run throws the one in play away, so it sits where no thumb rests in play:
    // pressing the right stick in, a stick play never uses.
    Binding{PadButton{SDL_CONTROLLER_BUTTON_RIGHTSTICK},
            Screens{GameState::PLAYING, GameState::PAUSED, GameState::GAME_OVER},
            Action::NEW_RUN},
};
// clang-format on

// The D-pad button each direction of the left stick gives the rows of.
constexpr std::array<std::pair<StickDirection, SDL_GameControllerButton>, 4> STICK_AS_DPAD = {{
    {StickDirection::LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {StickDirection::RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {StickDirection::UP, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {StickDirection::DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
}};

// Each KMOD_ word here covers the left and right key together, so a mask with either side set
// yields the word once: KMOD_ALT gives "Alt+", KMOD_NONE gives an empty prefix.
std::string modifier_prefix(Uint16 modifiers) {
    std::string prefix;
    for (const auto& [mask, word] : {std::pair{KMOD_CTRL, "Ctrl+"}, std::pair{KMOD_SHIFT, "Shift+"},
                                     std::pair{KMOD_ALT, "Alt+"}, std::pair{KMOD_GUI, "GUI+"}}) {
        if ((modifiers & mask) != 0) {
            prefix += word;
        }
    }
    return prefix;
}

std::string state_name(GameState state) {
    return std::string(game::name(state));
}

// Enter on the title's BEGIN row goes through the menu to the game, where it is START.
bool shared_on_purpose(const Command& a, const Command& b) {
    // The lambda is one-sided, menu move first, so both orders are tried: the pad's Start button
    // lists START before ENTER on the title, and only the second call matches it.
    const auto enter_and_start = [](const Command& menu, const Command& game) {
        return menu == Command{MenuMove::ENTER} && game == Command{Action::START};
    };
    return enter_and_start(a, b) || enter_and_start(b, a);
}

// Null for a pad input and for a key that needs a modifier. The pointer leads into the variant
// passed in, so it must not outlive that row.
const Key* plain_key(const Input& input) {
    const Key* key = std::get_if<Key>(&input);
    return key != nullptr && key->needs_one_of == KMOD_NONE ? key : nullptr;
}

// Stick directions count as pad inputs too, so choose_pad_keys finds a key for them just as it
// does for buttons.
bool is_pad(const Input& input) {
    return !std::holds_alternative<Key>(input);
}

[[noreturn]] void refuse(const std::string& message) {
    throw std::logic_error(message);
}

std::string row_text(const Binding& row) {
    return describe(row.input) + " gives " + describe(row.command);
}

// Compares each pair of rows once. Inputs are compared whole, so Return and Alt+Return are
// different inputs and cannot clash, and two rows giving the same command pass as harmless
// repeats.
void check_clashes(const std::vector<Binding>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const Binding& first = rows[i];
            const Binding& second = rows[j];
            if (first.input != second.input || first.command == second.command ||
                shared_on_purpose(first.command, second.command)) {
                continue;
            }
            // Sharing a screen is not enough; both commands must also apply there. D-pad left
            // gives MOVE_LEFT and the menu's LEFT on the title, which passes only while the game
            // does not accept MOVE_LEFT there. D-pad up needs no such help, as its two rows share
            // no screen.
            for (const GameState state : game::ALL_STATES) {
                if (first.screens.contains(state) && second.screens.contains(state) &&
                    applies(first.command, state) && applies(second.command, state)) {
                    refuse("two bindings clash on " + state_name(state) + ": " + row_text(first) +
                           ", and " + row_text(second));
                }
            }
        }
    }
}

// Keys the game or the window answer on every screen, as the rows must say.
void check_key_rows(const std::vector<Binding>& rows) {
    // Pad rows are skipped, since they are looked up with the current state and may name any
    // screens.
    for (const Binding& row : rows) {
        const Key* key = std::get_if<Key>(&row.input);
        if (key == nullptr) {
            continue;
        }
        const bool game_key = std::holds_alternative<Action>(row.command);
        if (game_key && key->needs_one_of != KMOD_NONE) {
            refuse("a game action is bound to a key with a modifier, which the game cannot see: " +
                   row_text(row));
        }
        const bool window_key = std::holds_alternative<WindowCommand>(row.command);
        // Settings and menu keys may be limited to some screens because their lookups take the
        // state. The game's key map and window_command do not look at the screens, so a narrower
        // row would be silently ignored there.
        if ((game_key || window_key) && row.screens != EVERY_SCREEN) {
            refuse(
                "a key of the " + std::string(game_key ? "game" : "window") +
                " is bound on some screens only, but is heard on every screen: " + row_text(row));
        }
    }
}

// Drops the screens of each row, which loses nothing only because check_key_rows has already
// insisted on EVERY_SCREEN for these keys. Call it after that check.
input::KeyMap game_key_map(const std::vector<Binding>& rows) {
    std::vector<input::KeyBinding> keys;
    for (const Binding& row : rows) {
        const Key* key = plain_key(row.input);
        const Action* action = std::get_if<Action>(&row.command);
        if (key != nullptr && action != nullptr) {
            keys.push_back({key->code, *action});
        }
    }
    return input::KeyMap(std::move(keys));
}

}  // namespace

std::string_view name(MenuMove move) {
    switch (move) {
        case MenuMove::UP:
            return "UP";
        case MenuMove::DOWN:
            return "DOWN";
        case MenuMove::LEFT:
            return "LEFT";
        case MenuMove::RIGHT:
            return "RIGHT";
        case MenuMove::ENTER:
            return "ENTER";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return "?";
}

std::string_view name(StickDirection direction) {
    switch (direction) {
        case StickDirection::LEFT:
            return "left";
        case StickDirection::RIGHT:
            return "right";
        case StickDirection::UP:
            return "up";
        case StickDirection::DOWN:
            return "down";
    }
    return "?";
}

std::string_view name(WindowCommand command) {
    switch (command) {
        case WindowCommand::TOGGLE_FULL_SCREEN:
            return "TOGGLE_FULL_SCREEN";
    }
    return "?";
}

std::string describe(const Input& input) {
    if (const Key* key = std::get_if<Key>(&input)) {
        return "key " + ntk::quoted(modifier_prefix(key->needs_one_of) + SDL_GetKeyName(key->code));
    }
    if (const PadButton* pad = std::get_if<PadButton>(&input)) {
        // SDL returns null for a button it has no name for, and a string_view must not be built
        // from null.
        const char* button = SDL_GameControllerGetStringForButton(pad->button);
        return "pad button " + ntk::quoted(std::string_view(button != nullptr ? button : "?"));
    }
    // Stick is the one alternative left here. A new alternative in Input needs its own branch
    // above, or std::get throws for it.
    return "left stick " + ntk::quoted(name(std::get<Stick>(input).direction));
}

std::string describe(const Command& command) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Action>) {
                return std::string(input::name(value));
            } else if constexpr (std::is_same_v<T, SettingsCommand>) {
                return std::string(settings_keys::name(value));
            } else if constexpr (std::is_same_v<T, MenuMove>) {
                return "menu " + std::string(name(value));
            } else {
                // WindowCommand lands here, and so would a type newly added to Command, which then
                // needs a name overload of its own.
                return std::string(name(value));
            }
        },
        command);
}

// Looks at the command alone, not at any row's screens: a menu move counts as applying even in
// play. Callers therefore test the row's screens as well.
bool applies(const Command& command, GameState state) {
    const Action* action = std::get_if<Action>(&command);
    return action == nullptr || game::is_accepted(state, *action);
}

// The order matters: the checks come before game_key_map, which relies on them, and
// choose_pad_keys reads rows_ through commands_of. A throw from any step leaves no object behind.
Bindings::Bindings(std::vector<Binding> rows) : rows_(std::move(rows)) {
    check_clashes(rows_);
    check_key_rows(rows_);
    key_map_ = game_key_map(rows_);
    choose_pad_keys();
}

// Matches the whole input, so Key{SDLK_RETURN} does not find the Alt+Return row. Commands that do
// not apply are included, and there may be several: Start on the title gives START, then ENTER.
std::vector<Command> Bindings::commands_of(const Input& input, GameState state) const {
    std::vector<Command> commands;
    for (const Binding& row : rows_) {
        if (row.input == input && row.screens.contains(state)) {
            commands.push_back(row.command);
        }
    }
    return commands;
}

// A key stands for a pad input on a screen when it gives everything the input gives
// there, and nothing else that means anything there. Loosely, what the input gives that
// means nothing there may be missing: a player who moves left with J alone leaves the
// Left arrow only its title-menu move, and it still stands for the D-pad on the title,
// where moving the piece means nothing.
bool Bindings::stands_for(SDL_Keycode key, const Input& pad_input, GameState state,
                          bool loosely) const {
    const std::vector<Command> wanted = commands_of(pad_input, state);
    const std::vector<Command> given = commands_of(Key{key}, state);
    const auto among = [](const std::vector<Command>& list, const Command& command) {
        return std::find(list.begin(), list.end(), command) != list.end();
    };
    // The first half asks that nothing wanted is missing, the second that nothing extra has an
    // effect. When loosely is set and none of the wanted commands applies, the first half holds
    // for any key, so a key with no effect on that screen qualifies.
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](const Command& command) {
                           return among(given, command) || (loosely && !applies(command, state));
                       }) &&
           std::all_of(given.begin(), given.end(), [&](const Command& command) {
               return among(wanted, command) || !applies(command, state);
           });
}

// Fills pad_keys_ in up to three tries for each pad input: one key that fits on all its screens,
// then an exact key for the single screen, then a loose one. Only plain keys are candidates, as
// the table stores a key code with no room for a modifier.
void Bindings::choose_pad_keys() {
    std::vector<SDL_Keycode> keys;  // the plain keys, in the table's order
    std::vector<Input> pads;        // the pad inputs, likewise
    for (const Binding& row : rows_) {
        const Key* key = plain_key(row.input);
        // A key with several rows is kept once, at its first place. That order settles ties
        // between keys that fit equally well, so moving rows can change which key a pad presses.
        if (key != nullptr && std::find(keys.begin(), keys.end(), key->code) == keys.end()) {
            keys.push_back(key->code);
        }
        if (is_pad(row.input) && std::find(pads.begin(), pads.end(), row.input) == pads.end()) {
            pads.push_back(row.input);
        }
    }
    for (const Input& pad : pads) {
        std::vector<GameState> screens;  // where the input gives anything
        for (const GameState state : game::ALL_STATES) {
            if (!commands_of(pad, state).empty()) {
                screens.push_back(state);
            }
        }
        // If the input gives nothing on any screen, the test holds trivially for the first key,
        // but the loop below then has no screens to store it for.
        const auto everywhere = std::find_if(keys.begin(), keys.end(), [&](SDL_Keycode key) {
            return std::all_of(screens.begin(), screens.end(),
                               [&](GameState state) { return stands_for(key, pad, state); });
        });
        for (const GameState state : screens) {
            auto chosen = everywhere;
            // Exact before loose, so an exact key late in the table still beats a loose one near
            // its start. Both passes are skipped once a key is chosen.
            for (const bool loosely : {false, true}) {
                if (chosen == keys.end()) {
                    chosen = std::find_if(keys.begin(), keys.end(), [&](SDL_Keycode key) {
                        return stands_for(key, pad, state, loosely);
                    });
                }
            }
            if (chosen == keys.end()) {
                // Taking front() is valid because screens lists only states where commands_of was
                // not empty.
                refuse(describe(pad) + " gives " + describe(commands_of(pad, state).front()) +
                       " on " + state_name(state) +
                       ", but no key gives just what it gives there, so it has no key to press");
            }
            pad_keys_[{pad, state}] = *chosen;
        }
    }
}

// At most one settings command can be found: two different ones for the same key and screen would
// have failed check_clashes, as settings commands apply everywhere.
std::optional<SettingsCommand> Bindings::settings_command(SDL_Keycode key, GameState state) const {
    for (const Command& command : commands_of(Key{key}, state)) {
        if (const SettingsCommand* settings = std::get_if<SettingsCommand>(&command)) {
            return *settings;
        }
    }
    return std::nullopt;
}

// Modifiers are not seen here, so Return pressed with Alt still reads as ENTER on the title. Ask
// window_command first to keep the two apart.
std::optional<MenuMove> Bindings::menu_move(SDL_Keycode key, GameState state) const {
    for (const Command& command : commands_of(Key{key}, state)) {
        if (const MenuMove* move = std::get_if<MenuMove>(&command)) {
            return *move;
        }
    }
    return std::nullopt;
}

// Walks the rows directly because commands_of compares modifiers exactly, while a real key press
// may carry others. Return with left Alt and Num Lock held still overlaps KMOD_ALT and toggles
// full screen; Return alone does not.
std::optional<WindowCommand> Bindings::window_command(const SDL_Keysym& key) const {
    for (const Binding& row : rows_) {
        const Key* bound = std::get_if<Key>(&row.input);
        const WindowCommand* command = std::get_if<WindowCommand>(&row.command);
        if (bound != nullptr && command != nullptr && bound->code == key.sym &&
            (bound->needs_one_of == KMOD_NONE || (key.mod & bound->needs_one_of) != 0)) {
            return *command;
        }
    }
    return std::nullopt;
}

// Uses find, since the map's operator[] would insert an entry and cannot be called on a const map.
SDL_Keycode Bindings::key_for_pad(const Input& pad_input, GameState state) const {
    const auto found = pad_keys_.find({pad_input, state});
    return found != pad_keys_.end() ? found->second : SDLK_UNKNOWN;
}

// Screens need no test, as check_key_rows lets a game key hold only on every screen. A row listed
// twice yields its key twice.
std::vector<SDL_Keycode> Bindings::keys_for(Action action) const {
    std::vector<SDL_Keycode> keys;
    for (const Binding& row : rows_) {
        const Key* key = plain_key(row.input);
        if (key != nullptr && row.command == Command{action}) {
            keys.push_back(key->code);
        }
    }
    return keys;
}

std::vector<Binding> default_rows() {
    std::vector<Binding> rows;
    // The game hears its keys on every screen and refuses what does not apply there.
    const input::KeyMap game_keys = input::KeyMap::defaults();
    for (const input::KeyBinding& binding : game_keys.bindings()) {
        rows.push_back({Key{binding.key}, EVERY_SCREEN, binding.action});
    }
    rows.insert(rows.end(), DEFAULT_ROWS.begin(), DEFAULT_ROWS.end());
    // The left stick stands in for the D-pad.
    for (const auto& [direction, button] : STICK_AS_DPAD) {
        // Reads the constant array, not rows, because push_back may reallocate the vector being
        // walked. D-pad up has two rows, so stick up gets both: HARD_DROP in play and the menu's
        // UP on the title.
        for (const Binding& row : DEFAULT_ROWS) {
            if (row.input == Input{PadButton{button}}) {
                rows.push_back({Stick{direction}, row.screens, row.command});
            }
        }
    }
    return rows;
}

// The first call builds the set, so a bad default row raises logic_error there; the static then
// stays unbuilt and the next call tries again.
const Bindings& defaults() {
    // Built once and never changed: a constant table, like the rows it is made of.
    static const Bindings DEFAULTS(default_rows());
    return DEFAULTS;
}

}  // namespace ntk::bindings
