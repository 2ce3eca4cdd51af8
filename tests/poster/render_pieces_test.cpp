/*
 * Tests the drawing of one piece cell: its geometry, its motif shape, its inks and the pixels that
 * land on a surface. The first groups pin exact numbers, pictures and colours for the helpers, and
 * the drawing tests then build their expected pixels from those same helpers, so a wrong rectangle
 * or mask fails in its own test before it confuses a drawing test. Motif masks are square grids
 * indexed by row and then column, and the small functions between the tests turn them into text,
 * counts, connected regions or differences. Each test makes its own surfaces and motif cache, so
 * the tests need no particular order.
 */
#include "poster/render_pieces.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::render_pieces {
namespace {

using testing::inside;
using testing::logical_mismatches;
using testing::window_surface;
using theme::RGB;

// ---- Geometry ----------------------------------------------------------------------

struct PitchCase {
    // The cases below are filled by position, so the field order must match the rows of the table.
    int pitch;
    // Empty border on each side of the cell; the block takes the rest, so at pitch 26 it is 26 - 2
    // * 2 = 22.
    int inset;
    int block;
    // Side of the square motif box, which sits centred in the cell: at pitch 26 it starts at (26 -
    // 12) / 2 = 7.
    int motif;
    int outline;
    // Length of one tick arm; in each row of the table it is twice the outline width.
    int tick;
    Rect motif_box;  // for a cell at (0, 0)
};

// Checks each size helper against a written table rather than by repeating its formula. Pitch 16
// is the smallest one accepted, and there the inset and outline are still 1 px.
TEST(RenderPiecesGeometry, EveryValueFollowsFromThePitch) {
    const PitchCase cases[] = {
        {16, 1, 14, 6, 1, 2, {5, 5, 6, 6}},
        {26, 2, 22, 12, 2, 4, {7, 7, 12, 12}},
        {32, 2, 28, 12, 2, 4, {10, 10, 12, 12}},
        // No screen uses it; the ratio alone decides once the block is large.
        {48, 3, 42, 18, 3, 6, {15, 15, 18, 18}},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE("pitch " + std::to_string(c.pitch));
        EXPECT_EQ(cell_inset_px(c.pitch), c.inset);
        EXPECT_EQ(block_px(c.pitch), c.block);
        EXPECT_EQ(motif_px(c.pitch), c.motif);
        EXPECT_EQ(ghost_outline_px(c.pitch), c.outline);
        EXPECT_EQ(ghost_tick_px(c.pitch), c.tick);
        EXPECT_EQ(block_rect_at({0, 0}, c.pitch), (Rect{c.inset, c.inset, c.block, c.block}));
        EXPECT_EQ(motif_rect_at({0, 0}, c.pitch), c.motif_box);
        // The same box at a non-zero origin must move by exactly that origin and keep its size, so
        // at pitch 26 it starts at (392 + 7, 104 + 7) = (399, 111).
        const Rect moved = motif_rect_at({392, 104}, c.pitch);
        EXPECT_EQ(moved, (Rect{392 + c.motif_box.x, 104 + c.motif_box.y, c.motif, c.motif}));
    }
    // Called without a pitch, the helpers must give the values of the 32 px row above.
    EXPECT_EQ(cell_inset_px(), 2);
    EXPECT_EQ(block_px(), 28);
}

// At pitch 26 the block covers 2 to 23 on both axes. Each corner has a 4x2 arm followed by a 2x4
// arm, and the two share a 2x2 square. The far arms start at 24 - 4 = 20 along their length and at
// 24 - 2 = 22 across it. The array comparison also fixes the order: top left, top right, bottom
// left, bottom right.
TEST(RenderPiecesGeometry, GhostTickArmsLieOnTheOutlineRing) {
    const std::array<Rect, 8> expected = {{
        {2, 2, 4, 2},
        {2, 2, 2, 4},
        {20, 2, 4, 2},
        {22, 2, 2, 4},
        {2, 22, 4, 2},
        {2, 20, 2, 4},
        {20, 22, 4, 2},
        {22, 20, 2, 4},
    }};
    EXPECT_EQ(ghost_tick_rects({0, 0}, 26), expected);
}

// Uses 15, the largest pitch below the limit, so a check that is off by one in any of these
// functions is caught.
TEST(RenderPiecesGeometry, PitchBelowTheMinimumIsRefusedEverywhere) {
    render_pieces::MotifCache motifs;
    auto surface = testing::make_surface(64, 64);
    // Wrapping each call in a function with no arguments lets one loop test them all, and the key
    // names the failing one. A new function that takes a pitch needs its own entry here.
    const std::map<std::string, std::function<void()>> calls = {
        {"cell_inset_px", [] { cell_inset_px(15); }},
        {"block_px", [] { block_px(15); }},
        {"motif_px", [] { motif_px(15); }},
        {"block_rect_at",
         [] {
             block_rect_at({0, 0}, 15);
         }},
        {"motif_rect_at",
         [] {
             motif_rect_at({0, 0}, 15);
         }},
        {"ghost_outline_px", [] { ghost_outline_px(15); }},
        {"ghost_tick_px", [] { ghost_tick_px(15); }},
        {"ghost_tick_rects",
         [] {
             ghost_tick_rects({0, 0}, 15);
         }},
        {"draw_cell",
         [&] {
             draw_cell(render::Canvas(*surface), motifs, {0, 0}, PieceKind::T, 15);
         }},
        {"draw_ghost_cell",
         [&] {
             draw_ghost_cell(render::Canvas(*surface), {0, 0}, PieceKind::T, 15);
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Only the start of the message is fixed, so each function may add its own ending.
        EXPECT_THAT(call, ::testing::ThrowsMessage<std::invalid_argument>(::testing::StartsWith(
                              "a 15px cell pitch is below the 16px minimum")));
    }
}

// ---- Motif masks -------------------------------------------------------------------

using Figure = std::vector<std::string>;

// Turns a mask into rows of text so that a failed comparison prints as a picture. The outer index
// is y and the inner one is x.
Figure as_figure(const MotifMask& mask) {
    Figure rows;
    for (const auto& row : mask) {
        std::string text;
        for (bool set : row) {
            text += set ? 'x' : '.';
        }
        rows.push_back(text);
    }
    return rows;
}

// Expected pictures at 12 px, the motif size for pitches 26 and 32. The T stem is 3 px wide and
// cannot be centred in an even box, so it has 4 empty columns on its left and 5 on its right.
const std::map<PieceKind, Figure> FIGURES_12 = {
    {PieceKind::I,
     {"....xxxx....", "....xxxx....", "....xxxx....", "....xxxx....", "....xxxx....",
      "....xxxx....", "....xxxx....", "....xxxx....", "....xxxx....", "....xxxx....",
      "....xxxx....", "....xxxx...."}},
    {PieceKind::O,
     {"....xxxx....", "..xxxxxxxx..", ".xxxxxxxxxx.", ".xxx....xxx.", "xxx......xxx",
      "xxx......xxx", "xxx......xxx", "xxx......xxx", ".xxx....xxx.", ".xxxxxxxxxx.",
      "..xxxxxxxx..", "....xxxx...."}},
    {PieceKind::T,
     {"xxxxxxxxxxxx", "xxxxxxxxxxxx", "xxxxxxxxxxxx", "....xxx.....", "....xxx.....",
      "....xxx.....", "....xxx.....", "....xxx.....", "....xxx.....", "....xxx.....",
      "....xxx.....", "....xxx....."}},
    {PieceKind::S,
     {"............", ".....xxxxx..", ".....xxxxx..", ".....xxxxx..", ".....xxxxx..",
      "............", "............", "..xxxxx.....", "..xxxxx.....", "..xxxxx.....",
      "..xxxxx.....", "............"}},
    {PieceKind::Z,
     {"............", "..xxxxx.....", "..xxxxx.....", "..xxxxx.....", "..xxxxx.....",
      "............", "............", ".....xxxxx..", ".....xxxxx..", ".....xxxxx..",
      ".....xxxxx..", "............"}},
    {PieceKind::J,
     {".........xxx", ".......xxxx.", ".....xxxx...", "...xxxx.....", ".xxxx.......",
      "xxx.........", "xxx.........", ".xxxx.......", "...xxxx.....", ".....xxxx...",
      ".......xxxx.", ".........xxx"}},
    {PieceKind::L,
     {"xxx.........", ".xxxx.......", "...xxxx.....", ".....xxxx...", ".......xxxx.",
      ".........xxx", ".........xxx", ".......xxxx.", ".....xxxx...", "...xxxx.....",
      ".xxxx.......", "xxx........."}},
};

// Expected pictures at 6 px, the motif size for pitch 16. They are not the 12 px pictures halved:
// the S strokes begin in row 0 here but in row 1 above, and the T stem is 1 px wide instead of 3.
const std::map<PieceKind, Figure> FIGURES_6 = {
    {PieceKind::I, {"..xx..", "..xx..", "..xx..", "..xx..", "..xx..", "..xx.."}},
    {PieceKind::O, {".xxxx.", "xxxxxx", "xx..xx", "xx..xx", "xxxxxx", ".xxxx."}},
    {PieceKind::T, {"xxxxxx", "..x...", "..x...", "..x...", "..x...", "..x..."}},
    {PieceKind::S, {"..xxx.", "..xxx.", "......", ".xx...", ".xx...", "......"}},
    {PieceKind::Z, {".xxx..", ".xxx..", "......", "...xx.", "...xx.", "......"}},
    {PieceKind::J, {"...xxx", ".xxxx.", "xxx...", "xxx...", ".xxxx.", "...xxx"}},
    {PieceKind::L, {"xxx...", ".xxxx.", "...xxx", "...xxx", ".xxxx.", "xxx..."}},
};

int count_set(const MotifMask& mask) {
    int count = 0;
    for (const auto& row : mask) {
        for (bool set : row) {
            count += set ? 1 : 0;
        }
    }
    return count;
}

TEST(RenderPiecesMotifs, TheRulesDrawTheFiguresAtBothSizes) {
    // The counts are a second check on the pictures, so an accidental edit to one table disagrees
    // with the other. For T at 12 px it is 3 full rows and 9 stem rows of 3: 36 + 27 = 63.
    const std::map<PieceKind, int> counts_12 = {
        {PieceKind::I, 48}, {PieceKind::O, 80}, {PieceKind::T, 63}, {PieceKind::S, 40},
        {PieceKind::Z, 40}, {PieceKind::J, 44}, {PieceKind::L, 44}};
    const std::map<PieceKind, int> counts_6 = {
        {PieceKind::I, 12}, {PieceKind::O, 28}, {PieceKind::T, 11}, {PieceKind::S, 10},
        {PieceKind::Z, 10}, {PieceKind::J, 20}, {PieceKind::L, 20}};
    for (PieceKind kind : board::ALL_KINDS) {
        SCOPED_TRACE(std::string(board::name(kind)));
        // Looking up with at() throws when a kind has no entry, so a kind added to ALL_KINDS fails
        // here until both picture tables and both count tables have it.
        EXPECT_EQ(as_figure(motif_mask(kind, 12)), FIGURES_12.at(kind));
        EXPECT_EQ(as_figure(motif_mask(kind, 6)), FIGURES_6.at(kind));
        EXPECT_EQ(count_set(motif_mask(kind, 12)), counts_12.at(kind));
        EXPECT_EQ(count_set(motif_mask(kind, 6)), counts_6.at(kind));
    }
}

// Tries zero and a negative size, since a test for zero alone would let -3 through. For motif_mask
// the whole message must match, such as "a motif cannot be -3px"; for motif_runs only the
// exception type is checked.
TEST(RenderPiecesMotifs, ASizeOfZeroOrLessIsRefused) {
    for (int size : {0, -3}) {
        EXPECT_THAT([&] { motif_mask(PieceKind::O, size); },
                    ::testing::ThrowsMessage<std::invalid_argument>("a motif cannot be " +
                                                                    std::to_string(size) + "px"));
        EXPECT_THROW(motif_runs(PieceKind::I, size), std::invalid_argument);
    }
}

// Mirrors a mask left to right. The parameter is a copy, so the caller's mask stays as it was.
MotifMask rows_reversed(MotifMask mask) {
    for (auto& row : mask) {
        std::reverse(row.begin(), row.end());
    }
    return mask;
}

TEST(RenderPiecesMotifs, MirrorPairsAndRectanglesHoldAtEverySize) {
    // Goes well beyond the two sizes with pictures, because rounding could break the mirror
    // symmetry at some odd or very small size and leave 6 and 12 correct.
    for (int size = 1; size <= 40; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        EXPECT_EQ(motif_mask(PieceKind::L, size), rows_reversed(motif_mask(PieceKind::J, size)));
        EXPECT_EQ(motif_mask(PieceKind::Z, size), rows_reversed(motif_mask(PieceKind::S, size)));
        for (PieceKind kind : board::ALL_KINDS) {
            const MotifMask mask = motif_mask(kind, size);
            ASSERT_EQ(mask.size(), static_cast<std::size_t>(size));
            for (const auto& row : mask) {
                ASSERT_EQ(row.size(), static_cast<std::size_t>(size));
            }
        }
        // A rectangle keeps at least one pixel on each axis, however small the figure.
        for (PieceKind kind : {PieceKind::I, PieceKind::T, PieceKind::S}) {
            EXPECT_GT(count_set(motif_mask(kind, size)), 0) << board::name(kind);
        }
    }
}

// Regions of cells equal to `value`, connected through 4 or 8 neighbours; each region
// reports whether it reaches the border.
struct Region {
    // Stays false until a cell on the outermost row or column joins the region, and is never reset
    // after that.
    bool touches_border = false;
};

// Flood-fills the mask from each cell not yet seen that equals the wanted value, and returns one
// entry for each connected region. It expects a square mask, as the height is used for the width
// too. An empty mask gives no regions.
std::vector<Region> regions(const MotifMask& mask, bool value, bool eight_connected) {
    const int size = static_cast<int>(mask.size());
    std::vector<std::vector<bool>> seen(size, std::vector<bool>(size, false));
    std::vector<Region> found;
    for (int y0 = 0; y0 < size; ++y0) {
        for (int x0 = 0; x0 < size; ++x0) {
            if (seen[y0][x0] || mask[y0][x0] != value) {
                continue;
            }
            Region region;
            std::queue<std::pair<int, int>> open;
            open.push({x0, y0});
            // Cells are marked when they are queued, not when they are taken out. Otherwise a cell
            // with several neighbours in the region could be queued more than once.
            seen[y0][x0] = true;
            while (!open.empty()) {
                const auto [x, y] = open.front();
                open.pop();
                region.touches_border |= x == 0 || y == 0 || x == size - 1 || y == size - 1;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Skips the cell itself and, with 4 neighbours, the diagonal steps, where
                        // both dx and dy are non-zero.
                        if ((dx == 0 && dy == 0) || (!eight_connected && dx != 0 && dy != 0)) {
                            continue;
                        }
                        const int nx = x + dx;
                        const int ny = y + dy;
                        // The bounds tests must come first, because they stop the lookups in seen
                        // and mask from leaving the grid.
                        if (nx >= 0 && ny >= 0 && nx < size && ny < size && !seen[ny][nx] &&
                            mask[ny][nx] == value) {
                            seen[ny][nx] = true;
                            open.push({nx, ny});
                        }
                    }
                }
            }
            found.push_back(region);
        }
    }
    return found;
}

// A hole is a background region that does not reach the border. Background is joined through 4
// neighbours while the strokes are joined through 8, so a ring whose pixels meet only at corners
// still closes off its inside.
int enclosed_holes(const MotifMask& mask) {
    int holes = 0;
    for (const Region& region : regions(mask, false, false)) {
        holes += region.touches_border ? 0 : 1;
    }
    return holes;
}

// Counts the cells where two masks disagree, in either direction. Both must be square and of the
// same size, since the bounds come from the first alone.
int difference(const MotifMask& a, const MotifMask& b) {
    int cells = 0;
    for (std::size_t y = 0; y < a.size(); ++y) {
        for (std::size_t x = 0; x < a.size(); ++x) {
            cells += a[y][x] != b[y][x] ? 1 : 0;
        }
    }
    return cells;
}

// Checks that shape alone separates the kinds, without help from colour: only O has a hole, only S
// and Z fall into two strokes, and no two kinds share a mask.
TEST(RenderPiecesMotifs, FiguresAreToldApartByFormNotInk) {
    for (int size : {12, 6}) {
        SCOPED_TRACE("size " + std::to_string(size));
        for (PieceKind kind : board::ALL_KINDS) {
            SCOPED_TRACE(std::string(board::name(kind)));
            const MotifMask mask = motif_mask(kind, size);
            EXPECT_EQ(enclosed_holes(mask) > 0, kind == PieceKind::O);
            const bool two_strokes = kind == PieceKind::S || kind == PieceKind::Z;
            // The strokes are joined through 8 neighbours, so S and Z count as two only because an
            // empty row parts them; strokes touching at a corner would merge into one region.
            EXPECT_EQ(regions(mask, true, true).size(), two_strokes ? 2U : 1U);
            for (PieceKind other : board::ALL_KINDS) {
                if (other != kind) {
                    EXPECT_GT(difference(mask, motif_mask(other, size)), 0) << board::name(other);
                }
            }
        }
    }
    // The closest pair at the playfield's size.
    int closest = 144;
    for (PieceKind a : board::ALL_KINDS) {
        for (PieceKind b : board::ALL_KINDS) {
            if (a != b) {
                closest = std::min(closest, difference(motif_mask(a, 12), motif_mask(b, 12)));
            }
        }
    }
    EXPECT_EQ(closest, 33);
    EXPECT_EQ(difference(motif_mask(PieceKind::I, 12), motif_mask(PieceKind::T, 12)), 33);
}

// Paints the runs into an empty mask and compares it with motif_mask, so a missing pixel and an
// extra one both fail. The checks inside the loop cover what that comparison cannot see.
TEST(RenderPiecesMotifs, RunsAreTheMaximalSpansInReadingOrder) {
    for (int size = 1; size <= 30; ++size) {
        for (PieceKind kind : board::ALL_KINDS) {
            SCOPED_TRACE(std::string(board::name(kind)) + " at " + std::to_string(size));
            const std::vector<MotifRun> runs = motif_runs(kind, size);
            MotifMask rebuilt(size, std::vector<bool>(size, false));
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const MotifRun& run = runs[i];
                // An empty run would paint nothing, so the rebuilt mask alone would not reveal it.
                ASSERT_GT(run.w, 0);
                for (int x = run.x; x < run.x + run.w; ++x) {
                    ASSERT_FALSE(rebuilt[run.y][x]) << "runs overlap";
                    rebuilt[run.y][x] = true;
                }
                if (i > 0) {
                    const MotifRun& before = runs[i - 1];
                    // Later in reading order and never touching the run before it.
                    EXPECT_TRUE(run.y > before.y || run.x > before.x + before.w);
                }
            }
            EXPECT_EQ(rebuilt, motif_mask(kind, size));
        }
    }
    // Written as x, y, width: the full top bar, then one stem pixel at x = 2 in each of the five
    // rows below.
    const std::vector<MotifRun> t_runs = {{0, 0, 6}, {2, 1, 1}, {2, 2, 1},
                                          {2, 3, 1}, {2, 4, 1}, {2, 5, 1}};
    EXPECT_EQ(motif_runs(PieceKind::T, 6), t_runs);
}

