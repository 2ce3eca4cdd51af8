/*
 * Checks the options card by the geometry of its text runs and by the pixels it draws. A view is
 * taken from a card opened on given options and moved to a chosen row; the layout code turns that
 * view into runs, which are measured in logical coordinates. The drawing test renders a crowded
 * view at two scales and multiplies its sample points by the scale before reading alpha.
 */
#include "screens/options_overlay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/options_card.hpp"
#include "poster/lettering.hpp"
#include "poster/theme.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::screen_overlay {
namespace {

using options_card::Move;
using options_card::OptionsCard;
using testing::pixel_alpha;
using testing::window_layer;

// The view of a card opened on `options` with the row `wanted` chosen.
OptionsView view_on(options_card::Row wanted, const Options& options = Options{}) {
    OptionsCard card;
    card.open(options);
    // The wanted row has to be in rows(), as the loop stops only on a match.
    while (options_card::rows()[card.selected()] != wanted) {
        card.move(Move::DOWN);
    }
    return card.view();
}

using options_card::Item;
const options_card::Row FIRST_CONTROL{Item::CONTROL, player_bindings::CONTROLS.front()};

// The ink field a run takes: its width in its face, its step's height.
Rect run_box(lettering::LetteringCache& letters, const CardRun& run) {
    const SDL_Point origin = run_origin(letters, run);
    // A run placed by its cap band has its anchor as the top of its field; for other runs the top
    // is the origin's y.
    return {origin.x, run.by_cap_band ? run.anchor : origin.y,
            lettering::step_text_width(letters, run.step, run.latin),
            theme::type_step(run.step).px};
}

// The comparisons are strict, so boxes that share an edge do not overlap: with one spanning x 0 to
// 10 and another starting at 10, the test 10 < 10 is false.
bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Long names on every control, more than a column holds.
Options crowded() {
    Options options;
    options.controls[player_bindings::index_of(Control::VOLUME_UP)].keys = {
        SDLK_BRIGHTNESSDOWN, SDLK_BRIGHTNESSUP, SDLK_KBDILLUMDOWN, SDLK_KBDILLUMUP};
    // HOLD is overfilled in its keys and its pad buttons alike, while VOLUME_UP gets long key
    // names alone. Controls not named here keep their defaults.
    options.controls[player_bindings::index_of(Control::HOLD)].keys = {
        SDLK_APPLICATION, SDLK_BRIGHTNESSDOWN, SDLK_LSHIFT, SDLK_RSHIFT};
    options.controls[player_bindings::index_of(Control::HOLD)].pad = {
        bindings::PadButton{SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
        bindings::PadButton{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
        bindings::PadButton{SDL_CONTROLLER_BUTTON_LEFTSTICK}};
    return options;
}

TEST(OptionsCardLayout, EveryRunFitsItsFieldInsideTheCardAndNothingOverlaps) {
    const std::vector<std::pair<const char*, OptionsView>> views = {
        {"handling", view_on({Item::DAS})},
        {"sound volume chosen", view_on({Item::SOUND_VOLUME})},
        {"controls", view_on(FIRST_CONTROL)},
        {"last control chosen", view_on({Item::CONTROL, player_bindings::CONTROLS.back()})},
        {"crowded controls", view_on({Item::CONTROL, Control::HOLD}, crowded())},
        {"reset chosen", view_on({Item::RESET})},
    };
    // Inside the card's border and clear of the distressed band within it.
    const Rect card = OPTIONS_CARD_BOX;
    const int margin = lettering::CARD_BORDER_PX + 3;
    const Rect clear{card.x + margin, card.y + margin, card.w - 2 * margin, card.h - 2 * margin};
    lettering::LetteringCache letters;
    for (const auto& [label, view] : views) {
        SCOPED_TRACE(label);
        const CardRuns runs = options_runs(letters, view);
        std::vector<Rect> boxes;
        for (const CardRun& run : runs) {
            EXPECT_EQ(run_overflow_px(letters, run), 0) << run.latin;
            boxes.push_back(run_box(letters, run));
        }
        const auto [slab, underline] = options_selection(letters, view);
        // The selection's slab and underline and the card's rule join the runs, so a highlight
        // that covers text or the rule fails too.
        boxes.push_back(slab);
        boxes.push_back(underline);
        boxes.push_back(OPTIONS_RULE_BOX);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Rect& a = boxes[i];
            EXPECT_TRUE(a.x >= clear.x && a.y >= clear.y && a.x + a.w <= clear.x + clear.w &&
                        a.y + a.h <= clear.y + clear.h)
                << "box " << i << " leaves the card";
            // Starting at i + 1 compares each pair once and keeps a box from being tested against
            // itself, which would count as an overlap.
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(overlap(a, boxes[j])) << "boxes " << i << " and " << j;
            }
        }
    }
}

TEST(OptionsCardLayout, NamesTooManyForTheirColumnGiveWayToACount) {
    const OptionsView view = view_on({Item::CONTROL, Control::HOLD}, crowded());
    lettering::LetteringCache letters;
    const CardRuns runs = options_runs(letters, view);
    const auto lettered = [&](const std::string& start) {
        for (const CardRun& run : runs) {
            if (run.latin.starts_with(start)) {
                return run;
            }
        }
        // A fatal assertion cannot be used in a lambda that returns a value, so the failure is
        // recorded and an empty run lets the later checks go on.
        ADD_FAILURE() << "no run starts with " << start;
        return CardRun{};
    };
    const CardRun volume_up = lettered("BRIGHTNESSDOWN");
    EXPECT_EQ(volume_up.step, "micro");
    // VOLUME_UP has four keys, so +1 means three names are still lettered and +2 means two; either
    // is accepted.
    EXPECT_TRUE(volume_up.latin.ends_with(std::string(STATE_SEPARATOR) + "+1") ||
                volume_up.latin.ends_with(std::string(STATE_SEPARATOR) + "+2"))
        << volume_up.latin;
    const CardRun hold_pad = lettered("L SHOULDER");
    EXPECT_NE(hold_pad.step, OPTIONS_ROW_STEP) << "stepped down to fit";
}

TEST(OptionsCardLayout, TheCardIsOpaqueOverItsBoxAtBothScales) {
    lettering::LetteringCache letters;
    textures::TextureCache textures;
    for (const int k : {1, 2}) {
        const testing::SurfacePtr layer = window_layer(k);
        draw_options_card(render::Canvas(*layer), letters, textures,
                          view_on(FIRST_CONTROL, crowded()));
        const Rect card = OPTIONS_CARD_BOX;
        // The first and last points are the card's own corner pixels, hence the - 1: a box of
        // width w ends at x + w - 1.
        for (const SDL_Point at : {SDL_Point{card.x, card.y}, SDL_Point{640, 400},
                                   SDL_Point{card.x + card.w - 1, card.y + card.h - 1}}) {
            EXPECT_EQ(pixel_alpha(*layer, at.x * k, at.y * k), 255) << "scale " << k;
        }
        // One logical pixel left of the card has to stay fully transparent, which shows that the
        // card does not spill over its left edge at this height.
        EXPECT_EQ(pixel_alpha(*layer, (card.x - 1) * k, 400 * k), 0) << "scale " << k;
    }
}

}  // namespace
}  // namespace ntk::screen_overlay
