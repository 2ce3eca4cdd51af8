#pragma once
// A fixture for tests that measure runs set in the shipped text face: its metrics are
// part of the layout, so without it those tests skip with the reason.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "poster/lettering.hpp"
#include "poster/theme.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::testing {

class ShippedTextFace : public ::testing::Test {
  protected:
    // What the test's own runs are measured and drawn with.
    lettering::LetteringCache letters;

    void SetUp() override {
        const auto shipped = theme::shipped_face_path("font.text");
        if (!shipped || !std::filesystem::is_regular_file(*shipped)) {
            GTEST_SKIP() << "the shipped text face is not beside the test binary ("
                         << (shipped ? shipped->string() : std::string("no base path"))
                         << "); configure with -DNTK_TEXT_FACE=/path/D-DIN.ttf to measure it";
        }
    }

    // A run rasterised with a freshly opened face (not the cache), so the placement
    // rule is checked against an independent raster.
    static SurfacePtr fresh_raster(std::string_view step, int k, std::string_view text) {
        const theme::FontPtr face = theme::font_for_step(step, std::nullopt, k);
        SurfacePtr raster(TTF_RenderUTF8_Blended(face.get(), std::string(text).c_str(),
                                                 theme::rgb(lettering::TEXT_INK)));
        EXPECT_NE(raster, nullptr);
        return raster;
    }

    // The cap offset by its rule: the top inked row of "H".
    static int measured_cap(std::string_view step, int k) {
        const SurfacePtr raster = fresh_raster(step, k, "H");
        return inked_box(*raster, {0, 0, raster->w, raster->h}).y;
    }

    // A layer holding only the fresh raster copied unchanged to a device point: on a
    // transparent layer a run is its own raster, ink with the glyphs' coverage as alpha.
    static SurfacePtr reference_layer(int k, std::string_view step, std::string_view text,
                                      SDL_Point device) {
        SurfacePtr target = window_layer(k);
        SurfacePtr raster = fresh_raster(step, k, text);
        SDL_SetSurfaceBlendMode(raster.get(), SDL_BLENDMODE_NONE);
        SDL_Rect at{device.x, device.y, 0, 0};
        SDL_BlitSurface(raster.get(), nullptr, target.get(), &at);
        return target;
    }
};

}  // namespace ntk::testing
