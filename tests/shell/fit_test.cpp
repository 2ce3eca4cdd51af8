/*
 * Tests for fitting a 16:10 frame into an output of another size and scaling it there. The first
 * tests check numbers alone: the rectangle and density for an output, the window size for a
 * desktop, and the bands left over. The later ones scale real pixels into the rectangle fit_output
 * gives, so both halves share one geometry. Redrawing only what changed is held to the same pixels
 * as redrawing everything.
 */
#include "shell/fit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/window.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::fit {
namespace {

using render::Size;

// SDL_Rect is a plain C struct with no comparison of its own, so rectangles are compared as text,
// which also makes a failure readable: "69,0 1228x768".
std::string text_of(const SDL_Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

TEST(FitOutput, TheLargestCentred16By10RectangleAtTheDensityItsSizeCallsFor) {
    struct Case {
        Size output;
        SDL_Rect rect;
        int scale;
        // True needs a rectangle of exactly the frame's pixels and no margin: at 1281x800 the
        // rectangle is 1280x800, yet the spare column makes this false.
        bool one_to_one;
    };
    // Sizes and offsets round down. For 1366x768 the height limits: 768 * 1.6 = 1228.8 gives 1228,
    // and (1366 - 1228) / 2 = 69. For 800x1280 the width limits: 800 / 1.6 = 500, and (1280 - 500)
    // / 2 = 390. A side may reach 0, and an empty output still has scale 1.
    const Case cases[] = {
        {{1280, 800}, {0, 0, 1280, 800}, 1, true},
        {{2560, 1600}, {0, 0, 2560, 1600}, 2, true},
        {{1366, 768}, {69, 0, 1228, 768}, 1, false},
        {{1280, 720}, {64, 0, 1152, 720}, 1, false},
        {{1920, 1080}, {96, 0, 1728, 1080}, 1, false},  // 1.35 times across: still 1x
        {{1920, 1200}, {0, 0, 1920, 1200}, 2, false},   // exactly 1.5 times: 2x scaled down
        {{1919, 1199}, {0, 0, 1918, 1199}, 1, false},
        {{2560, 1440}, {128, 0, 2304, 1440}, 2, false},
        {{3840, 2160}, {192, 0, 3456, 2160}, 2, false},
        {{2880, 1800}, {0, 0, 2880, 1800}, 2, false},
        {{1281, 801}, {0, 0, 1281, 800}, 1, false},
        {{1281, 800}, {0, 0, 1280, 800}, 1, false},  // the frame's own size, a column beside
        {{1280, 900}, {0, 50, 1280, 800}, 1, false},
        {{800, 1280}, {0, 390, 800, 500}, 1, false},
        {{640, 400}, {0, 0, 640, 400}, 1, false},
        {{3, 2}, {0, 0, 3, 1}, 1, false},
        {{1, 1}, {0, 0, 1, 0}, 1, false},
        {{0, 0}, {0, 0, 0, 0}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.output.w) + "x" + std::to_string(c.output.h));
        const Fit fitted = fit_output(c.output);
        EXPECT_EQ(text_of(fitted.rect), text_of(c.rect));
        EXPECT_EQ(fitted.scale, c.scale);
        EXPECT_EQ(fills_one_to_one(c.output, fitted), c.one_to_one);
    }
}

TEST(FitOutput, TheWindowOpensAt1280x800WhenItFitsWithItsDecorations) {
    struct Case {
        SDL_Rect usable;
        render::Borders borders;
        Size window;
    };
    // The borders come off the usable area before the 16:10 size is taken, which stops at
    // 1280x800. On 1024x768 the side borders leave 1020 across, and 1020 / 1.6 = 637.5 becomes
    // 637. Under the 24 pixel title bar 776 rows remain, and 776 * 1.6 = 1241.6 becomes 1241.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {30, 2, 2, 2}, {1280, 800}},
        {{0, 0, 1280, 800}, {0, 0, 0, 0}, {1280, 800}},   // no window manager: exactly fits
        {{0, 0, 1280, 800}, {24, 0, 0, 0}, {1241, 776}},  // a title bar does not fit
        {{0, 24, 1366, 744}, {0, 0, 0, 0}, {1190, 744}},  // a panel takes the top
        {{0, 0, 1366, 768}, {1, 1, 1, 1}, {1225, 766}},
        {{0, 0, 1024, 768}, {30, 2, 2, 2}, {1020, 637}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text_of(c.usable));
        EXPECT_EQ(render::window_size_for(c.usable, c.borders), c.window);
    }
}

TEST(FitOutput, TheMarginsAreWhatTheRectangleLeavesOfTheOutput) {
    const auto margins_of = [](Size output) {
        std::vector<std::string> texts;
        for (const SDL_Rect& margin : margins(output, fit_output(output).rect)) {
            texts.push_back(text_of(margin));
        }
        return texts;
    };
    // The right band starts where the rectangle ends, 69 + 1228 = 1297. Empty bands are left out,
    // so 1281x801 has just its bottom row.
    EXPECT_EQ(margins_of({1366, 768}), (std::vector<std::string>{"0,0 69x768", "1297,0 69x768"}));
    EXPECT_EQ(margins_of({1280, 900}), (std::vector<std::string>{"0,0 1280x50", "0,850 1280x50"}));
    EXPECT_TRUE(margins_of({1280, 800}).empty());
    EXPECT_EQ(margins_of({1281, 801}), (std::vector<std::string>{"0,800 1281x1"}));
}

