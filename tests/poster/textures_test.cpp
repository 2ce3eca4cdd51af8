/*
 * Checks the print-like surface treatments pixel by pixel: halftone dots, paper grain, aged wash,
 * distressed edges and off-register colour plates. Most tests paint a surface of known content,
 * run one treatment, then compare the result with the layer or tile the treatment is built from,
 * with separately computed colours, or with fixed figures. Rects are in logical units while
 * surfaces and layers are in device pixels, so at scale k a logical (x, y) is looked up at (x * k,
 * y * k). The patterns are anchored at the window origin rather than at the rect being drawn, and
 * many index calculations below depend on that.
 */
#include "poster/textures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "poster/theme.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::textures {
namespace {

using testing::channel_distance;
using testing::exact_over;
using testing::filled_surface;
using testing::make_surface;
using testing::noise_surface;
using testing::pixel_alpha;
using testing::pixel_rgb;
using testing::SurfacePtr;
using theme::RGB;

// Every test draws with a cache of its own, so a cache hit is never an accident of order.
class Textures : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test and for each parameter value, so this
    // starts empty every time. Calls within one test do share it, which the caching tests use.
    TextureCache cache;
};

// 'x' where the layer is dotted, '.' where it is clean.
std::string mask_row(const SDL_Surface& layer, int y) {
    std::string row;
    for (int x = 0; x < layer.w; ++x) {
        // A non-zero alpha of whatever strength counts as a dot, so the row strings below pin the
        // shape of the screen and not its opacity.
        row += pixel_alpha(layer, x, y) > 0 ? 'x' : '.';
    }
    return row;
}

using testing::same_pixels;

// Compares colour only: a pixel whose alpha alone changed is not counted, nor is one that was
// written with the colour it already had. The second case is how black dots on a black ground come
// out as zero.
long count_changed(const SDL_Surface& surface, const RGB& ground) {
    long changed = 0;
    for (int y = 0; y < surface.h; ++y) {
        for (int x = 0; x < surface.w; ++x) {
            changed += pixel_rgb(surface, x, y) == ground ? 0 : 1;
        }
    }
    return changed;
}

// ---- Shared helpers -----------------------------------------------------------------

TEST_F(Textures, HalftoneBlendsTheDotInkOnceOverEveryByteAtEitherScale) {
    // Layer pixels carry the ink colour whether dotted or clean, so a 1x1 layer is enough to read
    // it. The strength comes from the real layer's alpha further down.
    const Uint32 ink = testing::raw_pixel(*halftone_layer(cache, Rect{0, 0, 1, 1}), 0, 0);
    for (const int k : {1, 2}) {
        const Rect rect{5, 3, 40, 20};
        // The surface is larger than the scaled rect on all four sides: at k = 1 the rect covers x
        // 5..44 of 60 and y 3..22 of 30. The loop therefore also checks the surrounding pixels
        // that must not be written.
        const auto dest = noise_surface(rect.w * k + 20, rect.h * k + 10, SDL_PIXELFORMAT_ARGB8888,
                                        static_cast<unsigned>(k));
        // Same size, format and seed as dest, so it stands for the pixels as they were before the
        // dots went on.
        const auto before =
            noise_surface(dest->w, dest->h, SDL_PIXELFORMAT_ARGB8888, static_cast<unsigned>(k));
        apply_halftone(render::Canvas(*dest), cache, rect, std::nullopt, true, k);
        const auto layer = halftone_layer(cache, rect, true, k);
        for (int y = 0; y < dest->h; ++y) {
            for (int x = 0; x < dest->w; ++x) {
                const int lx = x - rect.x * k;
                const int ly = y - rect.y * k;
                const bool in_layer = lx >= 0 && ly >= 0 && lx < layer->w && ly < layer->h;
                // Pixels outside the layer are handled as if the layer were clean there, so one
                // formula covers the whole surface.
                const int alpha = in_layer ? pixel_alpha(*layer, lx, ly) : 0;
                const Uint32 under = testing::raw_pixel(*before, x, y);
                // A clean pixel must keep its raw value, alpha byte included. A dotted one must
                // equal a single exact blend, with no tolerance, so a second rounding step in the
                // blend would show up here.
                const Uint32 expected =
                    alpha == 0 ? under : exact_over(ink, under, static_cast<Uint32>(alpha));
                ASSERT_EQ(testing::raw_pixel(*dest, x, y), expected) << x << "," << y << " k " << k;
            }
        }
    }
}

