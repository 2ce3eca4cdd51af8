/*
 * Draws into in-memory SDL surfaces through the render helpers and reads the pixels back to check
 * where the ink landed and what colour it became. The usual path is to make a surface, set its
 * clip if one is wanted, wrap it in a Canvas, call one helper, then measure with painted or
 * raw_pixel. A test passes no scale to the Canvas, so the scale has to follow from the surface's
 * size. The blends are held against exact_over, or against a second surface that began with the
 * same noise and was drawn another way. The last tests cover DrawnTiles, the record a Canvas can
 * carry of the tiles its drawing touched.
 */
#include "shell/render_scale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ios>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "shell/render_scale_kernels.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk {
namespace {

using testing::exact_over;
using testing::filled_surface;
using testing::make_surface;
using testing::noise_surface;
using testing::painted;
using testing::pixel_alpha;
using testing::pixel_rgb;

// SDL_Rect is a plain C struct with no equality operator, so the four fields are compared by hand.
// same_rects also hands this function to std::equal.
bool same_rect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(RenderScale, ScaleComesFromTheSurfaceSizeAlone) {
    struct Case {
        int w, h, k;
    };
    // Scale 2 is expected at exactly 2560 by 1600. One row short, one column over, or the same
    // size turned on its side all fall back to 1, so neither a larger surface nor an equal pixel
    // count is enough.
    const Case cases[] = {{2560, 1600, 2}, {1280, 800, 1}, {2560, 1599, 1},
                          {1600, 2560, 1}, {24, 24, 1},    {2561, 1600, 1}};
    for (const Case& c : cases) {
        const auto surface = make_surface(c.w, c.h);
        EXPECT_EQ(render::scale_of(*surface), c.k) << c.w << "x" << c.h;
    }
    const auto rgb_surface = make_surface(2560, 1600, SDL_PIXELFORMAT_RGB888);
    EXPECT_EQ(render::scale_of(*rgb_surface), 2) << "how the surface was made does not matter";
}

// One message for every refused SDL call: the call's name, then SDL's own reason.
TEST(RenderKit, ARefusedSdlCallThrowsItsNameAndSdlsReason) {
    EXPECT_NO_THROW(render::check(0, "SDL_FillRect"));
    // SDL reports failure with a negative status, but check must refuse a positive one too:
    // anything other than 0 throws. The error text is set again before each call so that the
    // expected message is known in full.
    for (const int status : {-1, 1}) {
        SDL_SetError("the surface is locked");
        try {
            render::check(status, "SDL_FillRect");
            ADD_FAILURE() << "status " << status << " was taken for success";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "SDL_FillRect failed: the surface is locked");
        }
    }
    try {
        (void)render::make_surface(-1, 4);
        ADD_FAILURE() << "a surface of negative width was made";
    } catch (const std::runtime_error& error) {
        // rfind with position 0 can match only at the very start, so a result of 0 means the
        // message begins with this prefix. The rest is SDL's own wording and is left open.
        EXPECT_EQ(std::string(error.what()).rfind("SDL_CreateRGBSurfaceWithFormat failed: ", 0), 0u)
            << error.what();
    }
}

