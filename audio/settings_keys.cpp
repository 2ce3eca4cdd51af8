#include "audio/settings_keys.hpp"

#include <optional>

namespace ntk::settings_keys {
namespace {

using bindings::MenuMove;

struct MenuReaction {
    bool consumed = false;
    std::optional<MenuMove> move;  // UP or DOWN: the selection moves
    std::optional<SettingsCommand> command;
    bool open_options = false;
    int mode_step = 0;
};

// Left, right and Enter on the music row all flip it: with two values there is no
// direction to choose.
std::optional<SettingsCommand> _row_command(MenuItem selected, SettingsCommand volume_command) {
    if (selected == MenuItem::MUSIC) {
        return SettingsCommand::TOGGLE_MUSIC;
    }
    return volume_command;
}

// What the title menu makes of a key-down that gives `move`, with the given row
// selected. Modifiers are not looked at here.
MenuReaction _menu_reaction(MenuItem selected, MenuMove move) {
    if (move == MenuMove::UP || move == MenuMove::DOWN) {
        return {true, move, std::nullopt};
    }
    // On BEGIN, Left and Right choose the mode the game begins in; Enter passes, so it
    // starts the game as if there were no menu.
    if (selected == MenuItem::BEGIN) {
        if (move == MenuMove::LEFT || move == MenuMove::RIGHT) {
            return {true, std::nullopt, std::nullopt, false, move == MenuMove::LEFT ? -1 : +1};
        }
        return {};
    }
    // OPTIONS opens its card on Enter and has no value to change sideways.
    if (selected == MenuItem::OPTIONS) {
        return {true, std::nullopt, std::nullopt, move == MenuMove::ENTER};
    }
    switch (move) {
        case MenuMove::ENTER:
            if (selected == MenuItem::MUSIC) {
                return {true, std::nullopt, SettingsCommand::TOGGLE_MUSIC};
            }
            return {true, std::nullopt, std::nullopt};
        case MenuMove::LEFT:
            return {true, std::nullopt, _row_command(selected, SettingsCommand::VOLUME_DOWN)};
        case MenuMove::RIGHT:
            return {true, std::nullopt, _row_command(selected, SettingsCommand::VOLUME_UP)};
        case MenuMove::UP:
        case MenuMove::DOWN:
            break;
    }
    return {};
}

void _apply_move(title_menu::TitleMenu& menu, std::optional<MenuMove> move) {
    if (move == MenuMove::UP) {
        menu.up();
    } else if (move == MenuMove::DOWN) {
        menu.down();
    }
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

RoutedEvents route_events(std::span<const SDL_Event> events, game::GameState state,
                          title_menu::TitleMenu& menu, const bindings::Bindings& bindings) {
    RoutedEvents routed;
    for (const SDL_Event& event : events) {
        if (event.type != SDL_KEYDOWN) {
            // Key-ups always pass: the game ignores the release of a key it never saw.
            routed.for_game.push_back(event);
            continue;
        }
        const SDL_Keycode key = event.key.keysym.sym;
        const bool is_repeat = event.key.repeat != 0;
        if (const std::optional<SettingsCommand> command = bindings.settings_command(key, state)) {
            if ((event.key.keysym.mod & GUI_MODIFIERS) != 0) {
                routed.for_game.push_back(event);
            } else if (!is_repeat) {
                routed.commands.push_back(*command);
            }
            continue;
        }
        if (const std::optional<MenuMove> move = bindings.menu_move(key, state)) {
            const MenuReaction reaction = _menu_reaction(menu.selected(), *move);
            if (reaction.consumed) {
                if (!is_repeat) {
                    _apply_move(menu, reaction.move);
                    if (reaction.command) {
                        routed.commands.push_back(*reaction.command);
                    }
                    routed.open_options = routed.open_options || reaction.open_options;
                    routed.mode_steps += reaction.mode_step;
                }
                continue;
            }
        }
        routed.for_game.push_back(event);
    }
    return routed;
}

}  // namespace ntk::settings_keys