// ---- Inks --------------------------------------------------------------------------

TEST(RenderPiecesInks, TheMotifTakesTheCounterInkOfTheFill) {
    // Spelled out by name instead of being computed, so a change in the theme that flips the motif
    // ink of a kind shows up here. Z and J are the two that take bone.
    const std::map<PieceKind, std::string_view> motif_ink = {
        {PieceKind::I, "ink.black"}, {PieceKind::O, "ink.black"},  {PieceKind::T, "ink.black"},
        {PieceKind::S, "ink.black"}, {PieceKind::Z, "paper.bone"}, {PieceKind::J, "paper.bone"},
        {PieceKind::L, "ink.black"}};
    for (PieceKind kind : board::ALL_KINDS) {
        EXPECT_EQ(cell_inks(kind), (CellInks{theme::piece_ink(kind), motif_ink.at(kind)}))
            << board::name(kind);
    }
}

TEST(RenderPiecesInks, GhostOutlinesAreTooWeakAloneOverBlack) {
    // Contrast of each blended outline against black, rounded to two decimals, which is why the
    // comparison allows 0.005. The values run from 1.59 for Z to 3.89 for T, far below the 14.7
    // that the tick ink must exceed.
    const std::map<PieceKind, double> contrast = {
        {PieceKind::I, 2.24}, {PieceKind::O, 3.19}, {PieceKind::T, 3.89}, {PieceKind::S, 2.96},
        {PieceKind::Z, 1.59}, {PieceKind::J, 1.71}, {PieceKind::L, 2.39}};
    for (PieceKind kind : board::ALL_KINDS) {
        SCOPED_TRACE(std::string(board::name(kind)));
        const RGB outline = ghost_outline_rgb(kind);
        const RGB fill = theme::rgb(theme::piece_ink(kind));
        // With no ground given, the outline is blended over ink.black; the check on paper.cream
        // below shows that a given ground replaces it.
        EXPECT_EQ(outline, textures::composite(theme::rgb("ink.black"), fill, GHOST_ALPHA));
        EXPECT_NEAR(theme::contrast_ratio(outline, "ink.black"), contrast.at(kind), 0.005);
        EXPECT_EQ(ghost_outline_rgb(kind, theme::rgb("paper.cream")),
                  textures::composite(theme::rgb("paper.cream"), fill, GHOST_ALPHA));
    }
    // A dark tick would vanish: black over black stays black exactly.
    const RGB black = theme::rgb("ink.black");
    EXPECT_EQ(textures::composite(black, black, GHOST_ALPHA), black);
    EXPECT_GT(theme::contrast_ratio(GHOST_TICK_INK, "ink.black"), 14.7);
}

