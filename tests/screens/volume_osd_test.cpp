/*
 * Checks the volume bar by drawing it onto an in-memory surface and reading pixels back, at one
 * and two device pixels per logical pixel. A settings view goes into draw_volume_osd together with
 * the fixture's lettering and texture caches, and the tests sample the card, the segments, the
 * label and the grain. Expected positions are written in logical pixels and multiplied by the
 * scale before a pixel is read. Colour checks allow for the grain, so a match means within
 * QUIET_GRAIN_MAX, not equal. The region key is tested without any drawing.
 */
#include "screens/volume_osd.hpp"

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "poster/lettering.hpp"
#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "rules/game.hpp"
#include "screens/screen_overlay.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::volume_osd {
namespace {

using testing::channel_distance;
using testing::make_surface;
using testing::pixel_alpha;
using testing::pixel_rgb;
using testing::QUIET_GRAIN_MAX;
using testing::SurfacePtr;
using testing::window_layer;

// The last field makes the bar visible; a test that needs it hidden clears osd_visible afterwards.
SettingsView shown(bool music_enabled, int volume) {
    return SettingsView{music_enabled, volume, MenuItem::BEGIN, true};
}

// GoogleTest builds a new fixture for each test and scale, so the caches start empty, but a test
// that draws in a loop reuses them from one drawing to the next.
class ScaledBar : public ::testing::TestWithParam<int> {
  protected:
    int k() const { return GetParam(); }

    // What each drawing keeps: made for the test, freed with it.
    lettering::LetteringCache letters;
    textures::TextureCache textures;

    // The ink at a logical point (sampled at its top-left device pixel), given the grain
    // that lies over the whole bar.
    bool near(const SDL_Surface& surface, int x, int y, const theme::Color& ink) const {
        // Takes logical coordinates: at scale 2 the point (352, 8) reads device pixel (704, 16).
        // The alpha test is needed as well, since a translucent pixel could carry the right
        // colour.
        return channel_distance(pixel_rgb(surface, x * k(), y * k()), theme::rgb(ink)) <=
                   QUIET_GRAIN_MAX &&
               pixel_alpha(surface, x * k(), y * k()) == 255;
    }
};

INSTANTIATE_TEST_SUITE_P(BothScales, ScaledBar, ::testing::Values(1, 2),
                         [](const auto& info) { return "k" + std::to_string(info.param); });

// Darker than the cream ground by more than the grain: lettering or segment ink.
bool inked(const SDL_Surface& surface, int x, int y) {
    // Takes device pixels, unlike near(), so callers multiply by the scale themselves.
    return channel_distance(pixel_rgb(surface, x, y), theme::rgb("paper.cream")) > QUIET_GRAIN_MAX;
}

TEST(OsdKey, HiddenIsOneValueAndShownCarriesLabelAndLevel) {
    EXPECT_EQ(osd_region_key(settings_view::DEFAULT_VIEW), (std::vector<std::int64_t>{0}));
    SettingsView hidden = shown(false, 3);
    hidden.osd_visible = false;
    // Music off at volume 3 gives the same key as the default view: while the bar is hidden, the
    // other settings leave the key alone.
    EXPECT_EQ(osd_region_key(hidden), (std::vector<std::int64_t>{0}));
    // Visible, music on, volume 8. The two checks after it change one setting each, and the key
    // has to change with it.
    EXPECT_EQ(osd_region_key(shown(true, 8)), (std::vector<std::int64_t>{1, 1, 8}));
    EXPECT_EQ(osd_region_key(shown(true, 9)), (std::vector<std::int64_t>{1, 1, 9}));
    EXPECT_EQ(osd_region_key(shown(false, 8)), (std::vector<std::int64_t>{1, 0, 8}));
}

TEST_P(ScaledBar, AHiddenBarDrawsNothing) {
    const SurfacePtr surface = window_layer(k());
    SettingsView hidden = shown(true, 8);
    hidden.osd_visible = false;
    draw_volume_osd(render::Canvas(*surface), letters, textures, hidden);
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            // The whole pixel must be zero, colour bits included, not just its alpha.
            ASSERT_EQ(testing::raw_pixel(*surface, x, y), 0u) << x << ", " << y;
        }
    }
}

