/*
 * Paints the lower layers of the play screen as filled rectangles and turns board cells into
 * window positions. Each board position drawn goes through cell_rect, which throws on hidden or
 * off-board cells, so the drawing loops drop hidden rows first with is_visible_row. draw_frame has
 * to run before draw_playfield: its rings are solid rectangles, and the innermost would cover the
 * field. Nothing is kept between calls; the motif cache comes from the caller.
 */
#include "poster/render_field.hpp"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/render_pieces.hpp"
#include "shell/render_scale.hpp"

namespace ntk::render_field {

namespace {

// Tests the upper limit alone. A row below the board passes here and is refused later by
// cell_rect.
bool is_visible_row(int row) {
    return row >= board::FIRST_VISIBLE_ROW;
}

SDL_Point corner_of(const Rect& rect) {
    return {rect.x, rect.y};
}

// The ground, the locked blocks, then a dot in every visible cell left empty.
void draw_field(const render::Canvas& canvas, const std::vector<board::OccupiedCell>& locked) {
    render::fill(canvas, PLAYFIELD_GROUND_RGB, PLAYFIELD_INNER_BOX);

    // One flag per board cell, hidden rows included, so row * BOARD_COLS + col needs no offset.
    // The dot loop below must use the same formula.
    std::array<bool, board::BOARD_ROWS * board::BOARD_COLS> occupied{};
    for (const board::OccupiedCell& cell : locked) {
        // Hidden rows are a normal part of the stack, but block_rect would throw on them through
        // cell_rect.
        if (!is_visible_row(cell.row)) {
            continue;
        }
        occupied[cell.row * board::BOARD_COLS + cell.col] = true;
        render::fill(canvas, theme::piece_ink_rgb(cell.kind).fill, block_rect(cell.row, cell.col));
    }

    // A block is inset, so an occupied cell's corner is ground either way: the missing
    // dot is what marks it.
    const SDL_Color dot = articulation_rgb();
    // Starts at the first visible row because cell_rect refuses anything above it.
    for (int row = board::FIRST_VISIBLE_ROW; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            if (occupied[row * board::BOARD_COLS + col]) {
                continue;
            }
            const Rect cell = cell_rect(row, col);
            render::fill(canvas, dot,
                         Rect{cell.x, cell.y, ARTICULATION_DOT_PX, ARTICULATION_DOT_PX});
        }
    }
}

}  // namespace

// With the shown constants the rings sum to 2 + 36 + 2 = 40, which must equal both the left and
// the top gap between the boxes. Changing one thickness or moving one box alone makes this throw.
std::array<BandLayer, 3> _frame_band_layers(const Rect& outer_box, const Rect& inner_box) {
    const int left_band = inner_box.x - outer_box.x;
    const int top_band = inner_box.y - outer_box.y;
    const int rings = OUTER_KEYLINE_PX + BAND_RED_PX + INNER_KEYLINE_PX;
    if (left_band != FRAME_BAND_PX || top_band != FRAME_BAND_PX || rings != FRAME_BAND_PX) {
        throw std::invalid_argument("the frame band does not add up to " +
                                    std::to_string(FRAME_BAND_PX) + "px: the left band is " +
                                    std::to_string(left_band) + "px, the top band is " +
                                    std::to_string(top_band) + "px and the keylines sum to " +
                                    std::to_string(rings) + "px");
    }
    // Each inset is the sum of the thicknesses before it: 0, 2, then 38.
    return {{
        {0, OUTER_KEYLINE_PX, OUTER_KEYLINE_INK, OUTER_KEYLINE_INK_RGB},
        {OUTER_KEYLINE_PX, BAND_RED_PX, BAND_INK, BAND_INK_RGB},
        {OUTER_KEYLINE_PX + BAND_RED_PX, INNER_KEYLINE_PX, INNER_KEYLINE_INK,
         INNER_KEYLINE_INK_RGB},
    }};
}

std::array<BandLayer, 3> frame_band_layers() {
    return _frame_band_layers(FRAME_OUTER_BOX, PLAYFIELD_INNER_BOX);
}

// Only an exact match passes, in both directions: with 26px cells, one column too many is 26px
// over and is refused just as a gap would be.
void _require_grid_fills_box(int cols, int rows, int cell_px, const Rect& box) {
    const int width = cols * cell_px;
    const int height = rows * cell_px;
    if (width != box.w || height != box.h) {
        throw std::invalid_argument(
            "the board does not fill the playfield inner box: " + std::to_string(cols) + " x " +
            std::to_string(cell_px) + " = " + std::to_string(width) + " against a width of " +
            std::to_string(box.w) + ", " + std::to_string(rows) + " x " + std::to_string(cell_px) +
            " = " + std::to_string(height) + " against a height of " + std::to_string(box.h));
    }
}

