#pragma once
// The keys that change the music settings, taken off each frame's events before the
// game sees them: the settings keys, which work in every state, and the title menu's
// keys. Which keys they are is the binding table's.
#include <SDL.h>

#include <span>
#include <string_view>
#include <vector>

#include "audio/bindings.hpp"
#include "audio/title_menu.hpp"
#include "rules/game.hpp"

namespace ntk {
namespace settings_keys {

enum class SettingsCommand { TOGGLE_MUSIC, VOLUME_DOWN, VOLUME_UP };

// "TOGGLE_MUSIC", "VOLUME_DOWN", "VOLUME_UP".
std::string_view name(SettingsCommand command);

// With Command or the Windows key held a settings key belongs to the system (Command+M
// minimises the window), so it is left for the game and changes no setting.
inline constexpr Uint16 GUI_MODIFIERS = KMOD_GUI;

struct RoutedEvents {
    std::vector<SDL_Event> for_game;        // in input order
    std::vector<SettingsCommand> commands;  // in input order
    bool open_options = false;              // Enter on the OPTIONS row
    // Left (-1) and Right (+1) on the BEGIN row, which choose the mode, summed.
    int mode_steps = 0;
};

// Splits one frame's events into those left for the game and the settings commands,
// moving the menu's selection in place, each key as `bindings` binds it on `state`. A
// key-down that is the platform's own repeat of a held key is routed like the press it
// repeats but gives no command and moves nothing: holding M must not flick the music on
// and off.
RoutedEvents route_events(std::span<const SDL_Event> events, game::GameState state,
                          title_menu::TitleMenu& menu,
                          const bindings::Bindings& bindings = bindings::defaults());

}  // namespace settings_keys

using settings_keys::SettingsCommand;

}  // namespace ntk