TEST(RenderKit, ANewSurfaceIsATransparentLayerOfTheAskedSize) {
    const render::SurfacePtr layer = render::make_surface(7, 3);
    // An assertion rather than an expectation, because the loop below takes a whole 32-bit pixel
    // of 0 to mean alpha 0, and that reading rests on this format.
    ASSERT_EQ(layer->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(layer->w, 7);
    EXPECT_EQ(layer->h, 3);
    for (int y = 0; y < layer->h; ++y) {
        for (int x = 0; x < layer->w; ++x) {
            EXPECT_EQ(render::row_of(*layer, y)[x], 0u) << x << "," << y;
        }
    }
}

TEST(RenderScale, DeviceRectMultipliesEveryComponent) {
    EXPECT_TRUE(same_rect(render::device_rect(Rect{10, 20, 30, 40}, 2), {20, 40, 60, 80}));
    // At scale 1 the rect comes back unchanged, and the negative x is kept rather than clamped to
    // 0.
    EXPECT_TRUE(same_rect(render::device_rect(SDL_Rect{-3, 5, 7, 9}, 1), {-3, 5, 7, 9}));
}

// The parameter is the scale k, and the surface and the expected numbers in the test are both
// derived from it.
class FillAtBothScales : public ::testing::TestWithParam<int> {};

TEST_P(FillAtBothScales, WholeSurfaceAndLogicalRect) {
    const int k = GetParam();
    // The surface is the logical size times k because that size is the only thing that tells the
    // canvas which scale to use.
    const auto surface =
        filled_surface(render::LOGICAL_SIZE.w * k, render::LOGICAL_SIZE.h * k, "paper.cream");

    render::fill(render::Canvas(*surface), theme::rgb("ink.red"), Rect{10, 20, 30, 40});
    const auto red = painted(*surface, "ink.red");
    EXPECT_TRUE(same_rect(red.box, {10 * k, 20 * k, 30 * k, 40 * k}));
    // The box alone would also match a rect with holes in it. A count equal to the area proves it
    // solid: at k = 2 that is 60 * 80 = 4800 pixels.
    EXPECT_EQ(red.count, 30L * k * 40 * k);

    // With no rect given the fill covers the whole surface, so the red left by the first fill must
    // be gone as well.
    render::fill(render::Canvas(*surface), theme::rgb("ink.blue"));
    EXPECT_EQ(painted(*surface, "ink.blue").count, static_cast<long>(surface->w) * surface->h);
}

INSTANTIATE_TEST_SUITE_P(Scales, FillAtBothScales, ::testing::Values(1, 2));

TEST(RenderScale, OutlineDrawsInsideTheDeviceRectAtScaleTwo) {
    const auto surface = filled_surface(2560, 1600, "paper.cream");
    // Both the rect and the thickness are logical. At scale 2 the rect becomes 2208, 272, 128, 64
    // and the thickness 4, so the untouched inside is 120 by 56 and the border holds 8192 - 6720 =
    // 1472 pixels.
    render::outline(render::Canvas(*surface), theme::rgb("ink.black"), Rect{1104, 136, 64, 32}, 2);

    const auto ink = painted(*surface, "ink.black");
    EXPECT_TRUE(same_rect(ink.box, {2208, 272, 128, 64}));
    EXPECT_EQ(ink.count, 128L * 64 - 120L * 56) << "a 4-pixel border and nothing else";
    // The two pixels lie on either side of the border's inner corner: 2208 + 4 = 2212 and 272 + 4
    // = 276 is the first inside pixel, and one step back up the diagonal is the last inked one.
    EXPECT_EQ(pixel_rgb(*surface, 2212, 276), theme::rgb("paper.cream")) << "inside untouched";
    EXPECT_EQ(pixel_rgb(*surface, 2211, 275), theme::rgb("ink.black"));
}

TEST(RenderScale, OutlineTooThickForItsRectFillsIt) {
    const auto surface = filled_surface(64, 64, "paper.cream");
    // The surface is small, so the scale is 1. Two sides of 3 use up the whole width of 6, which
    // leaves no inside, and all 120 pixels are inked once without spilling past the rect.
    render::outline(render::Canvas(*surface), theme::rgb("ink.black"), Rect{10, 10, 6, 20}, 3);
    EXPECT_EQ(painted(*surface, "ink.black").count, 6 * 20);
}

TEST(RenderScale, FillAndOutlineHonourTheClip) {
    const auto surface = filled_surface(1280, 800, "paper.cream");
    // The red rect starts at 10, 20 and the clip ends at 15, 25, so a 5 by 5 corner of it is left.
    const SDL_Rect clip{0, 0, 15, 25};
    SDL_SetClipRect(surface.get(), &clip);

    render::fill(render::Canvas(*surface), theme::rgb("ink.red"), Rect{10, 20, 30, 40});
    const auto red = painted(*surface, "ink.red");
    EXPECT_TRUE(same_rect(red.box, {10, 20, 5, 5}));

    render::outline(render::Canvas(*surface), theme::rgb("ink.blue"), Rect{0, 0, 100, 100}, 2);
    // Only the top and left sides of the outline reach into the clip. The top gives 15 * 2 = 30
    // pixels, and the left gives 2 for each of the 23 rows below it, so the shared corner is
    // counted once: 76 in all.
    EXPECT_EQ(painted(*surface, "ink.blue").count, 15 * 2 + 2 * 23);
}

TEST(RenderScale, BlitAtPlacesTheSourceCornerAtTheScaledPoint) {
    const auto dest = filled_surface(2560, 1600, "paper.cream");
    const auto source = filled_surface(40, 30, "ink.red");

    // The point is logical and is doubled to 784, 208, while the source's pixels are taken as
    // device pixels and keep their 40 by 30 size.
    render::blit_at(render::Canvas(*dest), *source, SDL_Point{392, 104});
    const auto red = painted(*dest, "ink.red");
    EXPECT_TRUE(same_rect(red.box, {784, 208, 40, 30})) << "the source is never resampled";

    // The area is not scaled along with the point. Had it been read as logical units, 20 by 20 =
    // 400 pixels would have turned blue here instead of 100.
    render::blit_at(render::Canvas(*dest), *filled_surface(40, 30, "ink.blue"), SDL_Point{0, 0},
                    SDL_Rect{0, 0, 10, 10});
    EXPECT_EQ(painted(*dest, "ink.blue").count, 100) << "the area is in source pixels";
}

TEST(RenderScale, BlitAtHonoursTheDestinationClip) {
    const auto dest = filled_surface(1280, 800, "paper.cream");
    // The clip lies wholly inside the 40 by 30 source placed at 90, 90, so the red must fill the
    // clip exactly.
    const SDL_Rect clip{100, 100, 5, 5};
    SDL_SetClipRect(dest.get(), &clip);
    render::blit_at(render::Canvas(*dest), *filled_surface(40, 30, "ink.red"), SDL_Point{90, 90});
    EXPECT_TRUE(same_rect(painted(*dest, "ink.red").box, clip));
}

TEST(RenderScale, BlitAtBlendsPerPixelAlphaByDefaultAndRestoresTheSourceMode) {
    auto source = filled_surface(4, 4, "ink.black");
    // SDL_FillRect writes the value as it is, without blending, so this replaces the black with
    // pixels of alpha 0.
    SDL_FillRect(source.get(), nullptr, SDL_MapRGBA(source->format, 0, 0, 0, 0));  // transparent
    // The source itself now asks for a plain copy. If the paper still shows through after the
    // blit, the blending came from blit_at's default and not from the surface's own mode.
    SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);

    const auto dest = filled_surface(16, 16, "paper.cream");
    render::blit_at(render::Canvas(*dest), *source, SDL_Point{0, 0});
    EXPECT_EQ(pixel_rgb(*dest, 1, 1), theme::rgb("paper.cream")) << "transparent source blends";
    // Starts from a different mode than the expected one, so a query that failed and wrote nothing
    // could not pass as a restored mode.
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetSurfaceBlendMode(source.get(), &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_NONE);

    // In this mode the clear source replaces the paper, alpha included, which is why the pixel
    // read back has alpha 0 where the default call left the paper in view.
    render::blit_at(render::Canvas(*dest), *source, SDL_Point{0, 0}, std::nullopt,
                    SDL_BLENDMODE_NONE);
    EXPECT_EQ(pixel_alpha(*dest, 1, 1), 0) << "an explicit mode is handed to the blit";
}

