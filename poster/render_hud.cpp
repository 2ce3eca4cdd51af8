/*
 * Draws the HUD in three passes that read the game afresh: draw_hud_poster lays panels and plates,
 * draw_hud_marks puts piece cells and the ray fan on them, and draw_hud_text sets the lettering.
 * The poster pass must come first, since its fills would cover the others. The passes share no
 * state here, so the game must not change between them, or plates, cells and letters could
 * disagree. Layout helpers compute the boxes, which keeps a chip, its piece and its letter on one
 * set of positions.
 */
#include "poster/render_hud.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "poster/lettering.hpp"
#include "rules/errors.hpp"
#include "rules/game.hpp"
#include "shell/render_scale.hpp"

namespace ntk::render_hud {

namespace {

// ---- Layout helpers ----------------------------------------------------------------

void require_index(int index, std::size_t count, std::string_view what) {
    // For a count of 7, indices 0 to 6 pass and 7 throws. The message prints count - 1, so the
    // count must be at least 1.
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        throw std::out_of_range(std::string(what) + " " + std::to_string(index) +
                                " is outside 0.." + std::to_string(count - 1));
    }
}

std::string box_text(const Rect& box) {
    return "(" + std::to_string(box.x) + ", " + std::to_string(box.y) + ", " +
           std::to_string(box.w) + ", " + std::to_string(box.h) + ")";
}

// The first NEXT_SLOT_COUNT queued kinds, top slot first; never padded.
std::vector<PieceKind> queued_kinds(const game::Game& game) {
    // The passes loop over the size returned here, so plates, cells and letters stop at the same
    // slot. The cap also keeps their indices within the slot boxes when the game queues more
    // kinds.
    std::vector<PieceKind> kinds = game.next_queue();
    if (kinds.size() > static_cast<std::size_t>(NEXT_SLOT_COUNT)) {
        kinds.resize(NEXT_SLOT_COUNT);
    }
    return kinds;
}

void draw_preview_cells(const render::Canvas& canvas, render_pieces::MotifCache& motifs,
                        PieceKind kind, const Rect& plate) {
    for (const SDL_Point origin : preview_cell_origins(kind, plate)) {
        render_pieces::draw_cell(canvas, motifs, origin, kind, render_pieces::PREVIEW_PITCH_PX);
    }
}

void draw_label_run(const render::Canvas& canvas, lettering::LetteringCache& letters,
                    const Rect& box, std::string_view text) {
    lettering::draw_run(canvas, letters, box, text, PANEL_LABEL_STEP);
}

}  // namespace

// ---- Panels ------------------------------------------------------------------------

std::array<Rect, PANELS.size()> hud_text_boxes() {
    // Keeps the order of PANELS, so entry i belongs to panel i.
    std::array<Rect, PANELS.size()> boxes{};
    std::transform(PANELS.begin(), PANELS.end(), boxes.begin(),
                   [](const Panel& panel) { return panel.content(); });
    return boxes;
}

// The ground goes down first; filled second, it would cover the masthead wherever the two overlap.
Rect draw_panel(const render::Canvas& canvas, const Rect& box, int inset) {
    render::fill(canvas, PANEL_GROUND_RGB, box);
    render::fill(canvas, PANEL_RULE_INK_RGB, panel_masthead_rect(box));
    return panel_content_rect(box, inset);
}

Rect draw_panel_label(const render::Canvas& canvas, lettering::LetteringCache& letters,
                      const Rect& box, std::string_view label, int inset) {
    return lettering::draw_run(canvas, letters, panel_label_box(box, inset), label,
                               PANEL_LABEL_STEP);
}

// ---- Readouts ----------------------------------------------------------------------

int readout_overflow_px(lettering::LetteringCache& letters, std::string_view text,
                        const Rect& box) {
    // Compares widths only; the height of the box plays no part.
    return lettering::overflow_px(letters, READOUT_STEP, text, box.w);
}

void draw_readout(const render::Canvas& canvas, lettering::LetteringCache& letters, const Rect& box,
                  std::int64_t value) {
    draw_readout(canvas, letters, box, std::to_string(value));
}

