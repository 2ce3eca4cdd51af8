/*
 * Draws the title screen's layers into off-screen surfaces at scales 1 and 2 and checks their
 * pixels against the layout constants and the band's edge rule. Geometry is written in logical
 * pixels, and the helpers multiply it by the scale to reach device pixels or measure text with the
 * same fonts the drawing uses. A settings view goes through the run builders and the marks and
 * text drawers, and the resulting ink is compared with what that view calls for. Red region,
 * lettering and fan caches are passed into the calls and kept across scales, so later draws in a
 * test run on warm caches. The last layer checks tie this to partial redraws: a view change has to
 * stay inside the menu content box.
 */
#include "screens/screen_title.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "poster/hud_emblem.hpp"
#include "poster/lettering.hpp"
#include "poster/theme.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::screen_title {
namespace {

using testing::logical_rgb;
using testing::make_surface;
using testing::pixel_alpha;
using testing::pixel_rgb;
using testing::SurfacePtr;
using testing::window_layer;

// Device pixels per logical pixel. At 2 a logical pixel is a 2 by 2 block, so code that only
// doubles scale 1 coordinates can be told apart from code that works in device pixels.
constexpr int SCALES[] = {1, 2};

using testing::same_pixels;

// Device pixels where two same-sized surfaces differ, as their bounding box (w = 0: none).
SDL_Rect difference_box(const SDL_Surface& a, const SDL_Surface& b) {
    // Raw values are compared, so a change in alpha alone counts as a difference. The scan takes
    // its size from the first surface and reads both at the same coordinates, hence the need for
    // equal sizes.
    return testing::marked_box({0, 0, a.w, a.h}, [&](int x, int y) {
        return testing::raw_pixel(a, x, y) != testing::raw_pixel(b, x, y);
    });
}

// An empty inner box is inside anything, which lets two identical surfaces pass when their
// difference box has width 0. The right and bottom edges are exclusive, so an inner box ending
// exactly at the outer edge still fits.
bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.w == 0 ||
           (inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
            inner.y + inner.h <= outer.y + outer.h);
}

// True when every device pixel of the logical pixel is fully opaque.
bool logical_opaque(const SDL_Surface& surface, int x, int y) {
    // At scale 2 logical pixel (3, 5) covers device columns 6 and 7 and rows 10 and 11, and one
    // pixel below 255 among the four is enough for false.
    const int k = render::scale_of(surface);
    for (int dy = 0; dy < k; ++dy) {
        for (int dx = 0; dx < k; ++dx) {
            if (pixel_alpha(surface, x * k + dx, y * k + dy) != 255) {
                return false;
            }
        }
    }
    return true;
}

// Not the negation of logical_opaque: at scale 2 a logical pixel cut by the band's edge can hold
// both opaque and clear device pixels, and then both functions return false.
bool logical_clear(const SDL_Surface& surface, int x, int y) {
    const int k = render::scale_of(surface);
    for (int dy = 0; dy < k; ++dy) {
        for (int dx = 0; dx < k; ++dx) {
            if (pixel_alpha(surface, x * k + dx, y * k + dy) != 0) {
                return false;
            }
        }
    }
    return true;
}

// Measures text in the font of a step, in pixels of the given scale. With the default scale the
// result is in logical pixels and can be added to layout coordinates directly.
int width_of(lettering::LetteringCache& letters, std::string_view step, std::string_view text,
             int scale = 1) {
    int w = 0;
    int h = 0;
    // The view is copied into a string because the library needs a terminated one. A failed
    // measurement is recorded and the function goes on to return w; the fatal ASSERT form cannot
    // be used in a function that returns a value.
    EXPECT_EQ(TTF_SizeUTF8(&lettering::font_for_step(letters, step, scale),
                           std::string(text).c_str(), &w, &h),
              0);
    return w;
}

// Renders text with no mirroring, as the reference for the ornament check. The returned pointer
// owns the new surface. On failure the expectation is recorded and the null pointer is still
// handed back.
SurfacePtr plain_render(lettering::LetteringCache& letters, std::string_view step,
                        std::string_view text, const theme::RGB& ink, int scale) {
    SurfacePtr raster(TTF_RenderUTF8_Blended(&lettering::font_for_step(letters, step, scale),
                                             std::string(text).c_str(), ink));
    EXPECT_NE(raster, nullptr) << TTF_GetError();
    return raster;
}

// The first row with any ink inside the device area, or -1.
int top_inked_row(const SDL_Surface& surface, const SDL_Rect& area) {
    // The area is clipped to the surface first, so a cell may hang over an edge. One that lies
    // wholly outside leaves the loops empty and gives -1. Faint anti-aliased pixels count as ink,
    // since any alpha above 0 is enough.
    for (int y = std::max(0, area.y); y < std::min(surface.h, area.y + area.h); ++y) {
        for (int x = std::max(0, area.x); x < std::min(surface.w, area.x + area.w); ++x) {
            if (pixel_alpha(surface, x, y) > 0) {
                return y;
            }
        }
    }
    return -1;
}

// ---- Band rows ---------------------------------------------------------------------

struct BandRowCase {
    int scale;
    int row;
    // Start and exclusive stop column, in device pixels of the case's scale. A row the band misses
    // is {0, 0}.
    std::pair<int, int> span;
};

// The rows sit where the rule changes. At scale 1 the span is 384 wide (1218 - 834) until row 482,
// where its start reaches the window's left edge; then only the stop moves, down to one pixel in
// row 703 and none in 704. Scale 2 is not a doubling: row 0 starts at 1670, not 2 * 834 = 1668.
TEST(TitleBand, TellingRowsFollowTheDoublePrecisionRuleAtBothScales) {
    const BandRowCase cases[] = {
        {1, 0, {834, 1218}}, {1, 100, {661, 1045}}, {1, 176, {530, 914}}, {1, 481, {1, 385}},
        {1, 482, {0, 384}},  {1, 528, {0, 304}},    {1, 611, {0, 160}},   {1, 703, {0, 1}},
        {1, 704, {0, 0}},    {1, 799, {0, 0}},      {2, 0, {1670, 2438}}, {2, 1407, {0, 1}},
        {2, 1408, {0, 0}},   {2, 1599, {0, 0}},
    };
    for (const BandRowCase& c : cases) {
        EXPECT_EQ(band_row_span(c.row, c.scale), c.span) << "scale " << c.scale << " row " << c.row;
    }
}