// The stack lays the page's dots and grain in one sweep; it must be the two passes exactly.
struct SweepCase {
    // Becomes the suffix of the generated test's name, so it has to be unique within the list and
    // made of letters, digits and underscores.
    const char* name;
    int scale;
    // In logical units. The box gets no dots, and its grain is laid at GRAIN_ALPHA_QUIET instead
    // of GRAIN_ALPHA. With nullopt the whole window is treated alike.
    std::optional<Rect> quiet_box;
    std::optional<SDL_Rect> clip;  // in device pixels
    Uint32 format;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter by name in
// its messages.
void PrintTo(const SweepCase& c, std::ostream* out) {
    *out << c.name;
}

class HalftoneAndGrainSweep : public Textures, public ::testing::WithParamInterface<SweepCase> {};

// Starts two surfaces from the same noise, runs the combined sweep on one and the separate passes
// on the other, and demands identical pixels. Noise matters here: on a flat ground, a mistake that
// depends on the value underneath could go unnoticed.
TEST_P(HalftoneAndGrainSweep, EqualsTheHalftoneThenTheGrainPasses) {
    const SweepCase& c = GetParam();
    const Rect window{0, 0, 1280, 800};
    const auto swept = noise_surface(1280 * c.scale, 800 * c.scale, c.format, 11);
    const auto passes = noise_surface(1280 * c.scale, 800 * c.scale, c.format, 11);
    // Both surfaces need the same clip, otherwise the comparison would fail on pixels that only
    // one side was allowed to write.
    if (c.clip) {
        SDL_SetClipRect(swept.get(), &*c.clip);
        SDL_SetClipRect(passes.get(), &*c.clip);
    }
    apply_halftone_and_grain(render::Canvas(*swept), cache, window, c.quiet_box, c.scale);

    // The order is part of the contract. Blending and saturating addition both round or clamp, so
    // grain laid before the dots could give different bytes.
    apply_halftone(render::Canvas(*passes), cache, window, c.quiet_box, true, c.scale);
    // subtract returns the whole window as one part when there is no box, so this loop needs no
    // special case. The parts do not overlap, so no pixel is grained twice.
    for (const Rect& part : subtract(window, c.quiet_box)) {
        apply_grain(render::Canvas(*passes), cache, part, GRAIN_ALPHA, c.scale);
    }
    if (c.quiet_box) {
        apply_grain(render::Canvas(*passes), cache, *c.quiet_box, GRAIN_ALPHA_QUIET, c.scale);
    }
    EXPECT_TRUE(same_pixels(*swept, *passes));
}

// The box spans x 392..703 and y 104..727 in logical units. At scale 2 its left edge is device
// column 784, which the clip covering columns 701..1217 straddles. The clip at (400, 110) lies
// wholly inside the box, and the one at (350, 90), 400 wide and 60 high, crosses the box's left,
// right and top edges.
INSTANTIATE_TEST_SUITE_P(
    Cases, HalftoneAndGrainSweep,
    ::testing::Values(
        SweepCase{"whole_window", 1, std::nullopt, std::nullopt, SDL_PIXELFORMAT_ARGB8888},
        SweepCase{"quiet_playfield", 1, PLAYFIELD_INNER_BOX, std::nullopt, SDL_PIXELFORMAT_RGB888},
        SweepCase{"quiet_playfield_at_scale_two", 2, PLAYFIELD_INNER_BOX, std::nullopt,
                  SDL_PIXELFORMAT_RGB888},
        SweepCase{"clipped_across_the_box_edge", 2, PLAYFIELD_INNER_BOX,
                  SDL_Rect{701, 333, 517, 203}, SDL_PIXELFORMAT_ARGB8888},
        SweepCase{"clipped_inside_the_box", 1, PLAYFIELD_INNER_BOX, SDL_Rect{400, 110, 33, 7},
                  SDL_PIXELFORMAT_ARGB8888},
        SweepCase{"another_layout", 1, PLAYFIELD_INNER_BOX, SDL_Rect{350, 90, 400, 60},
                  SDL_PIXELFORMAT_ABGR8888}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

TEST_F(Textures, Alpha8RoundsHalfToEven) {
    // Each expected value is alpha * 255 taken to the nearest whole number: 0.22 gives 56.1 and so
    // 56, 0.18 gives 45.9 and so 46, 0.45 gives 114.75 and so 115. Plain truncation would fail on
    // the last two.
    const std::pair<double, int> cases[] = {{0.22, 56},  {0.35, 89}, {0.18, 46}, {0.20, 51},
                                            {0.45, 115}, {0.0, 0},   {1.0, 255}};
    for (const auto& [alpha, expected] : cases) {
        EXPECT_EQ(alpha8(alpha), expected) << alpha;
    }
}

TEST_F(Textures, CompositeRoundsOnce) {
    const RGB cream = theme::rgb("paper.cream");
    const RGB red = theme::rgb("ink.red");
    const RGB black = theme::rgb("ink.black");
    EXPECT_EQ(composite(cream, theme::rgb("paper.shadow"), 0.18), (RGB{226, 209, 178}));
    // Ties the aged paper colour to its three constants, so they can be retuned without touching
    // this line, unlike the literal colours around it.
    EXPECT_EQ(aged_paper_rgb(), composite(theme::rgb(AGED_PAPER_GROUND), theme::rgb(AGED_PAPER_INK),
                                          AGED_PAPER_ALPHA));
    EXPECT_EQ(composite(cream, black, 0.22), (RGB{190, 176, 150}));
    EXPECT_EQ(registration_fringe_rgb(cream), theme::rgb("#DFA087"));
    // Alpha is the weight of the second colour. The two end points must return one input
    // unchanged, with no rounding drift.
    EXPECT_EQ(composite(red, black, 0.0), red);
    EXPECT_EQ(composite(red, black, 1.0), black);
}

// Parts come back in a fixed order: the full-width band above the hole, the full-width band below
// it, then the pieces to its left and right at the hole's own height. Vectors are compared, so the
// order counts, and empty parts must be left out.
TEST_F(Textures, SubtractYieldsTheRectMinusTheHole) {
    const Rect rect{0, 0, 100, 50};
    struct Case {
        std::optional<Rect> hole;
        std::vector<Rect> parts;
    };
    // For the 20x20 hole at (10, 10) the areas are 1000 + 2000 + 200 + 1400 = 4600, which is 5000
    // less the hole's 400, so nothing overlaps or goes missing. The last hole sticks out at the
    // top and right, is cut down to x 90..99 and y 0..14, and so leaves only a bottom and a left
    // part.
    const Case cases[] = {
        {std::nullopt, {rect}},
        {Rect{100, 0, 10, 10}, {rect}},  // touches the right edge only
        {Rect{0, 50, 10, 10}, {rect}},   // touches the bottom edge only
        {Rect{-10, -10, 200, 200}, {}},  // covers it
        {rect, {}},
        {Rect{10, 10, 20, 20},
         {{0, 0, 100, 10}, {0, 30, 100, 20}, {0, 10, 10, 20}, {30, 10, 70, 20}}},
        {Rect{90, -5, 30, 20}, {{0, 15, 100, 35}, {0, 0, 90, 15}}},  // clipped to the rect
    };
    for (const Case& c : cases) {
        EXPECT_EQ(subtract(rect, c.hole), c.parts);
    }
    // The same rule on the real layout: the box is 704 - 392 = 312 wide and 728 - 104 = 624 high.
    // Moving the playfield box means updating these figures.
    EXPECT_EQ(
        subtract(Rect{0, 0, 1280, 800}, PLAYFIELD_INNER_BOX),
        (std::vector<Rect>{
            {0, 0, 1280, 104}, {0, 728, 1280, 72}, {0, 104, 392, 624}, {704, 104, 576, 624}}));
}

// ---- Halftone -----------------------------------------------------------------------

TEST_F(Textures, HalftoneMaskRowsAtScaleOne) {
    const auto layer = halftone_layer(cache, Rect{0, 0, 24, 12});
    ASSERT_EQ(layer->w, 24);
    ASSERT_EQ(layer->h, 12);
    // One string per row, two or three to a source line, read left to right. The rect starts at
    // the window origin, so these rows also fix the phase of the screen.
    const char* rows[] = {
        "xx..xxx...........xx...x", "x...xxxx..xxx..........x", "....xxxx..xxx...........",
        ".....x....xxxx..xxx.....", "..........xxx..xxxx...xx", "...xx...........xxx..xxx",
    };
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(mask_row(*layer, y), rows[y]) << "row " << y;
    }
}

TEST_F(Textures, HalftoneMaskRowsAtScaleTwoAreNativeNotUpscaled) {
    // A 12x6 logical rect at scale 2 gives a 24x12 layer, the same size as the scale-one case but
    // covering a quarter of the area.
    const auto layer = halftone_layer(cache, Rect{0, 0, 12, 6}, true, 2);
    ASSERT_EQ(layer->w, 24);
    ASSERT_EQ(layer->h, 12);
    // Device rows 0 and 1 differ: the gap after the first run is five pixels in one and four in
    // the other. An enlarged scale-one mask would repeat its rows in identical pairs, so these
    // rows can only come from a screen computed at device resolution.
    const char* rows[] = {
        "xxxx.....xxxxxx.........",
        "xxxx....xxxxxxx.........",
        "xxx.....xxxxxxxx......xx",
        "xx......xxxxxxxx....xxxx",
    };
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(mask_row(*layer, y), rows[y]) << "device row " << y;
    }
}

TEST_F(Textures, HalftoneLayerIsInkBlackAtTheDotAlpha) {
    const auto layer = halftone_layer(cache, Rect{3, 5, 40, 30}, true, 2);
    ASSERT_EQ(layer->w, 80);
    ASSERT_EQ(layer->h, 60);
    // Without an alpha channel the alphas gathered below would say nothing about where the dots
    // are.
    ASSERT_NE(layer->format->Amask, 0u);
    std::map<int, int> alphas;
    for (int y = 0; y < layer->h; ++y) {
        for (int x = 0; x < layer->w; ++x) {
            // Clean pixels must hold the ink colour too, at alpha 0. Dotted and clean then differ
            // in alpha alone.
            EXPECT_EQ(pixel_rgb(*layer, x, y), theme::rgb(HALFTONE_INK));
            ++alphas[pixel_alpha(*layer, x, y)];
        }
    }
    // Exactly two alphas occur, so dots have hard edges with no partly covered pixels. Tests that
    // sort pixels into clean or dotted rely on this.
    EXPECT_EQ(alphas.size(), 2u);
    EXPECT_TRUE(alphas.contains(0) && alphas.contains(alpha8(HALFTONE_ALPHA)));
}

// The parameter is the scale k.
class HalftoneAtScale : public Textures, public ::testing::WithParamInterface<int> {};

TEST_P(HalftoneAtScale, NeighbouringLayersContinueOneScreen) {
    const int k = GetParam();
    const auto whole = halftone_layer(cache, Rect{0, 0, 48, 36}, true, k);
    // Starts at an offset of (17, 11), so a screen restarted at each rect's corner would not line
    // up with the whole. Adjoining layers would then show a seam.
    const auto part = halftone_layer(cache, Rect{17, 11, 20, 13}, true, k);
    for (int y = 0; y < part->h; ++y) {
        for (int x = 0; x < part->w; ++x) {
            ASSERT_EQ(testing::raw_pixel(*part, x, y),
                      testing::raw_pixel(*whole, x + 17 * k, y + 11 * k))
                << x << "," << y;
        }
    }
}

TEST_P(HalftoneAtScale, WholeWindowLeavesTheExcludedBoxUntouched) {
    const int k = GetParam();
    const auto window = filled_surface(1280 * k, 800 * k, "paper.cream");
    apply_halftone(render::Canvas(*window), cache, Rect{0, 0, 1280, 800}, PLAYFIELD_INNER_BOX, true,
                   k);

    // The box in device pixels, since the loop below walks the surface and not the logical window.
    const SDL_Rect box = render::device_rect(PLAYFIELD_INNER_BOX, k);
    const RGB cream = theme::rgb("paper.cream");
    const RGB dotted =
        composite(theme::rgb("paper.cream"), theme::rgb(HALFTONE_INK), HALFTONE_ALPHA);
    // Counters instead of an assertion per pixel: a failure gives one total for the surface rather
    // than a message for each wrong pixel.
    long inside_changed = 0;
    long outside_dotted = 0;
    long other = 0;
    for (int y = 0; y < window->h; ++y) {
        for (int x = 0; x < window->w; ++x) {
            const RGB value = pixel_rgb(*window, x, y);
            const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
            if (inside) {
                inside_changed += value == cream ? 0 : 1;
            } else if (value != cream) {
                // One level of slack per channel, because the blend into an 8-bit surface may
                // round differently from composite.
                channel_distance(value, dotted) <= 1 ? ++outside_dotted : ++other;
            }
        }
    }
    EXPECT_EQ(inside_changed, 0);
    EXPECT_EQ(other, 0) << "a pixel is either clean or dotted";
    // The dotted share is measured against the area outside the box only. At k = 1 that is
    // 1,024,000 - 194,688 = 829,312 pixels. Counting the box in would pull the share below the
    // expected figure.
    const double outside =
        static_cast<double>(window->w) * window->h - static_cast<double>(box.w) * box.h;
    // The target is about 0.349, the share that a disc of radius 2 takes of a 6x6 cell. The slack
    // allows for dots cut off at the edges of the window and the box.
    EXPECT_NEAR(outside_dotted / outside, std::numbers::pi * 4.0 / 36.0, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Scales, HalftoneAtScale, ::testing::Values(1, 2));

TEST_F(Textures, HalftoneCoverage) {
    const Rect tile{0, 0, 256, 256};
    // The tolerance is tighter than one pixel: in a 256x256 tile a pixel weighs 1 / 65536, about
    // 0.000015. Any change to the dot shape or grid is likely to need new figures here.
    EXPECT_NEAR(halftone_coverage(cache, tile), 0.34908, 0.000005);
    EXPECT_NEAR(halftone_coverage(cache, tile, true, 2), 0.34913, 0.000005);
    EXPECT_NEAR(halftone_coverage(cache, tile, false), 0.50258, 0.000005);
    // The default is the smaller, floor-bearing radius, and passing false selects the larger one.
    // The coverage figures above follow the same switch.
    EXPECT_EQ(halftone_radius(), HALFTONE_FLOOR_RADIUS_PX);
    EXPECT_EQ(halftone_radius(false), HALFTONE_MAX_RADIUS_PX);

    // Coverage is measured again on painted pixels, so the drawing path is held to the same
    // density as the layer it draws from.
    const auto surface = filled_surface(512, 512, "paper.cream");
    apply_halftone(render::Canvas(*surface), cache, Rect{0, 0, 512, 512});
    const double share =
        static_cast<double>(count_changed(*surface, theme::rgb("paper.cream"))) / (512.0 * 512);
    EXPECT_NEAR(share, std::numbers::pi * 4.0 / 36.0, 0.005);
}

// Share of dotted pixels in each aligned 16x16 patch of (0, 0, 256, 256).
std::vector<double> patch_shares(TextureCache& cache, bool floor_bearing) {
    const auto layer = halftone_layer(cache, Rect{0, 0, 256, 256}, floor_bearing);
    std::vector<double> shares;
    // Walks 16 by 16 patches, row by row, and so returns 256 shares.
    for (int py = 0; py < 256; py += 16) {
        for (int px = 0; px < 256; px += 16) {
            int dotted = 0;
            for (int y = py; y < py + 16; ++y) {
                for (int x = px; x < px + 16; ++x) {
                    dotted += pixel_alpha(*layer, x, y) > 0 ? 1 : 0;
                }
            }
            // The divisor is the 16 * 16 pixels of one patch.
            shares.push_back(dotted / 256.0);
        }
    }
    return shares;
}

TEST_F(Textures, FloorRadiusKeepsEveryPatchMostlyClean) {
    const std::vector<double> floor_shares = patch_shares(cache, true);
    const double densest = *std::max_element(floor_shares.begin(), floor_shares.end());
    // The limit is the rule to keep and the next figure is the present value: 0.395 matches 101
    // dotted pixels out of 256. With a tolerance of 0.001, 100 or 102 pixels would already fail.
    EXPECT_LE(densest, 0.5);
    EXPECT_NEAR(densest, 0.395, 0.001);

    const std::vector<double> max_shares = patch_shares(cache, false);
    const auto mostly_dotted =
        std::count_if(max_shares.begin(), max_shares.end(), [](double s) { return s > 0.5; });
    // 128 is half of the 256 patches. This shows that the limit above is met because of the
    // smaller radius and not because any radius would pass.
    EXPECT_GT(mostly_dotted, 128) << "at the decorative radius most patches are dotted";
}

TEST_F(Textures, DottedPixelOverEachGroundIsTheCompositeWithinOneLevel) {
    const std::string grounds[] = {"paper.cream", "paper.bone",   "paper.shadow",
                                   "ink.red",     "ink.red.deep", "ink.black"};
    const auto layer = halftone_layer(cache, Rect{0, 0, 24, 12});
    // Stops the test early if the screen's phase ever moves, since the colour checks below take
    // this pixel as dotted and (2, 0) as clean.
    ASSERT_GT(pixel_alpha(*layer, 0, 0), 0);  // (0, 0) is dotted
    for (const std::string& ground : grounds) {
        const auto surface = filled_surface(24, 12, ground);
        apply_halftone(render::Canvas(*surface), cache, Rect{0, 0, 24, 12});
        const RGB expected =
            composite(theme::rgb(ground), theme::rgb(HALFTONE_INK), HALFTONE_ALPHA);
        EXPECT_LE(channel_distance(pixel_rgb(*surface, 0, 0), expected), 1) << ground;
        EXPECT_EQ(pixel_rgb(*surface, 2, 0), theme::rgb(ground)) << ground << " clean pixel";

        // A rect of its own shades the same pixel the same way.
        const auto narrow = filled_surface(24, 12, ground);
        // Only three pixels wide and one high, so a blend that handles short runs by another route
        // must still produce the same colour.
        apply_halftone(render::Canvas(*narrow), cache, Rect{0, 0, 3, 1});
        EXPECT_EQ(pixel_rgb(*narrow, 0, 0), pixel_rgb(*surface, 0, 0)) << ground;
    }
    // Dots over their own ink leave no trace, which means the blend adds no rounding error when
    // both colours are equal.
    const auto black = filled_surface(24, 12, "ink.black");
    apply_halftone(render::Canvas(*black), cache, Rect{0, 0, 24, 12});
    EXPECT_EQ(count_changed(*black, theme::rgb("ink.black")), 0);

    // Over the aged wash, text contrast drops from 12.09:1 to 7.71:1 on a dotted pixel.
    const auto wash = filled_surface(24, 12, theme::Color(aged_paper_rgb()));
    apply_halftone(render::Canvas(*wash), cache, Rect{0, 0, 24, 12});
    EXPECT_NEAR(theme::contrast_ratio("ink.black", aged_paper_rgb()), 12.09, 0.005);
    // Wider tolerance than the line above: this ratio is taken from a blended 8-bit pixel, where
    // one level of rounding already shifts it slightly.
    EXPECT_NEAR(theme::contrast_ratio("ink.black", pixel_rgb(*wash, 0, 0)), 7.71, 0.05);
}

// The treatments composite with their own loops, so they must honour the clip as a blit does.
TEST_F(Textures, TreatmentsWriteNothingOutsideTheClip) {
    // Covers x 37..86 and y 21..50, well inside the surface, so a treatment that ignored the clip
    // could overrun it on every side.
    const SDL_Rect clip{37, 21, 50, 30};
    const auto inside = [&](int x, int y) {
        return x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h;
    };
    const auto plate = filled_surface(200, 100, "ink.red");
    // std::function lets lambdas of different types share one array. They hold the cache and the
    // plate by reference, so both must outlive the loop.
    const std::function<void(const render::Canvas&)> treatments[] = {
        [&](const render::Canvas& dest) {
            apply_halftone(dest, cache, Rect{0, 0, 200, 100});
        },
        [&](const render::Canvas& dest) {
            apply_registration(dest, cache, *plate, Rect{0, 0, 200, 100}, "all");
        },
        [&](const render::Canvas& dest) {
            // With the 3 pixel band, this rect's left edge is at x 30..32 and its right edge at x
            // 67..69, while the top and bottom bands miss the clip's rows. Only the right edge can
            // change pixels inside the clip, so moving either rect may break the final check.
            apply_distress_edge(dest, cache, Rect{30, 15, 40, 40}, theme::rgb("ink.blue"));
        },
    };
    for (const auto& treat : treatments) {
        // A new surface for each treatment, so changes left by one cannot satisfy the check for
        // the next.
        const auto dest = filled_surface(200, 100, "paper.cream");
        SDL_SetClipRect(dest.get(), &clip);
        treat(render::Canvas(*dest));
        long changed_inside = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                const bool changed = pixel_rgb(*dest, x, y) != theme::rgb("paper.cream");
                ASSERT_FALSE(changed && !inside(x, y)) << x << "," << y;
                changed_inside += changed ? 1 : 0;
            }
        }
        // Guards against an empty pass: a treatment that drew nothing at all would also write
        // nothing outside the clip.
        EXPECT_GT(changed_inside, 0);
    }
}

