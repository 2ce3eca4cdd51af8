/*
 * Assembles the scene for each game state out of draw operations and region keys. scene_for()
 * picks the builder: play starts from the poster shell, the pause and game-over cards are laid
 * over a play scene, and the options card over the title. Nothing is drawn while a scene is built;
 * its callables read the game, timeline and view source later, when the stack runs them. The game
 * and a non-null timeline are held by reference or pointer, so both must outlive the scene. A key
 * has to cover whatever can change inside its box, so a new moving mark needs its state added to a
 * key as well as to a draw operation.
 */
#include "shell/scenes.hpp"

#include <algorithm>
#include <cstdlib>

#include "poster/render_hud.hpp"
#include "screens/effects_draw.hpp"
#include "screens/options_overlay.hpp"
#include "screens/screen_overlay.hpp"
#include "screens/screen_title.hpp"
#include "screens/volume_osd.hpp"
#include "shell/layers.hpp"

namespace ntk::scenes {

namespace {

using render::DrawingResources;
using render::DrawOp;
using render::Region;
using render::RegionKey;
using render::Scene;
using render::SceneFields;

constexpr render::Offset REGISTRATION = textures::REGISTRATION_OFFSET;

// Region keys are lists of whole numbers: an absent value is -1, a kind its index.
std::int64_t key_of(const std::optional<PieceKind>& kind) {
    return kind ? static_cast<std::int64_t>(pieces::kind_index(*kind)) : -1;
}

// An ink's place in the palette, so that a key holds numbers only.
std::int64_t ink_key(std::string_view token) {
    const auto& tokens = theme::PALETTE_TOKENS;
    // A token missing from the palette gives the palette's size, one past the last real index, so
    // it still yields a number, but two unknown tokens would share it.
    return std::find(tokens.begin(), tokens.end(), token) - tokens.begin();
}

void append_rect(RegionKey& key, const Rect& rect) {
    key.insert(key.end(), {rect.x, rect.y, rect.w, rect.h});
}

std::optional<Rect> clip_rect(const Rect& a, const Rect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.w, b.x + b.w);
    const int bottom = std::min(a.y + a.h, b.y + b.h);
    // Boxes that merely touch do not overlap: {0, 0, 10, 10} and {10, 0, 5, 5} give left 10 and
    // right 10, hence nothing. The same test catches boxes that lie apart, where right falls below
    // left.
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    return Rect{left, top, right - left, bottom - top};
}

// A band's key: the effect marks that land in it, directly or through the displaced
// red copy (whose pre-image reaches 2 px left of the band and 1 px below it).
RegionKey effect_band_key(const Rect& band, const effects::EffectTimeline* timeline) {
    RegionKey key;
    // No timeline gives the same empty key as a timeline with no mark in this band, so going from
    // one to the other does not count as a change.
    if (!timeline) {
        return key;
    }
    // A mark whose displaced copy lands in the band sits one registration offset back from it, so
    // the band is widened against the offset. With an offset of (2, -1), a band {10, 40, 100, 16}
    // becomes {8, 40, 102, 17}: two columns more on the left, one row more below.
    const Rect reach{band.x + std::min(0, -REGISTRATION.x), band.y + std::min(0, -REGISTRATION.y),
                     band.w + std::abs(REGISTRATION.x), band.h + std::abs(REGISTRATION.y)};
    for (const effects::EffectMark& mark : effects::effect_marks(*timeline)) {
        if (const auto overlap = clip_rect(mark.rect, reach)) {
            key.push_back(ink_key(mark.ink));
            // The clipped part goes in, not the whole mark, so a mark that grows or moves only
            // outside this band's reach leaves the key as it was. Each entry is five numbers: the
            // ink, then x, y, w and h.
            append_rect(key, *overlap);
        }
    }
    return key;
}

std::vector<Rect> effect_bands() {
    const Rect reach = effect_reach_box();
    std::vector<Rect> bands;
    // The last band is cut to what remains, so the bands tile the reach box without a gap or an
    // overhang. For a height of 100 and bands of 32 the heights would be 32, 32, 32 and 4.
    for (int top = reach.y; top < reach.y + reach.h; top += BAND_PX) {
        bands.push_back({reach.x, top, reach.w, std::min(BAND_PX, reach.y + reach.h - top)});
    }
    return bands;
}

void draw_falling_piece(const render::Canvas& canvas, render_pieces::MotifCache& motifs,
                        const game::Game& game) {
    const auto& piece = game.active().piece();
    // There may be no falling piece, and then there is no ghost to draw either.
    if (!piece) {
        return;
    }
    const auto cells = piece->cells();
    const auto ghost = game.active().ghost_cells();
    render_field::draw_pieces(canvas, motifs, piece->kind, cells, ghost);
}

RegionKey settings_menu_key(const settings_view::SettingsView& view) {
    return {static_cast<std::int64_t>(title_menu::row_index(view.selected)), view.music_enabled,
            view.volume, static_cast<std::int64_t>(view.mode)};
}

// The best run the title shows beside its subtitle.
RegionKey best_key(const settings_view::SettingsView& view) {
    // The empty key differs from any three-number key, so the first best run to appear is seen as
    // a change even if its numbers are all 0.
    if (!view.best) {
        return {};
    }
    return {static_cast<std::int64_t>(view.best->mode), view.best->ticks, view.best->score};
}

// Calling an empty std::function throws, so the title and options builders pass their source
// through here once, and the callables they create can then invoke it without a test.
ViewSource view_or_default(ViewSource view_source) {
    if (view_source) {
        return view_source;
    }
    return [] { return settings_view::DEFAULT_VIEW; };
}

// The lettering and treatments a card is drawn with.
using DrawCard = std::function<void(const render::Canvas&, lettering::LetteringCache&,
                                    textures::TextureCache&, const game::Game&)>;
// What a card letters, as its lettering measures it.
using CardRuns =
    std::function<screen_overlay::CardRuns(lettering::LetteringCache&, const game::Game&)>;

// A play scene carried over under a scrim, with an overlay card at L8 and the card's region
// last.
Scene overlay_scene(const game::Game& game, const effects::EffectTimeline* timeline,
                    const std::optional<render_hud::KeyLegend>& legend, DrawCard draw_card,
                    CardRuns card_runs) {
    // This scene is a local that dies on return. Its layers, boxes and regions are copied below,
    // and the copied callables refer to the game and timeline, not to the scene.
    const Scene play = play_scene(game, timeline, legend);
    SceneFields fields{.layers = play.layers(),
                       .flat_ink_box = *play.flat_ink_box(),
                       .text_boxes = play.text_boxes(),
                       .regions = play.regions(),
                       .incremental = play.incremental(),
                       .scrim = screen_overlay::scrim_color(),
                       .opaque_overlay_box = screen_overlay::CARD_BOX};
    // Only the overlay entry is set; the play layers stay as they are and show through the scrim.
    // The card function is captured by value, since the parameter is gone by the time the stack
    // draws.
    fields.layers[render::LAYER_OVERLAY] = [&game, draw_card](const render::Canvas& canvas,
                                                              DrawingResources& drawing) {
        draw_card(canvas, drawing.letters, drawing.textures, game);
    };
    fields.regions.push_back(
        {screen_overlay::CARD_BOX, [&game, card_runs](DrawingResources& drawing) {
             return screen_overlay::card_runs_key(card_runs(drawing.letters, game));
         }});
    return Scene(std::move(fields));
}

}  // namespace