TEST(TitleBand, AtScaleTwoTheEdgesAreRasterisedAtDevicePixelCentres) {
    // Upscaling the scale-1 band would put both device pixels of a logical pixel on the
    // same side of the edge; the native rule decides each device pixel by its own centre.
    const double lower_at = BAND_LOWER_EDGE_ORIGIN.y;
    // Restates the edge rule independently of band_row_span. Device column 3 at scale 2 has its
    // centre at (3 + 0.5) / 2 = 1.75, whereas logical column 1 as a whole would be judged at 1.5.
    // The upper edge belongs to the band and the lower one does not.
    const auto in_band = [&](int x, int y) {
        const double cx = (x + 0.5) / 2.0;
        const double cy = (y + 0.5) / 2.0;
        const double lower = lower_at - BAND_SLOPE * cx;
        return lower - BAND_VERTICAL_EXTENT_PX <= cy && cy < lower;
    };
    // Counts rows whose first red device column is odd, meaning the edge splits a logical pixel. A
    // doubled scale 1 band could only start on even columns and would leave this at 0.
    int odd_starts = 0;
    // The odd step visits both even and odd device rows, so both halves of logical rows are
    // sampled without testing every row.
    for (int y = 0; y < WINDOW_H * 2; y += 7) {
        const auto [start, stop] = band_row_span(y, 2);
        // Both ends of the span are probed from each side: the first and last columns must satisfy
        // the rule and their outer neighbours must fail it. That pins the span without walking the
        // whole row.
        if (stop == 0) {
            continue;
        }
        odd_starts += start % 2;
        EXPECT_TRUE(in_band(start, y)) << y;
        EXPECT_TRUE(in_band(stop - 1, y)) << y;
        // A span starting at 0 may have been cut by the window rather than by the band's edge, so
        // its left neighbour says nothing about the rule. The right end is guarded in the same
        // way.
        if (start > 0) {
            EXPECT_FALSE(in_band(start - 1, y)) << y;
        }
        if (stop < WINDOW_W * 2) {
            EXPECT_FALSE(in_band(stop, y)) << y;
        }
    }
    EXPECT_GT(odd_starts, 0) << "every edge falls on a logical pixel boundary: an upscale";
}

TEST(TitleBand, LeftOfPlateAEveryColumnHoldsTheBandsVerticalExtent) {
    screen_title::RedRegionCache red_regions;
    const SharedSurface region = red_region_surface(red_regions, 1);
    // Columns left of the plate hold nothing but the band, so their red pixels measure its
    // vertical extent undisturbed.
    for (int x = 0; x < PLATE_A_BOX.x; ++x) {
        int first = -1;
        int count = 0;
        int last = -1;
        for (int y = 0; y < WINDOW_H; ++y) {
            if (pixel_alpha(*region, x, y) == 255) {
                first = first < 0 ? y : first;
                last = y;
                ++count;
            }
        }
        // A gap inside the column would make the distance from first to last larger than the
        // count. A column with no red fails too, because -1 - (-1) + 1 is 1 while the count is 0.
        EXPECT_EQ(last - first + 1, count) << "column " << x << " is one run";
        // Pixel centres sample an extent that is not a whole number of rows, so the count depends
        // on where the sloping edge falls in the column and takes either neighbouring value.
        EXPECT_TRUE(count == 221 || count == 222) << "column " << x << ": " << count;
        // The last red row has its centre above the edge and the next row does not, so last + 0.5
        // < lower <= last + 1.5. The exclusive end, last + 1, is therefore within half a pixel of
        // the edge, well inside the tolerance.
        const double lower = BAND_LOWER_EDGE_ORIGIN.y - BAND_SLOPE * (x + 0.5);
        EXPECT_LE(std::abs((last + 1) - lower), 1.0) << "column " << x;
    }
}

// ---- Red region and plate ----------------------------------------------------------