TEST(RenderScale, BlitAtCopiesASourceWithoutAlpha) {
    // RGB888 has an unused byte where ARGB8888 keeps alpha. The copied pixels must still arrive
    // opaque, so that byte must not be taken for coverage.
    const auto source = filled_surface(4, 4, "ink.red", SDL_PIXELFORMAT_RGB888);
    const auto dest = filled_surface(16, 16, "paper.cream");
    render::blit_at(render::Canvas(*dest), *source, SDL_Point{2, 2});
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
    // Both ends, their nearest neighbours and some middle values. At 1 and 254 one of the two
    // colours has almost no weight, so rounding shows most there.
    const int alphas[] = {0, 1, 64, 128, 200, 254, 255};
    for (const int a : alphas) {
        for (const int b : alphas) {
            const StraightRgba upper = ink("ink.black", a);
            const StraightRgba lower = ink("ink.red", b);
            // The inner calls collect both marks on the empty layer and the outer call lays the
            // result on the page. The direct value below lays the lower mark on the page first,
            // then the upper.
            const StraightRgba via_layer =
                render::over(render::over(upper, render::over(lower, empty)), page);
            const StraightRgba direct = render::over(upper, render::over(lower, page));
            SCOPED_TRACE("alphas " + std::to_string(a) + " over " + std::to_string(b));
            EXPECT_EQ(via_layer.a, 255);
            // Each call to over rounds to whole channel values, and the two groupings round at
            // different steps, so they may differ by one. A larger gap would mean the layer had
            // changed the colour.
            EXPECT_LE(std::abs(via_layer.r - direct.r), 1);
            EXPECT_LE(std::abs(via_layer.g - direct.g), 1);
            EXPECT_LE(std::abs(via_layer.b - direct.b), 1);
        }
    }
    // One mark alone: on the empty layer it is kept exactly, and on the page it is the
    // ink over the ground at its coverage, once.
    for (const int a : alphas) {
        const StraightRgba mark = ink("ink.black", a);
        // At alpha 0 too the whole value must come back, colour included, since the comparison
        // covers all four fields.
        EXPECT_EQ(render::over(mark, empty), mark);
        const StraightRgba printed = render::over(mark, page);
        // Weights ink and ground by coverage and rounds a single time. For example, ink 0 on
        // ground 200 at alpha 128 gives 200 * 127 / 255 = 99.6, so 100.
        const auto once = [a](int i, int g) {
            return static_cast<int>(std::lround((i * a + g * (255 - a)) / 255.0));
        };
        EXPECT_EQ(printed, (StraightRgba{once(mark.r, paper.r), once(mark.g, paper.g),
                                         once(mark.b, paper.b), 255}))
            << "alpha " << a;
    }
}

