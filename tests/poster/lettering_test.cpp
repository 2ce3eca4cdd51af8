/*
 * Checks lettering by drawing it and comparing pixels, widths or returned rectangles with values
 * worked out separately. The references come from width_of and plain_render, which open their own
 * caches, from the fixture's fresh rasters, or from a colour computed for each logical pixel. Most
 * cases run at scales 1 and 2, because a face opened at twice the size does not have exactly
 * doubled metrics. The cases go from whole runs to glyph positions, mirrored letters, the choice
 * of a smaller step, and last the card and its segments.
 */
#include "poster/lettering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/theme.hpp"
#include "rules/errors.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/expect_error.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/shipped_face.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::lettering {
namespace {

using testing::inked_box;
using testing::pixel_alpha;
using testing::pixel_rgb;
using testing::same_pixels;
using testing::SurfacePtr;
using testing::window_layer;
using testing::window_surface;

constexpr int SCALES[] = {1, 2};

// Lettering on paper and on the red plate.
constexpr theme::RGB PAPER_INK = theme::palette_rgb("ink.black");
constexpr theme::RGB BONE_INK = theme::palette_rgb("paper.bone");
// A run mixing one-byte letters with the two-byte middle dot and degree sign.
constexpr std::string_view FOOTER_TEXT =
    "PLATE 4 OF 4 \u00B7 SCREEN 6/15\u00B0 \u00B7 EDITION OF 1";

// Measures with a cache of its own, so the width does not depend on what the calling test has
// already cached. The text is copied into a std::string because a string_view need not end in a
// zero byte, which SDL_ttf requires.
int width_of(std::string_view step, std::string_view text, int scale = 1) {
    lettering::LetteringCache letters;
    int w = 0;
    int h = 0;
    EXPECT_EQ(TTF_SizeUTF8(&font_for_step(letters, step, scale), std::string(text).c_str(), &w, &h),
              0);
    return w;
}

// Renders straight through SDL_ttf, bypassing the run caches under test. The font belongs to the
// local cache and goes away on return, while the raster is a separate surface that the caller
// owns.
SurfacePtr plain_render(std::string_view step, std::string_view text, const theme::RGB& ink,
                        int scale) {
    lettering::LetteringCache letters;
    SurfacePtr raster(TTF_RenderUTF8_Blended(&font_for_step(letters, step, scale),
                                             std::string(text).c_str(), ink));
    EXPECT_NE(raster, nullptr) << TTF_GetError();
    return raster;
}

int code_points(std::string_view text) {
    int count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// ---- Line-box runs in the shipped face ---------------------------------------------

// The ground of the HUD's panels, under its runs.
constexpr std::string_view GROUND = "paper.cream";

// Fixture for the runs whose expected pixels depend on the metrics of one known face. It adds the
// origin at which a reference raster has to be laid to match draw_run.
class ShippedFaceRuns : public testing::ShippedTextFace {
  protected:
    // Where draw_run puts a left-aligned run's raster: the box's corner at k = 1, and at
    // k = 2 the corner moved so the scale-2 cap top lands on the doubled scale-1 one.
    static SDL_Point left_run_origin(std::string_view step, int k, const Rect& box) {
        if (k == 1) {
            return {box.x, box.y};
        }
        // Aligns cap tops instead of box corners. With a box at y = 604 and cap offsets of 3 and
        // 7, the cap top belongs at 2 * 607 = 1214, so the raster starts at 1207 and not at 1208.
        return {k * box.x, k * (box.y + measured_cap(step, 1)) - measured_cap(step, k)};
    }
};

TEST_F(ShippedFaceRuns, CapOffsetIsTheTopOfAnH) {
    for (const int k : SCALES) {
        for (const std::string_view step : {"label", "micro", "readout"}) {
            EXPECT_EQ(cap_offset(letters, step, k), measured_cap(step, k))
                << step << " at k = " << k;
        }
    }
    // An unknown step must throw; falling back to some other face would hide a misspelt name.
    EXPECT_THROW(cap_offset(letters, "huge"), ntk::LookupError);
    EXPECT_THROW(font_for_step(letters, "huge"), ntk::LookupError);
}

TEST_F(ShippedFaceRuns, CachedFaceIsOpenedOnce) {
    TTF_Font& first = font_for_step(letters, "label", 2);
    // Comparing addresses shows that the very same open font comes back, and that the scale is
    // part of what identifies it.
    EXPECT_EQ(&first, &font_for_step(letters, "label", 2));
    EXPECT_NE(&first, &font_for_step(letters, "label", 1));
    EXPECT_EQ(TTF_FontHeight(&first), 40);
}

TEST_F(ShippedFaceRuns, ScaleTwoRunLandsOnTheScaledCapTop) {
    const Rect box{176, 604, 104, 16};
    const int cap1 = measured_cap("micro", 1);
    const int cap2 = measured_cap("micro", 2);
    // If the cap offset doubled exactly, both origins below would be the same and the last check
    // could not tell them apart.
    ASSERT_NE(2 * cap1, cap2) << "the naive origin would coincide; the case shows nothing";

    const SurfacePtr drawn = window_layer(2);
    draw_run(render::Canvas(*drawn), letters, box, "MOVE", "micro");
    const SurfacePtr expected = reference_layer(2, "micro", "MOVE", {352, 2 * (604 + cap1) - cap2});
    // The naive origin is the box corner doubled: 2 * 176 = 352 and 2 * 604 = 1208.
    const SurfacePtr naive = reference_layer(2, "micro", "MOVE", {352, 1208});
    EXPECT_TRUE(same_pixels(*drawn, *expected));
    EXPECT_FALSE(same_pixels(*drawn, *naive));
}

// The text layer is transparent, and the stack lays it over the frame by its alpha. A
// pixel a glyph half covers must then be the ink over the ground at that coverage,
// once: worked out here from a fresh raster's coverage, not by the blend under test.
TEST_F(ShippedFaceRuns, EdgesShowTheirCoverageOnceWhenTheTextLayerIsComposited) {
    struct Case {
        Rect box;
        std::string_view text;
        std::string_view step;
    };
    const Case cases[] = {
        {{784, 336, 448, 20}, "SCORE", "label"},
        {{176, 604, 104, 16}, "MOVE", "micro"},
        {{784, 392, 448, 40}, "1234567", "readout"},
    };
    const theme::RGB ink = theme::rgb(TEXT_INK);
    const theme::RGB ground = theme::rgb(GROUND);
    for (const int k : SCALES) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " at k = " + std::to_string(k));
            const SurfacePtr layer = window_layer(k);
            draw_run(render::Canvas(*layer), letters, c.box, c.text, c.step);
            // The same window filled with the panel ground; laying the text layer over it repeats
            // the compositing step, so the check covers drawing and compositing together.
            const SurfacePtr frame = window_surface(k, GROUND);
            render::layer_over(render::Canvas(*frame), *layer, SDL_Point{0, 0});

            const SurfacePtr raster = fresh_raster(c.step, k, c.text);
            // Raster pixel (0, 0) lands here in the frame, which lets the loop compare the two
            // pixel by pixel.
            const SDL_Point origin = left_run_origin(c.step, k, c.box);
            long edges = 0;
            long wrong = 0;
            for (int y = 0; y < raster->h; ++y) {
                for (int x = 0; x < raster->w; ++x) {
                    const int a = pixel_alpha(*raster, x, y);
                    // Fully clear and fully covered pixels prove nothing: applying a coverage of 0
                    // or 1 twice gives the same result as applying it once.
                    if (a == 0 || a == 255) {
                        continue;
                    }
                    const auto once = [a](int i, int g) {
                        // For ink 0 on ground 255 at a coverage of 128 this gives 255 * 127 / 255
                        // = 127. Had the coverage been applied twice, the pixel would come out
                        // near 191, visibly too light.
                        return static_cast<int>(std::lround((i * a + g * (255 - a)) / 255.0));
                    };
                    const theme::RGB expected{once(ink.r, ground.r), once(ink.g, ground.g),
                                              once(ink.b, ground.b)};
                    ++edges;
                    wrong += pixel_rgb(*frame, origin.x + x, origin.y + y) == expected ? 0 : 1;
                }
            }
            // Without this, a raster with no partly covered pixels would pass with nothing
            // compared.
            EXPECT_GT(edges, 0);
            EXPECT_EQ(wrong, 0) << "of " << edges << " anti-aliased pixels";
        }
    }
}