TEST(TitleRedRegion, IsExactlyTheBandRowsAndPlateAInOpaqueBandInkAtBothScales) {
    screen_title::RedRegionCache red_regions;
    const theme::RGB ink = theme::rgb(BAND_INK);
    for (const int k : SCALES) {
        const SharedSurface region = red_region_surface(red_regions, k);
        ASSERT_EQ(region->w, WINDOW_W * k);
        ASSERT_EQ(region->h, WINDOW_H * k);
        // The plate is scaled as a box while the band is asked for its span at this scale, because
        // only the band has slanted edges that must be decided per device pixel.
        const SDL_Rect plate = render::device_rect(PLATE_A_BOX, k);
        // Mismatches are summed and checked once per scale, so a misplaced edge gives one failure
        // with a count instead of one message per pixel.
        long wrong = 0;
        for (int y = 0; y < region->h; ++y) {
            const auto [start, stop] = band_row_span(y, k);
            for (int x = 0; x < region->w; ++x) {
                const bool in_plate =
                    x >= plate.x && x < plate.x + plate.w && y >= plate.y && y < plate.y + plate.h;
                // The region is a union: a pixel in both shapes is the same opaque ink as a pixel
                // in one. Partial alpha fails on either side, so the edges must be hard, with no
                // anti-aliasing.
                const bool red = in_plate || (x >= start && x < stop);
                const int alpha = pixel_alpha(*region, x, y);
                const bool right =
                    red ? alpha == 255 && pixel_rgb(*region, x, y) == ink : alpha == 0;
                wrong += right ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "scale " << k;
        // Compares the handles, not the pixels: a second request at the same scale must return the
        // very surface that is already cached.
        EXPECT_EQ(red_region_surface(red_regions, k), region) << "built once per scale";
    }
}

TEST(TitleRedRegion, PlateAReachesItsEdgesExactly) {
    screen_title::RedRegionCache red_regions;
    // Each red point lies on one edge of the plate and the clear point with the same index is one
    // pixel beyond it. They are taken where the band does not reach; in row 176, for example, the
    // band covers columns 530 to 913, far from column 200. A red point can then only come from the
    // plate.
    const SDL_Point red[] = {{128, 250}, {1151, 450}, {200, 176}, {700, 503}};
    const SDL_Point clear[] = {{127, 250}, {1152, 450}, {200, 175}, {700, 504}};
    for (const int k : SCALES) {
        const SharedSurface region = red_region_surface(red_regions, k);
        for (const SDL_Point p : red) {
            EXPECT_TRUE(logical_opaque(*region, p.x, p.y)) << k << ": " << p.x << "," << p.y;
        }
        for (const SDL_Point p : clear) {
            EXPECT_TRUE(logical_clear(*region, p.x, p.y)) << k << ": " << p.x << "," << p.y;
        }
    }
}

TEST(TitleRedRegion, BandAndPlateAreOneFourConnectedRegion) {
    screen_title::RedRegionCache red_regions;
    const SharedSurface region = red_region_surface(red_regions, 1);
    // One flag per pixel, indexed y * WINDOW_W + x. A flag is set when the pixel is queued, not
    // when it is taken out, so a pixel with several red neighbours enters the queue once and is
    // counted once.
    std::vector<char> seen(static_cast<std::size_t>(WINDOW_W * WINDOW_H), 0);
    long total = 0;
    SDL_Point seed{-1, -1};
    for (int y = 0; y < WINDOW_H; ++y) {
        for (int x = 0; x < WINDOW_W; ++x) {
            if (pixel_alpha(*region, x, y) == 255) {
                ++total;
                // Keeps the first red pixel in reading order; the negative x marks that none has
                // been found yet. The assertion after the loop must come before the seed is used
                // as an index.
                seed = seed.x < 0 ? SDL_Point{x, y} : seed;
            }
        }
    }
    ASSERT_GT(total, 0);
    std::deque<SDL_Point> queue{seed};
    seen[static_cast<std::size_t>(seed.y * WINDOW_W + seed.x)] = 1;
    long reached = 0;
    while (!queue.empty()) {
        const SDL_Point p = queue.front();
        queue.pop_front();
        ++reached;
        // Only neighbours that share a side are followed. Shapes touching at a corner alone would
        // stay separate, and the flood would then reach fewer pixels than the total.
        for (const SDL_Point d :
             {SDL_Point{1, 0}, SDL_Point{-1, 0}, SDL_Point{0, 1}, SDL_Point{0, -1}}) {
            const int x = p.x + d.x;
            const int y = p.y + d.y;
            if (x < 0 || y < 0 || x >= WINDOW_W || y >= WINDOW_H) {
                continue;
            }
            char& mark = seen[static_cast<std::size_t>(y * WINDOW_W + x)];
            if (mark == 0 && pixel_alpha(*region, x, y) == 255) {
                mark = 1;
                queue.push_back({x, y});
            }
        }
    }
    // The flood starts from a single pixel, so reaching the full total proves there is no second
    // island of red.
    EXPECT_EQ(reached, total);
}

TEST(TitlePlate, KnockoutsAreTheMarksMovedAgainstTheRegistrationOffset) {
    // A knockout is a mark's box moved by minus the offset. With an offset of (2, -1) the card at
    // (144, 512) gives (142, 513) and the slab rule at (160, 432) gives (158, 433); the sizes stay
    // as they are.
    const std::array<Rect, 2> expected = {Rect{142, 513, 512, 264}, Rect{158, 433, 960, 8}};
    EXPECT_EQ(registration_knockouts(), expected);
}

TEST(TitlePlate, IsTheRedRegionWithTheKnockoutsClearedAndPrintsNoGhostOnTheMarks) {
    screen_title::RedRegionCache red_regions;
    for (const int k : SCALES) {
        const SurfacePtr plate = window_layer(k);
        draw_title_plate(render::Canvas(*plate));
        const SharedSurface region = red_region_surface(red_regions, k);
        const std::array<Rect, 2> knockouts = registration_knockouts();
        long wrong = 0;
        // The walk is in logical pixels. Outside the knockouts plate and region must agree on
        // being fully opaque, so a logical pixel the band's edge cuts at scale 2 counts as not
        // opaque on both surfaces and still matches.
        for (int y = 0; y < WINDOW_H; ++y) {
            for (int x = 0; x < WINDOW_W; ++x) {
                const bool knocked =
                    testing::inside(knockouts[0], x, y) || testing::inside(knockouts[1], x, y);
                const bool right =
                    knocked ? logical_clear(*plate, x, y)
                            : logical_opaque(*plate, x, y) == logical_opaque(*region, x, y);
                wrong += right ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "scale " << k;

        // The displaced plate carries the pixel from (x - 2, y + 1): under the card and
        // the slab rule it must be empty.
        const render::Offset shift = textures::REGISTRATION_OFFSET;
        long ghosts = 0;
        for (const Rect& mark : {MENU_CARD_BOX, SLAB_RULE_BOX}) {
            for (int y = mark.y; y < mark.y + mark.h; ++y) {
                for (int x = mark.x; x < mark.x + mark.w; ++x) {
                    // Looks up the plate pixel that lands on this one after the shift, which is
                    // the reverse of how the knockouts were placed. If the two directions
                    // disagreed, a sliver of red would show along the edges of the card or the
                    // rule.
                    ghosts += logical_clear(*plate, x - shift.x, y - shift.y) ? 0 : 1;
                }
            }
        }
        EXPECT_EQ(ghosts, 0) << "scale " << k;
    }
}

TEST(TitlePlate, KeyIsStableAndNamesTheKnockouts) {
    // The registration cache keys the displaced plate on this text alone and never looks
    // at pixels, so what shapes the plate must be in it.
    const textures::PlateKey key = red_plate_key();
    EXPECT_EQ(red_plate_key(), key);
    // The boxes are searched for as x,y,w,h text, so moving or resizing a knockout has to change
    // the key. With an unchanged key the cache would go on serving a plate displaced from the old
    // shape.
    EXPECT_NE(key.find("142,513,512,264"), std::string::npos) << key;
    EXPECT_NE(key.find("158,433,960,8"), std::string::npos) << key;
    EXPECT_NE(key.find(std::string(BAND_INK)), std::string::npos) << key;
}

// ---- Layout ------------------------------------------------------------------------

TEST(TitleLayout, TextBoxesAndTheMenuContentBox) {
    const std::array<Rect, 4> expected = {Rect{160, 208, 960, 208}, Rect{160, 464, 960, 32},
                                          Rect{160, 528, 480, 232}, Rect{832, 736, 288, 56}};
    EXPECT_EQ(title_text_boxes(), expected);

    const SurfacePtr surface = window_layer(1);
    // draw_card returns the area left inside the border. It is 8 pixels in from the card on each
    // side, and the content box lies another 8 in: 152 + 8 = 160 and 496 - 16 = 480.
    const Rect inner = lettering::draw_card(render::Canvas(*surface), MENU_CARD_BOX);
    EXPECT_EQ(inner, (Rect{152, 520, 496, 248}));
    EXPECT_EQ(MENU_CONTENT_BOX, (Rect{inner.x + 8, inner.y + 8, inner.w - 16, inner.h - 16}));
}

TEST(TitleLayout, EveryMarkTheViewMovesLiesInTheMenuContentBox) {
    // Only this box is redrawn when the view changes.
    const auto inside = [](const Rect& r) {
        return r.x >= MENU_CONTENT_BOX.x && r.y >= MENU_CONTENT_BOX.y &&
               r.x + r.w <= MENU_CONTENT_BOX.x + MENU_CONTENT_BOX.w &&
               r.y + r.h <= MENU_CONTENT_BOX.y + MENU_CONTENT_BOX.h;
    };
    for (std::size_t row = 0; row < MENU_ROWS; ++row) {
        EXPECT_TRUE(inside(SELECTION_SLAB_BOXES[row])) << row;
        // A width of 1 is used because the underline's length depends on the text. This checks its
        // left end and its height; the marks test checks that its length is cut off at the box's
        // right edge.
        EXPECT_TRUE(
            inside(Rect{MENU_RUN_X, SELECTION_UNDERLINE_TOPS[row], 1, SELECTION_UNDERLINE_PX}))
            << row;
    }
    for (const Rect& box : VOLUME_SEGMENT_BOXES) {
        EXPECT_TRUE(inside(box));
    }
}

// These marks need the plate's red behind them, so each box has to lie fully within it. The bottom
// margin of 88 is larger than the 32 at the top and left because the rule and the subtitle go
// below the lockup.
TEST(TitleLayout, EveryBoneMarkSitsOnPlateA) {
    for (const Rect& box : {LOCKUP_BOX, SLAB_RULE_BOX, SUBTITLE_BOX}) {
        EXPECT_GE(box.x, PLATE_A_BOX.x);
        EXPECT_GE(box.y, PLATE_A_BOX.y);
        EXPECT_LE(box.x + box.w, PLATE_A_BOX.x + PLATE_A_BOX.w);
        EXPECT_LE(box.y + box.h, PLATE_A_BOX.y + PLATE_A_BOX.h);
    }
    EXPECT_EQ(LOCKUP_BOX.x - PLATE_A_BOX.x, 32);
    EXPECT_EQ(LOCKUP_BOX.y - PLATE_A_BOX.y, 32);
    EXPECT_EQ(PLATE_A_BOX.y + PLATE_A_BOX.h - (LOCKUP_BOX.y + LOCKUP_BOX.h), 88);
}

// ---- Poster and marks layers -------------------------------------------------------

TEST(TitlePoster, TheCardCoversTheBandAcrossTheMenu) {
    for (const int k : SCALES) {
        const SurfacePtr poster = window_layer(k);
        draw_title_poster(render::Canvas(*poster));
        EXPECT_EQ(logical_rgb(*poster, 144, 600), theme::rgb(lettering::CARD_BORDER_INK));
        EXPECT_EQ(logical_rgb(*poster, 400, 512), theme::rgb(lettering::CARD_BORDER_INK));
        EXPECT_EQ(logical_rgb(*poster, 152, 600), theme::rgb(lettering::CARD_GROUND));
        EXPECT_EQ(logical_rgb(*poster, 400, 711), theme::rgb(lettering::CARD_GROUND));
        // The band's lower edge runs through here; the card lies over it.
        ASSERT_LT(160, band_row_span(560).second);
        EXPECT_EQ(logical_rgb(*poster, 160, 560), theme::rgb(lettering::CARD_GROUND));
        // The same row just left of the card still shows the band, so the card's ground at column
        // 160 comes from covering the red and not from the band being absent there.
        EXPECT_EQ(logical_rgb(*poster, 100, 560), theme::rgb(BAND_INK));
    }
}

struct MarksCase {
    MenuItem selected;
    bool music;
    int volume;
};

// The order matters. The redraw test goes from each entry to the next and from the last back to
// the first, and the view-change test uses the first as its reference. Together they select all
// four rows and include a pair that differs only in the music setting.
constexpr MarksCase MARKS_CASES[] = {
    {MenuItem::BEGIN, true, 8},    {MenuItem::MUSIC, true, 3},  {MenuItem::MUSIC, false, 3},
    {MenuItem::VOLUME, false, 10}, {MenuItem::VOLUME, true, 1}, {MenuItem::OPTIONS, true, 5},
};

// Starts from the default view, so fields the cases do not mention keep the same value on both
// sides of a comparison.
SettingsView view_of(const MarksCase& c) {
    SettingsView view = settings_view::DEFAULT_VIEW;
    view.selected = c.selected;
    view.music_enabled = c.music;
    view.volume = c.volume;
    return view;
}

TEST(TitleMarks, SlabUnderlineAndSegmentsFollowTheView) {
    render_hud::FanCache fans;
    lettering::LetteringCache letters;
    const theme::RGB slab = theme::rgb(SELECTION_SLAB_INK);
    const theme::RGB black = theme::rgb(SELECTION_UNDERLINE_INK);
    for (const int k : SCALES) {
        for (const MarksCase& c : MARKS_CASES) {
            const SettingsView view = view_of(c);
            // Drawn on a surface made with a paper ink instead of the transparent layer, so the
            // checks that a mark is absent compare its colour with a ground.
            SurfacePtr marks = testing::window_surface(k, "paper.cream");
            draw_title_marks(render::Canvas(*marks), fans, letters, view);
            const auto row = title_menu::row_index(c.selected);
            const std::string where = "scale " + std::to_string(k) + ", row " +
                                      std::to_string(row) + (c.music ? ", on" : ", off");

            for (std::size_t r = 0; r < MENU_ROWS; ++r) {
                const Rect box = SELECTION_SLAB_BOXES[r];
                const int mid = box.y + box.h / 2;
                // Sampling at half height avoids the places where neighbouring row boxes overlap.
                // The equality covers both directions at once: the selected row must show the slab
                // and the other rows must not.
                EXPECT_EQ(logical_rgb(*marks, box.x, mid) == slab, r == row) << where;
                EXPECT_NE(logical_rgb(*marks, box.x - 1, mid), slab) << where;
                EXPECT_NE(logical_rgb(*marks, box.x + box.w, mid), slab) << where;
                if (r == row) {
                    // The row boxes overlap, so the edges are only telling for the one drawn.
                    const Rect below_and_above[] = {{box.x, box.y - 1, box.w, 1},
                                                    {box.x, box.y + box.h, box.w, 1}};
                    EXPECT_EQ(
                        testing::logical_mismatches(*marks, box, [&](int, int) { return slab; }),
                        "")
                        << where;
                    for (const Rect& outside : below_and_above) {
                        EXPECT_NE(logical_rgb(*marks, outside.x, outside.y), slab) << where;
                    }
                }
            }

            // As wide as the row's text in the face in use, but never past the box the
            // view's changes are redrawn in.
            const std::string_view text = row == 0   ? "PRESS ENTER TO BEGIN"
                                          : row == 2 ? "VOLUME"
                                          : row == 3 ? "OPTIONS"
                                                     : (c.music ? "MUSIC ON" : "MUSIC OFF");
            const int right = MENU_CONTENT_BOX.x + MENU_CONTENT_BOX.w;
            // The underline is as long as the text at scale 1 but stops at the content box's right
            // edge. A longer one would leave ink outside the box that gets cleared when the
            // selection changes.
            const int width =
                std::min(width_of(letters, menu_step(letters), text), right - MENU_RUN_X);
            const int top = SELECTION_UNDERLINE_TOPS[row];
            const std::string mismatches = testing::logical_mismatches(
                *marks, Rect{MENU_RUN_X, top, width, SELECTION_UNDERLINE_PX},
                [&](int, int) { return black; });
            EXPECT_EQ(mismatches, "") << where;
            // Just left of the run, one row above, one row below and one column past the end must
            // not be underline ink. Together with the filled rectangle before them, these fix the
            // underline's extent on all four sides.
            EXPECT_NE(logical_rgb(*marks, 183, top), black) << where;
            EXPECT_NE(logical_rgb(*marks, MENU_RUN_X, top - 1), black) << where;
            EXPECT_NE(logical_rgb(*marks, MENU_RUN_X, top + SELECTION_UNDERLINE_PX), black)
                << where;
            EXPECT_NE(logical_rgb(*marks, MENU_RUN_X + width, top), black) << where;
            for (const std::size_t other : {0u, 1u, 2u, 3u}) {
                if (other != row) {
                    EXPECT_NE(logical_rgb(*marks, 200, SELECTION_UNDERLINE_TOPS[other]), black)
                        << where;
                }
            }

            // A segment's centre is filled only when its index is below the volume: at 3, segments
            // 0, 1 and 2 are filled and the rest are hollow. The corner is black in either state
            // because the outline is drawn for all of them.
            for (int i = 0; i < VOLUME_SEGMENT_COUNT; ++i) {
                const Rect box = VOLUME_SEGMENT_BOXES[static_cast<std::size_t>(i)];
                EXPECT_EQ(logical_rgb(*marks, box.x + box.w / 2, box.y + box.h / 2) == black,
                          i < c.volume)
                    << where << ", segment " << i;
                EXPECT_EQ(logical_rgb(*marks, box.x, box.y), black) << where << ", segment " << i;
            }
        }
    }
}

TEST(TitleMarks, SlabRuleAndEmblemAreDrawn) {
    render_hud::FanCache fans;
    lettering::LetteringCache letters;
    for (const int k : SCALES) {
        SurfacePtr marks = window_layer(k);
        draw_title_marks(render::Canvas(*marks), fans, letters, settings_view::DEFAULT_VIEW);
        EXPECT_EQ(testing::logical_mismatches(*marks, SLAB_RULE_BOX,
                                              [](int, int) { return theme::rgb(TITLE_INK); }),
                  "");
        EXPECT_EQ(logical_rgb(*marks, EMBLEM_BASE_RULE.x, EMBLEM_BASE_RULE.y),
                  theme::rgb(render_hud::EMBLEM_HUB_INK));
        // Straight up from the hub lies the gap between the two middle rays; 15 degrees
        // to the right of it, a ray.
        EXPECT_TRUE(logical_clear(*marks, EMBLEM_HUB_CENTRE.x, EMBLEM_HUB_CENTRE.y - 100));
        // The angle is measured from the horizontal, so 15 degrees right of straight up is 75. At
        // radius 100 the truncated offsets are 25 across and 96 up, and the vertical one is
        // subtracted because y grows downwards.
        const double a = 75.0 * std::numbers::pi / 180.0;
        EXPECT_EQ(logical_rgb(*marks, EMBLEM_HUB_CENTRE.x + static_cast<int>(100 * std::cos(a)),
                              EMBLEM_HUB_CENTRE.y - static_cast<int>(100 * std::sin(a))),
                  theme::rgb(render_hud::EMBLEM_RAY_INK));
    }
}

// ---- Runs and the text layer -------------------------------------------------------

TitleRun in_menu_step(lettering::LetteringCache& letters, TitleRun run) {
    // The run constants carry a step of their own, while the title sets its menu rows in the
    // fitted step. The expected runs need the same replacement or they would differ in that field
    // alone.
    run.step = menu_step(letters);
    return run;
}

TEST(TitleRuns, TheMusicRowFollowsTheViewAndTheMenuRowsShareTheFittedStep) {
    lettering::LetteringCache letters;
    const TitleRun begin = in_menu_step(letters, MENU_RUN);
    const TitleRun volume = in_menu_step(letters, VOLUME_RUN);
    const TitleRun options = in_menu_step(letters, OPTIONS_RUN);
    SettingsView view = settings_view::DEFAULT_VIEW;
    view.music_enabled = true;
    // Entries 3 to 6 are the menu rows, in the order begin, music, volume, options. The other
    // entries are compared with the constants as they stand, so the fitted step must not leak into
    // the lockup, subtitle or footer.
    std::array<TitleRun, 8> on = TITLE_RUNS;
    on[3] = begin;
    on[4] = in_menu_step(letters, MUSIC_ON_RUN);
    on[5] = volume;
    on[6] = options;
    EXPECT_EQ(title_runs(letters, view), on);
    EXPECT_EQ(menu_row_runs(letters, view),
              (std::array<TitleRun, 4>{begin, on[4], volume, options}));
    view.music_enabled = false;
    // Copied from the expected list for music on with only entry 4 replaced, so a music change
    // that altered any other run would fail here.
    std::array<TitleRun, 8> off = on;
    off[4] = in_menu_step(letters, MUSIC_OFF_RUN);
    EXPECT_EQ(title_runs(letters, view), off);
    EXPECT_EQ(menu_row_runs(letters, view),
              (std::array<TitleRun, 4>{begin, off[4], volume, options}));
    EXPECT_TRUE(MUSIC_OFF_RUN.mirrored.empty());
    EXPECT_EQ(MUSIC_OFF_RUN.latin, "MUSIC OFF");
}

// The right edge of each row's field, from the marks it must not reach.
TEST(TitleRuns, RowFieldsEndAtTheContentBoxAndAGapBeforeTheFirstSegment) {
    const int content_right = MENU_CONTENT_BOX.x + MENU_CONTENT_BOX.w;
    EXPECT_EQ(MENU_ROW_FIELD_RIGHTS[0], content_right);
    EXPECT_EQ(MENU_ROW_FIELD_RIGHTS[1], content_right);
    // The volume row shares its line with the segments, so its text has to stop 8 pixels before
    // the first one. The other rows may use the full width of the content box.
    EXPECT_EQ(MENU_ROW_FIELD_RIGHTS[2], VOLUME_SEGMENT_BOXES[0].x - 8);
    EXPECT_EQ(MENU_ROW_FIELD_RIGHTS[3], content_right);
}

// The first device column right of `from` holding ink in the device rows, or -1.
int first_ink_column_from(const SDL_Surface& surface, int from, int top, int bottom) {
    // Columns form the outer loop, so the result is the leftmost ink in any of the rows. The rows
    // are not clipped here, unlike in top_inked_row, so callers pass a range that lies on the
    // surface.
    for (int x = from; x < surface.w; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (pixel_alpha(surface, x, y) > 0) {
                return x;
            }
        }
    }
    return -1;
}

TEST(TitleText, EveryMenuRowStaysInItsFieldOnItsCapTop) {
    lettering::LetteringCache letters;
    const std::vector<std::string_view> steps = lettering::display_steps_down_from(
        MENU_RUN.step, lettering::StepsDown::DISPLAY_THEN_TEXT_FACE);
    const std::string_view step = menu_step(letters);
    // No smaller than it must be: the step before it overflows some row.
    const auto at = std::find(steps.begin(), steps.end(), step);
    ASSERT_NE(at, steps.end());
    // The candidates run from larger to smaller. When the chosen step is the first there is
    // nothing larger to rule out; otherwise it is enough that the one directly before it fails.
    if (at != steps.begin()) {
        const std::string_view larger = *(at - 1);
        bool overflows = false;
        // Both music texts are tried, not just the one the current view shows. The step has to
        // suit either of them, or toggling the music could change the size of the whole menu.
        for (const TitleRun& run :
             {MENU_RUN, MUSIC_ON_RUN, MUSIC_OFF_RUN, VOLUME_RUN, OPTIONS_RUN}) {
            // The row is found from the run's cap top, so both music runs map to the same field.
            // This relies on each run's top being one of the listed cap tops.
            const std::size_t row = static_cast<std::size_t>(
                std::find(MENU_ROW_CAP_TOPS.begin(), MENU_ROW_CAP_TOPS.end(), run.top) -
                MENU_ROW_CAP_TOPS.begin());
            // The comparison is strict because the field's right edge is exclusive: text that ends
            // exactly on it still fits.
            overflows |= run.x + width_of(letters, larger, run.latin) > MENU_ROW_FIELD_RIGHTS[row];
        }
        EXPECT_TRUE(overflows) << larger << " fits every row, yet the menu is set in " << step;
    }

    for (const int k : SCALES) {
        for (const MarksCase& c : MARKS_CASES) {
            const SettingsView view = view_of(c);
            SurfacePtr text = window_layer(k);
            draw_title_text(render::Canvas(*text), letters, view);
            const std::array<TitleRun, MENU_ROWS> rows = menu_row_runs(letters, view);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const TitleRun& run = rows[r];
                const std::string where = "scale " + std::to_string(k) + ", " +
                                          std::string(run.latin) + " in " + std::string(step);
                // Searches 64 logical rows around the cap top, 16 above and 48 below, which leaves
                // room for strokes that overshoot and for descenders. The bounds are scaled, since
                // the search runs on device pixels.
                const int band_top = (run.top - 16) * k;
                const int band_bottom = (run.top + 48) * k;
                EXPECT_EQ(first_ink_column_from(*text, MENU_ROW_FIELD_RIGHTS[r] * k, band_top,
                                                band_bottom),
                          -1)
                    << where << ": ink past the field's right edge";
                // Without this check a row that was not drawn at all would pass the previous one,
                // as it leaves no ink past the field either.
                EXPECT_NE(first_ink_column_from(*text, run.x * k, band_top, band_bottom), -1)
                    << where << ": the row is not drawn";
                // The first flat-topped letter's top lies on the row's cap top, whatever
                // the face (a round one, OPTIONS' O, overshoots it).
                const std::size_t flat = run.latin.find_first_of("BDEFHIKLMNPRTUVWXYZ");
                // The text before the flat letter gives its left edge. For OPTIONS that letter is
                // P at index 1, so the offset is the width of "O"; for MUSIC ON it is the M at
                // index 0 and the offset is 0.
                const int left = width_of(letters, step, run.latin.substr(0, flat));
                const std::string letter(1, run.latin[flat]);
                const SDL_Rect cell{(run.x + left) * k, band_top, width_of(letters, step, letter) * k,
                                    band_bottom - band_top};
                EXPECT_EQ(top_inked_row(*text, cell), run.top * k) << where;
            }
        }
    }
}

TEST(TitleRuns, EveryMirrorPositionIsAnROrAnN) {
    // The off text is added by hand because the fixed list has a single music entry, so its
    // mirrored positions would otherwise go untested.
    std::vector<TitleRun> runs(TITLE_RUNS.begin(), TITLE_RUNS.end());
    runs.push_back(MUSIC_OFF_RUN);
    for (const TitleRun& run : runs) {
        for (const int p : run.mirrored) {
            // Walk to the p-th code point.
            int index = 0;
            std::size_t byte = 0;
            while (index < p) {
                byte += 1;
                // Mirrored positions count code points, not bytes. UTF-8 continuation bytes have
                // 10 as their top bits, so this skips them: a middle dot, stored as two bytes,
                // moves the index by one.
                while (byte < run.latin.size() &&
                       (static_cast<unsigned char>(run.latin[byte]) & 0xC0) == 0x80) {
                    ++byte;
                }
                ++index;
            }
            // A position past the end of the text stops the test here, before the byte is read.
            ASSERT_LT(byte, run.latin.size()) << run.latin;
            EXPECT_TRUE(run.latin[byte] == 'R' || run.latin[byte] == 'N')
                << run.latin << " position " << p;
        }
    }
}

TEST(TitleText, RunsLandWhereTheirPlacementRulesPutThem) {
    lettering::LetteringCache letters;
    for (const int k : SCALES) {
        SurfacePtr text = window_layer(k);
        draw_title_text(render::Canvas(*text), letters, settings_view::DEFAULT_VIEW);
        // Display runs: the flat top of K lies on the cap band's top at every scale.
        // Line 1 has no descender, so it ends above the band of rows searched for K.
        const SDL_Rect k_cell{LOCKUP_X * k, (LOCKUP_LINE_2.top - 28) * k,
                              width_of(letters, "display", "K") * k, 56 * k};
        EXPECT_EQ(top_inked_row(*text, k_cell), LOCKUP_LINE_2.top * k) << "scale " << k;
        const SDL_Rect n_cell{LOCKUP_X * k, 0, width_of(letters, "display", "N") * k, 300 * k};
        EXPECT_EQ(top_inked_row(*text, n_cell), LOCKUP_LINE_1.top * k)
            << "scale " << k << ": the mirrored N keeps the cap band";
    }
    // Text-face runs sit on their line-box top: at scale 1 the run's raster is copied
    // there unchanged onto the transparent layer.
    SurfacePtr text = window_layer(1);
    draw_title_text(render::Canvas(*text), letters, settings_view::DEFAULT_VIEW);
    for (const TitleRun& run : {SUBTITLE_RUN, FOOTER_RUN}) {
        const SharedSurface raster =
            lettering::mirrored_run_surface(letters, run.step, run.latin, run.mirrored, run.ink);
        long differing = 0;
        for (int y = 0; y < raster->h; ++y) {
            for (int x = 0; x < raster->w; ++x) {
                // Where the raster is clear only alpha is compared, because the colour stored
                // under a fully transparent pixel has no meaning. Elsewhere the raw values must
                // match, which rules out any blending or shift during the copy.
                if (pixel_alpha(*raster, x, y) == 0) {
                    differing += pixel_alpha(*text, run.x + x, run.top + y) == 0 ? 0 : 1;
                } else {
                    differing += testing::raw_pixel(*raster, x, y) ==
                                         testing::raw_pixel(*text, run.x + x, run.top + y)
                                     ? 0
                                     : 1;
                }
            }
        }
        EXPECT_EQ(differing, 0) << run.latin;
    }
}

TEST(TitleText, LetteringKeepsItsInkOnTheTransparentLayer) {
    lettering::LetteringCache letters;
    // Anti-aliased edges keep the ink's own colour with partial alpha, so the stack's
    // blend over red gives a clean edge rather than a dark halo.
    SurfacePtr text = window_layer(1);
    draw_title_text(render::Canvas(*text), letters, settings_view::DEFAULT_VIEW);
    const theme::RGB bone = theme::rgb(TITLE_INK);
    long partial = 0;
    long off_ink = 0;
    for (int y = LOCKUP_BOX.y; y < LOCKUP_BOX.y + LOCKUP_BOX.h; ++y) {
        for (int x = LOCKUP_BOX.x; x < LOCKUP_BOX.x + LOCKUP_BOX.w; ++x) {
            const int alpha = pixel_alpha(*text, x, y);
            if (alpha > 0 && alpha < 255) {
                ++partial;
                off_ink += pixel_rgb(*text, x, y) == bone ? 0 : 1;
            }
        }
    }
    // Makes sure the area really held anti-aliased pixels. With none, the colour check below would
    // pass without having looked at anything.
    EXPECT_GT(partial, 0);
    EXPECT_EQ(off_ink, 0);
}

// What the title's layers are drawn with.
struct TitleCaches {
    render_hud::FanCache fans;
    lettering::LetteringCache letters;
};

using LayerDrawer = std::function<void(SDL_Surface&, TitleCaches&, const SettingsView&)>;

struct NamedDrawer {
    const char* name;
    LayerDrawer draw;
};

// Gives the layer functions one signature so they can be tested in a loop. Poster and plate ignore
// the view. Other tests pick marks and text as entries 1 and 2, so reordering this list would
// quietly change what they check.
const NamedDrawer DRAWERS[] = {
    {"poster", [](SDL_Surface& s, TitleCaches&,
                  const SettingsView&) { draw_title_poster(render::Canvas(s)); }},
    {"marks",
     [](SDL_Surface& s, TitleCaches& caches, const SettingsView& v) {
         draw_title_marks(render::Canvas(s), caches.fans, caches.letters, v);
     }},
    {"text", [](SDL_Surface& s, TitleCaches& caches,
                const SettingsView& v) { draw_title_text(render::Canvas(s), caches.letters, v); }},
    {"plate", [](SDL_Surface& s, TitleCaches&,
                 const SettingsView&) { draw_title_plate(render::Canvas(s)); }},
};

TEST(TitleLayers, RedrawingOnlyTheMenuContentBoxEqualsAFullDraw) {
    TitleCaches caches;
    // What the stack does when only the view changed: clip to the damaged box, clear it
    // and draw again. Every change must lie inside it and nothing may land outside it.
    for (const int k : SCALES) {
        for (const NamedDrawer& drawer : DRAWERS) {
            for (std::size_t a = 0; a < std::size(MARKS_CASES); ++a) {
                // Each case changes to the one after it, and the last wraps round: with six cases,
                // number 5 goes to number 0.
                const std::size_t b = (a + 1) % std::size(MARKS_CASES);
                const SettingsView before = view_of(MARKS_CASES[a]);
                const SettingsView after = view_of(MARKS_CASES[b]);
                SurfacePtr incremental = window_layer(k);
                drawer.draw(*incremental, caches, before);
                const SDL_Rect clip = render::device_rect(MENU_CONTENT_BOX, k);
                SDL_SetClipRect(incremental.get(), &clip);
                // Writing zero makes the box transparent again. Without it the old selection slab
                // and letters would remain wherever the new view draws nothing over them.
                SDL_FillRect(incremental.get(), &clip, 0);
                // Draws the complete layer and leaves it to the clip to discard what falls
                // outside. If a mark of the old view reached beyond the box it would survive here
                // and be missing from the full draw.
                drawer.draw(*incremental, caches, after);
                SDL_SetClipRect(incremental.get(), nullptr);

                SurfacePtr full = window_layer(k);
                drawer.draw(*full, caches, after);
                EXPECT_TRUE(same_pixels(*incremental, *full))
                    << drawer.name << ", scale " << k << ", case " << a << " to " << b;
            }
        }
    }
}

TEST(TitleLayers, TheViewChangesPixelsOnlyInsideTheMenuContentBox) {
    TitleCaches caches;
    for (const int k : SCALES) {
        const SDL_Rect box = render::device_rect(MENU_CONTENT_BOX, k);
        // Only marks and text receive the view, so the two other drawers have nothing to show
        // here.
        for (const NamedDrawer& drawer : {DRAWERS[1], DRAWERS[2]}) {
            SurfacePtr reference = window_layer(k);
            drawer.draw(*reference, caches, view_of(MARKS_CASES[0]));
            for (const MarksCase& c : MARKS_CASES) {
                SurfacePtr other = window_layer(k);
                drawer.draw(*other, caches, view_of(c));
                // The first case is compared with itself and gives an empty difference box, which
                // counts as contained.
                EXPECT_TRUE(contains(box, difference_box(*reference, *other)))
                    << drawer.name << ", scale " << k;
            }
        }
    }
}

// ---- Mirror ornament ---------------------------------------------------------------

TEST(TitleMirror, EveryTitleRunChangesOnlyInsideItsMirroredCells) {
    lettering::LetteringCache letters;
    std::vector<TitleRun> runs(TITLE_RUNS.begin(), TITLE_RUNS.end());
    runs.push_back(MUSIC_OFF_RUN);
    for (const int k : SCALES) {
        for (const TitleRun& run : runs) {
            const SurfacePtr plain = plain_render(letters, run.step, run.latin, run.ink, k);
            const SharedSurface ornamented = lettering::mirrored_run_surface(
                letters, run.step, run.latin, run.mirrored, run.ink, k);
            // Both surfaces are read at the same coordinates below, so unequal sizes must end the
            // test first. Equal sizes also show that mirroring leaves the run's advance width
            // unchanged.
            ASSERT_EQ(ornamented->w, plain->w) << run.latin;
            ASSERT_EQ(ornamented->h, plain->h) << run.latin;
            const std::vector<int> offsets = lettering::glyph_advances(
                lettering::font_for_step(letters, run.step, k), run.latin);
            // Maps each pixel column to the mirrored position whose cell covers it, or -1 for
            // none. A cell runs from its own offset to the next one, so the offsets need an entry
            // after the last glyph; the extra bound keeps a cell that is wider than the raster
            // inside the table.
            std::vector<int> cell_of(static_cast<std::size_t>(plain->w), -1);
            for (const int p : run.mirrored) {
                for (int x = offsets[static_cast<std::size_t>(p)];
                     x < offsets[static_cast<std::size_t>(p) + 1] && x < plain->w; ++x) {
                    cell_of[static_cast<std::size_t>(x)] = p;
                }
            }
            long outside_changes = 0;
            std::map<int, long> inside_changes;
            for (int y = 0; y < plain->h; ++y) {
                for (int x = 0; x < plain->w; ++x) {
                    const int p = cell_of[static_cast<std::size_t>(x)];
                    const bool same =
                        testing::raw_pixel(*plain, x, y) == testing::raw_pixel(*ornamented, x, y);
                    if (p < 0) {
                        // Outside the cells the raw pixels must be identical. Inside them only
                        // alpha differences are counted, because the letter's shape is carried by
                        // its coverage and the ink is the same.
                        outside_changes += same ? 0 : 1;
                    } else if (pixel_alpha(*plain, x, y) != pixel_alpha(*ornamented, x, y)) {
                        ++inside_changes[p];
                    }
                }
            }
            EXPECT_EQ(outside_changes, 0) << run.latin << " at scale " << k;
            for (const int p : run.mirrored) {
                // Changes are kept per position, so one letter left upright is caught even when
                // others in the run were flipped. A position with no entry in the map reads as 0
                // and fails.
                EXPECT_GT(inside_changes[p], 0) << run.latin << " position " << p << " at scale "
                                                << k << " still stands upright";
            }
        }
    }
}

}  // namespace
}  // namespace ntk::screen_title