TEST_P(ScaledBar, TheCardSitsInTheTopMarginWithItsBorder) {
    const SurfacePtr surface = window_layer(k());
    draw_volume_osd(render::Canvas(*surface), letters, textures, shown(true, 8));
    // Opposite outer corners and the innermost left column and top row of the border: ink runs
    // from x 352 to 359 and from y 8 to 15, eight logical pixels thick.
    for (const SDL_Point p : {SDL_Point{352, 8}, {359, 30}, {735, 55}, {500, 15}}) {
        EXPECT_TRUE(near(*surface, p.x, p.y, "ink.black")) << p.x << ", " << p.y;
    }
    // The first two points are opposite corners of the cream interior, directly inside the border.
    for (const SDL_Point p : {SDL_Point{360, 16}, {727, 47}, {470, 44}}) {
        EXPECT_TRUE(near(*surface, p.x, p.y, "paper.cream")) << p.x << ", " << p.y;
    }
    // Nothing outside the card.
    for (const SDL_Point p : {SDL_Point{351, 30}, {736, 30}, {500, 7}, {500, 56}}) {
        EXPECT_EQ(pixel_alpha(*surface, p.x * k(), p.y * k()), 0) << p.x << ", " << p.y;
    }
}

TEST_P(ScaledBar, SegmentsShowTheVolumeWhetherMusicIsOnOrOff) {
    for (const bool music : {true, false}) {
        for (int volume = music_settings::VOLUME_MIN; volume <= music_settings::VOLUME_MAX;
             ++volume) {
            SCOPED_TRACE((music ? "on, volume " : "off, volume ") + std::to_string(volume));
            // A fresh surface for each volume keeps ink from an earlier drawing out of the
            // samples.
            const SurfacePtr surface = window_layer(k());
            draw_volume_osd(render::Canvas(*surface), letters, textures, shown(music, volume));
            for (int i = 0; i < OSD_SEGMENT_COUNT; ++i) {
                const Rect& box = OSD_SEGMENT_BOXES[static_cast<std::size_t>(i)];
                const int cx = box.x + box.w / 2;
                const int cy = box.y + box.h / 2;
                // Solid up to the volume, an outline after it: same ink, other form.
                EXPECT_TRUE(near(*surface, cx, cy, i < volume ? "ink.black" : "paper.cream"))
                    << "segment " << i;
                EXPECT_TRUE(near(*surface, box.x, cy, "ink.black")) << "segment " << i;
                EXPECT_TRUE(near(*surface, box.x + 1, cy, "ink.black")) << "segment " << i;
                // The outline is two logical pixels wide, so the third column is where the forms
                // part. At volume 3, segments 0 to 2 are ink here and segment 3 onwards is cream.
                EXPECT_TRUE(near(*surface, box.x + 2, cy, i < volume ? "ink.black" : "paper.cream"))
                    << "segment " << i;
                EXPECT_TRUE(near(*surface, box.x - 1, cy, "paper.cream")) << "segment " << i;
            }
        }
    }
}

TEST_P(ScaledBar, TheSegmentCentresOfTheDesignedBar) {
    const SurfacePtr surface = window_layer(k());
    draw_volume_osd(render::Canvas(*surface), letters, textures, shown(true, 8));
    // Eight centres, 488 + 24 * 7 = 656, are solid at volume 8; the ninth and tenth, at 680 and
    // 704, are hollow.
    for (int x = 488; x <= 656; x += 24) {
        EXPECT_TRUE(near(*surface, x, 32, "ink.black")) << x;
    }
    EXPECT_TRUE(near(*surface, 680, 32, "paper.cream"));
    EXPECT_TRUE(near(*surface, 704, 32, "paper.cream"));
}