TEST_F(Textures, EmptyOrOffSurfaceRectsDrawNothing) {
    const auto dest = filled_surface(64, 64, "paper.cream");
    // A zero width, a negative width, and a valid size lying wholly off the 64x64 surface. All
    // three must be ignored without an error.
    for (const Rect& rect : {Rect{10, 10, 0, 20}, Rect{10, 10, -5, 20}, Rect{500, 500, 40, 40}}) {
        apply_halftone(render::Canvas(*dest), cache, rect);
        apply_grain(render::Canvas(*dest), cache, rect);
        apply_distress_edge(render::Canvas(*dest), cache, rect, theme::rgb("ink.blue"));
    }
    // The plate lands at the rect's origin whatever its size: off the surface, nothing.
    apply_registration(render::Canvas(*dest), cache, *filled_surface(64, 64, "ink.red"),
                       Rect{500, 500, 64, 64}, "plate");
    // One count covers all the calls above, because they share the surface.
    EXPECT_EQ(count_changed(*dest, theme::rgb("paper.cream")), 0);
}

TEST_F(Textures, HalftoneLayersAreCachedPerRectRadiusAndScale) {
    const Rect rect{0, 0, 30, 20};
    // The comparisons below are between handles and not pixels: equal means the cache returned the
    // same layer, unequal means a separate one was built. Radius and scale must both be part of
    // the lookup, or a layer of the wrong pattern or size would be drawn.
    const auto first = halftone_layer(cache, rect);
    EXPECT_EQ(halftone_layer(cache, rect), first);
    EXPECT_NE(halftone_layer(cache, rect, false), first);
    EXPECT_NE(halftone_layer(cache, rect, true, 2), first);
    TextureCache fresh;
    EXPECT_NE(halftone_layer(fresh, rect), first);
}