namespace ntk::screen_title {
namespace {

TEST(TitleRuns, TheBeginRowNamesAnyModeButTheMarathonAndFitsInTheMenuStep) {
    lettering::LetteringCache letters;
    const std::string_view step = menu_step(letters);
    SettingsView view = settings_view::DEFAULT_VIEW;
    // The step is fetched once, before the loop, and every mode must use it, so choosing another
    // mode cannot resize the menu.
    for (const run::Mode mode : run::ALL_MODES) {
        SCOPED_TRACE(std::string(run::name(mode)));
        view.mode = mode;
        const TitleRun begin = menu_row_runs(letters, view)[0];
        EXPECT_EQ(begin.latin, begin_run(mode).latin);
        EXPECT_EQ(begin.step, step);
        // Entry 3 of the full list and entry 0 of the menu rows are the same run reached by two
        // functions, so both have to follow the mode.
        EXPECT_EQ(title_runs(letters, view)[3], begin);
        EXPECT_LE(begin.x + lettering::step_text_width(letters, step, begin.latin),
                  MENU_ROW_FIELD_RIGHTS[0]);
        // The ornament mirrors every R and N of the row, as on the other rows.
        std::vector<int> ornament;
        // Uses byte indices as positions. That agrees with the code point positions in the run as
        // long as the row's text is ASCII.
        for (std::size_t i = 0; i < begin.latin.size(); ++i) {
            if (begin.latin[i] == 'R' || begin.latin[i] == 'N') {
                ornament.push_back(static_cast<int>(i));
            }
        }
        EXPECT_EQ(begin.mirrored, ornament);
    }
    EXPECT_EQ(begin_run(run::Mode::MARATHON), MENU_RUN);
    EXPECT_NE(SPRINT_BEGIN_RUN.latin.find("SPRINT"), std::string_view::npos);
    EXPECT_NE(ULTRA_BEGIN_RUN.latin.find("ULTRA"), std::string_view::npos);
}

}  // namespace
}  // namespace ntk::screen_title