// ---- Scaling the frame into the output ----------------------------------------------

// A frame whose every pixel differs from its neighbours, so a misplaced sample shows.
testing::SurfacePtr patterned_frame(Size size, Uint32 seed) {
    auto frame = testing::make_surface(size.w, size.h, SDL_PIXELFORMAT_RGB888);
    for (int y = 0; y < size.h; ++y) {
        Uint32* row = render::row_of(*frame, y);
        for (int x = 0; x < size.w; ++x) {
            // Unsigned products wrap without undefined behaviour, and the mask clears the byte
            // RGB888 leaves unused. The seed is only XORed in, so the seeds 1 and 0x5A5A5A give
            // frames that differ at every pixel.
            row[x] =
                (static_cast<Uint32>(x) * 2654435761u ^ static_cast<Uint32>(y) * 40503u ^ seed) &
                0x00FFFFFF;
        }
    }
    return frame;
}

testing::SurfacePtr scaled_whole(const SDL_Surface& frame, Size output) {
    auto out = testing::make_surface(output.w, output.h, SDL_PIXELFORMAT_RGB888);
    const SDL_Rect rect = fit_output(output).rect;
    scale_into(frame, *out, rect, rect);
    return out;
}

TEST(ScaleInto, AtTheFramesOwnSizeItIsAPlainCopy) {
    const auto frame = patterned_frame({1280, 800}, 7);
    const auto out = scaled_whole(*frame, {1280, 900});
    for (const int y : {0, 1, 399, 799}) {
        for (const int x : {0, 1, 640, 1279}) {
            // The frame sits (900 - 800) / 2 = 50 rows down in this output, hence y + 50.
            EXPECT_EQ(testing::raw_pixel(*out, x, y + 50), testing::raw_pixel(*frame, x, y))
                << x << "," << y;
        }
    }
}

TEST(ScaleInto, AFlatFrameStaysFlatAtEverySize) {
    const SDL_Color cream = theme::rgb(render::PAGE_GROUND);
    auto frame = testing::make_surface(1280, 800, SDL_PIXELFORMAT_RGB888);
    render::fill_device(render::Canvas(*frame), cream, nullptr);
    for (const Size output :
         {Size{1366, 768}, Size{640, 400}, Size{1919, 1199}, Size{2000, 1251}}) {
        const auto out = scaled_whole(*frame, output);
        const SDL_Rect rect = fit_output(output).rect;
        // The outermost rows and columns are where a filter that read past the frame's edge would
        // mix in another colour.
        for (const int y : {rect.y, rect.y + rect.h / 2, rect.y + rect.h - 1}) {
            for (const int x : {rect.x, rect.x + rect.w / 3, rect.x + rect.w - 1}) {
                EXPECT_EQ(testing::pixel_rgb(*out, x, y), testing::pixel_rgb(*frame, 0, 0))
                    << output.w << "x" << output.h << " at " << x << "," << y;
            }
        }
    }
}

TEST(ScaleInto, ScalingOnlyWhereTheFrameChangedGivesTheWholeScaledFrame) {
    struct Case {
        int scale;
        Size output;
    };
    // Given at 1x and multiplied by the scale below. Two touch opposite corners of the frame. The
    // middle one has edges between output pixels, such as 600 * 1228 / 1280 = 575.6, so pixels it
    // covers only in part must be redrawn too.
    const std::vector<SDL_Rect> changes = {{0, 0, 10, 10}, {600, 300, 41, 77}, {1270, 790, 10, 10}};
    for (const Case c : {Case{1, {1366, 768}}, Case{1, {640, 400}}, Case{1, {1700, 1000}},
                         Case{2, {1920, 1200}}, Case{2, {2304, 1440}}}) {
        SCOPED_TRACE(std::to_string(c.output.w) + "x" + std::to_string(c.output.h));
        const Size size = frame_size(c.scale);
        auto frame = patterned_frame(size, 1);
        // Starts from the old frame, so a pixel the partial updates miss keeps its old value and
        // fails the comparison at the end.
        const auto out = scaled_whole(*frame, c.output);
        const auto changed = patterned_frame(size, 0x5A5A5A);
        const SDL_Rect rect = fit_output(c.output).rect;
        for (SDL_Rect change : changes) {
            change = {change.x * c.scale, change.y * c.scale, change.w * c.scale,
                      change.h * c.scale};
            // The frame takes the change before it is scaled, or the update would read old pixels.
            // The blit may write to its target rectangle, so change is a copy of the list's entry.
            SDL_BlitSurface(changed.get(), &change, frame.get(), &change);
            scale_into(*frame, *out, rect, output_area(change, size, rect));
        }
        EXPECT_TRUE(testing::same_pixels(*out, *scaled_whole(*frame, c.output)));
    }
}

}  // namespace
}  // namespace ntk::fit