// ---- Drawing -----------------------------------------------------------------------

struct DrawCase {
    // Filled by position in DRAW_CASES, so the order of the fields matters.
    int pitch;
    int k;
    Uint32 format;
};

const DrawCase DRAW_CASES[] = {
    {16, 1, SDL_PIXELFORMAT_ARGB8888},
    {26, 1, SDL_PIXELFORMAT_ARGB8888},
    {32, 1, SDL_PIXELFORMAT_ARGB8888},
    {16, 2, SDL_PIXELFORMAT_ARGB8888},
    {26, 2, SDL_PIXELFORMAT_ARGB8888},
    {32, 2, SDL_PIXELFORMAT_ARGB8888},
    // The plain window surface has no alpha channel.
    {26, 1, SDL_PIXELFORMAT_RGB888},
};

// Labels a failure with the whole case, as the loops reuse the same assertion for each one.
std::string describe(const DrawCase& c) {
    return "pitch " + std::to_string(c.pitch) + " at k = " + std::to_string(c.k) + " in " +
           SDL_GetPixelFormatName(c.format);
}

// The cell, one logical pixel around it, and where the two meet.
Rect around(SDL_Point origin, int pitch) {
    // The extra pixel on each side lets the comparison catch paint that spills out of the cell. At
    // pitch 26 the area is 28 x 28.
    return {origin.x - 1, origin.y - 1, pitch + 2, pitch + 2};
}