// ---- Grain --------------------------------------------------------------------------

TEST_F(Textures, GrainDeviationsAreBalanced) {
    // The tile's 65,536 cells are shared equally among 128 values, -64..-1 and 1..64, at 512 cells
    // each. Equal counts of d and -d give the zero sum, which keeps grain from lightening or
    // darkening the page overall.
    const std::vector<int> deviations = _grain_deviations(GRAIN_TILE_PX, GRAIN_AMPLITUDE);
    ASSERT_EQ(deviations.size(), 65536u);
    std::map<int, int> counts;
    long sum = 0;
    for (const int d : deviations) {
        ++counts[d];
        sum += d;
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(counts.size(), 128u);
    for (const auto& [d, count] : counts) {
        // Zero is excluded, so at full strength every pixel moves. The clip test below counts on
        // that.
        EXPECT_TRUE(d != 0 && std::abs(d) <= 64);
        EXPECT_EQ(count, 512) << d;
    }
    // 10x10 is 100 cells, too few to hold the 128 values once each, so the balance cannot be met
    // and the call must throw.
    EXPECT_THROW(_grain_deviations(10, 64), std::invalid_argument);
}

TEST_F(Textures, GrainTilesAreCachedOpaquePairsReplicatedAtScaleTwo) {
    const GrainTiles one = grain_tiles(cache);
    EXPECT_EQ(grain_tiles(cache).additive, one.additive);
    EXPECT_EQ(one.additive->w, GRAIN_TILE_PX);
    // The tiles carry no alpha channel: the sign of the grain is held by which tile is non-zero,
    // and its strength is already worked into the values.
    EXPECT_EQ(one.additive->format->Amask, 0u);
    EXPECT_EQ(one.subtractive->format->Amask, 0u);

    const GrainTiles two = grain_tiles(cache, GRAIN_ALPHA, 2);
    ASSERT_EQ(two.additive->w, 2 * GRAIN_TILE_PX);
    std::map<int, int> values;
    for (int y = 0; y < GRAIN_TILE_PX; ++y) {
        for (int x = 0; x < GRAIN_TILE_PX; ++x) {
            const RGB plus = pixel_rgb(*one.additive, x, y);
            const RGB minus = pixel_rgb(*one.subtractive, x, y);
            // A pixel is brightened or darkened but not both. That is why plus.r - minus.r
            // recovers the signed step, and why adding before subtracting does not upset the
            // result.
            ASSERT_TRUE(plus.r == 0 || minus.r == 0) << "one sign per pixel";
            ASSERT_TRUE(plus.r == plus.g && plus.g == plus.b) << "grey";
            ++values[plus.r - minus.r];
            // Each tile pixel fills a 2x2 block at scale 2, so the grain keeps its apparent size,
            // unlike the halftone, which is recomputed at device resolution.
            for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                ASSERT_EQ(pixel_rgb(*two.additive, 2 * x + dx, 2 * y + dy), plus);
                ASSERT_EQ(pixel_rgb(*two.subtractive, 2 * x + dx, 2 * y + dy), minus);
            }
        }
    }
    // Tiles of one flat value would pass all the checks above, so at least two different steps are
    // required.
    EXPECT_GT(values.size(), 1u);
}

