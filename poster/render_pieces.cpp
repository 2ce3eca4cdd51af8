/*
 * Turns a piece kind and a cell pitch into the rectangles and colours of a drawn cell. The
 * geometry runs from the pitch to the inset, then the block, then the motif size, and a pitch that
 * is too small throws before anything is drawn. A figure is built as a boolean mask, cut into runs
 * one pixel high and kept in the caller's MotifCache, so draw_cell builds it only on first need.
 * Ghost cells need neither mask nor cache and lay an outline and ticks over the same block
 * geometry.
 */
#include "poster/render_pieces.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "shell/render_scale.hpp"
#include "shell/render_scale_cache.hpp"

namespace ntk::render_pieces {

namespace {

// ---- Motif figures, in the MOTIF_UNITS x MOTIF_UNITS design space -------------------

inline constexpr std::array<Rect, 1> I_BAR = {{{4, 0, 4, 12}}};
// With a width of 3 in 12 units the division gives 4, so the stem covers units 4 to 6, with 4
// units free on its left and 5 on its right.
inline constexpr int T_STEM_W = 3;
inline constexpr std::array<Rect, 2> T_BARS = {{
    {0, 0, MOTIF_UNITS, 3},
    {(MOTIF_UNITS - T_STEM_W) / 2, 3, T_STEM_W, 9},
}};
inline constexpr std::array<Rect, 2> S_BARS = {{{5, 1, 5, 4}, {2, 7, 5, 4}}};

// Units the arm moves right for each unit away from mid-height.
inline constexpr double CHEVRON_SLOPE = 2.0;
// Measured along the row, not across the slanted stroke.
inline constexpr double CHEVRON_HALF_WIDTH_UNITS = 1.5;
inline constexpr int CHEVRON_MIN_STROKE_PX = 3;

// Rounds up for a non-negative value and a positive divisor: 17 by 16 gives 2.
int ceil_div(int value, int divisor) {
    return (value + divisor - 1) / divisor;
}

void require_pitch(int pitch) {
    if (pitch < PREVIEW_PITCH_PX) {
        throw std::invalid_argument("a " + std::to_string(pitch) + "px cell pitch is below the " +
                                    std::to_string(PREVIEW_PITCH_PX) + "px minimum");
    }
}

MotifMask empty_mask(int size) {
    return MotifMask(static_cast<std::size_t>(size), std::vector<bool>(size, false));
}

// Rectangles are mapped by their edges, so touching rectangles stay touching at every
// size and none vanishes: each keeps at least one pixel on each axis.
template <std::size_t N>
MotifMask rect_figure(const std::array<Rect, N>& rects, int size) {
    // Multiplying before dividing keeps the fraction until the end. At size 6 the T stem's edges 4
    // and 7 become 2 and 3, one pixel wide.
    const auto edge = [size](int unit) { return unit * size / MOTIF_UNITS; };
    MotifMask mask = empty_mask(size);
    for (const Rect& r : rects) {
        const int x0 = edge(r.x);
        // The end is pushed at least one pixel past the start, then held inside the mask. A
        // rectangle must start below MOTIF_UNITS to keep its pixel.
        const int x1 = std::min(std::max(edge(r.x + r.w), x0 + 1), size);
        const int y0 = edge(r.y);
        const int y1 = std::min(std::max(edge(r.y + r.h), y0 + 1), size);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                mask[y][x] = true;
            }
        }
    }
    return mask;
}

// A plain annulus: inner radius size/4 <= d < outer radius size/2, d measured from each
// cell's centre to the square's centre. Compared in whole numbers (4·d² against the
// doubled radii squared) so no boundary cell depends on floating-point rounding.
MotifMask ring_figure(int size) {
    MotifMask mask = empty_mask(size);
    // The cast comes before the multiplication, so the square is computed in long and not in int.
    const long outer2 = static_cast<long>(size) * size;  // (2 · size/2)²
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const long dx = 2L * x + 1 - size;
            const long dy = 2L * y + 1 - size;
            const long d2x4 = dx * dx + dy * dy;  // (2d)²
            // At size 6 the limit is 36. Cell (1, 0) has 9 + 25 = 34 and is inked, the corner has
            // 50 and falls outside, and cell (2, 2) has 2, where 4 * 2 is below 36, so it stays
            // open.
            mask[y][x] = 4 * d2x4 >= outer2 && d2x4 < outer2;
        }
    }
    return mask;
}