TEST_P(ScaledBar, TheLabelNamesTheMusicStateAtItsOrigin) {
    for (const bool music : {true, false}) {
        const std::string label(osd_label(shown(music, 5)));
        EXPECT_EQ(label, music ? "VOLUME" : "MUSIC OFF");
        SCOPED_TRACE(label);
        const SurfacePtr surface = window_layer(k());
        draw_volume_osd(render::Canvas(*surface), letters, textures, shown(music, 5));

        // The inked extent left of the first segment.
        int left = surface->w, right = -1, top = surface->h;
        // The scan stays inside the border and stops short of the first segment, since ink from
        // either would be taken for lettering.
        for (int y = 16 * k(); y < 48 * k(); ++y) {
            for (int x = 360 * k(); x < (OSD_SEGMENT_BOXES[0].x - 1) * k(); ++x) {
                if (inked(*surface, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                }
            }
        }
        int width = 0;
        int height = 0;
        // Measured at scale 1 and multiplied by k() below, so the label must keep its logical
        // width at both scales.
        ASSERT_EQ(TTF_SizeUTF8(&lettering::font_for_step(letters, OSD_LABEL_STEP, 1), label.c_str(),
                               &width, &height),
                  0);
        // right is still -1 if no ink was found, and the extents below would then mean nothing.
        ASSERT_GE(right, 0);
        EXPECT_EQ(top,
                  (OSD_LABEL_ORIGIN.y + lettering::cap_offset(letters, OSD_LABEL_STEP, 1)) * k());
        EXPECT_GE(left, OSD_LABEL_ORIGIN.x * k());
        EXPECT_LT(left, (OSD_LABEL_ORIGIN.x + 4) * k());
        // right is the last inked column, so one is added to compare it with the end of the
        // measured width.
        EXPECT_NEAR(right + 1, (OSD_LABEL_ORIGIN.x + width) * k(), 3 * k());
    }
}

TEST_P(ScaledBar, TheGrainIsQuietAndStaysOnTheCard) {
    const SurfacePtr surface = window_layer(k());
    draw_volume_osd(render::Canvas(*surface), letters, textures, shown(true, 10));
    // The ground between the segment tops and the card's inner top.
    long moved = 0;
    long total = 0;
    for (int y = 16 * k(); y < 24 * k(); ++y) {
        for (int x = 480 * k(); x < 720 * k(); ++x) {
            const theme::RGB got = pixel_rgb(*surface, x, y);
            ASSERT_LE(channel_distance(got, theme::rgb("paper.cream")), QUIET_GRAIN_MAX);
            // Adds one for each pixel that differs from plain cream.
            moved += got != theme::rgb("paper.cream");
            ++total;
        }
    }
    // At scale 1 the strip holds 8 * 240 = 1920 pixels, so more than 480 must differ; a flat
    // ground would pass the limit above but fail here.
    EXPECT_GT(moved, total / 4);
}

TEST_P(ScaledBar, TheBarLiesOverThePauseCardsScrim) {
    game::Game game(3);
    ASSERT_TRUE(game.dispatch(input::Action::START));
    ASSERT_TRUE(game.dispatch(input::Action::PAUSE));
    const SurfacePtr surface = window_layer(k());
    // The overlay goes first, because the bar has to cover it.
    screen_overlay::draw_pause_overlay(render::Canvas(*surface), letters, textures, game);
    draw_volume_osd(render::Canvas(*surface), letters, textures, shown(true, 4));
    const SDL_Rect bar = render::device_rect(OSD_CARD_BOX, k());
    for (int y = bar.y; y < bar.y + bar.h; ++y) {
        for (int x = bar.x; x < bar.x + bar.w; ++x) {
            // Full alpha throughout shows that no part of the card lets the scrim through.
            ASSERT_EQ(pixel_alpha(*surface, x, y), 255) << x << ", " << y;
        }
    }
    EXPECT_TRUE(near(*surface, 488, 32, "ink.black"));
    // 584 is the centre of the fifth segment, the first hollow one at volume 4.
    EXPECT_TRUE(near(*surface, 584, 32, "paper.cream"));
    // One logical pixel left of the card the scrim keeps its own alpha, so the bar changed nothing
    // there.
    EXPECT_EQ(pixel_alpha(*surface, (OSD_CARD_BOX.x - 1) * k(), 8 * k()), 153);
}

}  // namespace
}  // namespace ntk::volume_osd