TEST_F(ShippedFaceRuns, RunsKeepTheirLogicalRectangleAtBothScales) {
    struct Case {
        Rect box;
        std::string_view text;
        std::string_view step;
        bool right;
    };
    const Case cases[] = {
        {{176, 604, 104, 16}, "MOVE", "micro", false},
        {{72, 604, 96, 16}, "LEFT  RIGHT", "micro", true},
        {{784, 392, 448, 40}, "1234567", "readout", true},
        {{1040, 252, 192, 20}, "HOLD READY", "label", false},
    };
    for (const Case& c : cases) {
        // The temporary layer lives until the end of the full expression, so it outlasts the call;
        // only the returned rectangle is kept.
        const Rect at1 =
            draw_run(render::Canvas(*window_layer(1)), letters, c.box, c.text, c.step, c.right);
        const Rect at2 =
            draw_run(render::Canvas(*window_layer(2)), letters, c.box, c.text, c.step, c.right);
        // The rectangle is in logical units, so it must not change with the scale even though the
        // raster does.
        EXPECT_EQ(at1, at2) << c.text;
        EXPECT_EQ(at1.y, c.box.y) << c.text;
        // A right-aligned run is held by its right edge, a left-aligned one by its left. For the
        // "LEFT  RIGHT" box that edge is 72 + 96 = 168, whatever the width of the text.
        EXPECT_EQ(c.right ? at1.x + at1.w : at1.x, c.right ? c.box.x + c.box.w : c.box.x) << c.text;
    }
}

