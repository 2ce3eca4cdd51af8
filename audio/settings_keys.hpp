#pragma once
// The keys that change the music settings, taken off each frame's events before the
// game sees them: global keys that work in every state, and the title menu's keys.
#include <SDL.h>

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "audio/title_menu.hpp"
#include "rules/game.hpp"
#include "rules/input.hpp"

namespace ntk {
namespace settings_keys {

enum class SettingsCommand { TOGGLE_MUSIC, VOLUME_DOWN, VOLUME_UP };

// "TOGGLE_MUSIC", "VOLUME_DOWN", "VOLUME_UP".
std::string_view name(SettingsCommand command);

struct GlobalKey {
    SDL_Keycode key;
    SettingsCommand command;
};

// Key codes, so a key is known by its symbol, not its place on the keyboard.
inline constexpr std::array<GlobalKey, 8> GLOBAL_KEYS = {{
    {SDLK_m, SettingsCommand::TOGGLE_MUSIC},
    {SDLK_MINUS, SettingsCommand::VOLUME_DOWN},
    {SDLK_KP_MINUS, SettingsCommand::VOLUME_DOWN},
    {SDLK_LEFTBRACKET, SettingsCommand::VOLUME_DOWN},
    {SDLK_EQUALS, SettingsCommand::VOLUME_UP},
    {SDLK_PLUS, SettingsCommand::VOLUME_UP},
    {SDLK_KP_PLUS, SettingsCommand::VOLUME_UP},
    {SDLK_RIGHTBRACKET, SettingsCommand::VOLUME_UP},
}};

// With Command or the Windows key held a global key belongs to the system (Command+M
// minimises the window), so it is left for the game and changes no setting.
inline constexpr Uint16 GUI_MODIFIERS = KMOD_GUI;

inline constexpr std::array<SDL_Keycode, 2> MENU_UP_KEYS = {SDLK_UP, SDLK_w};
inline constexpr std::array<SDL_Keycode, 2> MENU_DOWN_KEYS = {SDLK_DOWN, SDLK_s};
inline constexpr std::array<SDL_Keycode, 2> MENU_LEFT_KEYS = {SDLK_LEFT, SDLK_a};
inline constexpr std::array<SDL_Keycode, 2> MENU_RIGHT_KEYS = {SDLK_RIGHT, SDLK_d};
inline constexpr std::array<SDL_Keycode, 2> MENU_ENTER_KEYS = {SDLK_RETURN, SDLK_KP_ENTER};

// The command of a global key, or none for any other key.
std::optional<SettingsCommand> global_command(SDL_Keycode key);

// The global keys that the game's key map also binds, sorted by key code.
std::vector<SDL_Keycode> clashing_keys(std::span<const input::KeyBinding> bindings);
// Raises logic_error "a music settings key is also a game key binding: [k1, k2]" when
// any global key is also bound in the game's key map.
void check_no_key_clash(std::span<const input::KeyBinding> bindings = input::KEY_BINDINGS);

struct RoutedEvents {
    std::vector<SDL_Event> for_game;        // in input order
    std::vector<SettingsCommand> commands;  // in input order
};

// Splits one frame's events into those left for the game and the settings commands,
// moving the menu's selection in place (title screen only). A key-down that is the
// platform's own repeat of a held key is routed like the press it repeats but gives no
// command and moves nothing: holding M must not flick the music on and off.
RoutedEvents route_events(std::span<const SDL_Event> events, game::GameState state,
                          title_menu::TitleMenu& menu);

}  // namespace settings_keys

using settings_keys::SettingsCommand;

}  // namespace ntk
