#pragma once
// The bottom of the play screen: the banner's aged wash, the frame band, the
// playfield ground with its articulation dots and locked stack, and the placement of
// the falling piece and its ghost. Also the one mapping from a board cell to its
// rectangle in the window, which the effects use too.
#include <SDL.h>

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "poster/render_pieces.hpp"
#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "rules/board.hpp"

namespace ntk::render_field {

inline constexpr Rect BANNER_BOX{32, 64, 288, 704};
inline constexpr Rect FRAME_OUTER_BOX{352, 64, 392, 704};
inline constexpr Rect PLAYFIELD_INNER_BOX = textures::PLAYFIELD_INNER_BOX;
inline constexpr int FRAME_BAND_PX = 40;
inline constexpr int OUTER_KEYLINE_PX = 2;
inline constexpr std::string_view OUTER_KEYLINE_INK = "ink.black";
inline constexpr theme::RGB OUTER_KEYLINE_INK_RGB = theme::palette_rgb(OUTER_KEYLINE_INK);
inline constexpr int BAND_RED_PX = 36;
inline constexpr std::string_view BAND_INK = "ink.red";
inline constexpr theme::RGB BAND_INK_RGB = theme::palette_rgb(BAND_INK);
// Bone, not black: a black keyline against the black field would not show.
inline constexpr int INNER_KEYLINE_PX = 2;
inline constexpr std::string_view INNER_KEYLINE_INK = "paper.bone";
inline constexpr theme::RGB INNER_KEYLINE_INK_RGB = theme::palette_rgb(INNER_KEYLINE_INK);
inline constexpr int CELL_PX = 26;
inline constexpr std::string_view PLAYFIELD_GROUND = theme::PLAYFIELD_GROUND;
inline constexpr theme::RGB PLAYFIELD_GROUND_RGB = theme::PLAYFIELD_GROUND_RGB;
inline constexpr std::string_view ARTICULATION_INK = "paper.shadow";
inline constexpr theme::RGB ARTICULATION_INK_RGB = theme::palette_rgb(ARTICULATION_INK);
inline constexpr double ARTICULATION_ALPHA = 0.2;
inline constexpr int ARTICULATION_DOT_PX = 1;

// One ring of the frame band: how far in from the outer box it starts, how wide it
// shows, and its ink, by name and resolved.
struct BandLayer {
    int inset = 0;
    int thickness = 0;
    std::string_view token;
    theme::RGB ink;
    friend bool operator==(const BandLayer&, const BandLayer&) = default;
};

// The keyline stack, outside in; refused unless the rings add up to the band that the
// outer and inner boxes leave on the left and at the top.
std::array<BandLayer, 3> frame_band_layers();
// The same check for any pair of boxes.
std::array<BandLayer, 3> _frame_band_layers(const Rect& outer_box, const Rect& inner_box);

// The window rectangle of a visible board cell; a hidden or off-board row, a column
// off the board, or a board that does not fill the inner box is refused.
Rect cell_rect(int row, int col);
// Refuses a grid of cols x rows cells of cell_px that does not fill the box exactly.
void _require_grid_fills_box(int cols, int rows, int cell_px, const Rect& box);
// The block inside a visible cell, where locked and falling cells are filled.
Rect block_rect(int row, int col);

// The dot's ink over the playfield ground, composited once and filled opaque.
theme::RGB articulation_rgb();

// Ground layer: the aged wash over the banner box, and nothing else.
void draw_ground(const render::Canvas& canvas);
// Poster layer: the frame band and its keylines.
void draw_frame(const render::Canvas& canvas);
// Field layer: the black ground, the locked stack (plain blocks, no motifs) and a dot
// at the corner of every empty visible cell. Without a board, the empty field.
void draw_playfield(const render::Canvas& canvas);
void draw_playfield(const render::Canvas& canvas, const Board& board);
// Pieces layer: the ghost, then the falling piece over it. Cells are absolute board
// positions; those in the hidden rows are skipped. Cells without a kind are refused.
void draw_pieces(const render::Canvas& canvas, render_pieces::MotifCache& motifs,
                 std::optional<PieceKind> kind = std::nullopt, std::span<const CellPos> cells = {},
                 std::span<const CellPos> ghost_cells = {});

}  // namespace ntk::render_field