TEST_F(Textures, GrainTilesSaturateRatherThanWrapAtHighStrength) {
    const GrainTiles tiles = grain_tiles(cache, 5.0);
    int smallest = 255;
    int largest = 0;
    for (int y = 0; y < GRAIN_TILE_PX; ++y) {
        for (int x = 0; x < GRAIN_TILE_PX; ++x) {
            // One of the two tiles is zero at each pixel, so the larger value is the size of the
            // step whatever its sign.
            const int level =
                std::max(pixel_rgb(*tiles.additive, x, y).r, pixel_rgb(*tiles.subtractive, x, y).r);
            smallest = std::min(smallest, level);
            largest = std::max(largest, level);
        }
    }
    EXPECT_EQ(smallest, 5);  // |d| = 1
    // The largest deviation gives 64 * 5 = 320, which must stop at 255. Wrapping to eight bits
    // would leave 64.
    EXPECT_EQ(largest, 255);
}

// Exact results for one strength. Steps are |d| * alpha to the nearest whole number, with |d|
// evenly spread over 1..64. At 0.08, values up to 6 round to nothing, so 58 of 64 change, which is
// 0.90625; the largest step is 5.12, so 5; and the steps add up to 166, giving a mean of 166 / 64
// = 2.59375.
struct GrainFigures {
    double alpha;
    double changed_share;
    int max_change;
    double mean_change;
};

void PrintTo(const GrainFigures& figures, std::ostream* out) {
    *out << "alpha " << figures.alpha;
}

class GrainStrength : public Textures, public ::testing::WithParamInterface<GrainFigures> {};

TEST_P(GrainStrength, ZeroMeanOverAnAlignedTileAtTheStatedSpread) {
    const GrainFigures figures = GetParam();
    const auto surface = filled_surface(256, 256, "paper.cream");
    // The rect is exactly one tile, aligned to the origin. A partial tile would not hold each
    // deviation equally often, and the sums below would not cancel.
    apply_grain(render::Canvas(*surface), cache, Rect{0, 0, 256, 256}, figures.alpha);

    const RGB cream = theme::rgb("paper.cream");
    long signed_sum[3] = {0, 0, 0};
    long absolute_sum = 0;
    long changed = 0;
    int max_change = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const RGB v = pixel_rgb(*surface, x, y);
            signed_sum[0] += v.r - cream.r;
            signed_sum[1] += v.g - cream.g;
            signed_sum[2] += v.b - cream.b;
            // All three channels must move by the same amount, so the grain changes lightness
            // without adding a tint.
            ASSERT_TRUE(v.r - cream.r == v.g - cream.g && v.g - cream.g == v.b - cream.b);
            const int change = std::abs(v.r - cream.r);
            absolute_sum += change;
            changed += change > 0 ? 1 : 0;
            max_change = std::max(max_change, change);
        }
    }
    // Holds only while no channel of the ground reaches 0 or 255. A clamped step would no longer
    // cancel its opposite.
    EXPECT_EQ(signed_sum[0], 0);
    EXPECT_EQ(signed_sum[1], 0);
    EXPECT_EQ(signed_sum[2], 0);
    const double mean_change = absolute_sum / 65536.0;
    // Exact comparison is possible because the shares are fractions over a power of two, which a
    // double holds without error.
    EXPECT_DOUBLE_EQ(changed / 65536.0, figures.changed_share);
    EXPECT_EQ(max_change, figures.max_change);
    EXPECT_DOUBLE_EQ(mean_change, figures.mean_change);
    // 32.5 is the mean of 1..64, so the quotient recovers the effective strength: 2.59375 / 32.5
    // is about 0.0798 for 0.08.
    EXPECT_NEAR(mean_change / 32.5, figures.alpha, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Strengths, GrainStrength,
                         ::testing::Values(GrainFigures{0.08, 0.90625, 5, 2.59375},
                                           GrainFigures{0.04, 0.8125, 3, 1.265625}));