TEST(LetteringRuns, PlainRunsAreKeptPerInkAndScaleAndAnEmptyRunHasNone) {
    lettering::LetteringCache letters;
    for (const int k : SCALES) {
        const SharedSurface black = plain_run(letters, "label", "HOLD", PAPER_INK, k);
        const SharedSurface bone = plain_run(letters, "label", "HOLD", BONE_INK, k);
        // Shared pointers compare by address, so this asks for the same surface and not merely
        // equal pixels.
        EXPECT_EQ(plain_run(letters, "label", "HOLD", PAPER_INK, k), black)
            << "kept, not rendered again";
        EXPECT_TRUE(same_pixels(*black, *plain_render("label", "HOLD", PAPER_INK, k)));
        EXPECT_TRUE(same_pixels(*bone, *plain_render("label", "HOLD", BONE_INK, k)))
            << "the ink is part of the key";
        // No surface exists for empty text here, so callers must check for null before using the
        // result. mirrored_run_surface differs: it returns a surface of width 0.
        EXPECT_EQ(plain_run(letters, "label", "", PAPER_INK, k), nullptr);
    }
    EXPECT_NE(plain_run(letters, "label", "HOLD", PAPER_INK, 1)->w,
              plain_run(letters, "label", "HOLD", PAPER_INK, 2)->w);
}

// ---- Cap-band placement and advances ---------------------------------------------

TEST(LetteringPlacement, PlaceDisplayPutsTheMeasuredCapTopOnTheCapBand) {
    lettering::LetteringCache letters;
    for (const std::string_view step : {"display", "heading", "subhead", "micro"}) {
        TTF_Font& face = font_for_step(letters, step);
        // The arguments 300 and 40 are the row wanted for the cap top and the left edge. The
        // returned y is the top of the line box, which has to sit higher by the face's cap offset.
        const Rect placed = place_display(letters, face, "HAM", 300, 40);
        EXPECT_EQ(placed.x, 40);
        EXPECT_EQ(placed.w, width_of(step, "HAM"));
        EXPECT_EQ(placed.h, TTF_FontHeight(&face));
        SurfacePtr surface = window_layer(1);
        SurfacePtr run = plain_render(step, "HAM", PAPER_INK, 1);
        // SDL_BlitSurface takes only the position from this rectangle, so the zero width and
        // height do not clip the run.
        SDL_Rect at{placed.x, placed.y, 0, 0};
        SDL_BlitSurface(run.get(), nullptr, surface.get(), &at);
        // The search covers the whole window, so ink that landed above the cap band would be found
        // as well.
        EXPECT_EQ(inked_box(*surface, SDL_Rect{0, 0, surface->w, surface->h}).y, 300) << step;
    }
}