// A value is never shortened or set smaller to fit: text 130px wide in a 120px field throws with
// an overflow of 10 before any of it is drawn.
void draw_readout(const render::Canvas& canvas, lettering::LetteringCache& letters, const Rect& box,
                  const std::string& text) {
    if (const int overflow = readout_overflow_px(letters, text, box); overflow > 0) {
        throw std::invalid_argument("the readout " + ntk::quoted(text) + " is " +
                                    std::to_string(overflow) + "px wider than its " +
                                    std::to_string(box.w) + "px field " + box_text(box));
    }
    lettering::draw_run(canvas, letters, box, text, READOUT_STEP, READOUT_ALIGN_RIGHT);
}

// ---- Previews, ink chart and key legend --------------------------------------------

std::array<SDL_Point, 4> preview_cell_origins(PieceKind kind, const Rect& plate) {
    const pieces::PieceShape& shape = pieces::piece_cells(kind, PREVIEW_ROTATION);
    // The braced-list form of std::minmax returns its pair by value, so these bindings stay valid
    // after the temporary list is gone.
    const auto [top, bottom] =
        std::minmax({shape[0].d_row, shape[1].d_row, shape[2].d_row, shape[3].d_row});
    const auto [left, right] =
        std::minmax({shape[0].d_col, shape[1].d_col, shape[2].d_col, shape[3].d_col});
    const int pitch = render_pieces::PREVIEW_PITCH_PX;
    // Both end cells count, hence the + 1: columns 0 to 2 span three pitches.
    const int width = (right - left + 1) * pitch;
    const int height = (bottom - top + 1) * pitch;
    // Centres the cells the piece really occupies, not its rotation grid. Integer division leaves
    // an odd pixel on the right or at the bottom: 60px in a 101px plate leaves 20 on the left and
    // 21 on the right.
    const SDL_Point origin{plate.x + (plate.w - width) / 2, plate.y + (plate.h - height) / 2};
    std::array<SDL_Point, 4> origins{};
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // Taking off left and top moves the piece's first occupied column and row onto the origin,
        // whatever offsets the shape starts from.
        origins[i] = {origin.x + (shape[i].d_col - left) * pitch,
                      origin.y + (shape[i].d_row - top) * pitch};
    }
    return origins;
}

std::string piece_letter(PieceKind kind) {
    return std::string(1, board::letter(kind));
}

// The index check for the whole ink chart: the chip and letter boxes both get their x here, so
// they throw on a bad index too.
int legend_entry_x(int index) {
    require_index(index, LEGEND_ORDER.size(), "legend entry");
    return INKS_PANEL.content().x + LEGEND_PITCH_PX * index;
}

Rect legend_chip_box(int index) {
    return {legend_entry_x(index), LEGEND_CHIP_Y, LEGEND_CHIP_PX, LEGEND_CHIP_PX};
}

Rect legend_letter_box(int index) {
    return {legend_entry_x(index) + LEGEND_LETTER_DX, LEGEND_LETTER_Y, LEGEND_LETTER_W,
            step_px(PANEL_LABEL_STEP)};
}

// Both boxes share one y and height, so keys and action stay level. The key column ends at a fixed
// x and the action column runs to the content's right edge; with content from 40 to 240 and
// actions starting at 150, the action box is 90 wide.
std::pair<Rect, Rect> key_row_boxes(int index) {
    require_index(index, KEY_LEGEND_ROWS.size(), "key legend row");
    const Rect content = KEYS_PANEL.content();
    const int y = KEY_ROW_FIRST_Y + KEY_ROW_PITCH_PX * index;
    const int h = step_px(KEY_LEGEND_STEP);
    return {Rect{content.x, y, KEY_COLUMN_RIGHT_X - content.x, h},
            Rect{ACTION_COLUMN_X, y, content.x + content.w - ACTION_COLUMN_X, h}};
}

// ---- The three layers --------------------------------------------------------------