// Point at the left edge, mid-height; arms open to the right. The stroke never drops
// below CHEVRON_MIN_STROKE_PX, whatever the size.
MotifMask chevron_figure(int size) {
    MotifMask mask = empty_mask(size);
    // The minimum stroke is converted from pixels to units: at size 12 both terms are 1.5, while
    // at size 6 the second is 3 units, again 1.5 pixels to each side.
    const double half_width =
        std::max(CHEVRON_HALF_WIDTH_UNITS, MOTIF_UNITS * (CHEVRON_MIN_STROKE_PX / 2.0) / size);
    // Cell centres in units, as one division of exact integers.
    const auto unit_centre = [size](int i) { return MOTIF_UNITS * (2.0 * i + 1) / (2.0 * size); };
    for (int y = 0; y < size; ++y) {
        // At size 12 the top row's centre is 0.5, so its arm lies at 11 and inks columns 9 to 11;
        // row 5 has its arm at 1 and inks columns 0 to 2.
        const double arm = CHEVRON_SLOPE * std::abs(unit_centre(y) - MOTIF_UNITS / 2.0);
        for (int x = 0; x < size; ++x) {
            mask[y][x] = std::abs(unit_centre(x) - arm) <= half_width;
        }
    }
    return mask;
}

MotifMask mirrored(MotifMask mask) {
    for (auto& row : mask) {
        std::reverse(row.begin(), row.end());
    }
    return mask;
}

}  // namespace

// ---- Kept runs ---------------------------------------------------------------------

// A mask depends only on (kind, size); every cell drawn reuses its runs.
struct MotifRunsBySize {
    std::map<std::pair<PieceKind, int>, std::vector<MotifRun>> by_kind_and_size;
};

namespace {

// The returned reference stays good when other figures are added later, because a std::map does
// not move its entries on insertion.
const std::vector<MotifRun>& kept_runs(MotifCache& motifs, PieceKind kind, int size) {
    auto& runs = motifs.contents().by_kind_and_size;
    const std::pair key{kind, size};
    auto found = runs.find(key);
    if (found == runs.end()) {
        // The runs are built before the insertion, so a kind or size that throws leaves no entry
        // behind.
        found = runs.emplace(key, motif_runs(kind, size)).first;
    }
    return found->second;
}

}  // namespace

std::string_view motif_name(PieceKind kind) {
    for (const MotifName& entry : MOTIF_NAMES) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    throw std::logic_error("no motif name for a piece kind");
}

// ---- Geometry ----------------------------------------------------------------------

int cell_inset_px(int pitch) {
    require_pitch(pitch);
    return ceil_div(pitch, INSET_DIVISOR);
}

int block_px(int pitch) {
    return pitch - 2 * cell_inset_px(pitch);
}

// At pitch 32 the block is 28 and the motif 12; at pitch 16 they are 14 and 6. An even size
// centres exactly in an even block.
int motif_px(int pitch) {
    const int block = block_px(pitch);
    // The even number nearest to three sevenths of the block, a half rounding up.
    const int ratio_size =
        2 * ((MOTIF_BLOCK_NUM * block + MOTIF_BLOCK_DEN) / (2 * MOTIF_BLOCK_DEN));
    // Below the design size the figures lose the pixels that tell I from T apart.
    if (block >= MOTIF_DESIGN_MIN_BLOCK_PX) {
        // This lifts blocks of 22 to 25 pixels, whose ratio alone would give 10.
        return std::max(ratio_size, MOTIF_DESIGN_PX);
    }
    return ratio_size;
}

Rect block_rect_at(SDL_Point origin, int pitch) {
    const int inset = cell_inset_px(pitch);
    const int block = block_px(pitch);
    return {origin.x + inset, origin.y + inset, block, block};
}

Rect motif_rect_at(SDL_Point origin, int pitch) {
    const Rect block = block_rect_at(origin, pitch);
    const int size = motif_px(pitch);
    // In an odd block the spare pixel falls to the right and bottom: a block of 13 with a motif of
    // 6 gets an offset of 3 and leaves 4.
    const int offset = (block.w - size) / 2;
    return {block.x + offset, block.y + offset, size, size};
}

int ghost_outline_px(int pitch) {
    require_pitch(pitch);
    return std::max(1, ceil_div(pitch, GHOST_OUTLINE_DIVISOR));
}

int ghost_tick_px(int pitch) {
    // The tick is longer than the outline is thick by at least one pixel, so each arm reaches past
    // the corner square. Pitch 32 gives an outline of 2 and a tick of 4.
    return std::max(ghost_outline_px(pitch) + 1, ceil_div(pitch, GHOST_TICK_DIVISOR));
}