namespace ntk::screen_title {
namespace {

TEST(TitleText, TheChosenModesBestIsRangedRightOnTheSubtitlesLineAndNothingElseMoves) {
    const std::string dot = "\xC2\xB7";
    struct Case {
        // Empty when there is no result to show. In that case the text is an empty string and the
        // layer has to match the one drawn from the default view.
        std::optional<run::Result> best;
        std::string text;
    };
    // A sprint result is shown by its time and the other modes by their score. For the sprint, 630
    // becomes 0:10.50, as 630 / 60 is 10.5 seconds, and the 4100 does not appear.
    const Case cases[] = {
        {std::nullopt, ""},
        {run::Result{run::Mode::SPRINT, 630, 4100}, "SPRINT BEST " + dot + " TIME 0:10.50"},
        {run::Result{run::Mode::ULTRA, 10800, 123456}, "ULTRA BEST " + dot + " SCORE 123456"},
        {run::Result{run::Mode::MARATHON, 99, 7}, "MARATHON BEST " + dot + " SCORE 7"},
    };
    TitleCaches caches;
    for (const int k : SCALES) {
        SurfacePtr without = window_layer(k);
        DRAWERS[2].draw(*without, caches, settings_view::DEFAULT_VIEW);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            SettingsView view = settings_view::DEFAULT_VIEW;
            // Only the result is set and the view's mode stays at its default, so the name in the
            // text has to come from the result itself.
            view.best = c.best;
            EXPECT_EQ(best_text(view), c.text);
            SurfacePtr with = window_layer(k);
            DRAWERS[2].draw(*with, caches, view);
            // Comparing with the layer drawn without a result isolates the new text. If its
            // arrival moved any other run, the box would grow past the limits checked below.
            const SDL_Rect changed = difference_box(*without, *with);
            if (!c.best) {
                EXPECT_EQ(changed.w, 0);
                continue;
            }
            // Inside the subtitle's box, clear of the subtitle, ending near the box's right.
            EXPECT_TRUE(contains(render::device_rect(SUBTITLE_BOX, k), changed));
            // Measured at scale 1 and then multiplied, like the layout constants, to give the
            // subtitle's right end in device pixels.
            const int subtitle_end =
                (SUBTITLE_BOX.x + width_of(caches.letters, SUBTITLE_RUN.step, SUBTITLE_RUN.latin)) *
                k;
            EXPECT_GT(changed.x, subtitle_end);
            // The text's last ink must fall within 8 logical pixels of the box's right edge. That
            // allows for the blank space after the last glyph and still fails for text set from
            // the left.
            EXPECT_GT(changed.x + changed.w, (SUBTITLE_BOX.x + SUBTITLE_BOX.w - 8) * k);
        }
    }
}

}  // namespace
}  // namespace ntk::screen_title