// ---- Where a surface has been drawn on ----------------------------------------------

std::vector<SDL_Rect> rects_of(std::initializer_list<SDL_Rect> rects) {
    // The parameter's type fixes the element type, which lets the step table below write each rect
    // as bare braces.
    return rects;
}

// The sizes must be compared first: std::equal reads as many elements from b as a holds and would
// run past the end of a shorter b. Order counts too, so two lists with the same rects in a
// different order are unequal.
bool same_rects(const std::vector<SDL_Rect>& a, const std::vector<SDL_Rect>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_rect);
}

// Used in failure messages. An empty list becomes "none" so that the message does not simply stop
// after the colon.
std::string describe(const std::vector<SDL_Rect>& rects) {
    std::string text;
    for (const SDL_Rect& r : rects) {
        text += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) +
                "," + std::to_string(r.h) + ") ";
    }
    return text.empty() ? "none" : text;
}

// ---- Blending layers onto a frame ---------------------------------------------------

// The scalar blend that finishes every run against the plain formula, for every alpha.
TEST(RenderKitBlends, PixelOverIsExactOverAtEveryAlpha) {
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 bytes(5);
    for (Uint32 alpha = 0; alpha < 256; ++alpha) {
        for (int sample = 0; sample < 64; ++sample) {
            // The source's top byte is random as well and seldom equals the alpha passed beside
            // it, so a blend that took its alpha from the wrong place would be caught.
            const auto source = static_cast<Uint32>(bytes());
            const auto dest = static_cast<Uint32>(bytes());
            ASSERT_EQ(render::pixel_over(source, dest, alpha), exact_over(source, dest, alpha))
                << std::hex << source << " over " << dest << " at " << std::dec << alpha;
        }
    }
}

#ifdef NTK_SSE2_KERNELS
// The packed blend of one ink that the scrim and the dot screen share, against the
// scalar blend of each of its four pixels.
TEST(RenderKitBlends, ConstantBlendedIsPixelOverOfEachPixel) {
    std::mt19937 bytes(6);
    // The inks' own top bytes run from clear to opaque, and each ink is paired with each alpha
    // below, so the two vary independently.
    for (const Uint32 ink : {0x99141618U, 0xFF6A5B4CU, 0x00FFFFFFU, 0xFFFFFFFFU, 0x01000000U}) {
        for (const Uint32 alpha : {0U, 1U, 56U, 128U, 254U, 255U}) {
            // Prepared once for an ink and alpha pair and then used for all 64 samples, as a
            // caller would do over a run of pixels.
            const render::ConstantInk constant = render::constant_ink(ink, alpha);
            for (int sample = 0; sample < 64; ++sample) {
                std::array<Uint32, 4> dest{};
                for (Uint32& pixel : dest) {
                    pixel = static_cast<Uint32>(bytes());
                }
                std::array<Uint32, 4> blended{};
                // The unaligned load and store are needed because an array of Uint32 promises only
                // 4-byte alignment, and the aligned forms require 16.
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(blended.data()),
                    render::constant_blended(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest.data())), constant));
                for (std::size_t i = 0; i < dest.size(); ++i) {
                    ASSERT_EQ(blended[i], render::pixel_over(ink, dest[i], alpha))
                        << std::hex << ink << " over " << dest[i] << " at " << std::dec << alpha;
                }
            }
        }
    }
}
#endif

