#pragma once
// The heads-up display: one panel construction used seven times, the numeral readouts,
// the next and hold previews, the ink chart, the banner emblem and the key legend, its
// text set through the shared lettering. Each of the three entry points fills one layer from a live
// game: poster geometry, marks, and text, so that the halftone lands behind a letter, never on it.
#include <SDL.h>

#include <array>
#include <vector>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "poster/hud_emblem.hpp"
#include "poster/lettering.hpp"
#include "poster/render_pieces.hpp"
#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "rules/board.hpp"
#include "rules/pieces.hpp"

namespace ntk::game {
class Game;
}

namespace ntk::render_hud {

// The px of a type step, for layout constants that must follow the type scale.
consteval int step_px(std::string_view step) {
    for (const theme::NamedTypeStep& entry : theme::TYPE_SCALE) {
        if (entry.name == step) {
            return entry.step.px;
        }
    }
    throw "not a type step";
}

// ---- Panels ------------------------------------------------------------------------

inline constexpr std::string_view PANEL_GROUND = "paper.cream";
inline constexpr theme::RGB PANEL_GROUND_RGB = theme::palette_rgb(PANEL_GROUND);
inline constexpr std::string_view PANEL_RULE_INK = "ink.black";
inline constexpr theme::RGB PANEL_RULE_INK_RGB = theme::palette_rgb(PANEL_RULE_INK);
inline constexpr int PANEL_RULE_PX = 8;
inline constexpr int PANEL_INSET_PX = 16;
inline constexpr int KEYS_PANEL_INSET_PX = 8;
inline constexpr std::string_view PANEL_LABEL_STEP = "label";
inline constexpr std::string_view READOUT_STEP = "readout";
inline constexpr bool READOUT_ALIGN_RIGHT = true;

constexpr Rect panel_masthead_rect(const Rect& box) {
    return {box.x, box.y, box.w, PANEL_RULE_PX};
}

// The inset narrows the horizontal edges only; top and bottom are always 16.
constexpr Rect panel_content_rect(const Rect& box, int inset = PANEL_INSET_PX) {
    return {box.x + inset, box.y + PANEL_INSET_PX, box.w - 2 * inset, box.h - 2 * PANEL_INSET_PX};
}

constexpr Rect panel_label_box(const Rect& box, int inset = PANEL_INSET_PX) {
    const Rect content = panel_content_rect(box, inset);
    return {content.x, content.y, content.w, step_px(PANEL_LABEL_STEP)};
}

struct Panel {
    Rect box;
    std::string_view label;
    int inset = PANEL_INSET_PX;

