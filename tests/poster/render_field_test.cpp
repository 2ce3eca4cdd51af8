/*
 * Checks how the playfield is laid out and painted: where a board cell lands in logical pixels,
 * the ringed frame, the dotted ground with its locked blocks, and the falling piece with its
 * ghost. Geometry checks are plain tests, while most drawing checks run through RenderFieldAtScale
 * at scales 1 and 2, paint onto a new surface and read it back in logical coordinates. Expected
 * colours come from field_pixel, from stretches given to check_line, or from a second surface
 * built with draw_cell. Where frame and playfield share a surface the frame goes first, because it
 * also fills its middle with bone.
 */
#include "poster/render_field.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/render_pieces.hpp"
#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::render_field {
namespace {

using testing::inside;
using testing::logical_mismatches;
using testing::logical_rgb;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using testing::window_surface;
using theme::RGB;

// ---- Cell mapping ------------------------------------------------------------------

TEST(RenderFieldCells, VisibleCellsTileTheInnerBox) {
    // A cell sits at x = 392 + 26 * col and y = 104 + 26 * (row - 2), the 2 being the hidden rows.
    // Row 10, column 4 gives 392 + 104 = 496 and 104 + 208 = 312. A block is its cell inset by 2
    // on every side, which leaves 22 of the 26 pixels.
    EXPECT_EQ(cell_rect(2, 0), (Rect{392, 104, 26, 26}));
    EXPECT_EQ(cell_rect(25, 11), (Rect{678, 702, 26, 26}));
    EXPECT_EQ(cell_rect(10, 4), (Rect{496, 312, 26, 26}));
    EXPECT_EQ(block_rect(2, 0), (Rect{394, 106, 22, 22}));
    EXPECT_EQ(block_rect(25, 11), (Rect{680, 704, 22, 22}));
}

TEST(RenderFieldCells, HiddenAndOffBoardCellsAreRefusedNotClamped) {
    const std::string hidden_rows =
        " is not a visible row: rows 0..1 are the hidden spawn rows and are never drawn, and "
        "the visible rows are 2..25";
    struct Refusal {
        int row;
        int col;
        std::string message;
    };
    // The cases stand just outside the valid ranges: rows 1 and 26 around 2..25, columns -1 and 12
    // around 0..11. Clamping any of them would paint a neighbouring cell in place of raising an
    // error.
    const Refusal refusals[] = {
        {0, 0, "row 0" + hidden_rows},
        {1, 5, "row 1" + hidden_rows},
        {26, 0, "row 26" + hidden_rows},
        {-1, 0, "row -1" + hidden_rows},
        {2, -1, "column -1 is outside the board's 12 columns"},
        {2, 12, "column 12 is outside the board's 12 columns"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        EXPECT_THAT([&] { cell_rect(r.row, r.col); },
                    ThrowsMessage<std::invalid_argument>(r.message));
        EXPECT_THAT([&] { block_rect(r.row, r.col); },
                    ThrowsMessage<std::invalid_argument>(r.message));
    }
}

TEST(RenderFieldCells, AGridThatDoesNotFillTheBoxIsRefused) {
    // 12 columns x 26 = 312 and 24 rows x 26 = 624, exactly the size of the inner box, so no strip
    // of it is left without a cell.
    EXPECT_NO_THROW(_require_grid_fills_box(12, 24, 26, PLAYFIELD_INNER_BOX));
    EXPECT_THAT([] { _require_grid_fills_box(12, 24, 25, PLAYFIELD_INNER_BOX); },
                ThrowsMessage<std::invalid_argument>(
                    "the board does not fill the playfield inner box: 12 x 25 = 300 against a "
                    "width of 312, 24 x 25 = 600 against a height of 624"));
    // The width still fits here, but 23 x 26 = 598 misses the height of 624: one wrong axis is
    // enough to refuse.
    EXPECT_THROW(_require_grid_fills_box(12, 23, 26, PLAYFIELD_INNER_BOX), std::invalid_argument);
}

// ---- Frame band --------------------------------------------------------------------

TEST(RenderFieldFrame, TheBandIsThreeRingsOutsideIn) {
    // An entry holds the offset from the outer edge, the thickness, the ink name and its colour.
    // Offsets are running sums of the thicknesses: 0, then 2, then 2 + 36 = 38, and the last ring
    // ends at 40, where the inner box begins.
    const std::array<BandLayer, 3> expected = {{
        {0, 2, "ink.black", theme::rgb("ink.black")},
        {2, 36, "ink.red", theme::rgb("ink.red")},
        {38, 2, "paper.bone", theme::rgb("paper.bone")},
    }};
    EXPECT_EQ(frame_band_layers(), expected);
    EXPECT_EQ(PLAYFIELD_INNER_BOX, textures::PLAYFIELD_INNER_BOX);
}

TEST(RenderFieldFrame, BoxesThatLeaveAnotherBandAreRefused) {
    EXPECT_THAT(
        [] {
            // The outer box starts at (352, 64), so an inner box at (396, 100) leaves 44 on the
            // left and 36 at the top. The two errors cancel out in a total of 80, so the sides
            // have to be measured one by one.
            _frame_band_layers(FRAME_OUTER_BOX, Rect{396, 100, 304, 632});
        },
        ThrowsMessage<std::invalid_argument>(
            "the frame band does not add up to 40px: the left band is 44px, the top band "
            "is 36px and the keylines sum to 40px"));
}

// Logical pixels along a line, from `from` to `to` inclusive, in one ink.
struct Stretch {
    int from;
    int to;
    RGB ink;
};

// Walks the stretches along a row (horizontal, `at` is y) or a column (`at` is x) and collects the
// coordinates whose ink differs. An empty string means a full match; otherwise the failure message
// lists the wrong pixels in one go. Pixels between two stretches are not looked at.
std::string check_line(const SDL_Surface& surface, bool horizontal, int at,
                       const std::vector<Stretch>& stretches) {
    std::string problems;
    for (const Stretch& s : stretches) {
        for (int i = s.from; i <= s.to; ++i) {
            const int x = horizontal ? i : at;
            const int y = horizontal ? at : i;
            if (logical_rgb(surface, x, y) != s.ink) {
                problems += "(" + std::to_string(x) + ", " + std::to_string(y) + ") ";
            }
        }
    }
    return problems;
}

class RenderFieldAtScale : public ::testing::TestWithParam<int> {
  protected:
    int k() const { return GetParam(); }
    const RGB cream = theme::rgb("paper.cream");
    const RGB black = theme::rgb("ink.black");
    const RGB red = theme::rgb("ink.red");
    const RGB bone = theme::rgb("paper.bone");
};

// The two sample lines miss the articulation dots, which would otherwise interrupt the black
// field: y 272 is 168 below the inner top and 168 % 26 = 12, and x 500 is 108 from the inner left
// and 108 % 26 = 4. A dot needs both remainders to be 0.
TEST_P(RenderFieldAtScale, EachEdgeOfTheFrameReadsKeylineBandKeylineField) {
    auto surface = window_surface(k(), "paper.cream");
    draw_frame(render::Canvas(*surface));
    draw_playfield(render::Canvas(*surface));
    // Across the left and right bands at y 272, the top and bottom bands at x 500.
    EXPECT_EQ(check_line(*surface, true, 272,
                         {{350, 351, cream},
                          {352, 353, black},
                          {354, 389, red},
                          {390, 391, bone},
                          {392, 395, black},
                          {700, 703, black},
                          {704, 705, bone},
                          {706, 741, red},
                          {742, 743, black},
                          {744, 745, cream}}),
              "");
    EXPECT_EQ(check_line(*surface, false, 500,
                         {{62, 63, cream},
                          {64, 65, black},
                          {66, 101, red},
                          {102, 103, bone},
                          {105, 108, black},
                          {724, 727, black},
                          {728, 729, bone},
                          {730, 765, red},
                          {766, 767, black},
                          {768, 769, cream}}),
              "");
    // The corners are square: the diagonal crosses each ring at its full thickness.
    EXPECT_EQ(logical_rgb(*surface, 353, 65), black);
    // (354, 66) and (389, 101) are the first and last red pixels on the top left diagonal, 36
    // steps counted inclusively. A rounded or mitred join would put another ring's ink at one of
    // these points.
    EXPECT_EQ(logical_rgb(*surface, 354, 66), red);
    EXPECT_EQ(logical_rgb(*surface, 389, 101), red);
    EXPECT_EQ(logical_rgb(*surface, 390, 102), bone);
    EXPECT_EQ(logical_rgb(*surface, 742, 766), black);
    EXPECT_EQ(logical_rgb(*surface, 704, 728), bone);
}

TEST_P(RenderFieldAtScale, OnItsOwnLayerTheFrameIsBoneInTheMiddle) {
    auto surface = window_surface(k(), "paper.cream");
    draw_frame(render::Canvas(*surface));
    // (548, 416) is the centre of the inner box, 392 + 156 and 104 + 312. Bone there shows that
    // the frame fills its interior too, and x 351 is the last column before the outer edge at 352.
    EXPECT_EQ(logical_rgb(*surface, 548, 416), bone);
    EXPECT_EQ(logical_rgb(*surface, 351, 416), cream);
}

// ---- Playfield ---------------------------------------------------------------------

// What the field layer shows at (x, y) inside the inner box, worked out from the cell
// lattice alone: the kind's ink in a locked block, a dot at an empty cell's corner,
// ground everywhere else.
RGB field_pixel(int x, int y, const Board& board) {
    // The point has to lie in the inner box: further left or up the differences go negative, and
    // integer division rounds them towards zero onto a wrong cell. For (420, 131) the column is 28
    // / 26 = 1, the row 27 / 26 + 2 = 3, dx is 2 and dy is 1, so a locked cell still shows ground
    // there because its block starts at dy 2.
    const int col = (x - 392) / 26;
    const int row = (y - 104) / 26 + 2;
    const int dx = (x - 392) % 26;
    const int dy = (y - 104) % 26;
    const Cell cell = board.get_cell(row, col);
    if (cell) {
        const bool in_block = dx >= 2 && dx < 24 && dy >= 2 && dy < 24;
        return in_block ? theme::rgb(theme::piece_ink(*cell)) : theme::rgb("ink.black");
    }
    if (dx == 0 && dy == 0) {
        // Ink names and the 0.2 are spelled out, not taken from the field's constants, so a change
        // to the drawn dot shows up as a mismatch and has to be repeated here on purpose.
        return textures::composite(theme::rgb("ink.black"), theme::rgb("paper.shadow"), 0.2);
    }
    return theme::rgb("ink.black");
}

TEST(RenderFieldPlayfield, TheDotIsCompositedOnceAndFilledOpaque) {
    const RGB dot = articulation_rgb();
    // The blend is part of the colour value, not of the painting. Applying ARTICULATION_ALPHA a
    // second time while drawing would pull the dot back towards the ground and break the pixel
    // comparisons below.
    EXPECT_EQ(dot, textures::composite(theme::rgb(PLAYFIELD_GROUND), theme::rgb(ARTICULATION_INK),
                                       ARTICULATION_ALPHA));
    EXPECT_NEAR(theme::contrast_ratio(dot, PLAYFIELD_GROUND), 1.416, 0.0005);
}

TEST_P(RenderFieldAtScale, AnEmptyFieldCarriesTwoHundredEightyEightDots) {
    auto surface = window_surface(k(), "paper.cream");
    draw_playfield(render::Canvas(*surface));
    const Board empty;
    EXPECT_EQ(logical_mismatches(*surface, PLAYFIELD_INNER_BOX,
                                 [&](int x, int y) { return field_pixel(x, y, empty); }),
              "");
    if (k() == 1) {
        // At scale 1 a dot is a single pixel, one for each of the 12 x 24 = 288 visible cells. At
        // scale 2 a logical pixel spans several device pixels, so the count would not apply.
        EXPECT_EQ(testing::painted(*surface, articulation_rgb()).count, 288);
    }
    // Nothing outside the inner box.
    const Rect around{391, 103, 314, 626};
    // The rectangle is one pixel larger than the inner box on each side, so paint that spills over
    // an edge lands on a pixel expected to be cream. field_pixel is asked only about points
    // inside, as its arithmetic needs.
    EXPECT_EQ(logical_mismatches(*surface, around,
                                 [&](int x, int y) {
                                     return inside(PLAYFIELD_INNER_BOX, x, y)
                                                ? field_pixel(x, y, empty)
                                                : cream;
                                 }),
              "");
}

TEST_P(RenderFieldAtScale, LockedBlocksArePlainInkAndHideTheirDots) {
    // A 2 x 2 block of each kind down columns 0 and 1, I at the top; the hidden rows'
    // cells are never drawn.
    Board board;
    int row = 2;
    for (PieceKind kind : board::ALL_KINDS) {
        // Seven kinds at two rows each fill rows 2 to 15 and leave the rows below empty, so one
        // picture holds both locked and empty cells. The shapes are not real pieces; the board
        // just takes a list of cells and a kind.
        const std::vector<CellPos> block = {{row, 0}, {row, 1}, {row + 1, 0}, {row + 1, 1}};
        board.place(block, kind);
        row += 2;
    }
    // `drawn` differs from `board` in rows 0 and 1 alone. The expected picture is worked out from
    // `board`, so a renderer that painted those two cells, or refused them, would fail.
    Board drawn = board;
    drawn.set_cell(0, 7, PieceKind::Z);
    drawn.set_cell(1, 7, PieceKind::Z);

    auto surface = window_surface(k(), "paper.cream");
    draw_playfield(render::Canvas(*surface), drawn);
    EXPECT_EQ(logical_mismatches(*surface, PLAYFIELD_INNER_BOX,
                                 [&](int x, int y) { return field_pixel(x, y, board); }),
              "");
    if (k() == 1) {
        // A locked cell loses its corner dot although its block starts 2 pixels further in: 7
        // kinds x 4 cells = 28 dots gone. Amber is the ink of O, whose four blocks of 22 x 22 make
        // 1936 pixels.
        EXPECT_EQ(testing::painted(*surface, articulation_rgb()).count, 288 - 28);
        EXPECT_EQ(testing::painted(*surface, "ink.amber").count, 4 * 22 * 22);
    }
}

TEST_P(RenderFieldAtScale, TheBannerAloneTakesTheAgedWash) {
    auto surface = window_surface(k(), "paper.cream");
    draw_ground(render::Canvas(*surface));
    const RGB wash = textures::aged_paper_rgb();
    // One pixel more on each side than the banner, so the comparison also sees whether the wash
    // stops exactly at its edges.
    const Rect around{BANNER_BOX.x - 1, BANNER_BOX.y - 1, BANNER_BOX.w + 2, BANNER_BOX.h + 2};
    EXPECT_EQ(
        logical_mismatches(*surface, around,
                           [&](int x, int y) { return inside(BANNER_BOX, x, y) ? wash : cream; }),
        "");
    for (SDL_Point p : {SDL_Point{8, 200}, SDL_Point{326, 200}, SDL_Point{100, 44},
                        SDL_Point{100, 776}, SDL_Point{548, 416}}) {
        EXPECT_EQ(logical_rgb(*surface, p.x, p.y), cream) << p.x << ", " << p.y;
    }
}

// ---- Falling piece and ghost -------------------------------------------------------

SDL_Point corner(int row, int col) {
    // Works for visible rows only, since cell_rect throws for rows 0 and 1. Cells handed to this
    // helper must therefore have been chosen from row 2 down.
    const Rect cell = cell_rect(row, col);
    return {cell.x, cell.y};
}

using testing::same_pixels;

// Passing the same cells as piece and ghost is what a landed piece looks like. Equality with a
// surface that got just draw_cell calls proves that no ghost pixel remains, and the dots at the
// cell corners survive because a piece block starts 2 pixels inside its cell.
TEST_P(RenderFieldAtScale, ALandedPieceCoversItsGhostAndKeepsTheDots) {
    render_pieces::MotifCache motifs;
    const std::vector<CellPos> cells = {{24, 4}, {25, 3}, {25, 4}, {25, 5}};
    auto drawn = window_surface(k(), "paper.cream");
    draw_playfield(render::Canvas(*drawn));
    draw_pieces(render::Canvas(*drawn), motifs, PieceKind::I, cells, cells);

    auto cells_only = window_surface(k(), "paper.cream");
    draw_playfield(render::Canvas(*cells_only));
    for (const CellPos& cell : cells) {
        render_pieces::draw_cell(render::Canvas(*cells_only), motifs, corner(cell.row, cell.col),
                                 PieceKind::I, CELL_PX);
    }
    EXPECT_TRUE(same_pixels(*drawn, *cells_only));
    for (const CellPos& cell : cells) {
        const SDL_Point c = corner(cell.row, cell.col);
        EXPECT_EQ(logical_rgb(*drawn, c.x, c.y), articulation_rgb());
        EXPECT_EQ(logical_rgb(*drawn, c.x + 2, c.y + 2), theme::rgb("ink.blue"));  // no tick
    }
}

TEST_P(RenderFieldAtScale, TheGhostCompositesOverThePlayfieldGround) {
    render_pieces::MotifCache motifs;
    const std::vector<CellPos> ghost = {{20, 6}, {20, 7}, {21, 6}, {21, 7}};
    auto surface = window_surface(k(), "paper.cream");
    draw_playfield(render::Canvas(*surface));
    draw_pieces(render::Canvas(*surface), motifs, PieceKind::O, {}, ghost);
    const RGB outline =
        textures::composite(theme::rgb(PLAYFIELD_GROUND), theme::rgb("ink.amber"), 0.45);
    // The four samples cover the parts of a ghost cell: the dot at its corner, a bone tick at the
    // block's corner, the outline halfway along the top edge, and the untouched ground in the
    // middle. The outline is 45% amber over the ground, so drawing the ghost before the playfield
    // would lose it.
    for (const CellPos& cell : ghost) {
        const SDL_Point c = corner(cell.row, cell.col);
        EXPECT_EQ(logical_rgb(*surface, c.x, c.y), articulation_rgb());
        EXPECT_EQ(logical_rgb(*surface, c.x + 2, c.y + 2), bone);
        EXPECT_EQ(logical_rgb(*surface, c.x + 12, c.y + 2), outline);
        EXPECT_EQ(logical_rgb(*surface, c.x + 12, c.y + 12), black);
    }
}

// The row has to be tested before the column. {0, 20} would be refused for its column in a visible
// row, yet here it must pass silently, and of the four cells just {2, 5} and {2, 6} reach the
// surface.
TEST_P(RenderFieldAtScale, CellsInTheHiddenRowsAreSkipped) {
    render_pieces::MotifCache motifs;
    // At spawn a piece lies partly in the hidden rows; a column off the board there is
    // never looked at either.
    const std::vector<CellPos> cells = {{0, 20}, {1, 5}, {2, 5}, {2, 6}};
    auto drawn = window_surface(k(), "ink.black");
    draw_pieces(render::Canvas(*drawn), motifs, PieceKind::L, cells, cells);
    auto expected = window_surface(k(), "ink.black");
    render_pieces::draw_cell(render::Canvas(*expected), motifs, corner(2, 5), PieceKind::L,
                             CELL_PX);
    render_pieces::draw_cell(render::Canvas(*expected), motifs, corner(2, 6), PieceKind::L,
                             CELL_PX);
    EXPECT_TRUE(same_pixels(*drawn, *expected));
}

// Runs each TEST_P above twice, with names ending in k1 and k2. Name suffixes must be unique and
// made of letters, digits or underscores, which keeps GoogleTest able to filter by them.
INSTANTIATE_TEST_SUITE_P(BothScales, RenderFieldAtScale, ::testing::Values(1, 2),
                         [](const auto& info) { return "k" + std::to_string(info.param); });

TEST(RenderFieldPieces, NoKindDrawsNothingOrRefusesCells) {
    render_pieces::MotifCache motifs;
    auto surface = testing::make_surface(render::LOGICAL_SIZE.w, render::LOGICAL_SIZE.h);
    draw_pieces(render::Canvas(*surface), motifs);
    // Without a kind, empty lists are a valid call that paints nothing. It is the combination of
    // cells and no kind that is an error, whether the cells come as the piece or as the ghost.
    draw_pieces(render::Canvas(*surface), motifs, std::nullopt, {}, {});
    EXPECT_TRUE(same_pixels(
        *surface, *testing::make_surface(render::LOGICAL_SIZE.w, render::LOGICAL_SIZE.h)));

    const std::vector<CellPos> some = {{10, 3}};
    const auto refusal = StartsWith("draw_pieces was given cells to draw but no PieceKind");
    EXPECT_THAT([&] { draw_pieces(render::Canvas(*surface), motifs, std::nullopt, some); },
                ThrowsMessage<std::invalid_argument>(refusal));
    EXPECT_THAT([&] { draw_pieces(render::Canvas(*surface), motifs, std::nullopt, {}, some); },
                ThrowsMessage<std::invalid_argument>(refusal));
}

TEST(RenderFieldPieces, AVisibleCellOffTheBoardIsRefused) {
    render_pieces::MotifCache motifs;
    auto surface = window_surface(1, "ink.black");
    // Row 10 is visible, so the column check applies here, unlike for a hidden row. Piece and
    // ghost cells are checked alike and give the same text as cell_rect.
    const std::vector<CellPos> off = {{10, 12}};
    EXPECT_THAT(
        [&] { draw_pieces(render::Canvas(*surface), motifs, PieceKind::I, off); },
        ThrowsMessage<std::invalid_argument>("column 12 is outside the board's 12 columns"));
    EXPECT_THAT(
        [&] { draw_pieces(render::Canvas(*surface), motifs, PieceKind::I, {}, off); },
        ThrowsMessage<std::invalid_argument>("column 12 is outside the board's 12 columns"));
}

}  // namespace
}  // namespace ntk::render_field
