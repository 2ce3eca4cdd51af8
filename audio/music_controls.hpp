#pragma once
// Applies the frame's settings keys: new settings, the player's volume, the preference
// file and the volume bar's timer; and publishes the one view the title menu and the
// volume bar draw from.
#include <SDL.h>

#include <span>
#include <utility>
#include <vector>

#include "audio/audio.hpp"
#include "audio/bindings.hpp"
#include "audio/music_settings.hpp"
#include "audio/settings_keys.hpp"
#include "audio/settings_store.hpp"
#include "audio/settings_view.hpp"
#include "audio/title_menu.hpp"
#include "rules/game.hpp"

namespace ntk {
namespace music_controls {

// How long the volume bar stays up after a settings key.
inline constexpr double OSD_DURATION_MS = 2000.0;

// What a command does to the settings.
MusicSettings apply_command(SettingsCommand command, const MusicSettings& settings);

class MusicControls {
  public:
    // The player, and the binding set the keys are read from, must outlive the controls;
    // the set may be replaced where it stands, and each frame reads it as it is then.
    MusicControls(const MusicSettings& settings, SettingsStore store, MusicPlayer& player,
                  const bindings::Bindings& bindings = bindings::defaults());

    const MusicSettings& settings() const { return settings_; }
    const title_menu::TitleMenu& menu() const { return menu_; }
    double osd_remaining_ms() const { return osd_remaining_ms_; }

    // What the title menu and the volume bar show now.
    SettingsView view() const;

    // Ages the bar by dt_ms, then takes the settings keys off `events` (with `state` as
    // it was at the start of the frame), applies and saves each change and restarts the
    // bar. Returns the events left for the game, in order.
    std::vector<SDL_Event> route(std::span<const SDL_Event> events, game::GameState state,
                                 double dt_ms);

    // Whether Enter chose OPTIONS on the title menu since the last call.
    bool take_options_request() { return std::exchange(options_requested_, false); }
    // The mode steps Left and Right took on the BEGIN row since the last call.
    int take_mode_steps() { return std::exchange(mode_steps_, 0); }

  private:
    void apply(SettingsCommand command);

    MusicSettings settings_;
    SettingsStore store_;
    MusicPlayer& player_;
    const bindings::Bindings& bindings_;
    title_menu::TitleMenu menu_;
    double osd_remaining_ms_ = 0.0;
    bool options_requested_ = false;
    int mode_steps_ = 0;
};

}  // namespace music_controls

using music_controls::MusicControls;

}  // namespace ntk