void draw_hud_poster(const render::Canvas& canvas, const game::Game& game) {
    // Every panel is filled before any plate or chip, because a panel's ground would wipe out what
    // was already drawn inside it.
    for (const Panel& panel : PANELS) {
        draw_panel(canvas, panel.box, panel.inset);
    }
    const SDL_Color swatch_ground = SWATCH_GROUND_INK_RGB;
    const std::size_t queued = queued_kinds(game).size();
    for (std::size_t i = 0; i < queued; ++i) {
        render::fill(canvas, swatch_ground, NEXT_PLATE_BOXES[i]);
    }
    // An empty hold gets an outline instead of a solid plate, and draw_hud_marks tests the same
    // value, so a held piece has solid ground under it.
    if (game.hold().kind()) {
        render::fill(canvas, swatch_ground, HOLD_PLATE_BOX);
    } else {
        render::outline(canvas, swatch_ground, HOLD_PLATE_BOX, HOLD_EMPTY_OUTLINE_PX);
    }
    for (std::size_t i = 0; i < LEGEND_ORDER.size(); ++i) {
        render::fill(canvas, swatch_ground, legend_chip_box(static_cast<int>(i)));
    }
}

void draw_hud_marks(const render::Canvas& canvas, render_pieces::MotifCache& motifs, FanCache& fans,
                    const game::Game& game) {
    const std::vector<PieceKind> queued = queued_kinds(game);
    for (std::size_t i = 0; i < queued.size(); ++i) {
        draw_preview_cells(canvas, motifs, queued[i], NEXT_PLATE_BOXES[i]);
    }
    if (const auto held = game.hold().kind()) {
        draw_preview_cells(canvas, motifs, *held, HOLD_PLATE_BOX);
    }
    for (std::size_t i = 0; i < LEGEND_ORDER.size(); ++i) {
        // Uses the same x, y and size as legend_chip_box, so the cell lands exactly on the chip
        // ground laid by draw_hud_poster.
        const SDL_Point chip{legend_entry_x(static_cast<int>(i)), LEGEND_CHIP_Y};
        render_pieces::draw_cell(canvas, motifs, chip, LEGEND_ORDER[i], LEGEND_CHIP_PX);
    }
    draw_ray_fan(canvas, fans, BANNER_EMBLEM_BOX, BANNER_EMBLEM_HUB_CENTRE, EMBLEM_HUB_RADIUS_PX,
                 BANNER_EMBLEM_RAY_RADIUS_PX, BANNER_EMBLEM_BASE_RULE);
}

// Splits each row's key text at the separator. A separator at the very end adds no empty name,
// because the loop stops once nothing is left, and a row without keys keeps an empty list.
KeyLegend default_key_legend() {
    KeyLegend legend;
    for (std::size_t i = 0; i < KEY_LEGEND_ROWS.size(); ++i) {
        std::string_view keys = KEY_LEGEND_ROWS[i].keys;
        while (!keys.empty()) {
            const std::size_t gap = keys.find(KEY_LEGEND_GAP);
            // When no separator is found, gap is npos and substr takes the whole remainder as the
            // last name.
            legend[i].emplace_back(keys.substr(0, gap));
            keys = gap == std::string_view::npos ? std::string_view{}
                                                 : keys.substr(gap + KEY_LEGEND_GAP.size());
        }
    }
    return legend;
}

// Whole names are given up from the end first, and letters only once a single name is left. An
// empty list gives an empty text.
std::string key_legend_text(lettering::LetteringCache& letters,
                            const std::vector<std::string>& names) {
    // Row 0 stands for every row, since the index changes only a row's y and not its width.
    const int width = key_row_boxes(0).first.w;
    const auto joined = [](std::span<const std::string> parts) {
        std::string text;
        for (const std::string& part : parts) {
            text += (text.empty() ? "" : std::string(KEY_LEGEND_GAP)) + part;
        }
        return text;
    };
    std::size_t shown = names.size();
    std::string text = joined(names);
    // Measures the joined text again after each drop, as the separator goes with the name. Three
    // names that are too wide become two, then one; the last is never dropped here.
    while (shown > 1 && lettering::overflow_px(letters, KEY_LEGEND_STEP, text, width) > 0) {
        text = joined(std::span(names).first(--shown));
    }
    return lettering::cut_to_fit(letters, KEY_LEGEND_STEP, std::move(text), width);
}