// The box in which effect marks and their displaced copies are tracked: the outer frame widened by
// the registration offset, down to the foot of the level-up rule. With an offset of (2, -1), the
// left edge stays at frame.x, the width grows by 2 and the top rises by 1. The height is measured
// from that raised top, so the bottom edge still falls at rule.y + rule.h.
Rect effect_reach_box() {
    const Rect frame = render_field::FRAME_OUTER_BOX;
    const Rect rule = effects::LEVEL_UP_BASE_RULE;
    const int top = frame.y + std::min(REGISTRATION.y, 0);
    return {frame.x + std::min(REGISTRATION.x, 0), top, frame.w + std::abs(REGISTRATION.x),
            rule.y + rule.h - top};
}

// Describes one board row as the settled cells from left to right, then the falling piece's kind,
// then two column lists, each led by its length. The lengths keep the lists apart: piece columns
// 3, 4 with ghost column 5 give 2, 3, 4, 1, 5, while piece column 3 with ghost columns 4, 5 gives
// 1, 3, 2, 4, 5. Without them both would read 3, 4, 5.
RegionKey _field_row_key(const game::Game& game, int row) {
    RegionKey key;
    for (int col = 0; col < board::BOARD_COLS; ++col) {
        key.push_back(key_of(game.board().get_cell(row, col)));
    }
    RegionKey piece_cols;
    RegionKey ghost_cols;
    std::optional<PieceKind> kind;
    if (const auto& piece = game.active().piece()) {
        for (const CellPos& cell : piece->cells()) {
            if (cell.row == row) {
                piece_cols.push_back(cell.col);
            }
        }
        for (const CellPos& cell : game.active().ghost_cells()) {
            if (cell.row == row) {
                ghost_cols.push_back(cell.col);
            }
        }
        // The kind is recorded only where the piece or its ghost touches the row; otherwise every
        // row's key would change with each new piece and the whole field would be redrawn.
        if (!piece_cols.empty() || !ghost_cols.empty()) {
            kind = piece->kind;
        }
    }
    key.push_back(key_of(kind));
    key.push_back(static_cast<std::int64_t>(piece_cols.size()));
    key.insert(key.end(), piece_cols.begin(), piece_cols.end());
    key.push_back(static_cast<std::int64_t>(ghost_cols.size()));
    key.insert(key.end(), ghost_cols.begin(), ghost_cols.end());
    return key;
}

