#include "shell/render_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk {
namespace {

using testing::filled_surface;
using testing::make_surface;
using testing::painted;
using testing::pixel_alpha;
using testing::pixel_rgb;

bool same_rect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(RenderScale, ScaleComesFromTheSurfaceSizeAlone) {
    struct Case {
        int w, h, k;
    };
    const Case cases[] = {{2560, 1600, 2}, {1280, 800, 1}, {2560, 1599, 1},
                          {1600, 2560, 1}, {24, 24, 1},    {2561, 1600, 1}};
    for (const Case& c : cases) {
        const auto surface = make_surface(c.w, c.h);
        EXPECT_EQ(render::scale_of(*surface), c.k) << c.w << "x" << c.h;
    }
    const auto rgb_surface = make_surface(2560, 1600, SDL_PIXELFORMAT_RGB888);
    EXPECT_EQ(render::scale_of(*rgb_surface), 2) << "how the surface was made does not matter";
}

TEST(RenderScale, DeviceRectMultipliesEveryComponent) {
    EXPECT_TRUE(same_rect(render::device_rect(Rect{10, 20, 30, 40}, 2), {20, 40, 60, 80}));
    EXPECT_TRUE(same_rect(render::device_rect(SDL_Rect{-3, 5, 7, 9}, 1), {-3, 5, 7, 9}));
}

class FillAtBothScales : public ::testing::TestWithParam<int> {};

TEST_P(FillAtBothScales, WholeSurfaceAndLogicalRect) {
    const int k = GetParam();
    const auto surface =
        filled_surface(render::LOGICAL_SIZE.w * k, render::LOGICAL_SIZE.h * k, "paper.cream");

    render::fill(*surface, theme::rgb("ink.red"), Rect{10, 20, 30, 40});
    const auto red = painted(*surface, "ink.red");
    EXPECT_TRUE(same_rect(red.box, {10 * k, 20 * k, 30 * k, 40 * k}));
    EXPECT_EQ(red.count, 30L * k * 40 * k);

    render::fill(*surface, theme::rgb("ink.blue"));
    EXPECT_EQ(painted(*surface, "ink.blue").count, static_cast<long>(surface->w) * surface->h);
}

INSTANTIATE_TEST_SUITE_P(Scales, FillAtBothScales, ::testing::Values(1, 2));

TEST(RenderScale, OutlineDrawsInsideTheDeviceRectAtScaleTwo) {
    const auto surface = filled_surface(2560, 1600, "paper.cream");
    render::outline(*surface, theme::rgb("ink.black"), Rect{1104, 136, 64, 32}, 2);

    const auto ink = painted(*surface, "ink.black");
    EXPECT_TRUE(same_rect(ink.box, {2208, 272, 128, 64}));
    EXPECT_EQ(ink.count, 128L * 64 - 120L * 56) << "a 4-pixel border and nothing else";
    EXPECT_EQ(pixel_rgb(*surface, 2212, 276), theme::rgb("paper.cream")) << "inside untouched";
    EXPECT_EQ(pixel_rgb(*surface, 2211, 275), theme::rgb("ink.black"));
}

TEST(RenderScale, OutlineTooThickForItsRectFillsIt) {
    const auto surface = filled_surface(64, 64, "paper.cream");
    render::outline(*surface, theme::rgb("ink.black"), Rect{10, 10, 6, 20}, 3);
    EXPECT_EQ(painted(*surface, "ink.black").count, 6 * 20);
}

TEST(RenderScale, FillAndOutlineHonourTheClip) {
    const auto surface = filled_surface(1280, 800, "paper.cream");
    const SDL_Rect clip{0, 0, 15, 25};
    SDL_SetClipRect(surface.get(), &clip);

    render::fill(*surface, theme::rgb("ink.red"), Rect{10, 20, 30, 40});
    const auto red = painted(*surface, "ink.red");
    EXPECT_TRUE(same_rect(red.box, {10, 20, 5, 5}));

    render::outline(*surface, theme::rgb("ink.blue"), Rect{0, 0, 100, 100}, 2);
    EXPECT_EQ(painted(*surface, "ink.blue").count, 15 * 2 + 2 * 23);
}

TEST(RenderScale, BlitAtPlacesTheSourceCornerAtTheScaledPoint) {
    const auto dest = filled_surface(2560, 1600, "paper.cream");
    const auto source = filled_surface(40, 30, "ink.red");

    render::blit_at(*dest, *source, SDL_Point{392, 104});
    const auto red = painted(*dest, "ink.red");
    EXPECT_TRUE(same_rect(red.box, {784, 208, 40, 30})) << "the source is never resampled";

    render::blit_at(*dest, *filled_surface(40, 30, "ink.blue"), SDL_Point{0, 0},
                    SDL_Rect{0, 0, 10, 10});
    EXPECT_EQ(painted(*dest, "ink.blue").count, 100) << "the area is in source pixels";
}

TEST(RenderScale, BlitAtHonoursTheDestinationClip) {
    const auto dest = filled_surface(1280, 800, "paper.cream");
    const SDL_Rect clip{100, 100, 5, 5};
    SDL_SetClipRect(dest.get(), &clip);
    render::blit_at(*dest, *filled_surface(40, 30, "ink.red"), SDL_Point{90, 90});
    EXPECT_TRUE(same_rect(painted(*dest, "ink.red").box, clip));
}

TEST(RenderScale, BlitAtBlendsPerPixelAlphaByDefaultAndRestoresTheSourceMode) {
    auto source = filled_surface(4, 4, "ink.black");
    SDL_FillRect(source.get(), nullptr, SDL_MapRGBA(source->format, 0, 0, 0, 0));  // transparent
    SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);

