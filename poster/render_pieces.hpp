#pragma once
// The cell primitive: a square block of a piece's ink, inset from the cell's edge, with
// a small stencil figure (the motif) in the counter ink; and the ghost cell, an outline
// with bright corner ticks. Everything is computed from the cell pitch alone, and the
// motifs are boolean masks built from a rule, so one rule gives the figure at any size.
#include <SDL.h>

#include <array>
#include <string_view>
#include <vector>

#include "poster/textures.hpp"
#include "rules/board.hpp"

namespace ntk::render_pieces {

inline constexpr int CELL_PITCH_PX = 32;
inline constexpr int PREVIEW_PITCH_PX = 16;
inline constexpr int INSET_DIVISOR = 16;
inline constexpr int MOTIF_BLOCK_NUM = 3;
inline constexpr int MOTIF_BLOCK_DEN = 7;
inline constexpr int MOTIF_DESIGN_PX = 12;
inline constexpr int MOTIF_DESIGN_MIN_BLOCK_PX = 22;
inline constexpr int MOTIF_UNITS = 12;
inline constexpr double GHOST_ALPHA = 0.45;
inline constexpr std::string_view GHOST_TICK_INK = "paper.bone";
inline constexpr theme::RGB GHOST_TICK_INK_RGB = theme::palette_rgb(GHOST_TICK_INK);
inline constexpr int GHOST_OUTLINE_DIVISOR = 16;
inline constexpr int GHOST_TICK_DIVISOR = 8;

// mask[y][x]: true where the counter ink goes, false where the fill ink shows.
using MotifMask = std::vector<std::vector<bool>>;

// A maximal horizontal span of true mask cells.
struct MotifRun {
    int x = 0;
    int y = 0;
    int w = 0;
    friend bool operator==(const MotifRun&, const MotifRun&) = default;
};

struct MotifName {
    PieceKind kind;
    std::string_view name;
};

inline constexpr std::array<MotifName, 7> MOTIF_NAMES = {{
    {PieceKind::I, "single vertical bar"},
    {PieceKind::O, "ring"},
    {PieceKind::T, "T-bar"},
    {PieceKind::S, "two stacked bars, upper offset right"},
    {PieceKind::Z, "two stacked bars, upper offset left"},
    {PieceKind::J, "chevron pointing left"},
    {PieceKind::L, "chevron pointing right"},
}};

std::string_view motif_name(PieceKind kind);

// The two tokens a cell is drawn in, for every place a cell appears; draw_cell fills the
// same pair resolved while compiling (theme::PIECE_INK_RGB).
struct CellInks {
    std::string_view fill;
    std::string_view motif;
    friend bool operator==(const CellInks&, const CellInks&) = default;
};

// The motif runs of every kind and size drawn so far, so a cell drawn again lays its
// figure without building the mask. Whoever draws cells holds one.
struct MotifRunsBySize;  // defined in render_pieces.cpp
using MotifCache = render::Cache<MotifRunsBySize>;

// ---- Geometry (logical pixels; a pitch below PREVIEW_PITCH_PX is refused) -----------

int cell_inset_px(int pitch = CELL_PITCH_PX);
int block_px(int pitch = CELL_PITCH_PX);
int motif_px(int pitch = CELL_PITCH_PX);
Rect block_rect_at(SDL_Point origin, int pitch = CELL_PITCH_PX);
Rect motif_rect_at(SDL_Point origin, int pitch = CELL_PITCH_PX);

int ghost_outline_px(int pitch = CELL_PITCH_PX);
int ghost_tick_px(int pitch = CELL_PITCH_PX);
// The eight tick arms, two per corner: top-left, top-right, bottom-left, bottom-right.
std::array<Rect, 8> ghost_tick_rects(SDL_Point origin, int pitch = CELL_PITCH_PX);

// ---- Motifs ------------------------------------------------------------------------

MotifMask motif_mask(PieceKind kind, int size);
// Rows top to bottom, left to right within a row.
std::vector<MotifRun> motif_runs(PieceKind kind, int size);

// ---- Inks --------------------------------------------------------------------------

CellInks cell_inks(PieceKind kind);
// The outline ink composited once over what the ghost really sits on.
theme::RGB ghost_outline_rgb(PieceKind kind,
                             const theme::RGB& ground = theme::palette_rgb("ink.black"));

// ---- Drawing (the scale comes from the surface) ------------------------------------

// A filled, motifed cell; the inset border is left as it was.
void draw_cell(const render::Canvas& canvas, MotifCache& motifs, SDL_Point origin, PieceKind kind,
               int pitch = CELL_PITCH_PX);
// An outline with corner ticks; the interior and the inset border are left as they were.
void draw_ghost_cell(const render::Canvas& canvas, SDL_Point origin, PieceKind kind,
                     int pitch = CELL_PITCH_PX,
                     const theme::RGB& ground = theme::palette_rgb("ink.black"));

}  // namespace ntk::render_pieces