// Inside the clip only, which leaves each row a short run for the scalar finish.
TEST(RenderKitBlends, LayerOverIsExactOverEveryByteAndSkipsOnlyTransparentPixels) {
    // The source covers columns 3 to 66 and the clip ends at column 65, so 63 pixels of a row are
    // blended. That is neither a multiple of 4 nor of 16.
    const SDL_Rect clip{0, 0, 66, 9};
    // At 255 the source's alpha stands as it is. At 89 an opaque pixel drops to alpha 89, and an
    // alpha of 1 becomes (89 + 127) / 255 = 0 in whole numbers, so that pixel must be skipped.
    for (const Uint8 modulation : {Uint8{255}, Uint8{89}}) {
        const auto dest = noise_surface(67, 9, SDL_PIXELFORMAT_ARGB8888, 7);
        const auto source = noise_surface(64, 8, SDL_PIXELFORMAT_ARGB8888, 8);
        // Runs of clear and of opaque pixels, four-aligned and not, among the noise.
        auto* first = static_cast<Uint32*>(source->pixels);
        // Pixels 0 to 12 become clear and 20 to 32 opaque. Thirteen is not a multiple of four, so
        // each run ends in the middle of a group, next to noise.
        for (int x = 0; x < 13; ++x) {
            first[x] &= 0x00FFFFFFU;
            first[20 + x] |= 0xFF000000U;
        }
        // Whole groups of sixteen: opaque noise, then one translucent ink (a scrim), and a
        // row of one opaque ink, which the modulation makes translucent.
        const auto row = [&](int y) { return first + y * source->pitch / 4; };
        for (int x = 0; x < 16; ++x) {
            row(1)[x] |= 0xFF000000U;
        }
        // Alpha 0x8C is 140, which stays 140 at full modulation and becomes (140 * 89 + 127) / 255
        // = 49 at 89.
        std::fill(row(1) + 16, row(1) + 48, 0x8C203040U);
        std::fill(row(2), row(2) + 32, 0xFF6A5B4CU);
        SDL_SetSurfaceAlphaMod(source.get(), modulation);
        // Same size and seed as dest, so it stands for dest as it was before the layer went on.
        const auto before = noise_surface(67, 9, SDL_PIXELFORMAT_ARGB8888, 7);
        SDL_SetClipRect(dest.get(), &clip);
        render::layer_over(render::Canvas(*dest), *source, SDL_Point{3, 1});
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 67; ++x) {
                const Uint32 under = testing::raw_pixel(*before, x, y);
                Uint32 expected = under;
                // The layer sits at 3, 1 and is 8 rows high, so it covers rows 1 to 8. Outside
                // this area, and in column 66 beyond the clip, the old pixel is expected
                // unchanged.
                if (x >= 3 && x < clip.w && y >= 1 && y < 9) {
                    const Uint32 over = testing::raw_pixel(*source, x - 3, y - 1);
                    // Adding 127 before dividing by 255 rounds to the nearest whole alpha instead
                    // of downwards.
                    const Uint32 alpha = ((over >> 24) * modulation + 127) / 255;
                    expected = alpha == 0 ? under : exact_over(over, under, alpha);
                }
                ASSERT_EQ(testing::raw_pixel(*dest, x, y), expected)
                    << x << "," << y << " modulation " << int{modulation};
            }
        }
    }
}

// The ink straight onto dest is what blending a layer filled with it gives, inside the
// clip only; the clip's odd width leaves a short run for the scalar finish in each row.
TEST(RenderKitBlends, InkOverIsBlendingALayerOfTheInk) {
    // The clip leaves out columns 0 to 2 and 64 to 66 and rows 0 and 8. The whole surfaces are
    // compared afterwards, so ink spilled on any side would show.
    const SDL_Rect clip{3, 1, 61, 7};
    for (const Uint32 format : {Uint32{SDL_PIXELFORMAT_ARGB8888}, Uint32{SDL_PIXELFORMAT_RGB888},
                                Uint32{SDL_PIXELFORMAT_ABGR8888}}) {
        // Translucent, opaque, nearly clear and fully clear inks. The last still carries a colour,
        // which must leave no trace.
        for (const Uint32 ink : {0x99141618U, 0x8C203040U, 0xFF6A5B4CU, 0x01FFFFFFU, 0x00FF0000U}) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(format)) + " ink " +
                         std::to_string(ink));
            const auto mine = noise_surface(67, 9, format, 7);
            const auto layered = noise_surface(67, 9, format, 7);
            SDL_SetClipRect(mine.get(), &clip);
            SDL_SetClipRect(layered.get(), &clip);
            render::ink_over(render::Canvas(*mine), ink);
            // The layer is ARGB8888 whatever format dest has, because the ink is written in that
            // byte order. On the ABGR8888 surface ink_over therefore has to put red and blue in
            // their swapped places.
            const auto layer = make_surface(67, 9, SDL_PIXELFORMAT_ARGB8888);
            SDL_FillRect(layer.get(), nullptr, ink);
            SDL_SetSurfaceBlendMode(layer.get(), SDL_BLENDMODE_BLEND);
            render::layer_over(render::Canvas(*layered), *layer, SDL_Point{0, 0});
            EXPECT_TRUE(testing::same_pixels(*mine, *layered));
        }
    }
}

