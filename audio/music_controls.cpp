#include "audio/music_controls.hpp"

#include <algorithm>
#include <utility>

namespace ntk::music_controls {

MusicSettings apply_command(SettingsCommand command, const MusicSettings& settings) {
    switch (command) {
        case SettingsCommand::TOGGLE_MUSIC:
            return music_settings::toggled(settings);
        case SettingsCommand::VOLUME_DOWN:
            return music_settings::quieter(settings);
        case SettingsCommand::VOLUME_UP:
            return music_settings::louder(settings);
    }
    return settings;
}

MusicControls::MusicControls(const MusicSettings& settings, SettingsStore store,
                             MusicPlayer& player, const bindings::Bindings& bindings)
    : settings_(settings), store_(std::move(store)), player_(player), bindings_(bindings) {}

SettingsView MusicControls::view() const {
    return SettingsView{.music_enabled = settings_.enabled,
                        .volume = settings_.volume,
                        .selected = menu_.selected(),
                        .osd_visible = osd_remaining_ms_ > 0.0};
}

std::vector<SDL_Event> MusicControls::route(std::span<const SDL_Event> events,
                                            game::GameState state, double dt_ms) {
    // Aged before any key restarts it, and the frame is drawn after this, so a press
    // shows the bar for exactly OSD_DURATION_MS of frames.
    osd_remaining_ms_ = std::max(0.0, osd_remaining_ms_ - dt_ms);
    settings_keys::RoutedEvents routed =
        settings_keys::route_events(events, state, menu_, bindings_);
    for (const SettingsCommand command : routed.commands) {
        apply(command);
    }
    options_requested_ = options_requested_ || routed.open_options;
    mode_steps_ += routed.mode_steps;
    return std::move(routed.for_game);
}

void MusicControls::apply(SettingsCommand command) {
    const MusicSettings updated = apply_command(command, settings_);
    if (updated != settings_) {
        settings_ = updated;
        player_.apply_settings(updated);
        // A failed save has already said so on standard error; the setting stands in
        // memory and play goes on.
        static_cast<void>(store_.save(updated));
    }
    // Also at a limit, so the player sees why nothing changed.
    osd_remaining_ms_ = OSD_DURATION_MS;
}

}  // namespace ntk::music_controls