TEST(RenderPiecesDrawing, ACellIsItsBlockWithTheMotifInCounterInk) {
    // One cache serves all pitches and kinds in the loops, so a motif drawn at the wrong size or
    // for the wrong kind would show as a mismatch.
    render_pieces::MotifCache motifs;
    const SDL_Point origin{101, 57};
    const RGB ground = theme::rgb("ink.black");
    for (const DrawCase& c : DRAW_CASES) {
        SCOPED_TRACE(describe(c));
        auto surface = window_surface(c.k, "ink.black", c.format);
        for (PieceKind kind : board::ALL_KINDS) {
            SCOPED_TRACE(std::string(board::name(kind)));
            // The surface is shared by all kinds of a case, so the area is cleared first;
            // otherwise the previous piece would remain around and under the new one.
            render::fill(render::Canvas(*surface), ground, around(origin, c.pitch));
            draw_cell(render::Canvas(*surface), motifs, origin, kind, c.pitch);

            const Rect block = block_rect_at(origin, c.pitch);
            const Rect box = motif_rect_at(origin, c.pitch);
            const MotifMask mask = motif_mask(kind, box.w);
            const RGB fill = theme::rgb(theme::piece_ink(kind));
            const RGB motif = theme::rgb(theme::counter_ink(theme::piece_ink(kind)));
            const auto expected = [&](int x, int y) {
                // The box test must come first: it keeps the mask indices, which are relative to
                // the box, within range.
                if (inside(box, x, y) && mask[y - box.y][x - box.x]) {
                    return motif;
                }
                return inside(block, x, y) ? fill : ground;
            };
            EXPECT_EQ(logical_mismatches(*surface, around(origin, c.pitch), expected), "");
        }
    }
}