TEST(RenderKitBlends, AllOpaqueFindsAnyPixelShortOfOpaque) {
    // Lengths below, at and past the packed groups, every position made translucent.
    for (const int count : {0, 1, 15, 16, 17, 40}) {
        // At count 0 the vector is empty and data() may be null. The answer must still be true,
        // since no pixel falls short.
        std::vector<Uint32> pixels(static_cast<std::size_t>(count), 0xFF102030U);
        EXPECT_TRUE(render::all_opaque(pixels.data(), count)) << count;
        for (std::size_t at = 0; at < pixels.size(); ++at) {
            // Alpha 254 is the nearest value below opaque, so a test that checked only the high
            // bits would miss it. The pixel is put back afterwards, so just one is translucent at
            // a time.
            pixels[at] = 0xFE102030U;
            EXPECT_FALSE(render::all_opaque(pixels.data(), count)) << count << " at " << at;
            pixels[at] = 0xFF102030U;
        }
    }
}

TEST(RenderKitBlends, CopyLayerGivesWhatSdlsPlainBlitGivesOnEachDestFormat) {
    // Translucent and clear source pixels too: a plain copy keeps their colour bytes.
    const auto source = noise_surface(40, 12, SDL_PIXELFORMAT_ARGB8888, 3);
    // The source lands on columns 3 to 42 and rows 1 to 12, while the clip keeps columns 5 to 34
    // and rows 2 to 10, so it is cut on all four sides.
    const SDL_Rect clip{5, 2, 30, 9};
    for (const Uint32 format : {Uint32{SDL_PIXELFORMAT_ARGB8888}, Uint32{SDL_PIXELFORMAT_RGB888}}) {
        const auto mine = noise_surface(48, 16, format, 4);
        const auto sdls = noise_surface(48, 16, format, 4);
        SDL_SetClipRect(mine.get(), &clip);
        SDL_SetClipRect(sdls.get(), &clip);
        render::copy_layer(render::Canvas(*mine), *source, SDL_Point{3, 1});
        // SDL takes the mode from the source surface, so a plain copy has to be asked for here. It
        // is set back to blending after the blit, so copy_layer meets a blending source for the
        // next format and must copy all the same.
        SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
        // SDL_BlitSurface reads only x and y from this rect, so the zero width and height do not
        // limit the copy.
        SDL_Rect at{3, 1, 0, 0};
        ASSERT_EQ(SDL_BlitSurface(source.get(), nullptr, sdls.get(), &at), 0);
        SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_BLEND);
        EXPECT_TRUE(testing::same_pixels(*mine, *sdls)) << SDL_GetPixelFormatName(format);
    }
}

// ---- Where a surface has been drawn on -----------------------------------------------