// Each corner has a horizontal arm, then a vertical one, both inside the block and sharing a t by
// t square. At pitch 32 and origin 0 the top-right horizontal arm runs from x 26 to the block's
// edge at 30.
std::array<Rect, 8> ghost_tick_rects(SDL_Point origin, int pitch) {
    const Rect b = block_rect_at(origin, pitch);
    const int e = b.w;
    const int t = ghost_outline_px(pitch);
    const int a = ghost_tick_px(pitch);
    return {{
        {b.x, b.y, a, t},
        {b.x, b.y, t, a},
        {b.x + e - a, b.y, a, t},
        {b.x + e - t, b.y, t, a},
        {b.x, b.y + e - t, a, t},
        {b.x, b.y + e - a, t, a},
        {b.x + e - a, b.y + e - t, a, t},
        {b.x + e - t, b.y + e - a, t, a},
    }};
}

// ---- Motifs ------------------------------------------------------------------------

MotifMask motif_mask(PieceKind kind, int size) {
    // Checked before any figure is built, since the size becomes a vector length and, for the
    // chevron, a divisor.
    if (size <= 0) {
        throw std::invalid_argument("a motif cannot be " + std::to_string(size) + "px");
    }
    switch (kind) {
        case PieceKind::I:
            return rect_figure(I_BAR, size);
        case PieceKind::O:
            return ring_figure(size);
        case PieceKind::T:
            return rect_figure(T_BARS, size);
        case PieceKind::S:
            return rect_figure(S_BARS, size);
        case PieceKind::Z:
            // Z and L are mirrored from S and J, so a change to either figure carries over to its
            // partner.
            return mirrored(motif_mask(PieceKind::S, size));
        case PieceKind::J:
            return chevron_figure(size);
        case PieceKind::L:
            return mirrored(motif_mask(PieceKind::J, size));
    }
    // Reached only by a value outside the enumerators, as every case above returns.
    throw std::logic_error("no motif for a piece kind");
}

std::vector<MotifRun> motif_runs(PieceKind kind, int size) {
    const MotifMask mask = motif_mask(kind, size);
    std::vector<MotifRun> runs;
    for (int y = 0; y < size; ++y) {
        const std::vector<bool>& row = mask[y];
        // The loop header has no step: the body moves x past either one open cell or a whole run.
        for (int x = 0; x < size;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < size && row[x]) {
                ++x;
            }
            runs.push_back({start, y, x - start});
        }
    }
    return runs;
}

// ---- Inks --------------------------------------------------------------------------

CellInks cell_inks(PieceKind kind) {
    const std::string_view fill = theme::piece_ink(kind);
    return {fill, theme::counter_ink(fill)};
}

theme::RGB ghost_outline_rgb(PieceKind kind, const theme::RGB& ground) {
    // The ink is mixed with the ground here, before drawing, so the caller must pass the colour
    // that really lies under the ghost.
    return textures::composite(ground, theme::piece_ink_rgb(kind).fill, GHOST_ALPHA);
}

// ---- Drawing -----------------------------------------------------------------------

void draw_cell(const render::Canvas& canvas, MotifCache& motifs, SDL_Point origin, PieceKind kind,
               int pitch) {
    const theme::PieceInkRgb& inks = theme::piece_ink_rgb(kind);
    render::fill(canvas, inks.fill, block_rect_at(origin, pitch));
    const Rect box = motif_rect_at(origin, pitch);
    const SDL_Color motif = inks.counter;
    // The runs are looked up by motif size, so pitches that lead to the same size share one entry.
    // Their coordinates start at the motif's corner and are shifted to the box here.
    for (const MotifRun& run : kept_runs(motifs, kind, box.w)) {
        render::fill(canvas, motif, Rect{box.x + run.x, box.y + run.y, run.w, 1});
    }
}

void draw_ghost_cell(const render::Canvas& canvas, SDL_Point origin, PieceKind kind, int pitch,
                     const theme::RGB& ground) {
    const Rect b = block_rect_at(origin, pitch);
    const int e = b.w;
    const int t = ghost_outline_px(pitch);
    const SDL_Color outline = ghost_outline_rgb(kind, ground);
    const Rect sides[] = {
        {b.x, b.y, e, t},          // top
        {b.x, b.y + e - t, e, t},  // bottom
        {b.x, b.y, t, e},          // left
        {b.x + e - t, b.y, t, e},  // right
    };
    for (const Rect& side : sides) {
        render::fill(canvas, outline, side);
    }
    const SDL_Color tick = GHOST_TICK_INK_RGB;
    // Drawn after the sides, because the ticks cover the outline's own corner pixels.
    for (const Rect& arm : ghost_tick_rects(origin, pitch)) {
        render::fill(canvas, tick, arm);
    }
}

}  // namespace ntk::render_pieces

// The header only declares MotifRunsBySize, so the cache's members are instantiated here, where
// the type is complete.
template class ntk::render::Cache<ntk::render_pieces::MotifRunsBySize>;
