#pragma once
// What the title menu, the volume bar and the end card show of the music settings, the
// mode and its records on one frame. The drawers read only this, so none knows where the
// values come from.
#include <cstddef>
#include <optional>

#include "audio/music_settings.hpp"
#include "audio/title_menu.hpp"
#include "rules/run.hpp"

namespace ntk {
namespace settings_view {

struct SettingsView {
    bool music_enabled = music_settings::DEFAULT.enabled;
    int volume = music_settings::DEFAULT.volume;
    MenuItem selected = MenuItem::BEGIN;
    bool osd_visible = false;  // true while the volume bar is to be shown
    run::Mode mode = run::Mode::MARATHON;  // the mode the BEGIN row begins
    std::optional<run::Result> best = std::nullopt;  // that mode's best run, once it has one
    std::optional<std::size_t> rank = std::nullopt;  // where the run just ended entered the records
    friend bool operator==(const SettingsView&, const SettingsView&) = default;
};

// A first launch with no preference file, before any key was pressed.
inline constexpr SettingsView DEFAULT_VIEW{
    music_settings::DEFAULT.enabled,
    music_settings::DEFAULT.volume,
    MenuItem::BEGIN,
    false,
    run::Mode::MARATHON,
    std::nullopt,
    std::nullopt,
};

}  // namespace settings_view

using settings_view::SettingsView;

}  // namespace ntk