    const auto dest = filled_surface(16, 16, "paper.cream");
    render::blit_at(*dest, *source, SDL_Point{0, 0});
    EXPECT_EQ(pixel_rgb(*dest, 1, 1), theme::rgb("paper.cream")) << "transparent source blends";
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetSurfaceBlendMode(source.get(), &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_NONE);

    render::blit_at(*dest, *source, SDL_Point{0, 0}, std::nullopt, SDL_BLENDMODE_NONE);
    EXPECT_EQ(pixel_alpha(*dest, 1, 1), 0) << "an explicit mode is handed to the blit";
}

TEST(RenderScale, BlitAtCopiesASourceWithoutAlpha) {
    const auto source = filled_surface(4, 4, "ink.red", SDL_PIXELFORMAT_RGB888);
    const auto dest = filled_surface(16, 16, "paper.cream");
    render::blit_at(*dest, *source, SDL_Point{2, 2});
    EXPECT_EQ(painted(*dest, "ink.red").count, 16);
    EXPECT_EQ(pixel_alpha(*dest, 3, 3), 255);
}

// Laying marks on a transparent layer and then the layer on the page must give what
// laying the marks on the page directly gives: straight-alpha source-over is
// associative, so a layer is only a place to collect marks, never a change of colour.
TEST(RenderScaleOver, ALayerOfMarksCompositesAsIfTheMarksWerePrintedDirectly) {
    using render::StraightRgba;
    const theme::RGB paper = theme::rgb("paper.cream");
    const StraightRgba page{paper.r, paper.g, paper.b, 255};
    const StraightRgba empty{0, 0, 0, 0};
    const auto ink = [](const char* token, int a) {
        const theme::RGB c = theme::rgb(token);
        return StraightRgba{c.r, c.g, c.b, a};
    };
    const int alphas[] = {0, 1, 64, 128, 200, 254, 255};
    for (const int a : alphas) {
        for (const int b : alphas) {
            const StraightRgba upper = ink("ink.black", a);
            const StraightRgba lower = ink("ink.red", b);
            const StraightRgba via_layer =
                render::over(render::over(upper, render::over(lower, empty)), page);
            const StraightRgba direct = render::over(upper, render::over(lower, page));
            SCOPED_TRACE("alphas " + std::to_string(a) + " over " + std::to_string(b));
            EXPECT_EQ(via_layer.a, 255);
            EXPECT_LE(std::abs(via_layer.r - direct.r), 1);
            EXPECT_LE(std::abs(via_layer.g - direct.g), 1);
            EXPECT_LE(std::abs(via_layer.b - direct.b), 1);
        }
    }
    // One mark alone: on the empty layer it is kept exactly, and on the page it is the
    // ink over the ground at its coverage, once.
    for (const int a : alphas) {
        const StraightRgba mark = ink("ink.black", a);
        EXPECT_EQ(render::over(mark, empty), mark);
        const StraightRgba printed = render::over(mark, page);
        const auto once = [a](int i, int g) {
            return static_cast<int>(std::lround((i * a + g * (255 - a)) / 255.0));
        };
        EXPECT_EQ(printed, (StraightRgba{once(mark.r, paper.r), once(mark.g, paper.g),
                                         once(mark.b, paper.b), 255}))
            << "alpha " << a;
    }
}

}  // namespace
}  // namespace ntk