TEST_F(Textures, GrainAtFullStrengthOnMidGreyMovesByTheDeviationItself) {
    // From 128 the largest moves end at 64 and 192, so nothing saturates and the mean change is
    // the mean deviation itself.
    const auto surface = filled_surface(256, 256, theme::Color(RGB{128, 128, 128}));
    apply_grain(render::Canvas(*surface), cache, Rect{0, 0, 256, 256}, 1.0);
    long absolute_sum = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            absolute_sum += std::abs(pixel_rgb(*surface, x, y).r - 128);
        }
    }
    EXPECT_DOUBLE_EQ(absolute_sum / 65536.0, 32.5);
}

TEST_F(Textures, GrainRepeatsEvery256PixelsAnchoredAtTheWindowOrigin) {
    const auto surface = filled_surface(512, 512, "paper.cream");
    apply_grain(render::Canvas(*surface), cache, Rect{0, 0, 512, 512});
    // Every third row is enough to show the repeat and cuts the number of comparisons.
    for (int y = 0; y < 256; y += 3) {
        for (int x = 0; x < 256; ++x) {
            const Uint32 pixel = testing::raw_pixel(*surface, x, y);
            ASSERT_EQ(testing::raw_pixel(*surface, x + 256, y), pixel);
            ASSERT_EQ(testing::raw_pixel(*surface, x, y + 256), pixel);
            ASSERT_EQ(testing::raw_pixel(*surface, x + 256, y + 256), pixel);
        }
    }
    // A rect grained on its own matches the same pixels of the whole.
    const auto piece = filled_surface(512, 512, "paper.cream");
    // Columns 250..269 cross the tile border at 256, so the piece has to wrap to the start of the
    // tile partway along each row.
    apply_grain(render::Canvas(*piece), cache, Rect{250, 100, 20, 30});
    for (int y = 100; y < 130; ++y) {
        for (int x = 250; x < 270; ++x) {
            ASSERT_EQ(testing::raw_pixel(*piece, x, y), testing::raw_pixel(*surface, x, y));
        }
    }
    EXPECT_EQ(pixel_rgb(*piece, 249, 100), theme::rgb("paper.cream"));
}

TEST_F(Textures, GrainStaysInsideTheClipAndRestoresIt) {
    const auto surface = filled_surface(300, 300, "paper.cream");
    const SDL_Rect clip{40, 50, 60, 70};
    SDL_SetClipRect(surface.get(), &clip);
    apply_grain(render::Canvas(*surface), cache, Rect{0, 0, 300, 300}, 1.0);

    // The caller's clip must survive the call. Code drawing later on the same surface would
    // otherwise be clipped to the wrong area.
    SDL_Rect after{0, 0, 0, 0};
    SDL_GetClipRect(surface.get(), &after);
    EXPECT_TRUE(after.x == clip.x && after.y == clip.y && after.w == clip.w && after.h == clip.h);
    const RGB cream = theme::rgb("paper.cream");
    long outside_changed = 0;
    long inside_changed = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            const bool inside =
                x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h;
            (inside ? inside_changed : outside_changed) +=
                pixel_rgb(*surface, x, y) == cream ? 0 : 1;
        }
    }
    EXPECT_EQ(outside_changed, 0);
    // Full strength and no zero deviation mean that every one of the 4200 clipped pixels changes,
    // so a missed row or column would show.
    EXPECT_EQ(inside_changed, 60 * 70);
}

// Every byte value under every deviation: the packed arithmetic must saturate, never wrap,
// and leave alpha alone, in every pixel layout.
class GrainSaturation : public Textures, public ::testing::WithParamInterface<Uint32> {};

TEST_P(GrainSaturation, AddsThenSubtractsPerChannelWithoutWrapping) {
    const Uint32 format = GetParam();
    const auto surface = make_surface(256, 256, format);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto row = static_cast<Uint8*>(surface->pixels) + y * surface->pitch;
            // Red rises as green falls, and blue follows the row, so neighbouring bytes often sit
            // at opposite ends of their range. A carry leaking from one channel to the next would
            // then show. Writing through Uint32 needs a format of four bytes per pixel, as those
            // listed below are.
            reinterpret_cast<Uint32*>(row)[x] =
                SDL_MapRGBA(surface->format, static_cast<Uint8>(x), static_cast<Uint8>(255 - x),
                            static_cast<Uint8>(y), 200);
        }
    }
    // Two rects, so that short runs (the scalar finish of the packed loop) meet every
    // row's values too.
    apply_grain(render::Canvas(*surface), cache, Rect{0, 0, 3, 256}, 1.0);
    // Starts where the first rect ends. An overlap would apply the grain twice to the shared
    // columns.
    apply_grain(render::Canvas(*surface), cache, Rect{3, 0, 253, 256}, 1.0);
    const GrainTiles tiles = grain_tiles(cache, 1.0);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // The surface is the size of one tile and starts at the origin, so surface and tile
            // coordinates agree and no wrapping is needed.
            const int delta =
                pixel_rgb(*tiles.additive, x, y).r - pixel_rgb(*tiles.subtractive, x, y).r;
            const auto moved = [delta](int c) { return std::clamp(c + delta, 0, 255); };
            ASSERT_EQ(pixel_rgb(*surface, x, y), (RGB{moved(x), moved(255 - x), moved(y)}))
                << x << "," << y;
            // The grain steps are packed over all four bytes, so the alpha byte has to be left out
            // whatever its position in the layout.
            ASSERT_EQ(pixel_alpha(*surface, x, y), 200);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GrainSaturation,
                         ::testing::Values(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888,
                                           SDL_PIXELFORMAT_RGBA8888),
                         [](const ::testing::TestParamInfo<Uint32>& info) {
                             // "ARGB8888" out of "SDL_PIXELFORMAT_ARGB8888".
                             const std::string name = SDL_GetPixelFormatName(info.param);
                             // Keeps what follows the last underscore. If there were none, rfind
                             // would return npos, adding one would wrap to 0, and the whole name
                             // would be kept.
                             return name.substr(name.rfind('_') + 1);
                         });

TEST_F(Textures, GrainAtScaleTwoIsTheScaleOneGrainPixelDoubled) {
    const auto one = filled_surface(1280, 800, "paper.bone");
    const auto two = filled_surface(2560, 1600, "paper.bone");
    // Columns 100..399 and rows 200..459 both cross a tile border at 256, so the repeat is
    // compared at both scales as well.
    const Rect rect{100, 200, 300, 260};
    apply_grain(render::Canvas(*one), cache, rect);
    apply_grain(render::Canvas(*two), cache, rect, GRAIN_ALPHA, 2);
    // Reaches ten pixels beyond the rect on each side, so the untouched surroundings are compared
    // too. Two opposite corners of each 2x2 block are checked.
    for (int y = 190; y < 470; ++y) {
        for (int x = 90; x < 410; ++x) {
            const RGB expected = pixel_rgb(*one, x, y);
            ASSERT_EQ(pixel_rgb(*two, 2 * x, 2 * y), expected);
            ASSERT_EQ(pixel_rgb(*two, 2 * x + 1, 2 * y + 1), expected);
        }
    }
}

