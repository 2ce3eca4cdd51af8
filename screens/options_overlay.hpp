#pragma once
// The options card over the title poster: a card as the pause card is made (a scrim
// under it, a distressed inner edge, a rule and a quiet grain), headed by the section on
// show, with the title menu's slab and underline on the chosen row. Its rows are lettered
// from an OptionsView alone; a row too long for its column steps down the text face's
// sizes, then gives up names from its end for a count of those left out.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "audio/options_view.hpp"
#include "screens/screen_overlay.hpp"

namespace ntk::screen_overlay {

// The card spans plate A's columns and the page's height within an 8 px margin, so no
// mark of the title under the scrim shows cut off beside it.
inline constexpr Rect OPTIONS_CARD_BOX{128, 8, 1024, 784};
inline constexpr Rect OPTIONS_HEADING_FIELD{160, 56, 960, 72};
inline constexpr int OPTIONS_HEADING_CAP_TOP = 64;
inline constexpr Rect OPTIONS_RULE_BOX{160, 144, 960, 8};
// The line under the rule: what the section's rows take, or what the card waits for.
inline constexpr Rect OPTIONS_LINE_FIELD{184, 160, 936, 24};
// The controls' column heads, above the first row.
inline constexpr int OPTIONS_COLUMN_HEAD_TOP = 188;
inline constexpr std::string_view OPTIONS_ROW_STEP = "body";
inline constexpr std::string_view OPTIONS_HEAD_STEP = "micro";
inline constexpr int OPTIONS_ROW_FIRST_TOP = 216;
inline constexpr int OPTIONS_ROW_PITCH_PX = 40;
// The controls stand closer, so that all twelve clear the foot rows: the twelfth line box
// ends at 636, and the first foot row's slab rises from 656.
inline constexpr int OPTIONS_CONTROLS_ROW_PITCH_PX = 36;
// RESET TO DEFAULTS and BACK stand in the same place in both sections.
inline constexpr std::array<int, 2> OPTIONS_FOOT_ROW_TOPS = {664, 704};
// The selection slab is as tall as the handling's row pitch (on the controls it still
// clears the lines of the rows beside its own), from this far above its line-box top; the
// underline lies this far below the top.
inline constexpr int OPTIONS_SLAB_X = 160;
inline constexpr int OPTIONS_SLAB_RISE_PX = 8;
inline constexpr int OPTIONS_UNDERLINE_DROP_PX = 28;

// Where a section's columns lie: the label, then the value (the keys, for the controls),
// then the pad inputs (controls only). Each right edge is a field's limit. RESET TO
// DEFAULTS and BACK have no value, and their labels run to OPTIONS_RIGHT.
struct OptionsColumns {
    int label_x;
    int label_right;
    int value_x;
    int value_right;
    int pad_x;
    int pad_right;
};
inline constexpr int OPTIONS_LABEL_X = 184;
inline constexpr int OPTIONS_RIGHT = 1120;
inline constexpr OptionsColumns HANDLING_COLUMNS{OPTIONS_LABEL_X, 616, 632, OPTIONS_RIGHT,
                                                 OPTIONS_RIGHT, OPTIONS_RIGHT};
inline constexpr OptionsColumns CONTROLS_COLUMNS{OPTIONS_LABEL_X, 384, 400, 784, 808,
                                                 OPTIONS_RIGHT};

// The distance from one row to the next in the section the view shows.
int options_row_pitch(const OptionsView& view);
// The line-box top of row `index` of the view (its last two are RESET TO DEFAULTS and
// BACK).
int options_row_top(std::size_t index, const OptionsView& view);

// Everything the card letters, in drawing order: the heading, the line, the controls'
// column heads, then each row's label, value and pad inputs, each fitted to its field.
CardRuns options_runs(lettering::LetteringCache& letters, const OptionsView& view);

// The chosen row's slab and underline (under its label).
std::array<Rect, 2> options_selection(lettering::LetteringCache& letters,
                                      const OptionsView& view);

// The card's damage-region key: its runs and its selection.
std::vector<std::int64_t> options_key(lettering::LetteringCache& letters, const OptionsView& view);

// The card, its edge and rule, the selection, the lettering and the card's quiet grain,
// opaque all over OPTIONS_CARD_BOX; the stack lays the scrim.
void draw_options_card(const render::Canvas& canvas, lettering::LetteringCache& letters,
                       textures::TextureCache& textures, const OptionsView& view);

}  // namespace ntk::screen_overlay