TEST(LetteringAdvances, GlyphAdvancesArePrefixWidthsInCodePoints) {
    lettering::LetteringCache letters;
    const std::string_view footer = FOOTER_TEXT;
    for (const std::string_view step : {"micro", "display"}) {
        TTF_Font& face = font_for_step(letters, step);
        for (const std::string_view text :
             {footer, std::string_view("AVATAR To"), std::string_view("")}) {
            const std::vector<int> offsets = glyph_advances(face, text);
            // There is one offset before each code point and one after the last, so even empty
            // text yields a single 0.
            ASSERT_EQ(static_cast<int>(offsets.size()), code_points(text) + 1) << text;
            EXPECT_EQ(offsets.front(), 0);
            // The last offset must equal the width SDL_ttf gives for the whole run, kerning
            // included.
            EXPECT_EQ(offsets.back(), text.empty() ? 0 : width_of(step, text)) << text;
            // Offsets may repeat but must not go back, or a glyph's cell would have a negative
            // width.
            EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end())) << text;
        }
    }
    // The degree sign and the middle dot are one position each.
    const std::vector<int> offsets =
        glyph_advances(font_for_step(letters, "micro"), "5\u00B0 \u00B7");
    // Four code points in six bytes; an implementation that counted bytes would return seven
    // offsets.
    ASSERT_EQ(offsets.size(), 5u);
    // Offset 2 is where the third character starts, that is, the width of the first two.
    EXPECT_EQ(offsets[2], width_of("micro", "5\u00B0"));
}

TEST(LetteringAdvances, GlyphAdvancesCarryKerningThatSingleWidthsMiss) {
    lettering::LetteringCache letters;
    TTF_Font& face = font_for_step(letters, "display");
    const std::string_view text = "AVATAR To";
    int singles = 0;
    // Holds the offsets as they would be if each letter were measured alone. Walking the text by
    // char is enough because it is plain ASCII.
    std::vector<int> summed{0};
    for (const char c : text) {
        singles += width_of("display", std::string(1, c));
        summed.push_back(singles);
    }
    // With no kerning the summed widths may be the true offsets, and the final inequality would
    // then fail for a correct result.
    if (singles == width_of("display", text)) {
        GTEST_SKIP() << "the display face in use does not kern " << text;
    }
    const std::vector<int> offsets = glyph_advances(face, text);
    EXPECT_EQ(offsets.back(), width_of("display", text));
    EXPECT_NE(offsets, summed);
}

// ---- Mirror ornament ---------------------------------------------------------------

TEST(LetteringMirror, AnEmptyMirrorSetIsThePlainRenderAndCachedRunsAreShared) {
    lettering::LetteringCache letters;
    for (const int k : SCALES) {
        const SharedSurface run =
            mirrored_run_surface(letters, "subhead", "VOLUME", {}, PAPER_INK, k);
        const SurfacePtr plain = plain_render("subhead", "VOLUME", PAPER_INK, k);
        EXPECT_TRUE(same_pixels(*run, *plain)) << k;
        // The second request must return the same surface, not just an equal one.
        EXPECT_EQ(mirrored_run_surface(letters, "subhead", "VOLUME", {}, PAPER_INK, k), run);
        // Positions 0 and 7 of "NUV TELRO" are N and R, both letters that may be mirrored. Listing
        // them in another order must find the same cached surface.
        EXPECT_EQ(mirrored_run_surface(letters, "display", "NUV TELRO", {7, 0}, BONE_INK, k),
                  mirrored_run_surface(letters, "display", "NUV TELRO", {0, 7}, BONE_INK, k))
            << "the mirror set is a set";
        EXPECT_NE(mirrored_run_surface(letters, "display", "NUV TELRO", {0, 7}, PAPER_INK, k),
                  mirrored_run_surface(letters, "display", "NUV TELRO", {0, 7}, BONE_INK, k))
            << "the ink is part of the key";
    }
}

TEST(LetteringMirror, ALoneGlyphIsItsOwnRenderTurnedOverInItsCell) {
    lettering::LetteringCache letters;
    for (const int k : SCALES) {
        for (const std::string_view letter : {"R", "N"}) {
            const SurfacePtr plain = plain_render("display", letter, BONE_INK, k);
            const SharedSurface mirrored =
                mirrored_run_surface(letters, "display", letter, {0}, BONE_INK, k);
            ASSERT_EQ(mirrored->w, plain->w);
            ASSERT_EQ(mirrored->h, plain->h);
            // For a single letter the offsets are {0, advance}, so element 1 is the width of its
            // cell. The glyph is turned over within that cell, not within the raster, whose width
            // can differ.
            const int cell = glyph_advances(font_for_step(letters, "display", k), letter)[1];
            long wrong = 0;
            for (int y = 0; y < plain->h; ++y) {
                // Stops at the smaller width so that x never reads past the raster.
                for (int x = 0; x < std::min(cell, plain->w); ++x) {
                    // In a cell of 20 pixels, column 0 takes column 19 and column 19 takes column
                    // 0.
                    const int flipped_x = cell - 1 - x;
                    // When the cell is wider than the raster, the mirrored column may lie beyond
                    // it; nothing was drawn there, so the expected alpha is 0.
                    const int want = flipped_x < plain->w ? pixel_alpha(*plain, flipped_x, y) : 0;
                    wrong += pixel_alpha(*mirrored, x, y) == want ? 0 : 1;
                }
            }
            EXPECT_EQ(wrong, 0) << letter << " at scale " << k;
        }
    }
}