TEST(DrawnTiles, MarksWhatIsDrawnAndForgetsOnlyTilesClearedWhole) {
    using render::DrawnTiles;
    static_assert(DrawnTiles::TILE_W == 64 && DrawnTiles::TILE_H == 16, "the cases assume it");
    // 4 x 4 whole tiles, then a right column 36 wide and a bottom row 4 high.
    const auto surface = make_surface(292, 68);
    const SDL_Rect whole{0, 0, 292, 68};
    // The steps run in order on one DrawnTiles object, and each starts from the marks the earlier
    // ones left, so moving or removing a step changes what the later ones expect. The marks are
    // read within one area and compared with the expected rects.
    struct Step {
        const char* what;
        std::function<void(DrawnTiles&)> act;
        SDL_Rect within;
        std::vector<SDL_Rect> marked;
    };
    const Step steps[] = {
        {"a new surface's content is unknown: all marked", [](DrawnTiles&) {}, whole,
         rects_of({{0, 0, 292, 16},
                   {0, 16, 292, 16},
                   {0, 32, 292, 16},
                   {0, 48, 292, 16},
                   {0, 64, 292, 4}})},
        {"cleared whole: nothing marked",
         [&](DrawnTiles& t) { t.unmark_within(whole); },
         whole,
         {}},
        {"a small mark marks its one tile",
         [](DrawnTiles& t) {
             // Columns 70 to 79 and rows 20 to 24 fall inside the tile that starts at 64, 16, and
             // the whole tile is reported rather than the small rect.
             t.mark({70, 20, 10, 5});
         },
         whole, rects_of({{64, 16, 64, 16}})},
        {"clipped to the area asked about", [](DrawnTiles&) {}, SDL_Rect{0, 0, 100, 20},
         rects_of({{64, 16, 36, 4}})},
        {"a mark across tile edges marks every tile it touches",
         [](DrawnTiles& t) {
             // Columns 120 to 139 cross the edge at 128 and rows 40 to 59 cross the one at 48, so
             // four tiles are marked. Neighbours in one tile row are joined into a rect 128 wide,
             // but tile rows are kept apart.
             t.mark({120, 40, 20, 20});
         },
         whole, rects_of({{64, 16, 64, 16}, {64, 32, 128, 16}, {64, 48, 128, 16}})},
        {"a clear that only crosses a tile keeps it marked",
         [](DrawnTiles& t) {
             // Starting at 65, the clear misses column 64 of the marked tile, and a single column
             // left over is enough to keep the mark.
             t.unmark_within({65, 16, 64, 16});
         },
         whole, rects_of({{64, 16, 64, 16}, {64, 32, 128, 16}, {64, 48, 128, 16}})},
        {"a clear that holds a tile whole forgets it",
         [](DrawnTiles& t) {
             // Columns 60 to 139 and rows 10 to 39 hold the tile at 64, 16 whole. The tiles below
             // it run on to row 47, so they are only crossed and stay marked.
             t.unmark_within({60, 10, 80, 30});
         },
         whole, rects_of({{64, 32, 128, 16}, {64, 48, 128, 16}})},
        {"tiles cut short by the edge are whole when the clear reaches the edge",
         [](DrawnTiles& t) {
             // The mark touches the two lowest tiles of the right column. The clear then covers
             // the corner tile, which is only 36 by 4 here, and so forgets it while the one above
             // stays.
             t.mark({280, 60, 12, 8});
             t.unmark_within({256, 64, 36, 4});
         },
         whole, rects_of({{64, 32, 128, 16}, {64, 48, 128, 16}, {256, 48, 36, 16}})},
        {"separate runs in one tile row stay separate",
         [](DrawnTiles& t) {
             // Marks the right column in tile row 32. The tile from 192 to 255 between it and the
             // earlier run is unmarked, so two rects are expected.
             t.mark({280, 36, 1, 1});
         },
         SDL_Rect{0, 32, 292, 16}, rects_of({{64, 32, 128, 16}, {256, 32, 36, 16}})},
        {"empty and outside areas mark nothing",
         [&](DrawnTiles& t) {
             // Everything is cleared first, so any rect found afterwards must come from the three
             // marks below: one of zero width, one that ends above and left of the surface, and
             // one that starts beyond its right edge.
             t.unmark_within(whole);
             t.mark({10, 10, 0, 5});
             t.mark({-80, -40, 50, 30});
             t.mark({400, 10, 5, 5});
         },
         whole,
         {}},
    };
    DrawnTiles tiles(*surface);
    for (const Step& step : steps) {
        step.act(tiles);
        const std::vector<SDL_Rect> marked = tiles.marked_within(step.within);
        EXPECT_TRUE(same_rects(marked, step.marked)) << step.what << ": " << describe(marked);
    }
}