    constexpr Rect masthead() const { return panel_masthead_rect(box); }
    constexpr Rect content() const { return panel_content_rect(box, inset); }
    constexpr Rect label_box() const { return panel_label_box(box, inset); }
    friend constexpr bool operator==(const Panel&, const Panel&) = default;
};

inline constexpr Panel NEXT_PANEL{{768, 64, 224, 224}, "NEXT"};
inline constexpr Panel HOLD_PANEL{{1024, 64, 224, 224}, "HOLD"};
inline constexpr Panel SCORE_PANEL{{768, 320, 480, 128}, "SCORE"};
inline constexpr Panel LEVEL_PANEL{{768, 480, 224, 128}, "LEVEL"};
inline constexpr Panel LINES_PANEL{{1024, 480, 224, 128}, "LINES"};
inline constexpr Panel INKS_PANEL{{768, 640, 480, 128}, "INKS"};
inline constexpr Panel KEYS_PANEL{{64, 560, 224, 176}, "KEYS", KEYS_PANEL_INSET_PX};

inline constexpr std::array<Panel, 7> PANELS = {NEXT_PANEL,  HOLD_PANEL, SCORE_PANEL, LEVEL_PANEL,
                                                LINES_PANEL, INKS_PANEL, KEYS_PANEL};

// The readout line box, flush with the bottom of the panel's content box.
constexpr Rect readout_box(const Panel& panel) {
    const Rect content = panel.content();
    const int height = step_px(READOUT_STEP);
    return {content.x, content.y + content.h - height, content.w, height};
}

// The content boxes of the seven panels in PANELS order: the text boxes that get
// their own quiet grain after the text has landed.
std::array<Rect, PANELS.size()> hud_text_boxes();

// Ground and masthead rule; returns the content box.
Rect draw_panel(const render::Canvas& canvas, const Rect& box, int inset = PANEL_INSET_PX);
// The label at PANEL_LABEL_STEP in the label box; returns the rendered run's rectangle.
Rect draw_panel_label(const render::Canvas& canvas, lettering::LetteringCache& letters,
                      const Rect& box, std::string_view label, int inset = PANEL_INSET_PX);

// ---- Readouts ----------------------------------------------------------------------

// How far `text` at READOUT_STEP (scale-1 face) is wider than the box; 0 when it fits.
int readout_overflow_px(lettering::LetteringCache& letters, std::string_view text, const Rect& box);

// A ranged-right numeral readout; a value too wide for its field is refused with
// std::invalid_argument and nothing is drawn, because a clipped number would be wrong.
void draw_readout(const render::Canvas& canvas, lettering::LetteringCache& letters, const Rect& box,
                  std::int64_t value);
// The same for a readout that is not a whole number (a clock).
void draw_readout(const render::Canvas& canvas, lettering::LetteringCache& letters, const Rect& box,
                  const std::string& text);

// What the SCORE, LEVEL and LINES panels show of a run: the marathon's score, level and
// lines; a sprint's elapsed time, level and lines left; an ultra's score, level and time
// left. Times read M:SS.hh.
struct PanelReadout {
    Panel panel;  // the panel, with the label it carries in this mode
    std::string text;
    friend bool operator==(const PanelReadout&, const PanelReadout&) = default;
};
inline constexpr std::string_view SPRINT_TIME_LABEL = "TIME";
inline constexpr std::string_view SPRINT_LINES_LABEL = "LINES LEFT";
inline constexpr std::string_view ULTRA_TIME_LABEL = "TIME LEFT";
std::array<PanelReadout, 3> panel_readouts(const game::Game& game);

// ---- Previews and hold -------------------------------------------------------------

inline constexpr int PREVIEW_PLATE_W = 64;
inline constexpr int PREVIEW_PLATE_H = 32;
inline constexpr std::string_view SWATCH_GROUND_INK = "ink.black";
inline constexpr theme::RGB SWATCH_GROUND_INK_RGB = theme::palette_rgb(SWATCH_GROUND_INK);
inline constexpr pieces::Rotation PREVIEW_ROTATION = pieces::Rotation::SPAWN;
inline constexpr int NEXT_SLOT_COUNT = 3;

// Within a 48 px slot row the letter box and the plate sit at fixed offsets.
inline constexpr SDL_Point SLOT_LETTER_OFFSET{32, 12};
inline constexpr SDL_Point SLOT_PLATE_OFFSET{64, 8};
inline constexpr int SLOT_LETTER_W = 24;

constexpr Rect slot_plate_box(const Rect& slot) {
    return {slot.x + SLOT_PLATE_OFFSET.x, slot.y + SLOT_PLATE_OFFSET.y, PREVIEW_PLATE_W,
            PREVIEW_PLATE_H};
}

constexpr Rect slot_letter_box(const Rect& slot) {
    return {slot.x + SLOT_LETTER_OFFSET.x, slot.y + SLOT_LETTER_OFFSET.y, SLOT_LETTER_W,
            step_px(PANEL_LABEL_STEP)};
}

inline constexpr std::array<Rect, NEXT_SLOT_COUNT> NEXT_SLOT_BOXES = {{
    {784, 128, 192, 48},
    {784, 176, 192, 48},
    {784, 224, 192, 48},
}};
inline constexpr std::array<Rect, NEXT_SLOT_COUNT> NEXT_PLATE_BOXES = {
    slot_plate_box(NEXT_SLOT_BOXES[0]), slot_plate_box(NEXT_SLOT_BOXES[1]),
    slot_plate_box(NEXT_SLOT_BOXES[2])};
inline constexpr std::array<Rect, NEXT_SLOT_COUNT> NEXT_LETTER_BOXES = {
    slot_letter_box(NEXT_SLOT_BOXES[0]), slot_letter_box(NEXT_SLOT_BOXES[1]),
    slot_letter_box(NEXT_SLOT_BOXES[2])};

inline constexpr Rect HOLD_SLOT_BOX{1040, 128, 192, 48};
inline constexpr Rect HOLD_PLATE_BOX = slot_plate_box(HOLD_SLOT_BOX);
inline constexpr Rect HOLD_LETTER_BOX = slot_letter_box(HOLD_SLOT_BOX);
// Flush with the bottom of the hold panel's content box.
inline constexpr Rect HOLD_STATUS_BOX{
    HOLD_PANEL.content().x,
    HOLD_PANEL.content().y + HOLD_PANEL.content().h - step_px(PANEL_LABEL_STEP),
    HOLD_PANEL.content().w, step_px(PANEL_LABEL_STEP)};
inline constexpr std::string_view HOLD_STATUS_READY = "HOLD READY";
inline constexpr std::string_view HOLD_STATUS_USED = "HOLD USED";
inline constexpr int HOLD_EMPTY_OUTLINE_PX = 2;

// The four cell origins of a kind's spawn footprint at the preview pitch, centred on
// the plate (halves rounded down).
std::array<SDL_Point, 4> preview_cell_origins(PieceKind kind, const Rect& plate);

// The kind's own letter, "I" .. "L".
std::string piece_letter(PieceKind kind);

// ---- Ink chart ---------------------------------------------------------------------

inline constexpr std::array<PieceKind, 7> LEGEND_ORDER = {PieceKind::I, PieceKind::O, PieceKind::T,
                                                          PieceKind::S, PieceKind::Z, PieceKind::J,
                                                          PieceKind::L};
inline constexpr int LEGEND_PITCH_PX = 64;
inline constexpr int LEGEND_CHIP_PX = render_pieces::CELL_PITCH_PX;
inline constexpr int LEGEND_CHIP_Y = 720;
inline constexpr int LEGEND_LETTER_DX = 36;
inline constexpr int LEGEND_LETTER_Y = 724;
inline constexpr int LEGEND_LETTER_W = 24;

// Entries 0..6; another index is std::out_of_range.
int legend_entry_x(int index);
Rect legend_chip_box(int index);
Rect legend_letter_box(int index);

// ---- Key legend --------------------------------------------------------------------

inline constexpr std::string_view KEY_LEGEND_STEP = "micro";
// Between two key names in a row's keys.
inline constexpr std::string_view KEY_LEGEND_GAP = "  ";
inline constexpr int KEY_ROW_FIRST_Y = 604;
inline constexpr int KEY_ROW_PITCH_PX = 16;
inline constexpr int KEY_COLUMN_RIGHT_X = 168;
inline constexpr int ACTION_COLUMN_X = 176;

struct KeyLegendRow {
    std::string_view keys;
    std::string_view action;
};

inline constexpr std::array<KeyLegendRow, 7> KEY_LEGEND_ROWS = {{
    {"LEFT  RIGHT", "MOVE"},
    {"DOWN", "SOFT DROP"},
    {"SPACE", "HARD DROP"},
    {"UP  X", "ROTATE CW"},
    {"Z  CTRL", "ROTATE CCW"},
    {"C  SHIFT", "HOLD"},
    {"P  ESC", "PAUSE"},
}};

// The row's keys box (ending at KEY_COLUMN_RIGHT_X) and action box (from
// ACTION_COLUMN_X to the keys panel's content edge); another index is std::out_of_range.
std::pair<Rect, Rect> key_row_boxes(int index);

// The names of the keys each legend row shows, in the row's order; the actions beside
// them stay. The player's own keys replace the default ones.
using KeyLegend = std::array<std::vector<std::string>, KEY_LEGEND_ROWS.size()>;
// The keys of KEY_LEGEND_ROWS.
KeyLegend default_key_legend();
// A row's keys as its keys box letters them: two spaces apart, and where they are too wide
// for the box at the legend's step (the smallest), the names from the end given up, then
// the letters from the end of the one left.
std::string key_legend_text(lettering::LetteringCache& letters,
                            const std::vector<std::string>& names);

// ---- The three layers --------------------------------------------------------------

// Poster layer: panels, preview plates, the hold plate and the legend chips.
void draw_hud_poster(const render::Canvas& canvas, const game::Game& game);
// Marks layer: preview, hold and legend cells, and the banner emblem.
void draw_hud_marks(const render::Canvas& canvas, render_pieces::MotifCache& motifs, FanCache& fans,
                    const game::Game& game);
// Text layer: labels, readouts, letters, the hold status and the key legend.
void draw_hud_text(const render::Canvas& canvas, lettering::LetteringCache& letters,
                   const game::Game& game);
// The same with the legend naming the given keys.
void draw_hud_text(const render::Canvas& canvas, lettering::LetteringCache& letters,
                   const game::Game& game, const KeyLegend& legend);

}  // namespace ntk::render_hud
