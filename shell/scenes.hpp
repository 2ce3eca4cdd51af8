#pragma once
// The scenes of the game: which drawing operation fills each layer in each game state,
// which box is the flat ink field, the red plate, the text boxes grained again and the
// damage regions. Wiring only: every operation belongs to the renderer that owns it.
#include <functional>
#include <optional>

#include "audio/options_view.hpp"
#include "audio/settings_view.hpp"
#include "poster/render_field.hpp"
#include "poster/render_hud.hpp"
#include "rules/game.hpp"
#include "screens/effects.hpp"
#include "shell/drawing_resources.hpp"
#include "shell/scene.hpp"

namespace ntk::scenes {

using ViewSource = std::function<settings_view::SettingsView()>;
using OptionsSource = std::function<OptionsView()>;

// The height of an effect band: one playfield row.
inline constexpr int BAND_PX = render_field::CELL_PX;
// Where any running effect can change a pixel: the frame's outer box grown for the
// displaced red, down to the foot of the level-up base rule.
Rect effect_reach_box();

inline constexpr std::string_view TITLE_STATE_NAME = "TITLE";
inline constexpr std::string_view PAUSED_STATE_NAME = "PAUSED";
inline constexpr std::string_view GAME_OVER_STATE_NAME = "GAME_OVER";
inline constexpr std::string_view PLAYING_STATE_NAME = "PLAYING";

// The ground, the frame band and the playfield; an absent board draws the empty field.
render::Scene poster_shell_scene(const Board* board = nullptr);
// The key legend names the given keys; the default ones when none are given.
render::Scene play_scene(const game::Game& game, const effects::EffectTimeline* timeline = nullptr,
                         std::optional<render_hud::KeyLegend> legend = std::nullopt);
render::Scene title_scene(ViewSource view_source = nullptr);
render::Scene pause_scene(const game::Game& game, const effects::EffectTimeline* timeline = nullptr,
                          std::optional<render_hud::KeyLegend> legend = std::nullopt);
// The result card names the rank the run entered the records at, when it did.
render::Scene game_over_scene(const game::Game& game,
                              const effects::EffectTimeline* timeline = nullptr,
                              std::optional<render_hud::KeyLegend> legend = std::nullopt,
                              std::optional<std::size_t> rank = std::nullopt);
// The title under the scrim with the options card over it, and the volume bar.
render::Scene options_scene(ViewSource view_source, OptionsSource options_source);
// The scene for the game's current state; with a view source every scene carries the
// volume bar.
render::Scene scene_for(const game::Game& game, const effects::EffectTimeline* timeline = nullptr,
                        ViewSource view_source = nullptr,
                        std::optional<render_hud::KeyLegend> legend = std::nullopt);

// The base scene with the volume bar drawn last at L8 and the bar's card box as one
// more damage region; the view source is asked whenever the layer or the key is taken.
render::Scene _with_volume_osd(const render::Scene& base, const ViewSource& view_source);

// The play screen's 57 damage regions: 24 playfield rows, 28 effect bands, five panels.
std::vector<render::Region> _play_regions(const game::Game& game,
                                          const effects::EffectTimeline* timeline);
render::RegionKey _field_row_key(const game::Game& game, int row);

}  // namespace ntk::scenes
