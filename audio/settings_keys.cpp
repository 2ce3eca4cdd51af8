#include "audio/settings_keys.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ntk::settings_keys {
namespace {

enum class MenuMove { NONE, UP, DOWN };

struct MenuReaction {
    bool consumed = false;
    MenuMove move = MenuMove::NONE;
    std::optional<SettingsCommand> command;
};

template <std::size_t N>
bool _is_one_of(const std::array<SDL_Keycode, N>& keys, SDL_Keycode key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Left, right and Enter on the music row all flip it: with two values there is no
// direction to choose.
std::optional<SettingsCommand> _row_command(MenuItem selected, SettingsCommand volume_command) {
    if (selected == MenuItem::MUSIC) {
        return SettingsCommand::TOGGLE_MUSIC;
    }
    return volume_command;
}

// What the title menu makes of a key-down with the given row selected. Modifiers are
// not looked at here.
MenuReaction _menu_reaction(MenuItem selected, SDL_Keycode key) {
    if (_is_one_of(MENU_UP_KEYS, key)) {
        return {true, MenuMove::UP, std::nullopt};
    }
    if (_is_one_of(MENU_DOWN_KEYS, key)) {
        return {true, MenuMove::DOWN, std::nullopt};
    }
    // On BEGIN everything else passes, so Enter starts the game as if there were no menu.
    if (selected == MenuItem::BEGIN) {
        return {};
    }
    if (_is_one_of(MENU_ENTER_KEYS, key)) {
        if (selected == MenuItem::MUSIC) {
            return {true, MenuMove::NONE, SettingsCommand::TOGGLE_MUSIC};
        }
        return {true, MenuMove::NONE, std::nullopt};
    }
    if (_is_one_of(MENU_LEFT_KEYS, key)) {
        return {true, MenuMove::NONE, _row_command(selected, SettingsCommand::VOLUME_DOWN)};
    }
    if (_is_one_of(MENU_RIGHT_KEYS, key)) {
        return {true, MenuMove::NONE, _row_command(selected, SettingsCommand::VOLUME_UP)};
    }
    return {};
}

void _apply_move(title_menu::TitleMenu& menu, MenuMove move) {
    if (move == MenuMove::UP) {
        menu.up();
    } else if (move == MenuMove::DOWN) {
        menu.down();
    }
}

std::string _key_list(const std::vector<SDL_Keycode>& keys) {
    std::string text = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += std::to_string(keys[i]);
    }
    return text + "]";
}

}  // namespace

std::string_view name(SettingsCommand command) {
    switch (command) {
        case SettingsCommand::TOGGLE_MUSIC:
            return "TOGGLE_MUSIC";
        case SettingsCommand::VOLUME_DOWN:
            return "VOLUME_DOWN";
        case SettingsCommand::VOLUME_UP:
            return "VOLUME_UP";
    }
    return "?";
}

std::optional<SettingsCommand> global_command(SDL_Keycode key) {
    for (const GlobalKey& entry : GLOBAL_KEYS) {
        if (entry.key == key) {
            return entry.command;
        }
    }
    return std::nullopt;
}

std::vector<SDL_Keycode> clashing_keys(std::span<const input::KeyBinding> bindings) {
    std::vector<SDL_Keycode> clashes;
    for (const input::KeyBinding& binding : bindings) {
        if (global_command(binding.key)) {
            clashes.push_back(binding.key);
        }
    }
    std::sort(clashes.begin(), clashes.end());
    clashes.erase(std::unique(clashes.begin(), clashes.end()), clashes.end());
    return clashes;
}

void check_no_key_clash(std::span<const input::KeyBinding> bindings) {
    const std::vector<SDL_Keycode> clashes = clashing_keys(bindings);
    if (!clashes.empty()) {
        throw std::logic_error("a music settings key is also a game key binding: " +
                               _key_list(clashes));
    }
}

RoutedEvents route_events(std::span<const SDL_Event> events, game::GameState state,
                          title_menu::TitleMenu& menu) {
    RoutedEvents routed;
    for (const SDL_Event& event : events) {
        if (event.type != SDL_KEYDOWN) {
            // Key-ups always pass: the game ignores the release of a key it never saw.
            routed.for_game.push_back(event);
            continue;
        }
        const SDL_Keycode key = event.key.keysym.sym;
        const bool is_repeat = event.key.repeat != 0;
        if (const std::optional<SettingsCommand> command = global_command(key)) {
            if ((event.key.keysym.mod & GUI_MODIFIERS) != 0) {
                routed.for_game.push_back(event);
            } else if (!is_repeat) {
                routed.commands.push_back(*command);
            }
            continue;
        }
        if (state == game::GameState::TITLE) {
            const MenuReaction reaction = _menu_reaction(menu.selected(), key);
            if (reaction.consumed) {
                if (!is_repeat) {
                    _apply_move(menu, reaction.move);
                    if (reaction.command) {
                        routed.commands.push_back(*reaction.command);
                    }
                }
                continue;
            }
        }
        routed.for_game.push_back(event);
    }
    return routed;
}

}  // namespace ntk::settings_keys