// Lists the parts of a play frame that can change, each with its own key: visible field rows,
// effect bands, then the next, hold and readout panels. Bands and rows may cover the same pixels,
// because each watches different state: a row key knows nothing of effects, and a band key nothing
// of the board.
std::vector<Region> _play_regions(const game::Game& game, const effects::EffectTimeline* timeline) {
    std::vector<Region> regions;
    const Rect field = render_field::PLAYFIELD_INNER_BOX;
    for (int i = 0; i < board::BOARD_VISIBLE_ROWS; ++i) {
        // The screen row i and the board row differ by the hidden rows above the field. The box is
        // placed by i, while the key must read the board by row.
        const int row = board::FIRST_VISIBLE_ROW + i;
        regions.push_back(
            {{field.x, field.y + render_field::CELL_PX * i, field.w, render_field::CELL_PX},
             [&game, row](DrawingResources&) { return _field_row_key(game, row); }});
    }
    for (const Rect& band : effect_bands()) {
        // The band is captured by value because the vector it comes from lives only as long as
        // this loop. The timeline is captured as a pointer, so the key sees the marks of the
        // moment it is taken.
        regions.push_back({band, [band, timeline](DrawingResources&) {
                               return effect_band_key(band, timeline);
                           }});
    }
    regions.push_back({render_hud::NEXT_PANEL.box, [&game](DrawingResources&) {
                           RegionKey key;
                           // Queue order is kept, so the same kinds in another order make a
                           // different key.
                           for (PieceKind kind : game.next_queue()) {
                               key.push_back(key_of(kind));
                           }
                           return key;
                       }});
    regions.push_back({render_hud::HOLD_PANEL.box, [&game](DrawingResources&) {
                           // The lock is part of the key because it can change while the held kind
                           // stays the same.
                           return RegionKey{key_of(game.hold().kind()), game.hold().locked()};
                       }});
    // A panel is redrawn when what it shows changes: in a sprint or an ultra a clock too.
    for (std::size_t i = 0; i < 3; ++i) {
        // The index i picks both the box and the readout, so this order must match the order in
        // which panel_readouts() returns its entries; a mismatch would redraw one panel when
        // another one changed.
        const Rect box = std::array{render_hud::SCORE_PANEL.box, render_hud::LEVEL_PANEL.box,
                                    render_hud::LINES_PANEL.box}[i];
        regions.push_back({box, [&game, i](DrawingResources&) {
                               const render_hud::PanelReadout readout =
                                   render_hud::panel_readouts(game)[i];
                               RegionKey key;
                               for (const char c : readout.text) {
                                   // Going through unsigned char keeps bytes above 127 positive
                                   // whether or not plain char is signed.
                                   key.push_back(static_cast<unsigned char>(c));
                               }
                               return key;
                           }});
    }
    return regions;
}