// Starts from score, level and lines, then replaces entries by index, so the order of this array
// must stay as it is. The level entry is the same in every kind of run.
std::array<PanelReadout, 3> panel_readouts(const game::Game& game) {
    const run::RunStats& run = game.run();
    // Works on a copy of the panel and changes only its label. The box must stay untouched,
    // because draw_hud_text finds the readout of a panel by it.
    const auto relabelled = [](Panel panel, std::string_view label) {
        panel.label = label;
        return panel;
    };
    std::array<PanelReadout, 3> readouts = {{
        {SCORE_PANEL, std::to_string(game.score())},
        {LEVEL_PANEL, std::to_string(game.level())},
        {LINES_PANEL, std::to_string(game.lines())},
    }};
    // Asks whether a count exists, not whether it is above zero, so a run with 0 lines left still
    // shows its clock and count. The time left is looked at only when there is no such count.
    if (const auto lines_left = run::lines_left(run)) {
        readouts[0] = {relabelled(SCORE_PANEL, SPRINT_TIME_LABEL),
                       run::clock_text(run::ms_for_ticks(run.ticks))};
        readouts[2] = {relabelled(LINES_PANEL, SPRINT_LINES_LABEL), std::to_string(*lines_left)};
    } else if (const auto time_left = run::time_left_ms(run)) {
        readouts[2] = {relabelled(LINES_PANEL, ULTRA_TIME_LABEL), run::clock_text(*time_left)};
    }
    return readouts;
}

void draw_hud_text(const render::Canvas& canvas, lettering::LetteringCache& letters,
                   const game::Game& game) {
    draw_hud_text(canvas, letters, game, default_key_legend());
}

void draw_hud_text(const render::Canvas& canvas, lettering::LetteringCache& letters,
                   const game::Game& game, const KeyLegend& legend) {
    const std::array<PanelReadout, 3> readouts = panel_readouts(game);
    for (const Panel& panel : PANELS) {
        // Panels are matched by box because a readout may carry another label. A panel without a
        // readout keeps its own label.
        const auto shown = std::find_if(readouts.begin(), readouts.end(), [&](const auto& readout) {
            return readout.panel.box == panel.box;
        });
        const std::string_view label = shown != readouts.end() ? shown->panel.label : panel.label;
        draw_panel_label(canvas, letters, panel.box, label, panel.inset);
    }
    // Each readout goes into the box of its own panel; one too wide for it throws out of
    // draw_readout and ends the pass there.
    for (const PanelReadout& readout : readouts) {
        draw_readout(canvas, letters, readout_box(readout.panel), readout.text);
    }

    const std::vector<PieceKind> queued = queued_kinds(game);
    for (std::size_t i = 0; i < queued.size(); ++i) {
        draw_label_run(canvas, letters, NEXT_LETTER_BOXES[i], piece_letter(queued[i]));
    }
    if (const auto held = game.hold().kind()) {
        draw_label_run(canvas, letters, HOLD_LETTER_BOX, piece_letter(*held));
    }
    // Drawn whether or not a piece is held: the status depends on the lock alone.
    draw_label_run(canvas, letters, HOLD_STATUS_BOX,
                   game.hold().locked() ? HOLD_STATUS_USED : HOLD_STATUS_READY);
    for (std::size_t i = 0; i < LEGEND_ORDER.size(); ++i) {
        draw_label_run(canvas, letters, legend_letter_box(static_cast<int>(i)),
                       piece_letter(LEGEND_ORDER[i]));
    }
    for (std::size_t i = 0; i < KEY_LEGEND_ROWS.size(); ++i) {
        const auto [keys_box, action_box] = key_row_boxes(static_cast<int>(i));
        // Ranged right, so the key names end at the column edge next to their action, which is
        // ranged left. The text was cut to this same box width, so names of any length from the
        // caller's legend are shortened, not refused.
        lettering::draw_run(canvas, letters, keys_box, key_legend_text(letters, legend[i]),
                            KEY_LEGEND_STEP, true);
        lettering::draw_run(canvas, letters, action_box, KEY_LEGEND_ROWS[i].action, KEY_LEGEND_STEP,
                            false);
    }
}

}  // namespace ntk::render_hud