TEST(DrawnTiles, EveryDrawingPrimitiveMarksWhatItChanges) {
    textures::TextureCache textures;
    // Each primitive draws across the clip's edges into a transparent surface, through a
    // canvas carrying the surface's tiles; every pixel it changed must lie in a marked
    // tile, or a layer stack would neither composite it nor clear it.
    const SDL_Rect clip{50, 20, 300, 90};
    // The small source is placed so that it crosses an edge of the clip in several cases. The
    // plate matches the 400 by 160 surface that each case draws on.
    const auto source = filled_surface(120, 70, "ink.red");
    const auto plate = filled_surface(400, 160, "ink.red");
    struct Case {
        const char* name;
        std::function<void(const render::Canvas&)> draw;
    };
    const Case cases[] = {
        {"fill",
         [&](const render::Canvas& canvas) {
             render::fill(canvas, theme::rgb("ink.red"), Rect{30, 10, 60, 30});
         }},
        {"outline",
         [&](const render::Canvas& canvas) {
             render::outline(canvas, theme::rgb("ink.red"), Rect{300, 90, 80, 60}, 3);
         }},
        {"blit",
         [&](const render::Canvas& canvas) {
             render::blit_at(canvas, *source, SDL_Point{200, 60});
         }},
        {"composed",
         [&](const render::Canvas& canvas) {
             render::blit_over(canvas, *source, SDL_Point{300, 10});
         }},
        {"layer over",
         [&](const render::Canvas& canvas) {
             render::layer_over(canvas, *source, SDL_Point{20, 70});
         }},
        {"copied layer",
         [&](const render::Canvas& canvas) {
             render::copy_layer(canvas, *source, SDL_Point{250, 80});
         }},
        {"ink over", [&](const render::Canvas& canvas) { render::ink_over(canvas, 0x80102030U); }},
        {"halftone",
         [&](const render::Canvas& canvas) {
             textures::apply_halftone(canvas, textures, Rect{0, 0, 130, 60});
         }},
        {"halftone and grain",
         [&](const render::Canvas& canvas) {
             textures::apply_halftone_and_grain(canvas, textures, Rect{0, 0, 400, 160},
                                                Rect{150, 40, 60, 60});
         }},
        {"grain",
         [&](const render::Canvas& canvas) {
             textures::apply_grain(canvas, textures, Rect{280, 0, 120, 50}, 1.0);
         }},
        {"aged wash",
         [&](const render::Canvas& canvas) {
             textures::apply_aged_paper(canvas, Rect{40, 100, 30, 30});
         }},
        {"distressed edge",
         [&](const render::Canvas& canvas) {
             textures::apply_distress_edge(canvas, textures, Rect{100, 0, 120, 50},
                                           theme::rgb("ink.blue"));
         }},
        {"registration",
         [&](const render::Canvas& canvas) {
             textures::apply_registration(canvas, textures, *plate, Rect{0, 0, 400, 160},
                                          "primitives");
         }},
    };
    for (const Case& c : cases) {
        const auto surface = make_surface(400, 160);
        render::DrawnTiles tiles(*surface);
        // A new record has all its tiles marked, which would let every case pass without marking
        // anything. Clearing it first is what makes the check mean something.
        tiles.unmark_within({0, 0, 400, 160});
        SDL_SetClipRect(surface.get(), &clip);
        c.draw(render::Canvas(*surface, tiles));
        const std::vector<SDL_Rect> marked = tiles.marked_within({0, 0, 400, 160});
        long changed = 0;
        for (int y = 0; y < surface->h; ++y) {
            for (int x = 0; x < surface->w; ++x) {
                // The surface starts as all zero pixels, so any other value shows that the
                // primitive wrote there.
                if (testing::raw_pixel(*surface, x, y) == 0) {
                    continue;
                }
                ++changed;
                const SDL_Point at{x, y};
                // SDL_PointInRect leaves out the right and bottom edges, so a pixel just past a
                // tile does not count as inside it.
                const bool in_marked = std::any_of(
                    marked.begin(), marked.end(),
                    [&](const SDL_Rect& r) { return SDL_PointInRect(&at, &r) == SDL_TRUE; });
                ASSERT_TRUE(in_marked) << c.name << " changed " << x << "," << y << " unmarked";
            }
        }
        EXPECT_GT(changed, 0) << c.name << " drew nothing: the case proves nothing";
    }
}

TEST(DrawnTiles, ACanvasTakesOnlyTheTilesOfItsOwnSurface) {
    // Marks made on another surface's tiles would leave this one's drawing unrecorded.
    const auto surface = make_surface(64, 16);
    const auto other = make_surface(64, 16);
    render::DrawnTiles tiles(*other);
    EXPECT_THROW(render::Canvas(*surface, tiles), std::logic_error);
    EXPECT_NO_THROW(render::Canvas(*other, tiles));
}

}  // namespace
}  // namespace ntk
