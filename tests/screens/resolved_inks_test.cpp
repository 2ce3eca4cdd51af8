// The inks the poster and the screens draw with are resolved from their tokens while
// compiling; pixels are sampled and checked against rgb(token), so each resolved value
// must be exactly what the run-time lookup gives for its token.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string_view>

#include "poster/hud_emblem.hpp"
#include "poster/lettering.hpp"
#include "poster/render_field.hpp"
#include "poster/render_hud.hpp"
#include "poster/render_pieces.hpp"
#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "screens/effects_draw.hpp"
#include "screens/screen_overlay.hpp"
#include "screens/screen_title.hpp"
#include "screens/volume_osd.hpp"
#include "shell/render_scale.hpp"

namespace ntk {
namespace {

// Pairs one token with the constant resolved from it, so a single loop can test inks declared in
// many headers. The token is a view and does not own its text, so what it refers to must outlive
// the row; the rows below are built from named constants.
struct ResolvedInk {
    std::string_view token;
    theme::RGB resolved;
};

// Looks each token up at run time and compares the result with its constant. The table is written
// by hand, so an ink that is given a resolved constant is covered here only once it has a row of
// its own.
TEST(ResolvedInks, EachEqualsTheRunTimeValueOfItsToken) {
    // Both halves of a row must belong to the same ink. The page ground is the one row whose token
    // and value come from different namespaces, render and theme. The playfield ground has two
    // rows because theme and render_field each declare their own pair.
    const ResolvedInk inks[] = {
        {theme::PLAYFIELD_GROUND, theme::PLAYFIELD_GROUND_RGB},
        {render::PAGE_GROUND, theme::PAGE_GROUND_RGB},
        {textures::HALFTONE_INK, textures::HALFTONE_INK_RGB},
        {textures::AGED_PAPER_GROUND, textures::AGED_PAPER_GROUND_RGB},
        {textures::AGED_PAPER_INK, textures::AGED_PAPER_INK_RGB},
        {textures::REGISTRATION_INK, textures::REGISTRATION_INK_RGB},
        {render_field::OUTER_KEYLINE_INK, render_field::OUTER_KEYLINE_INK_RGB},
        {render_field::BAND_INK, render_field::BAND_INK_RGB},
        {render_field::INNER_KEYLINE_INK, render_field::INNER_KEYLINE_INK_RGB},
        {render_field::PLAYFIELD_GROUND, render_field::PLAYFIELD_GROUND_RGB},
        {render_field::ARTICULATION_INK, render_field::ARTICULATION_INK_RGB},
        {render_hud::PANEL_GROUND, render_hud::PANEL_GROUND_RGB},
        {render_hud::PANEL_RULE_INK, render_hud::PANEL_RULE_INK_RGB},
        {render_hud::SWATCH_GROUND_INK, render_hud::SWATCH_GROUND_INK_RGB},
        {render_hud::EMBLEM_RAY_INK, render_hud::EMBLEM_RAY_INK_RGB},
        {render_hud::EMBLEM_HUB_INK, render_hud::EMBLEM_HUB_INK_RGB},
        {render_pieces::GHOST_TICK_INK, render_pieces::GHOST_TICK_INK_RGB},
        {lettering::TEXT_INK, lettering::TEXT_INK_RGB},
        {lettering::CARD_GROUND, lettering::CARD_GROUND_RGB},
        {lettering::CARD_BORDER_INK, lettering::CARD_BORDER_INK_RGB},
        {effects::FLASH_INK, effects::FLASH_INK_RGB},
        {effects::EFFECT_INK, effects::EFFECT_INK_RGB},
        {volume_osd::OSD_INK, volume_osd::OSD_INK_RGB},
        {screen_overlay::SCRIM_INK, screen_overlay::SCRIM_INK_RGB},
        {screen_overlay::CARD_DISTRESS_INK, screen_overlay::CARD_DISTRESS_INK_RGB},
        {screen_overlay::CARD_TEXT_INK, screen_overlay::CARD_TEXT_INK_RGB},
        {screen_overlay::RULE_INK, screen_overlay::RULE_INK_RGB},
        {screen_title::BAND_INK, screen_title::BAND_INK_RGB},
        {screen_title::TITLE_INK, screen_title::TITLE_INK_RGB},
        {screen_title::PAPER_TEXT_INK, screen_title::PAPER_TEXT_INK_RGB},
        {screen_title::SELECTION_SLAB_INK, screen_title::SELECTION_SLAB_INK_RGB},
        {screen_title::SELECTION_UNDERLINE_INK, screen_title::SELECTION_UNDERLINE_INK_RGB},
        {screen_title::SEGMENT_INK, screen_title::SEGMENT_INK_RGB},
    };
    // The loop runs by index so that a failure can name its row. Rows count from 0, so "row 1" is
    // the page ground.
    for (std::size_t i = 0; i < std::size(inks); ++i) {
        // EXPECT lets the loop go on after a mismatch, so one run reports every row that differs.
        EXPECT_EQ(inks[i].resolved, theme::rgb(inks[i].token))
            << "row " << i << ": " << inks[i].token;
    }
}

}  // namespace
}  // namespace ntk