TEST(LetteringMirror, PositionsOutsideTheTextOrOnOtherLettersAreRefused) {
    lettering::LetteringCache letters;
    using testing::message_of;
    // index_error selects the exception type: std::out_of_range for a position outside the text,
    // std::invalid_argument for a letter that may not be mirrored.
    struct Case {
        std::string_view text;
        std::vector<int> mirrored;
        bool index_error;
        std::string message;
    };
    // "MUSIC ON" has eight characters, so 7 is its last position and 8 the first one outside. The
    // pair {7, 2} shows that a valid N does not excuse the S beside it. In the degree-sign case,
    // position 6 is the middle dot only when code points are counted, not bytes.
    const Case cases[] = {
        {"PRESS",
         {2},
         false,
         "the ornament mirrors only ['N', 'R'] - position 2 of 'PRESS' is 'E', and 'no other "
         "substitution of any kind' is the rule"},
        {"MUSIC ON",
         {9},
         true,
         "mirror position 9 is outside 'MUSIC ON'; the ornament is applied per glyph of the "
         "rendered run"},
        {"MUSIC ON",
         {8},
         true,
         "mirror position 8 is outside 'MUSIC ON'; the ornament is applied per glyph of the "
         "rendered run"},
        {"MUSIC ON",
         {-1},
         true,
         "mirror position -1 is outside 'MUSIC ON'; the ornament is applied per glyph of the "
         "rendered run"},
        {"MUSIC ON",
         {7, 2},
         false,
         "the ornament mirrors only ['N', 'R'] - position 2 of 'MUSIC ON' is 'S', and 'no other "
         "substitution of any kind' is the rule"},
        {"6/15\u00B0 \u00B7",
         {6},
         false,
         "the ornament mirrors only ['N', 'R'] - position 6 of '6/15\u00B0 \u00B7' is '\u00B7', "
         "and 'no other substitution of any kind' is the rule"},
        {"",
         {0},
         true,
         "mirror position 0 is outside ''; the ornament is applied per glyph of the rendered "
         "run"},
    };
    // A cached plain run does not let a bad position through.
    (void)mirrored_run_surface(letters, "subhead", "MUSIC ON", {7}, PAPER_INK);
    // Each case reuses the cache filled above, so the positions must be checked even when the text
    // and step have been drawn before.
    for (const Case& c : cases) {
        const auto call = [&] {
            (void)mirrored_run_surface(letters, "subhead", c.text, c.mirrored, PAPER_INK);
        };
        // Neither exception type derives from the other, so a refusal of the wrong kind cannot
        // pass for the right one.
        const std::string message = c.index_error ? message_of<std::out_of_range>(call)
                                                  : message_of<std::invalid_argument>(call);
        EXPECT_EQ(message, c.message);
    }
}

TEST(LetteringMirror, AnEmptyRunHasNoWidth) {
    lettering::LetteringCache letters;
    const SharedSurface run = mirrored_run_surface(letters, "subhead", "", {}, PAPER_INK);
    // An empty run still gives a surface that can be dereferenced, and laying it over another must
    // change nothing.
    EXPECT_EQ(run->w, 0);
    SurfacePtr surface = window_layer(1);
    render::blit_over(render::Canvas(*surface), *run, SDL_Point{10, 10});
    EXPECT_TRUE(same_pixels(*surface, *window_layer(1)));
}

// ---- Fitting a field ---------------------------------------------------------------