// Checks single pixels at fixed positions, without the helpers that the test above relies on. With
// an inset of 2 the block runs from (394, 106) to (415, 127), so the pixels just outside those
// corners stay black.
TEST(RenderPiecesDrawing, APlayfieldZCellKeepsItsBorderAndCarriesABoneMotif) {
    render_pieces::MotifCache motifs;
    auto surface = window_surface(1, "ink.black");
    draw_cell(render::Canvas(*surface), motifs, {392, 104}, PieceKind::Z, 26);
    const RGB black = theme::rgb("ink.black");
    EXPECT_EQ(testing::pixel_rgb(*surface, 392, 104), black);
    EXPECT_EQ(testing::pixel_rgb(*surface, 393, 117), black);
    EXPECT_EQ(testing::pixel_rgb(*surface, 394, 106), theme::rgb("ink.red"));
    EXPECT_EQ(testing::pixel_rgb(*surface, 415, 127), theme::rgb("ink.red"));
    EXPECT_EQ(testing::pixel_rgb(*surface, 416, 128), black);
    // Z's first motif run is (2, 1, 5) in its 12 px box at (399, 111).
    EXPECT_EQ(testing::pixel_rgb(*surface, 401, 112), theme::rgb("paper.bone"));
    EXPECT_EQ(testing::pixel_rgb(*surface, 400, 112), theme::rgb("ink.red"));
}