// The base scene with the volume bar drawn last at L8 and its card box as one more region.
Scene _with_volume_osd(const Scene& base, const ViewSource& view_source) {
    SceneFields fields{.layers = base.layers(),
                       .flat_ink_box = base.flat_ink_box()
                                           ? render::FlatInkBox{*base.flat_ink_box()}
                                           : render::FlatInkBox{render::NO_FLAT_INK_BOX},
                       .red_plate = base.red_plate(),
                       .red_plate_key = base.red_plate_key(),
                       .text_boxes = base.text_boxes(),
                       .regions = base.regions(),
                       .incremental = base.incremental(),
                       .scrim = base.scrim(),
                       .opaque_overlay_box = base.opaque_overlay_box()};
    // The old overlay operation is copied out before its entry is replaced, and the new one holds
    // that copy, so the base scene may be a temporary. An empty DrawOp stands for a base with no
    // overlay.
    DrawOp under =
        base.draws(render::LAYER_OVERLAY) ? base.layers().at(render::LAYER_OVERLAY) : DrawOp{};
    fields.layers[render::LAYER_OVERLAY] = [under, view_source](const render::Canvas& canvas,
                                                                DrawingResources& drawing) {
        // What the base had in the overlay goes first, so the bar ends up on top of a card.
        if (under) {
            under(canvas, drawing);
        }
        volume_osd::draw_volume_osd(canvas, drawing.letters, drawing.textures, view_source());
    };
    fields.regions.push_back({volume_osd::OSD_CARD_BOX, [view_source](DrawingResources&) {
                                  return volume_osd::osd_region_key(view_source());
                              }});
    return Scene(std::move(fields));
}

// The ground, frame and playfield without any game state, which play_scene() builds on. It
// declares no regions and stays non-incremental. A non-null board is kept as a pointer and read at
// each draw, so it must outlive the scene and those copied from its layers.
Scene poster_shell_scene(const Board* board) {
    return Scene({.layers = {{render::LAYER_GROUND,
                              [](const render::Canvas& canvas, DrawingResources&) {
                                  render_field::draw_ground(canvas);
                              }},
                             {render::LAYER_POSTER,
                              [](const render::Canvas& canvas, DrawingResources&) {
                                  render_field::draw_frame(canvas);
                              }},
                             {render::LAYER_FIELD,
                              [board](const render::Canvas& canvas, DrawingResources&) {
                                  if (board) {
                                      render_field::draw_playfield(canvas, *board);
                                  } else {
                                      render_field::draw_playfield(canvas);
                                  }
                              }}},
                  .flat_ink_box = render_field::PLAYFIELD_INNER_BOX});
}

Scene play_scene(const game::Game& game, const effects::EffectTimeline* timeline,
                 std::optional<render_hud::KeyLegend> legend) {
    const Scene shell = poster_shell_scene(&game.board());
    std::map<int, DrawOp> layers = shell.layers();
    // Assigning replaces the shell's whole operation for this layer, so the frame has to be drawn
    // again here before the HUD's share. The ground and field operations are kept from the shell.
    layers[render::LAYER_POSTER] = [&game](const render::Canvas& canvas, DrawingResources&) {
        render_field::draw_frame(canvas);
        render_hud::draw_hud_poster(canvas, game);
    };
    layers[render::LAYER_PIECES] = [&game, timeline](const render::Canvas& canvas,
                                                     DrawingResources& drawing) {
        draw_falling_piece(canvas, drawing.motifs, game);
        render_hud::draw_hud_marks(canvas, drawing.motifs, drawing.fans, game);
        // Effects come last in this layer, over the falling piece and the HUD marks. Without a
        // timeline the layer simply has none.
        if (timeline) {
            effects::draw_effects(canvas, drawing.fringes, drawing.fans, *timeline);
        }
    };
    // The legend is settled when the scene is built and stored in the callable, unlike the game,
    // which is read at each draw. Showing another legend takes a new scene.
    layers[render::LAYER_TEXT] = [&game, legend = legend.value_or(render_hud::default_key_legend())](
                                     const render::Canvas& canvas, DrawingResources& drawing) {
        render_hud::draw_hud_text(canvas, drawing.letters, game, legend);
    };
    const auto text_boxes = render_hud::hud_text_boxes();
    return Scene({.layers = std::move(layers),
                  .flat_ink_box = *shell.flat_ink_box(),
                  .text_boxes = {text_boxes.begin(), text_boxes.end()},
                  .regions = _play_regions(game, timeline),
                  .incremental = true});
}

