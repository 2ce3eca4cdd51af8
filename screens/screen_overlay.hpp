#pragma once
// The pause and game-over cards: one pass into the topmost layer that dims the finished
// play screen under a scrim, lays a cream card with a distressed inner edge and a rule
// over it, letters the card and gives it the poster's quiet grain. Everything under the
// scrim is the play screen's and is not touched here.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/records_store.hpp"
#include "poster/lettering.hpp"
#include "poster/textures.hpp"

namespace ntk::game {
class Game;
}

namespace ntk::screen_overlay {

// ---- Constants ---------------------------------------------------------------------

inline constexpr std::string_view SCRIM_INK = "ink.black";
inline constexpr theme::RGB SCRIM_INK_RGB = theme::palette_rgb(SCRIM_INK);
inline constexpr double SCRIM_ALPHA = 0.6;
inline constexpr Rect CARD_BOX{320, 240, 640, 320};
inline constexpr std::string_view CARD_DISTRESS_INK = "ink.black";
inline constexpr theme::RGB CARD_DISTRESS_INK_RGB = theme::palette_rgb(CARD_DISTRESS_INK);
inline constexpr std::string_view CARD_TEXT_INK = "ink.black";
inline constexpr theme::RGB CARD_TEXT_INK_RGB = theme::palette_rgb(CARD_TEXT_INK);
inline constexpr Rect RULE_BOX{352, 360, 576, 8};
inline constexpr std::string_view RULE_INK = "ink.black";
inline constexpr theme::RGB RULE_INK_RGB = theme::palette_rgb(RULE_INK);
inline constexpr std::string_view HEADING_STEP = "heading";
inline constexpr std::string_view SCORE_STEP = "subhead";
inline constexpr std::string_view STATE_STEP = "body";
// Space, middle dot (U+00B7, in UTF-8), space.
inline constexpr std::string_view STATE_SEPARATOR = " \xC2\xB7 ";

// Both headings share one field and cap top.
inline constexpr Rect HEADING_FIELD{352, 272, 576, 72};
inline constexpr int HEADING_CAP_TOP = 280;

inline constexpr Rect PAUSE_AFFORDANCE_FIELD{352, 392, 576, 48};
inline constexpr int PAUSE_AFFORDANCE_TOP = 404;
inline constexpr Rect PAUSE_STATE_FIELD{352, 456, 576, 24};
inline constexpr int PAUSE_STATE_TOP = 456;

inline constexpr Rect SCORE_FIELD{352, 392, 576, 56};
inline constexpr int SCORE_CAP_TOP = 400;
inline constexpr Rect GAME_OVER_RESTART_FIELD{352, 464, 576, 48};
inline constexpr int GAME_OVER_RESTART_TOP = 476;
inline constexpr Rect GAME_OVER_STATE_FIELD{352, 520, 576, 24};
inline constexpr int GAME_OVER_STATE_TOP = 520;

// ---- Runs --------------------------------------------------------------------------

// One lettered run on a card. Ranged left: its x is the field's left edge. The field's
// width is the limit the run must fit, never a clip rectangle.
struct CardRun {
    std::string step;
    std::string latin;
    std::vector<int> mirrored;  // positions drawn as the mirrored ornament; empty when plain
    Rect field;
    int anchor = 0;            // the cap top when by_cap_band, else the line-box top
    bool by_cap_band = false;  // display-face runs sit on their cap band