TEST(RenderPiecesDrawing, AGhostIsARingWithBoneCornerTicksAndNothingInside) {
    const SDL_Point origin{203, 77};
    for (const DrawCase& c : DRAW_CASES) {
        for (const char* ground_token : {"ink.black", "paper.cream"}) {
            SCOPED_TRACE(describe(c) + " over " + ground_token);
            const RGB ground = theme::rgb(ground_token);
            auto surface = window_surface(c.k, ground_token, c.format);
            const PieceKind kind = PieceKind::O;
            // The ground passed here must be the colour the surface was filled with, because the
            // expected outline is blended over it.
            draw_ghost_cell(render::Canvas(*surface), origin, kind, c.pitch, ground);

            const Rect b = block_rect_at(origin, c.pitch);
            const int t = ghost_outline_px(c.pitch);
            // The block shrunk by the outline width on each side. At pitch 26 that is an 18 x 18
            // square starting 4 px into the cell, and it must keep the ground colour.
            const Rect interior{b.x + t, b.y + t, b.w - 2 * t, b.h - 2 * t};
            const std::array<Rect, 8> ticks = ghost_tick_rects(origin, c.pitch);
            const RGB outline =
                textures::composite(ground, theme::rgb(theme::piece_ink(kind)), GHOST_ALPHA);
            const auto expected = [&](int x, int y) {
                if (!inside(b, x, y) || inside(interior, x, y)) {
                    return ground;
                }
                // The ticks lie on the ring, so they are looked up before falling back to the
                // outline colour.
                for (const Rect& arm : ticks) {
                    if (inside(arm, x, y)) {
                        return theme::rgb("paper.bone");
                    }
                }
                return outline;
            };
            EXPECT_EQ(logical_mismatches(*surface, around(origin, c.pitch), expected), "");
        }
    }
}

// Counts colours over a surface of exactly one cell. The ring has 22 * 22 - 18 * 18 = 160 pixels.
// Each corner tick covers 8 + 8 - 4 = 12, because its arms overlap, so four make 48 and leave 112
// for the outline.
TEST(RenderPiecesDrawing, APlayfieldGhostMarksFortyEightTickPixelsOfItsRing) {
    auto surface = testing::filled_surface(26, 26, "ink.black");
    draw_ghost_cell(render::Canvas(*surface), {0, 0}, PieceKind::T, 26);
    const testing::Painted ticks = testing::painted(*surface, "paper.bone");
    const testing::Painted outline =
        testing::painted(*surface, ghost_outline_rgb(PieceKind::T, theme::rgb("ink.black")));
    EXPECT_EQ(ticks.count, 48);
    EXPECT_EQ(outline.count, 112);
    // The rest must still be black: 192 pixels of border around the block and 324 inside the ring,
    // 516 in all.
    EXPECT_EQ(testing::painted(*surface, "ink.black").count, 26 * 26 - 160);
}

}  // namespace
}  // namespace ntk::render_pieces