// ---- Aged wash and distressed edge ---------------------------------------------------

TEST_F(Textures, AgedWashIsOneFlatColourAtEitherScale) {
    for (const int k : {1, 2}) {
        const auto surface = filled_surface(1280 * k, 800 * k, "ink.blue");
        // No scale is passed, so the call has to work it out from the surface, which is why the
        // surface has the full window size at each k.
        apply_aged_paper(render::Canvas(*surface), Rect{0, 104, 360, 624});
        const auto wash = testing::painted(*surface, theme::Color(aged_paper_rgb()));
        EXPECT_EQ(wash.count, 360L * k * 624 * k);
        EXPECT_EQ(wash.box.y, 104 * k);
    }
    const RGB cream = theme::rgb("paper.cream");
    const RGB wash = aged_paper_rgb();
    // Straight-line distance in RGB between the plain and the aged paper. It pins how visible the
    // wash is, so a change to either colour shows up here.
    const double distance =
        std::sqrt(std::pow(cream.r - wash.r, 2) + std::pow(cream.g - wash.g, 2) +
                  std::pow(cream.b - wash.b, 2));
    EXPECT_NEAR(distance, 18.49, 0.005);
}

TEST_F(Textures, DistressMaskEatsAFixedShareOfTheBandOnly) {
    const Rect rect{0, 0, 64, 64};
    const auto mask = distress_mask(cache, rect);
    ASSERT_EQ(mask->w, 64);
    int band = 0;
    int chosen = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The band is three pixels deep on each side, columns 0..2 and 61..63 for this width.
            // Its area is 64 * 64 - 58 * 58 = 732.
            const bool in_band = x < 3 || y < 3 || x > 60 || y > 60;
            band += in_band ? 1 : 0;
            const int alpha = pixel_alpha(*mask, x, y);
            ASSERT_TRUE(alpha == 0 || alpha == 255);
            // The colour is white throughout, chosen or not, so only the alpha tells the two
            // apart.
            ASSERT_EQ(pixel_rgb(*mask, x, y), theme::rgb({255, 255, 255}));
            if (alpha == 255) {
                ASSERT_TRUE(in_band) << x << "," << y;
                ++chosen;
            }
        }
    }
    EXPECT_EQ(band, 732);
    // 0.35 of 732 is 256.2, taken to 256. The count is fixed by the size of the band and is not
    // left to chance.
    EXPECT_EQ(chosen, 256);
    EXPECT_EQ(distress_mask(cache, rect), mask) << "cached";

    TextureCache fresh;
    // A second cache has to build its own mask, so equal pixels show that the choice depends on
    // the rect and not on earlier calls.
    EXPECT_TRUE(same_pixels(*distress_mask(fresh, rect), *mask)) << "the same on every build";

    const auto doubled = distress_mask(cache, rect, 2);
    ASSERT_EQ(doubled->w, 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            // Halving the coordinates maps each 2x2 device block back to its source pixel: the
            // same bites at twice the size, not a new selection.
            ASSERT_EQ(pixel_alpha(*doubled, x, y), pixel_alpha(*mask, x / 2, y / 2));
        }
    }
}

TEST_F(Textures, SmallRectsAreAllBand) {
    // Three pixels in from each side cover columns 0..2 and 2..4, so all 200 pixels belong to the
    // band. The shared middle column must be counted once, or the share would be taken of too
    // large a band.
    const auto mask = distress_mask(cache, Rect{0, 0, 5, 40});
    int chosen = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 5; ++x) {
            chosen += pixel_alpha(*mask, x, y) == 255 ? 1 : 0;
        }
    }
    EXPECT_EQ(chosen, 70);  // 0.35 x 200
}

TEST_F(Textures, DistressedEdgeChangesExactlyTheChosenPixels) {
    for (const int k : {1, 2}) {
        // At scale 2 the fill below needs a surface that draws at scale 2.
        auto surface = filled_surface(k == 2 ? 2560 : 200, k == 2 ? 1600 : 200, "paper.cream");
        const Rect rect{20, 30, 64, 64};
        // The fill takes no scale argument while the distress call below is given k, so the
        // surface size and k must agree for both to cover the same pixels.
        render::fill(render::Canvas(*surface), theme::rgb("ink.red"), rect);
        apply_distress_edge(render::Canvas(*surface), cache, rect, theme::rgb("paper.cream"), k);

        const auto mask = distress_mask(cache, rect, k);
        long eaten = 0;
        for (int y = 0; y < 64 * k; ++y) {
            for (int x = 0; x < 64 * k; ++x) {
                // The mask starts at the rect's corner, so the scaled origin is added to reach the
                // surface pixel.
                const RGB value = pixel_rgb(*surface, 20 * k + x, 30 * k + y);
                const bool chosen = pixel_alpha(*mask, x, y) == 255;
                ASSERT_EQ(value, theme::rgb(chosen ? "paper.cream" : "ink.red")) << x << "," << y;
                eaten += chosen ? 1 : 0;
            }
        }
        // Each chosen logical pixel covers k * k device pixels.
        EXPECT_EQ(eaten, 256L * k * k);
        // Centre of the rect, 32 in from its corner at (20, 30) and far from the band.
        EXPECT_EQ(pixel_rgb(*surface, 52 * k, 62 * k), theme::rgb("ink.red")) << "centre";
    }
}

// ---- Registration --------------------------------------------------------------------

class Registration : public Textures {
  protected:
    // A 64x64 plate (times k) holding a red 32x32 square at (16, 16).
    static SurfacePtr square_plate(int k) {
        auto plate = make_surface(64 * k, 64 * k);
        // The background must be fully transparent, because the plate's alpha decides which pixels
        // count as marks. SDL_FillRect stores the value as given and does not blend, so this
        // clears the whole plate.
        SDL_FillRect(plate.get(), nullptr, SDL_MapRGBA(plate->format, 0, 0, 0, 0));
        const RGB red = theme::rgb("ink.red");
        const SDL_Rect square{16 * k, 16 * k, 32 * k, 32 * k};
        SDL_FillRect(plate.get(), &square,
                     SDL_MapRGBA(plate->format, static_cast<Uint8>(red.r),
                                 static_cast<Uint8>(red.g), static_cast<Uint8>(red.b), 255));
        return plate;
    }
};

TEST_F(Registration, DisplacedPlateOverPaper) {
    const auto plate = square_plate(1);
    const auto dest = filled_surface(128, 128, "paper.cream");
    // The plate's corner goes to (16, 16) and the square sits another 16 in, so it would land at
    // (32, 32) if it were in register.
    apply_registration(render::Canvas(*dest), cache, *plate, Rect{16, 16, 64, 64}, "square");

    const RGB cream = theme::rgb("paper.cream");
    const RGB fringe = registration_fringe_rgb(theme::rgb("paper.cream"));
    int left = 128;
    int top = 128;
    long changed = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const RGB value = pixel_rgb(*dest, x, y);
            if (value != cream) {
                ++changed;
                left = std::min(left, x);
                top = std::min(top, y);
                // Each changed pixel must be the fringe colour, so with the position and count
                // below this describes the whole drawing.
                ASSERT_LE(channel_distance(value, fringe), 1);
            }
        }
    }
    // The marks move two pixels right and one up: 32 + 2 = 34 and 32 - 1 = 31. The count of 1024
    // is the full 32x32 square, so none of it was cut off.
    EXPECT_EQ(left, 34);
    EXPECT_EQ(top, 31);
    EXPECT_EQ(changed, 1024);
}