Scene title_scene(ViewSource view_source) {
    // The three view-dependent layers and regions below each keep a copy of this source and call
    // it when they run, so changed settings appear without building another scene.
    const ViewSource view = view_or_default(std::move(view_source));
    const auto text_boxes = screen_title::title_text_boxes();
    return Scene({.layers = {{render::LAYER_POSTER,
                              [](const render::Canvas& canvas, DrawingResources&) {
                                  screen_title::draw_title_poster(canvas);
                              }},
                             {render::LAYER_PIECES,
                              [view](const render::Canvas& canvas, DrawingResources& drawing) {
                                  screen_title::draw_title_marks(canvas, drawing.fans,
                                                                 drawing.letters, view());
                              }},
                             {render::LAYER_TEXT,
                              [view](const render::Canvas& canvas, DrawingResources& drawing) {
                                  screen_title::draw_title_text(canvas, drawing.letters, view());
                              }}},
                  .flat_ink_box = render::NO_FLAT_INK_BOX,
                  .red_plate = [](const render::Canvas& canvas,
                                  DrawingResources&) { screen_title::draw_title_plate(canvas); },
                  .red_plate_key = screen_title::red_plate_key(),
                  .text_boxes = {text_boxes.begin(), text_boxes.end()},
                  .regions = {{screen_title::MENU_CONTENT_BOX,
                               [view](DrawingResources&) { return settings_menu_key(view()); }},
                              {screen_title::SUBTITLE_BOX,
                               [view](DrawingResources&) { return best_key(view()); }}},
                  .incremental = true});
}

Scene pause_scene(const game::Game& game, const effects::EffectTimeline* timeline,
                  std::optional<render_hud::KeyLegend> legend) {
    return overlay_scene(game, timeline, legend, screen_overlay::draw_pause_card,
                         screen_overlay::pause_runs);
}

Scene game_over_scene(const game::Game& game, const effects::EffectTimeline* timeline,
                      std::optional<render_hud::KeyLegend> legend,
                      std::optional<std::size_t> rank) {
    return overlay_scene(
        game, timeline, legend,
        [rank](const render::Canvas& canvas, lettering::LetteringCache& letters,
               textures::TextureCache& textures, const game::Game& ended) {
            screen_overlay::draw_game_over_card(canvas, letters, textures, ended, rank);
        },
        [rank](lettering::LetteringCache& letters, const game::Game& ended) {
            return screen_overlay::game_over_runs(letters, ended, rank);
        });
}

// Stacks three levels: the title, the options card under its scrim, and the volume bar over both.
// The options source has no fallback, unlike the view source, so the caller must supply a callable
// one.
Scene options_scene(ViewSource view_source, OptionsSource options_source) {
    // Resolved here and not left to title_scene(), because the volume bar below needs a callable
    // source as well.
    const ViewSource view = view_or_default(std::move(view_source));
    const Scene title = title_scene(view);
    SceneFields fields{.layers = title.layers(),
                       .flat_ink_box = render::NO_FLAT_INK_BOX,
                       .red_plate = title.red_plate(),
                       .red_plate_key = title.red_plate_key(),
                       .text_boxes = title.text_boxes(),
                       .regions = title.regions(),
                       .incremental = true,
                       .scrim = screen_overlay::scrim_color(),
                       .opaque_overlay_box = screen_overlay::OPTIONS_CARD_BOX};
    fields.layers[render::LAYER_OVERLAY] = [options_source](const render::Canvas& canvas,
                                                            DrawingResources& drawing) {
        screen_overlay::draw_options_card(canvas, drawing.letters, drawing.textures,
                                          options_source());
    };
    fields.regions.push_back(
        {screen_overlay::OPTIONS_CARD_BOX, [options_source](DrawingResources& drawing) {
             return screen_overlay::options_key(drawing.letters, options_source());
         }});
    // The bar is added after the card is in place, so that the wrapper finds the card as the
    // existing overlay and draws it first.
    return _with_volume_osd(Scene(std::move(fields)), view);
}

Scene scene_for(const game::Game& game, const effects::EffectTimeline* timeline,
                ViewSource view_source, std::optional<render_hud::KeyLegend> legend) {
    const std::string_view state = game::name(game.state());
    // The state is matched by name, and any state other than title, paused or game over falls
    // through to the play scene. The source is passed as a copy, since it is tested and used again
    // below. For a finished game the rank is read from the view once, now; with no source there is
    // no rank.
    Scene scene = state == TITLE_STATE_NAME       ? title_scene(view_source)
                  : state == PAUSED_STATE_NAME    ? pause_scene(game, timeline, legend)
                  : state == GAME_OVER_STATE_NAME
                      ? game_over_scene(game, timeline, legend,
                                        view_source ? view_source().rank : std::nullopt)
                                                  : play_scene(game, timeline, legend);
    // Without a source there is no volume to show, so the scene goes out without the bar; a title
    // scene then uses the default view.
    if (!view_source) {
        return scene;
    }
    return _with_volume_osd(scene, view_source);
}

}  // namespace ntk::scenes