    int x() const { return field.x; }
    friend bool operator==(const CardRun&, const CardRun&) = default;
};

// What one card letters, in drawing order; equal lists draw equal cards.
using CardRuns = std::vector<CardRun>;

inline const CardRun PAUSE_HEADING{
    std::string(HEADING_STEP), "PRESS RUN PAUSED", {1, 6, 8}, HEADING_FIELD, HEADING_CAP_TOP, true};
inline const CardRun PAUSE_AFFORDANCE{std::string(STATE_STEP), "PRESS P TO RESUME",  {},
                                      PAUSE_AFFORDANCE_FIELD,  PAUSE_AFFORDANCE_TOP, false};
inline const CardRun GAME_OVER_HEADING{std::string(HEADING_STEP),
                                       "PRESS RUN ENDED",
                                       {1, 6, 8, 11},
                                       HEADING_FIELD,
                                       HEADING_CAP_TOP,
                                       true};
inline const CardRun GAME_OVER_RESTART{std::string(STATE_STEP), "PRESS ENTER TO RESTART", {},
                                       GAME_OVER_RESTART_FIELD, GAME_OVER_RESTART_TOP,    false};

// A finished sprint or ultra ends on a result card in the game-over card's place: its
// heading, the result large where the score stands, the run's numbers on the line below
// and the restart line under them.
inline const CardRun SPRINT_RESULT_HEADING{
    std::string(HEADING_STEP), "SPRINT FINISHED", {2, 4, 9}, HEADING_FIELD, HEADING_CAP_TOP, true};
inline const CardRun ULTRA_RESULT_HEADING{
    std::string(HEADING_STEP), "ULTRA FINISHED", {3, 8}, HEADING_FIELD, HEADING_CAP_TOP, true};
inline constexpr Rect RESULT_NUMBERS_FIELD = GAME_OVER_RESTART_FIELD;
inline constexpr int RESULT_NUMBERS_TOP = GAME_OVER_RESTART_TOP;
inline constexpr Rect RESULT_RESTART_FIELD = GAME_OVER_STATE_FIELD;
inline constexpr int RESULT_RESTART_TOP = GAME_OVER_STATE_TOP;

// "SCORE {score}".
std::string score_text(const game::Game& game);
// A sprint's "TIME {M:SS.hh}"; any other mode's score_text.
std::string result_text(const game::Game& game);
// Where a run entered its mode's records: "NEW RECORD" for the first place, else
// "RANK {n} OF 10".
std::string rank_text(std::size_t rank);
// "{n} PIECES · {p.pp}/S · {l.ll} LINES/MIN", after "LEVEL {level} · " in an ultra.
std::string run_numbers_text(const game::Game& game);
// "SCORE {score} · LEVEL {level} · LINES {lines}".
std::string pause_state_text(const game::Game& game);
// "LEVEL {level} · LINES {lines}".
std::string game_over_state_text(const game::Game& game);

// The single source of what each card letters: the drawers iterate these lists, and the
// card's damage region is keyed on them. A heading too wide for its field in the display
// face in use (a stand-in for a missing face can be wider) is set at the largest smaller
// display step at which it fits, so pausing never fails over a fixed caption.
CardRuns pause_runs(lettering::LetteringCache& letters, const game::Game& game);
// A finished run's card is result_runs; a top-out's, in any mode, the game-over card. The
// result card names the rank the run entered the records at, when it did; the game-over
// card is the same whatever the rank.
CardRuns game_over_runs(lettering::LetteringCache& letters, const game::Game& game,
                        std::optional<std::size_t> rank = std::nullopt);
CardRuns result_runs(lettering::LetteringCache& letters, const game::Game& game,
                     std::optional<std::size_t> rank = std::nullopt);

// The heading at its designed step, or at the largest smaller display step at which it
// fits its field (see pause_runs).
CardRun fitted_heading(lettering::LetteringCache& letters, const CardRun& heading);

// The runs as a damage-region key: a lossless list of numbers, so two keys are equal
// exactly when the run lists are.
std::vector<std::int64_t> card_runs_key(const CardRuns& runs);

// ---- Drawing -----------------------------------------------------------------------

// round(alpha x 255): the one place where the scrim's fraction becomes 8 bits. An alpha
// outside 0..1 is refused (std::invalid_argument).
int scrim_alpha8(double alpha);

// SCRIM_INK at the alpha (SCRIM_ALPHA when absent), straight.
SDL_Color scrim_color(std::optional<double> alpha = std::nullopt);

// Fills the whole surface with scrim_color(alpha). The blend happens when the stack
// composites the layer, never here.
void draw_scrim(const render::Canvas& canvas, std::optional<double> alpha = std::nullopt);

// The card, its distressed inner edge and the rule; returns the card's inner area.
Rect draw_overlay_card(const render::Canvas& canvas, textures::TextureCache& textures);
// The same for another card and rule.
Rect draw_overlay_card(const render::Canvas& canvas, textures::TextureCache& textures,
                       const Rect& card_box, const Rect& rule_box);

// Where the run's scale-1 raster is blitted (logical pixels).
SDL_Point run_origin(lettering::LetteringCache& letters, const CardRun& run);
// How far the run, measured with its scale-1 face, is wider than its field; 0 when it fits.
int run_overflow_px(lettering::LetteringCache& letters, const CardRun& run);

// Letters the runs in order. A run wider than its field is refused with
// std::invalid_argument before anything is drawn: a clipped run is wrong text on screen.
void draw_card_runs(const render::Canvas& canvas, lettering::LetteringCache& letters,
                    const CardRuns& runs);

// The whole pass: scrim, card, lettering, the card's own quiet grain.
void draw_pause_overlay(const render::Canvas& canvas, lettering::LetteringCache& letters,
                        textures::TextureCache& textures, const game::Game& game);
void draw_game_over_overlay(const render::Canvas& canvas, lettering::LetteringCache& letters,
                            textures::TextureCache& textures, const game::Game& game);

// The pass without the scrim: the card, opaque all over CARD_BOX, and nothing else. For
// a layer stack that lays the scrim itself.
void draw_pause_card(const render::Canvas& canvas, lettering::LetteringCache& letters,
                     textures::TextureCache& textures, const game::Game& game);
void draw_game_over_card(const render::Canvas& canvas, lettering::LetteringCache& letters,
                         textures::TextureCache& textures, const game::Game& game,
                         std::optional<std::size_t> rank = std::nullopt);

}  // namespace ntk::screen_overlay