TEST_F(Registration, FringeShowsOnlyRightAndTopOfTheRed) {
    const auto plate = square_plate(1);
    const auto dest = filled_surface(128, 128, "paper.cream");
    // Solid red in register, at x and y 32..63. The displaced copy covers x 34..65 and y 31..62,
    // so only columns 64 and 65 and row 31 fall on bare paper.
    render::fill(render::Canvas(*dest), theme::rgb("ink.red"), Rect{32, 32, 32, 32});
    apply_registration(render::Canvas(*dest), cache, *plate, Rect{16, 16, 64, 64}, "square");

    const RGB fringe = registration_fringe_rgb(theme::rgb("paper.cream"));
    const auto is_fringe = [&](int x, int y) {
        return channel_distance(pixel_rgb(*dest, x, y), fringe) <= 1;
    };
    EXPECT_TRUE(is_fringe(64, 40));
    EXPECT_TRUE(is_fringe(65, 40));
    EXPECT_FALSE(is_fringe(66, 40));
    EXPECT_TRUE(is_fringe(40, 31));
    EXPECT_FALSE(is_fringe(40, 30));
    EXPECT_EQ(pixel_rgb(*dest, 31, 40), theme::rgb("paper.cream"));
    EXPECT_EQ(pixel_rgb(*dest, 40, 64), theme::rgb("paper.cream"));
    EXPECT_EQ(pixel_rgb(*dest, 32, 63), theme::rgb("ink.red"));
    // Blending the red plate over the same red must give that red exactly, so the overlap leaves
    // no visible mark.
    EXPECT_EQ(pixel_rgb(*dest, 40, 40), theme::rgb("ink.red")) << "red over its own red";
}

TEST_F(Registration, EveryFringePixelTakesTheSameColour) {
    // 67 columns: most are blended four at a time, the last few one by one.
    const auto plate = filled_surface(67, 8, "ink.red");
    const auto dest = filled_surface(80, 20, "paper.cream");
    apply_registration(render::Canvas(*dest), cache, *plate, Rect{0, 5, 67, 8}, "strip");
    // The layer keeps the plate's own box (rows 5..12): marks moved above it are dropped.
    const RGB first = pixel_rgb(*dest, 2, 5);
    EXPECT_LE(channel_distance(first, registration_fringe_rgb(theme::rgb("paper.cream"))), 1);
    // Exact equality with the first pixel, where the comparison with the fringe colour allows one
    // level. Two blending routes that differed by a single level would leave a visible step at the
    // end of the strip.
    for (int x = 2; x < 67; ++x) {
        ASSERT_EQ(pixel_rgb(*dest, x, 5), first) << x;
        ASSERT_EQ(pixel_alpha(*dest, x, 5), 255);
    }
    EXPECT_EQ(pixel_rgb(*dest, 1, 5), theme::rgb("paper.cream"));
    EXPECT_EQ(pixel_rgb(*dest, 2, 4), theme::rgb("paper.cream"));
    // Row 11 is the last marked row: the plate's bottom row, 12, has moved up by one and left its
    // own place empty.
    EXPECT_EQ(pixel_rgb(*dest, 2, 11), first);
    EXPECT_EQ(pixel_rgb(*dest, 2, 12), theme::rgb("paper.cream")) << "the marks moved up";
}

TEST_F(Registration, OffsetDoublesInDevicePixelsAtScaleTwo) {
    const auto plate = square_plate(2);
    const auto dest = filled_surface(2560, 1600, "paper.cream");
    // The rect is logical but the plate is already in device pixels, 128x128 here. The corner
    // lands at 32 and the square at 64, and the doubled offset of four right and two up gives (68,
    // 62).
    apply_registration(render::Canvas(*dest), cache, *plate, Rect{16, 16, 64, 64}, "square", 2);
    // Reads the fringe colour from a pixel inside the displaced square and then measures the area
    // of that colour, so the test concerns position and size only.
    const auto fringe = testing::painted(*dest, theme::Color(pixel_rgb(*dest, 100, 100)));
    EXPECT_EQ(fringe.box.x, 68);
    EXPECT_EQ(fringe.box.y, 62);
    EXPECT_EQ(fringe.count, 64L * 64);
}

TEST_F(Registration, LayerIsThePlateSizeAndCachedOnTheKey) {
    const auto plate = square_plate(1);
    const auto layer = registration_layer(cache, *plate, "square");
    EXPECT_EQ(layer->w, plate->w);
    EXPECT_EQ(layer->h, plate->h);
    // First marked pixel of the layer's top row: the square's corner at (16, 16) moved two right
    // and one up.
    EXPECT_EQ(pixel_alpha(*layer, 18, 15), 255);
    EXPECT_EQ(pixel_alpha(*layer, 17, 15), 0);
    // The translucency is held by the surface's alpha modulation while marked pixels keep alpha
    // 255. Code that reads the layer's pixels without the modulation would draw the plate at full
    // strength.
    Uint8 alpha_mod = 0;
    SDL_GetSurfaceAlphaMod(layer.get(), &alpha_mod);
    EXPECT_EQ(alpha_mod, alpha8(REGISTRATION_ALPHA));

    const auto other_plate = make_surface(64, 64);
    // The cache looks at the key and the scale but not at the plate's pixels. A caller whose
    // artwork changes must therefore pass a new key, or it will get the earlier layer back.
    EXPECT_EQ(registration_layer(cache, *other_plate, "square"), layer) << "the key is trusted";
    EXPECT_NE(registration_layer(cache, *plate, "square", 2), layer);
    EXPECT_NE(registration_layer(cache, *plate, "other"), layer);
    TextureCache fresh;
    EXPECT_NE(registration_layer(fresh, *plate, "square"), layer);
}

TEST_F(Registration, MarksMovedPastTheEdgesAreDropped) {
    const auto plate = filled_surface(64, 64, "ink.red");
    const auto layer = registration_layer(cache, *plate, "full");
    ASSERT_EQ(layer->w, 64);
    // The shift opens two empty columns on the left and one empty row at the bottom. The marks
    // pushed out on the other sides must not wrap round into them.
    EXPECT_EQ(pixel_alpha(*layer, 0, 10), 0);
    EXPECT_EQ(pixel_alpha(*layer, 1, 10), 0);
    EXPECT_EQ(pixel_alpha(*layer, 2, 10), 255);
    EXPECT_EQ(pixel_alpha(*layer, 10, 63), 0);
    EXPECT_EQ(pixel_alpha(*layer, 63, 62), 255);
}

}  // namespace
}  // namespace ntk::textures