// Throws instead of clamping, so a wrong position never lands on a neighbouring cell. The grid
// check comes first because the mapping holds only when the cells tile the box.
Rect cell_rect(int row, int col) {
    _require_grid_fills_box(board::BOARD_COLS, board::BOARD_VISIBLE_ROWS, CELL_PX,
                            PLAYFIELD_INNER_BOX);
    if (col < 0 || col >= board::BOARD_COLS) {
        throw std::invalid_argument("column " + std::to_string(col) + " is outside the board's " +
                                    std::to_string(board::BOARD_COLS) + " columns");
    }
    if (row < board::FIRST_VISIBLE_ROW || row >= board::BOARD_ROWS) {
        throw std::invalid_argument(
            "row " + std::to_string(row) +
            " is not a visible row: rows 0..1 are the hidden spawn rows and are never drawn, "
            "and the visible rows are 2..25");
    }
    // Hidden rows take no space: row 2, column 0 sits on the inner box's own corner, and row 3,
    // column 2 lies 52px right of it and 26px down.
    return {PLAYFIELD_INNER_BOX.x + col * CELL_PX,
            PLAYFIELD_INNER_BOX.y + (row - board::FIRST_VISIBLE_ROW) * CELL_PX, CELL_PX, CELL_PX};
}

// Takes over every refusal of cell_rect, so callers must filter hidden rows beforehand.
Rect block_rect(int row, int col) {
    return render_pieces::block_rect_at(corner_of(cell_rect(row, col)), CELL_PX);
}

theme::RGB articulation_rgb() {
    return textures::composite(PLAYFIELD_GROUND_RGB, ARTICULATION_INK_RGB, ARTICULATION_ALPHA);
}

void draw_ground(const render::Canvas& canvas) {
    textures::apply_aged_paper(canvas, BANNER_BOX);
}

void draw_frame(const render::Canvas& canvas) {
    // Each ring overpaints the middle of the one before, so every ring shows exactly
    // its thickness and the corners come out square.
    for (const BandLayer& layer : frame_band_layers()) {
        // The inset comes off both sides, hence twice off the width and height: the second ring is
        // (354, 66, 388, 700) and the third (390, 102, 316, 628).
        const Rect ring{FRAME_OUTER_BOX.x + layer.inset, FRAME_OUTER_BOX.y + layer.inset,
                        FRAME_OUTER_BOX.w - 2 * layer.inset, FRAME_OUTER_BOX.h - 2 * layer.inset};
        render::fill(canvas, layer.ink, ring);
    }
}

void draw_playfield(const render::Canvas& canvas) {
    draw_field(canvas, {});
}

void draw_playfield(const render::Canvas& canvas, const Board& board) {
    draw_field(canvas, board.occupied_cells());
}

void draw_pieces(const render::Canvas& canvas, render_pieces::MotifCache& motifs,
                 std::optional<PieceKind> kind, std::span<const CellPos> cells,
                 std::span<const CellPos> ghost_cells) {
    // Without a kind, empty spans are an ordinary state and draw nothing, while cells of either
    // sort are a caller's error. With a kind, an empty span just skips its loop.
    if (!kind) {
        if (cells.empty() && ghost_cells.empty()) {
            return;  // between a lock and the next spawn
        }
        throw std::invalid_argument("draw_pieces was given cells to draw but no PieceKind: " +
                                    std::to_string(cells.size()) + " piece cells and " +
                                    std::to_string(ghost_cells.size()) + " ghost cells");
    }
    // The ghost first, so a landed piece covers its own footprint.
    for (const CellPos& cell : ghost_cells) {
        if (is_visible_row(cell.row)) {
            render_pieces::draw_ghost_cell(canvas, corner_of(cell_rect(cell.row, cell.col)), *kind,
                                           CELL_PX, PLAYFIELD_GROUND_RGB);
        }
    }
    for (const CellPos& cell : cells) {
        // Tested cell by cell, so a piece straddling the edge shows in part: with cells in rows 1
        // and 2, those in row 2 alone are drawn.
        if (is_visible_row(cell.row)) {
            render_pieces::draw_cell(canvas, motifs, corner_of(cell_rect(cell.row, cell.col)),
                                     *kind, CELL_PX);
        }
    }
}

}  // namespace ntk::render_field