TEST(LetteringFit, StepsDownRunThroughTheOwnFaceFirstLargestFirst) {
    using Steps = std::vector<std::string_view>;
    // The list starts with the step asked for, so a field keeps its own size when the text fits.
    EXPECT_EQ(display_steps_down_from("display"), (Steps{"display", "heading", "subhead"}));
    EXPECT_EQ(display_steps_down_from("heading"), (Steps{"heading", "subhead"}));
    EXPECT_EQ(display_steps_down_from("subhead"), (Steps{"subhead"}));
    // This mode goes on into the text face's steps once the display steps run out; the default
    // stops at subhead.
    EXPECT_EQ(display_steps_down_from("subhead", StepsDown::DISPLAY_THEN_TEXT_FACE),
              (Steps{"subhead", "readout", "body", "label", "micro"}));

    const Steps steps{"heading", "subhead", "readout"};
    // Both subhead and readout pass the test, and the earlier one in the list must win.
    EXPECT_EQ(first_fitting_step(steps, [](std::string_view s) { return s != "heading"; }),
              std::optional<std::string_view>("subhead"));
    // When nothing fits, the answer is empty and the caller has to deal with it.
    EXPECT_EQ(first_fitting_step(steps, [](std::string_view) { return false; }), std::nullopt);
}

// ---- Card and segments -------------------------------------------------------------

constexpr std::string_view SEGMENT_INK = "ink.black";
// Boxes are 16 wide and start 24 apart, which leaves gaps of 8 where the ground has to show.
constexpr std::array<Rect, 4> SEGMENT_BOXES = {{
    {368, 656, 16, 24},
    {392, 656, 16, 24},
    {416, 656, 16, 24},
    {440, 656, 16, 24},
}};

TEST(LetteringCard, BorderIsAnOuterFillWithTheGroundInsetOverIt) {
    const Rect card{40, 24, 64, 48};
    for (const int k : SCALES) {
        SurfacePtr surface = testing::window_surface(k, "paper.shadow");
        // The result is the area inside the border: 8 pixels off each side turn {40, 24, 64, 48}
        // into {48, 32, 48, 32}.
        EXPECT_EQ(draw_card(render::Canvas(*surface), card), (Rect{48, 32, 48, 32}));
        // The compared area reaches 10 pixels past the card on every side, so a border drawn too
        // far out is caught too.
        const std::string mismatches =
            testing::logical_mismatches(*surface, Rect{30, 14, 84, 68}, [&](int x, int y) {
                if (!testing::inside(card, x, y)) {
                    return theme::rgb("paper.shadow");
                }
                // For this card the ground covers x from 48 to 95 and y from 32 to 63; everything
                // else in the card is border.
                const bool border = x < card.x + 8 || x >= card.x + card.w - 8 || y < card.y + 8 ||
                                    y >= card.y + card.h - 8;
                return theme::rgb(border ? CARD_BORDER_INK : CARD_GROUND);
            });
        EXPECT_EQ(mismatches, "") << "scale " << k;
    }
}

TEST(LetteringCard, SegmentsAreSolidUpToTheLevelAndTwoPixelOutlinesAfter) {
    for (const int k : SCALES) {
        // Covers no segment filled, a mixed row and a full one. With 3, the first three boxes are
        // solid and the one at x = 440 is an outline.
        for (const int filled : {0, 3, 4}) {
            SurfacePtr surface = testing::window_surface(k, "paper.cream");
            draw_segments(render::Canvas(*surface), SEGMENT_BOXES, filled, theme::rgb(SEGMENT_INK));
            const std::string mismatches =
                testing::logical_mismatches(*surface, Rect{360, 650, 112, 36}, [&](int x, int y) {
                    for (int i = 0; i < static_cast<int>(SEGMENT_BOXES.size()); ++i) {
                        const Rect& box = SEGMENT_BOXES[static_cast<std::size_t>(i)];
                        if (!testing::inside(box, x, y)) {
                            continue;
                        }
                        // The edge lies inside the box, so an empty segment keeps its outer size
                        // and shows a hollow of 12 by 20 pixels.
                        const bool edge = x < box.x + 2 || x >= box.x + box.w - 2 ||
                                          y < box.y + 2 || y >= box.y + box.h - 2;
                        return theme::rgb(i < filled || edge ? SEGMENT_INK : "paper.cream");
                    }
                    // Reached only when no box holds the pixel: the gaps and the margin must
                    // remain untouched ground.
                    return theme::rgb("paper.cream");
                });
            EXPECT_EQ(mismatches, "") << "scale " << k << ", filled " << filled;
        }
    }
}

}  // namespace
}  // namespace ntk::lettering
