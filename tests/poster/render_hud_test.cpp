/*
 * Checks the HUD around the playfield: panel boxes, right-aligned readouts, key legend, previews,
 * hold slot, ink chart and the ray fan emblem. Boxes are given in logical pixels and compared as
 * constants, then the drawing functions are run at scales 1 and 2 and their device pixels read
 * back. The HUD is drawn in three passes, poster, marks and text, which many tests put on separate
 * surfaces so that one pass cannot hide another. Game state is set up through GameTestAccess after
 * START, without playing. Text widths depend on the shipped face, so those tests share the
 * ShippedFace fixture.
 */
#include "poster/render_hud.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "poster/lettering.hpp"
#include "poster/render_pieces.hpp"
#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "rules/errors.hpp"
#include "rules/game.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/game_test_access.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/shipped_face.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::render_hud {
namespace {

using game::Game;
using game::GameTestAccess;
using testing::inked_box;
using testing::make_surface;
using testing::pixel_alpha;
using testing::pixel_rgb;
using testing::SurfacePtr;
using testing::window_layer;
using testing::window_surface;

// Device pixels per logical pixel. Logical coordinates in the tests are multiplied by k before a
// surface is read; forgetting that still works at k = 1 and fails at k = 2.
constexpr int SCALES[] = {1, 2};

using testing::same_pixels;

SDL_Rect whole(const SDL_Surface& surface) {
    return {0, 0, surface.w, surface.h};
}

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    // Shared edges count as contained, since right and bottom are compared as exclusive ends.
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// A game in PLAYING with its first piece out and three kinds queued.
struct PlayingGame {
    // The seed is fixed, so two instances start out with the same queue and any difference between
    // their pictures comes from what a test changed. The constructor sends START because a new
    // game is not yet in play.
    Game game{42};
    PlayingGame() { game.dispatch(game::Action::START); }
};

void draw_all_layers(SDL_Surface& surface, const Game& game) {
    // The caches are created anew for each call, so nothing drawn for one game can carry over into
    // the picture of the next. The passes go from back to front: marks lie on the poster's plates
    // and text comes last.
    render_hud::FanCache fans;
    lettering::LetteringCache letters;
    render_pieces::MotifCache motifs;
    draw_hud_poster(render::Canvas(surface), game);
    draw_hud_marks(render::Canvas(surface), motifs, fans, game);
    draw_hud_text(render::Canvas(surface), letters, game);
}

// ---- Panels ------------------------------------------------------------------------

TEST(HudPanels, TableGivesEveryBoxExactly) {
    struct Case {
        Panel panel;
        std::string_view label;
        Rect box, content, label_box;
    };
    // Columns are panel, label, box, content and label box. Content is the box less its inset on
    // both sides: NEXT has 768 + 16 = 784 and 224 - 32 = 192. KEYS is inset by 8 across but 16
    // down, so its content is 208 wide and 144 high.
    const Case cases[] = {
        {NEXT_PANEL, "NEXT", {768, 64, 224, 224}, {784, 80, 192, 192}, {784, 80, 192, 20}},
        {HOLD_PANEL, "HOLD", {1024, 64, 224, 224}, {1040, 80, 192, 192}, {1040, 80, 192, 20}},
        {SCORE_PANEL, "SCORE", {768, 320, 480, 128}, {784, 336, 448, 96}, {784, 336, 448, 20}},
        {LEVEL_PANEL, "LEVEL", {768, 480, 224, 128}, {784, 496, 192, 96}, {784, 496, 192, 20}},
        {LINES_PANEL, "LINES", {1024, 480, 224, 128}, {1040, 496, 192, 96}, {1040, 496, 192, 20}},
        {INKS_PANEL, "INKS", {768, 640, 480, 128}, {784, 656, 448, 96}, {784, 656, 448, 20}},
        {KEYS_PANEL, "KEYS", {64, 560, 224, 176}, {72, 576, 208, 144}, {72, 576, 208, 20}},
    };
    ASSERT_EQ(std::size(cases), PANELS.size());
    for (std::size_t i = 0; i < PANELS.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PANELS[i], c.panel) << "PANELS order";
        EXPECT_EQ(c.panel.label, c.label);
        EXPECT_EQ(c.panel.box, c.box);
        EXPECT_EQ(c.panel.content(), c.content);
        EXPECT_EQ(c.panel.label_box(), c.label_box);
        EXPECT_EQ(c.panel.masthead(), (Rect{c.box.x, c.box.y, c.box.w, 8}));
        // hud_text_boxes runs parallel to PANELS, so both have to be reordered together.
        EXPECT_EQ(hud_text_boxes()[i], c.content);
        // The four edges of a panel lie on a grid of 8 logical pixels, for example 768 = 96 * 8
        // and 768 + 224 = 992 = 124 * 8.
        for (const int edge : {c.box.x, c.box.y, c.box.x + c.box.w, c.box.y + c.box.h}) {
            EXPECT_EQ(edge % 8, 0);
        }
        for (std::size_t j = i + 1; j < PANELS.size(); ++j) {
            // Two boxes are apart when one ends at or before the start of the other on either
            // axis, so touching panels would pass. Starting at i + 1 compares each pair once.
            const Rect& o = PANELS[j].box;
            const bool apart = c.box.x + c.box.w <= o.x || o.x + o.w <= c.box.x ||
                               c.box.y + c.box.h <= o.y || o.y + o.h <= c.box.y;
            EXPECT_TRUE(apart) << "overlaps " << PANELS[j].label;
        }
    }
    // A readout field is 40 high and stands on the bottom of its panel's content: for SCORE 336 +
    // 96 - 40 = 392.
    EXPECT_EQ(readout_box(SCORE_PANEL), (Rect{784, 392, 448, 40}));
    EXPECT_EQ(readout_box(LEVEL_PANEL), (Rect{784, 552, 192, 40}));
    EXPECT_EQ(readout_box(LINES_PANEL), (Rect{1040, 552, 192, 40}));
}

TEST(HudPanels, MastheadRuleIsTheOnlyEdge) {
    for (const int k : SCALES) {
        SCOPED_TRACE("k = " + std::to_string(k));
        // The surface starts out blue, unlike both the panel ground and the black rule, so a pixel
        // that was never painted cannot be mistaken for either.
        const SurfacePtr surface = window_surface(k, "ink.blue");
        for (const Panel& panel : PANELS) {
            EXPECT_EQ(draw_panel(render::Canvas(*surface), panel.box, panel.inset),
                      panel.content());
        }
        const theme::RGB black = theme::rgb(PANEL_RULE_INK);
        const auto at = [&](int x, int y) { return pixel_rgb(*surface, x * k, y * k); };
        for (const Panel& panel : PANELS) {
            SCOPED_TRACE(panel.label);
            const auto [x, y, w, h] = panel.box;
            EXPECT_EQ(at(x, y + 4), black);
            EXPECT_EQ(at(x + w - 1, y + 4), black);
            EXPECT_EQ(at(x + w / 2, y), black);
            // The rule covers rows y to y + 7, and row y + 8 is panel ground again. The bottom
            // right corner is ground as well, so there is no border along the other edges.
            EXPECT_EQ(at(x + w / 2, y + 7), black);
            EXPECT_NE(at(x - 1, y + 4), black);
            EXPECT_NE(at(x + w, y + 4), black);
            EXPECT_NE(at(x + w / 2, y - 1), black);
            EXPECT_EQ(at(x + w / 2, y + 8), theme::rgb(PANEL_GROUND));
            EXPECT_EQ(at(x + w - 1, y + h - 1), theme::rgb(PANEL_GROUND));
        }
    }
}

// ---- Text --------------------------------------------------------------------------

// Runs of the HUD measured with the shipped text face: its metrics are part of the layout.
class ShippedFace : public testing::ShippedTextFace {
  protected:
    // Measures by drawing into a box 1000 wide, so that the box does not limit the run. The
    // temporary layer lives until the end of the return expression, long enough for both the
    // drawing and the read of `w`.
    int run_width(std::string_view step, std::string_view text) {
        return lettering::draw_run(render::Canvas(*window_layer(1)), letters, {0, 0, 1000, 100},
                                   text, step)
            .w;
    }
};

TEST_F(ShippedFace, ScoreLabelOccupiesItsMeasuredBox) {
    for (const int k : SCALES) {
        SCOPED_TRACE("k = " + std::to_string(k));
        const SurfacePtr text = window_layer(k);
        const Rect run =
            draw_panel_label(render::Canvas(*text), letters, SCORE_PANEL.box, SCORE_PANEL.label);
        // The run is reported in logical pixels and is the same 58 x 20 at both scales, while the
        // ink itself has to be checked in device pixels against the scaled box.
        EXPECT_EQ(run, (Rect{784, 336, 58, 20}));
        const SDL_Rect ink = inked_box(*text, whole(*text));
        EXPECT_TRUE(contains(render::device_rect(run, k), ink));
    }
    // At k = 1 the raster is blitted at the line box's own top.
    const SDL_Point origin = lettering::device_text_origin(letters, "label", {784, 336}, 1);
    EXPECT_EQ(origin.x, 784);
    EXPECT_EQ(origin.y, 336);
}

TEST_F(ShippedFace, ReadoutsEndExactlyAtTheirFieldsRightEdge) {
    struct Case {
        Rect box;
        std::int64_t value;
        int right;
    };
    const Case cases[] = {{readout_box(SCORE_PANEL), 9876543, 1232},
                          {readout_box(LEVEL_PANEL), 17, 976},
                          {readout_box(LINES_PANEL), 161, 1232}};
    for (const int k : SCALES) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.value) + " at k = " + std::to_string(k));
            // Guards the table itself: the right edges are written out as numbers, 784 + 448 =
            // 1232 for SCORE and 784 + 192 = 976 for LEVEL, and a moved panel should fail here
            // before any pixels are compared.
            ASSERT_EQ(c.box.x + c.box.w, c.right);
            const SurfacePtr drawn = window_layer(k);
            draw_readout(render::Canvas(*drawn), letters, c.box, c.value);
            const std::string text = std::to_string(c.value);
            const SurfacePtr raster = fresh_raster("readout", k, text);
            // At k = 2 the raster's own cap measure need not be twice that of k = 1. The formula
            // places the raster so that its cap measure ends at k times the logical position: with
            // measures of 10 and 21, say, and a box at y 392, the top is (392 + 10) * 2 - 21 = 783
            // and not 784.
            const int y =
                k == 1 ? c.box.y
                       : (c.box.y + measured_cap("readout", 1)) * k - measured_cap("readout", k);
            // The right edge is scaled first and the raster's real width taken off afterwards, so
            // digits end on the exact device pixel and no rounding of a logical width gets in
            // between.
            const SurfacePtr expected =
                reference_layer(k, "readout", text, {c.right * k - raster->w, y});
            EXPECT_TRUE(same_pixels(*drawn, *expected));
            EXPECT_TRUE(contains(render::device_rect(c.box, k), inked_box(*drawn, whole(*drawn))));
        }
    }
}

TEST_F(ShippedFace, ReadoutOverflowIsRefusedNotClipped) {
    const Rect score = readout_box(SCORE_PANEL);
    const Rect level = readout_box(LEVEL_PANEL);
    EXPECT_EQ(readout_overflow_px(letters, "999999999", score), 0);
    // Zero stands for "fits" and a positive result is the excess in pixels. The functions measure
    // the given text against the width of the given box, so the same nine digits can be asked
    // about SCORE and LEVEL.
    EXPECT_GT(readout_overflow_px(letters, std::string(40, '8'), level), 0);
    EXPECT_EQ(readout_overflow_px(letters, "999999999", level), 0) << "nine digits fit 192 px";

    // The widest whole number a readout is given that the level field cannot hold.
    const std::int64_t huge = 1'000'000'000'000'000'000;
    const std::string text = std::to_string(huge);
    const int overflow = readout_overflow_px(letters, text, level);
    ASSERT_GT(overflow, 0);
    const SurfacePtr surface = window_layer(1);
    // A try block is used because the expected message contains the overflow measured above. FAIL
    // leaves the test at once, so the checks after the catch are reached only when the readout was
    // refused.
    try {
        draw_readout(render::Canvas(*surface), letters, level, huge);
        FAIL() << "an overflowing readout was drawn";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()),
                  "the readout '" + text + "' is " + std::to_string(overflow) +
                      "px wider than its 192px field (784, 552, 192, 40)");
    }
    // The width has to be checked before the first pixel is painted; a refusal halfway through
    // would leave digits on the surface.
    EXPECT_EQ(inked_box(*surface, whole(*surface)).w, 0) << "nothing is drawn for it";
}

TEST_F(ShippedFace, MeasuredWidthsOfTheShippedFace) {
    // Ten different digits take 186 pixels, which leaves 6 spare in the 192 wide LEVEL and LINES
    // fields. A change of face or size that alters these widths also changes what fits in the
    // panels.
    EXPECT_EQ(run_width("readout", "0123456789"), 186);
    EXPECT_EQ(run_width("label", HOLD_STATUS_READY), 109);
    EXPECT_EQ(run_width("label", HOLD_STATUS_USED), 99);
    // Both lists follow the order of KEY_LEGEND_ROWS. The widest key text, 82, has to stay within
    // its 96 wide column and the widest action, 90, within 104.
    const int key_widths[] = {82, 44, 46, 34, 50, 56, 43};
    const int action_widths[] = {39, 78, 81, 80, 90, 38, 46};
    for (std::size_t i = 0; i < KEY_LEGEND_ROWS.size(); ++i) {
        EXPECT_EQ(run_width(KEY_LEGEND_STEP, KEY_LEGEND_ROWS[i].keys), key_widths[i]) << i;
        EXPECT_EQ(run_width(KEY_LEGEND_STEP, KEY_LEGEND_ROWS[i].action), action_widths[i]) << i;
    }
}

TEST_F(ShippedFace, KeyLegendRowsMeetAtTheColumnGap) {
    for (int i = 0; i < static_cast<int>(KEY_LEGEND_ROWS.size()); ++i) {
        const auto [keys, action] = key_row_boxes(i);
        // Rows are 16 apart, starting at 604. The key box ends at 72 + 96 = 168 and the action box
        // starts at 176, so the gap is 8 wide. The last row, i = 6, ends at 700 + 16 = 716, inside
        // the panel content that ends at 720.
        EXPECT_EQ(keys, (Rect{72, 604 + 16 * i, 96, 16}));
        EXPECT_EQ(action, (Rect{176, 604 + 16 * i, 104, 16}));
        for (const int k : SCALES) {
            // The last argument aligns the run: with true the keys end at the right of their
            // column, with false the actions start at the left of theirs, so both sides meet at
            // the gap whatever their widths.
            const Rect key_run = lettering::draw_run(render::Canvas(*window_layer(k)), letters,
                                                     keys, KEY_LEGEND_ROWS[i].keys, "micro", true);
            const Rect action_run =
                lettering::draw_run(render::Canvas(*window_layer(k)), letters, action,
                                    KEY_LEGEND_ROWS[i].action, "micro", false);
            EXPECT_EQ(key_run.x + key_run.w, KEY_COLUMN_RIGHT_X) << i;
            EXPECT_EQ(action_run.x, ACTION_COLUMN_X) << i;
        }
    }
    // The index is checked at both ends, 7 being one past the last row, and a negative value is
    // refused too, not converted to a huge unsigned one.
    EXPECT_THROW(key_row_boxes(7), std::out_of_range);
    EXPECT_THROW(key_row_boxes(-1), std::out_of_range);
}

TEST_F(ShippedFace, AKeyLegendRowGivesUpNamesThenLettersToFitItsBox) {
    // The default bindings go through the same fitting as custom ones and must come out
    // unshortened, or the legend would differ from the texts whose widths were measured above.
    for (std::size_t i = 0; i < KEY_LEGEND_ROWS.size(); ++i) {
        EXPECT_EQ(key_legend_text(letters, default_key_legend()[i]), KEY_LEGEND_ROWS[i].keys) << i;
    }
    struct Case {
        std::vector<std::string> names;
        std::string lettered;
    };
    // Names are joined by two spaces as long as they fit. If the second does not, it is dropped
    // whole, as with the two KEYPAD keys; when a single name is still too wide its end is cut, and
    // the space before the cut word goes as well, giving BRIGHTNESS.
    const std::vector<Case> cases = {
        {{"TAB", "Q"}, "TAB  Q"},
        {{"KEYPAD 4", "KEYPAD 6"}, "KEYPAD 4"},
        {{"BRIGHTNESS DOWN"}, "BRIGHTNESS"},
    };
    const int width = key_row_boxes(0).first.w;
    for (const Case& c : cases) {
        const std::string text = key_legend_text(letters, c.names);
        EXPECT_EQ(text, c.lettered);
        EXPECT_EQ(lettering::overflow_px(letters, KEY_LEGEND_STEP, text, width), 0) << text;
    }
}

// ---- Previews, hold and ink chart ---------------------------------------------------

TEST(HudPreviews, SlotBoxesFollowTheRowOffsets) {
    // The three plates are 48 apart and centred in the content: 848 + 32 = 880 = 784 + 96. A
    // letter box starts 4 below the top of its plate and ends at 816 + 24 = 840, which leaves 8
    // before the plate.
    EXPECT_EQ(NEXT_PLATE_BOXES[0], (Rect{848, 136, 64, 32}));
    EXPECT_EQ(NEXT_PLATE_BOXES[1], (Rect{848, 184, 64, 32}));
    EXPECT_EQ(NEXT_PLATE_BOXES[2], (Rect{848, 232, 64, 32}));
    EXPECT_EQ(NEXT_LETTER_BOXES[0], (Rect{816, 140, 24, 20}));
    EXPECT_EQ(NEXT_LETTER_BOXES[2], (Rect{816, 236, 24, 20}));
    EXPECT_EQ(HOLD_PLATE_BOX, (Rect{1104, 136, 64, 32}));
    EXPECT_EQ(HOLD_LETTER_BOX, (Rect{1072, 140, 24, 20}));
    EXPECT_EQ(HOLD_STATUS_BOX, (Rect{1040, 252, 192, 20}));
    const Rect next = NEXT_PANEL.content();
    // Slots are placed by fixed offsets, so this ties the last one to the content's bottom edge,
    // 80 + 192 = 272. A change of panel height without new offsets fails here.
    EXPECT_EQ(NEXT_SLOT_BOXES[2].y + NEXT_SLOT_BOXES[2].h, next.y + next.h);
}

TEST(HudPreviews, EveryKindCentresOnThePlate) {
    struct Case {
        PieceKind kind;
        SDL_Point offset;
    };
    const Case cases[] = {{PieceKind::I, {0, 8}}, {PieceKind::O, {16, 0}}, {PieceKind::T, {8, 0}},
                          {PieceKind::S, {8, 0}}, {PieceKind::Z, {8, 0}},  {PieceKind::J, {8, 0}},
                          {PieceKind::L, {8, 0}}};
    const Rect plate = NEXT_PLATE_BOXES[0];
    for (const Case& c : cases) {
        const auto origins = preview_cell_origins(c.kind, plate);
        // The extremes start out beyond any real coordinate so that the first cell replaces them.
        // Equal margins left and right, and above and below, then show that the piece is centred.
        int left = 10000, top = 10000, right = 0, bottom = 0;
        for (const SDL_Point p : origins) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x + 16);
            bottom = std::max(bottom, p.y + 16);
        }
        EXPECT_EQ(left - plate.x, c.offset.x) << board::name(c.kind);
        EXPECT_EQ(top - plate.y, c.offset.y) << board::name(c.kind);
        EXPECT_EQ(plate.x + plate.w - right, c.offset.x) << board::name(c.kind);
        EXPECT_EQ(plate.y + plate.h - bottom, c.offset.y) << board::name(c.kind);
    }
    // SDL_Point is a plain C struct with no operator==, so the points are turned into pairs, which
    // compare as a list and print in a failure. Their order counts: cells are listed row by row
    // from the top, left to right.
    const auto as_pairs = [](const std::array<SDL_Point, 4>& points) {
        std::vector<std::pair<int, int>> pairs;
        for (const SDL_Point p : points) {
            pairs.emplace_back(p.x, p.y);
        }
        return pairs;
    };
    using Pairs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(as_pairs(preview_cell_origins(PieceKind::I, plate)),
              (Pairs{{848, 144}, {864, 144}, {880, 144}, {896, 144}}));
    EXPECT_EQ(as_pairs(preview_cell_origins(PieceKind::T, plate)),
              (Pairs{{872, 136}, {856, 152}, {872, 152}, {888, 152}}));
}

TEST(HudPreviews, OccupiedPlatesShowFourBlocksAndNothingElse) {
    render_hud::FanCache fans;
    render_pieces::MotifCache motifs;
    PlayingGame playing;
    // A preset held piece makes the hold plate occupied, so it can be checked together with the
    // three queue plates.
    GameTestAccess::hold(playing.game).swap(PieceKind::Z);
    const std::vector<PieceKind> queued = playing.game.next_queue();
    ASSERT_EQ(queued.size(), 3u);
    for (const int k : SCALES) {
        SCOPED_TRACE("k = " + std::to_string(k));
        const SurfacePtr poster = window_surface(k, "paper.bone");
        draw_hud_poster(render::Canvas(*poster), playing.game);
        const SurfacePtr marks = window_layer(k);
        draw_hud_marks(render::Canvas(*marks), motifs, fans, playing.game);

        struct Plate {
            Rect box;
            PieceKind kind;
        };
        std::vector<Plate> plates{{HOLD_PLATE_BOX, PieceKind::Z}};
        for (std::size_t i = 0; i < queued.size(); ++i) {
            plates.push_back({NEXT_PLATE_BOXES[i], queued[i]});
        }
        const theme::RGB ground = theme::rgb(SWATCH_GROUND_INK);
        for (const Plate& plate : plates) {
            const auto [x, y, w, h] = plate.box;
            const auto poster_at = [&](int px, int py) {
                return pixel_rgb(*poster, px * k, py * k);
            };
            for (const SDL_Point corner :
                 {SDL_Point{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1}}) {
                EXPECT_EQ(poster_at(corner.x, corner.y), ground);
            }
            // One pixel beyond each side must not be swatch ground, which fixes the plate's size
            // exactly and not just its minimum.
            for (const SDL_Point outside :
                 {SDL_Point{x - 1, y}, {x + w, y}, {x, y - 1}, {x, y + h}}) {
                EXPECT_NE(poster_at(outside.x, outside.y), ground);
            }
            // On the marks layer, the plate carries exactly the four inset blocks.
            const auto origins = preview_cell_origins(plate.kind, plate.box);
            long expected_pixels = 0;
            for (const SDL_Point origin : origins) {
                const SDL_Rect block = render::device_rect(
                    render_pieces::block_rect_at(origin, render_pieces::PREVIEW_PITCH_PX), k);
                expected_pixels += static_cast<long>(block.w) * block.h;
                // A block is the 16 pixel preview cell less one on each side, 14 logical pixels or
                // 28 at k = 2.
                EXPECT_EQ(block.w, 14 * k);
                EXPECT_EQ(pixel_rgb(*marks, block.x, block.y),
                          theme::rgb(theme::piece_ink(plate.kind)));
                EXPECT_EQ(inked_box(*marks, block).w, block.w);
            }
            long inked = 0;
            const SDL_Rect area = render::device_rect(plate.box, k);
            // The counted area reaches k device pixels beyond the plate on every side. Ink between
            // the blocks, in the plate's margin or just outside it would raise the count above the
            // sum of the four blocks.
            for (int py = area.y - k; py < area.y + area.h + k; ++py) {
                for (int px = area.x - k; px < area.x + area.w + k; ++px) {
                    inked += pixel_alpha(*marks, px, py) > 0 ? 1 : 0;
                }
            }
            EXPECT_EQ(inked, expected_pixels) << board::name(plate.kind);
        }
    }
}

TEST(HudPreviews, HoldSlotHasThreeLooks) {
    lettering::LetteringCache letters;
    struct Look {
        std::string_view name;
        bool held;
        bool locked;
        std::string_view status;
    };
    const Look looks[] = {{"empty", false, false, HOLD_STATUS_READY},
                          {"held and locked", true, true, HOLD_STATUS_USED},
                          {"held and unlocked", true, false, HOLD_STATUS_READY}};
    for (const int k : SCALES) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + " at k = " + std::to_string(k));
            PlayingGame playing;
            randomizer::HoldSlot& hold = GameTestAccess::hold(playing.game);
            // swap puts a piece in the slot and also locks it; release removes the lock and keeps
            // the piece. The game is created anew for each look, so no hold state is inherited
            // from the one before.
            if (look.held) {
                hold.swap(PieceKind::L);
                if (!look.locked) {
                    hold.release();
                }
            }
            const SurfacePtr poster = window_surface(k, "ink.blue");
            draw_hud_poster(render::Canvas(*poster), playing.game);
            const theme::RGB ground = theme::rgb(PANEL_GROUND);
            const theme::RGB black = theme::rgb(SWATCH_GROUND_INK);
            // This is the hold plate without its 2 pixel outline: 1104 + 2, 136 + 2, 64 - 4 and 32
            // - 4. An occupied plate has no panel ground left in there, while an empty one shows
            // nothing else.
            const SDL_Rect inside = render::device_rect(Rect{1106, 138, 60, 28}, k);
            long ground_pixels = 0;
            for (int y = inside.y; y < inside.y + inside.h; ++y) {
                for (int x = inside.x; x < inside.x + inside.w; ++x) {
                    ground_pixels += pixel_rgb(*poster, x, y) == ground ? 1 : 0;
                }
            }
            EXPECT_EQ(ground_pixels, look.held ? 0L : static_cast<long>(inside.w) * inside.h);
            // The open plate's 2 px outline lies inside the plate box.
            EXPECT_EQ(pixel_rgb(*poster, (1104 + 1) * k, (136 + 1) * k), black);
            // One pixel further in than the check above, at the first column past the outline, the
            // two plate forms separate: black when a piece is held, open ground when not.
            EXPECT_EQ(pixel_rgb(*poster, (1104 + 2) * k, (136 + 2) * k),
                      look.held ? black : ground);

            const SurfacePtr text = window_layer(k);
            draw_hud_text(render::Canvas(*text), letters, playing.game);
            const SDL_Rect letter = render::device_rect(HOLD_LETTER_BOX, k);
            EXPECT_EQ(inked_box(*text, letter).w > 0, look.held);

            const SurfacePtr status = window_layer(k);
            // The expected status line is drawn by itself and compared pixel by pixel within its
            // box, so the wrong wording is caught as well as a wrong position. The rest of the
            // text layer is left out of the comparison.
            lettering::draw_run(render::Canvas(*status), letters, HOLD_STATUS_BOX, look.status,
                                PANEL_LABEL_STEP);
            const SDL_Rect status_area = render::device_rect(HOLD_STATUS_BOX, k);
            bool same = true;
            // `same` in the loop condition ends the outer loop, since the break leaves only the
            // inner one.
            for (int y = status_area.y; y < status_area.y + status_area.h && same; ++y) {
                for (int x = status_area.x; x < status_area.x + status_area.w; ++x) {
                    if (testing::raw_pixel(*text, x, y) != testing::raw_pixel(*status, x, y)) {
                        same = false;
                        break;
                    }
                }
            }
            EXPECT_TRUE(same) << "the status line reads " << look.status;
        }
    }
}

TEST(HudInkChart, ChipsAndLettersStandAtThePitch) {
    render_hud::FanCache fans;
    render_pieces::MotifCache motifs;
    // Entries are 64 apart from 784. A chip takes 32, then comes a gap of 4, a letter box of 24
    // and another 4 before the next entry. The last entry starts at 1168 and ends at 1232, the
    // right edge of the content.
    const int xs[] = {784, 848, 912, 976, 1040, 1104, 1168};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(legend_entry_x(i), xs[i]);
        EXPECT_EQ(legend_chip_box(i), (Rect{xs[i], 720, 32, 32}));
        EXPECT_EQ(legend_letter_box(i), (Rect{xs[i] + 36, 724, 24, 20}));
    }
    EXPECT_EQ(legend_entry_x(6) + LEGEND_PITCH_PX, 1232) << "entries fill the content width";
    EXPECT_THROW(legend_entry_x(7), std::out_of_range);
    EXPECT_THROW(legend_chip_box(-1), std::out_of_range);
    EXPECT_EQ(piece_letter(PieceKind::I), "I");
    EXPECT_EQ(piece_letter(PieceKind::L), "L");

    PlayingGame playing;
    for (const int k : SCALES) {
        const SurfacePtr poster = window_surface(k, "paper.cream");
        const SurfacePtr marks = window_layer(k);
        draw_hud_poster(render::Canvas(*poster), playing.game);
        draw_hud_marks(render::Canvas(*marks), motifs, fans, playing.game);
        for (int i = 0; i < 7; ++i) {
            const PieceKind kind = LEGEND_ORDER[i];
            // The chip's inset ring is the black ground; the block is the kind's ink.
            EXPECT_EQ(pixel_rgb(*poster, xs[i] * k, 720 * k), theme::rgb(SWATCH_GROUND_INK));
            // The ring belongs to the poster, so the marks layer stays transparent there. The
            // block runs from offset 2 to 29 inclusive, which is 28 of the chip's 32 pixels.
            EXPECT_EQ(pixel_alpha(*marks, (xs[i] + 1) * k, (720 + 1) * k), 0);
            EXPECT_EQ(pixel_rgb(*marks, (xs[i] + 2) * k, (720 + 2) * k),
                      theme::rgb(theme::piece_ink(kind)))
                << board::name(kind);
            EXPECT_EQ(pixel_rgb(*marks, (xs[i] + 29) * k, (720 + 29) * k),
                      theme::rgb(theme::piece_ink(kind)));
        }
    }
}

// ---- Ray fan -----------------------------------------------------------------------

long pixels_in(const std::vector<PixelRun>& runs) {
    // A run is one pixel high, so its width is its pixel count. The total equals the painted area
    // as long as runs do not overlap.
    long total = 0;
    for (const PixelRun& run : runs) {
        total += run.w;
    }
    return total;
}

std::vector<PixelRun> row_of(const std::vector<PixelRun>& runs, int y) {
    // Keeps the order of the input, so the comparisons below also require the runs of a row to be
    // listed from left to right.
    std::vector<PixelRun> row;
    for (const PixelRun& run : runs) {
        if (run.y == y) {
            row.push_back(run);
        }
    }
    return row;
}

FanRuns banner_runs(int k = 1) {
    const Rect& b = BANNER_EMBLEM_BOX;
    // Box, centre and both radii are multiplied by k, so the fan is worked out on the larger
    // geometry and not stretched afterwards. The resulting runs are in absolute device
    // coordinates, not relative to the box.
    return ray_fan_runs({b.x * k, b.y * k, b.w * k, b.h * k},
                        {BANNER_EMBLEM_HUB_CENTRE.x * k, BANNER_EMBLEM_HUB_CENTRE.y * k},
                        EMBLEM_HUB_RADIUS_PX * k, BANNER_EMBLEM_RAY_RADIUS_PX * k);
}

TEST(HudRayFan, BannerFanRunsFollowTheRowRule) {
    EXPECT_EQ(BANNER_EMBLEM_HUB_CENTRE.x, 176);
    EXPECT_EQ(BANNER_EMBLEM_HUB_CENTRE.y, 352);
    const FanRuns runs = banner_runs();
    EXPECT_EQ(pixels_in(runs.rays), 24002);
    EXPECT_EQ(runs.rays.size(), 750u);
    EXPECT_EQ(pixels_in(runs.hub), 902);
    EXPECT_EQ(runs.hub.size(), 24u);

    struct Row {
        int y;
        std::vector<PixelRun> rays;
        std::vector<PixelRun> hub;
    };
    // A pixel counts for the hub when its centre is in the disc of radius 24. Row 340 has its
    // centre 11.5 above y 352, the half width is sqrt(576 - 132.25), about 21.06, and the pixel
    // centres from 155.5 to 196.5 qualify, giving 42. The rows are mirrored around x 176, and in
    // row 328 the hub takes 171..180 and the rays continue on either side without overlapping it.
    const Row rows[] = {
        {128, {{83, 128, 64}, {205, 128, 64}}, {}},
        {300, {{109, 300, 27}, {155, 300, 14}, {183, 300, 14}, {216, 300, 27}}, {}},
        {328,
         {{64, 328, 55},
          {145, 328, 13},
          {166, 328, 5},
          {181, 328, 5},
          {194, 328, 13},
          {233, 328, 55}},
         {{171, 328, 10}}},
        {340, {{89, 340, 59}, {204, 340, 59}}, {{155, 340, 42}}},
        {351, {}, {{152, 351, 48}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row_of(runs.rays, row.y), row.rays) << "rays of row " << row.y;
        EXPECT_EQ(row_of(runs.hub, row.y), row.hub) << "hub of row " << row.y;
    }
    // The hub is the upper half disc: rows 328..351.
    EXPECT_EQ(runs.hub.front().y, 328);
    EXPECT_EQ(runs.hub.back().y, 351);
}

TEST(HudRayFan, HubBelowTheBoxLeavesOnlyRaysOnEveryRow) {
    const Rect box{392, 104, 312, 624};
    // The centre lies at y 784 and the hub reaches up to 784 - 24 = 760, below the box's last row
    // at 727. Cutting to the box therefore removes the hub completely, while rays of radius 704
    // still reach the top row, 680 above the centre.
    const FanRuns runs = ray_fan_runs(box, {548, 784}, EMBLEM_HUB_RADIUS_PX, 704);
    EXPECT_TRUE(runs.hub.empty());
    for (int y = box.y; y < box.y + box.h; ++y) {
        EXPECT_FALSE(row_of(runs.rays, y).empty()) << "row " << y;
    }
    for (const PixelRun& run : runs.rays) {
        // Both ends are checked, as a run must be cut to the box before it is stored; painting it
        // later relies on that.
        ASSERT_GE(run.x, box.x);
        ASSERT_LE(run.x + run.w, box.x + box.w);
    }
}

TEST(HudRayFan, RaysAndGapsAtRadiusNinety) {
    render_hud::FanCache fans;
    render_pieces::MotifCache motifs;
    PlayingGame playing;
    for (const int k : SCALES) {
        const SurfacePtr marks = window_layer(k);
        draw_hud_marks(render::Canvas(*marks), motifs, fans, playing.game);
        const double hx = BANNER_EMBLEM_HUB_CENTRE.x * k;
        const double hy = BANNER_EMBLEM_HUB_CENTRE.y * k;
        // Turns an angle into a device pixel. Angles run anticlockwise from the right, and y is
        // subtracted because it grows downwards on the surface. At k = 1 and 15 degrees this gives
        // 176 + 86.9, rounded to 263, and 352 - 23.3, rounded to 329. Radius 90 is well outside
        // the hub of 24.
        const auto sample = [&](double degrees) {
            const double a = degrees * std::numbers::pi / 180;
            const int x = static_cast<int>(std::lround(hx + 90.0 * k * std::cos(a)));
            const int y = static_cast<int>(std::lround(hy - 90.0 * k * std::sin(a)));
            return std::pair{pixel_rgb(*marks, x, y), pixel_alpha(*marks, x, y)};
        };
        for (const double ray : EMBLEM_RAY_ANGLES_DEG) {
            EXPECT_EQ(sample(ray).first, theme::rgb(EMBLEM_RAY_INK)) << ray << " k = " << k;
        }
        // Gaps are tested by alpha, since the marks layer has to stay transparent there and let
        // the poster show through.
        for (const double gap : {30.0, 60.0, 90.0, 120.0, 150.0}) {
            EXPECT_EQ(sample(gap).second, 0) << gap << " k = " << k;
        }
    }
    // The spelled-out example points.
    const SurfacePtr marks = window_layer(1);
    draw_hud_marks(render::Canvas(*marks), motifs, fans, playing.game);
    EXPECT_EQ(pixel_rgb(*marks, 263, 329), theme::rgb(EMBLEM_RAY_INK));
    EXPECT_EQ(pixel_alpha(*marks, 176, 262), 0);
    EXPECT_EQ(pixel_rgb(*marks, 176, 346), theme::rgb(EMBLEM_HUB_INK)) << "base rule";
}

TEST(HudRayFan, ScaleTwoIsComputedAfreshAndCached) {
    render_hud::FanCache fans;
    const Rect& box = BANNER_EMBLEM_BOX;
    const auto fan1 = ray_fan_surface(fans, box, BANNER_EMBLEM_HUB_CENTRE, EMBLEM_HUB_RADIUS_PX,
                                      BANNER_EMBLEM_RAY_RADIUS_PX, 1);
    const auto fan2 = ray_fan_surface(fans, box, BANNER_EMBLEM_HUB_CENTRE, EMBLEM_HUB_RADIUS_PX,
                                      BANNER_EMBLEM_RAY_RADIUS_PX, 2);
    ASSERT_EQ(fan2->w, 2 * box.w);
    ASSERT_EQ(fan2->h, 2 * box.h);
    // Compares the returned pointers, not the pixels: a second request with equal geometry and
    // scale must give back the same surface. Asking for scale 1 again afterwards shows that the
    // scale 2 entry did not replace it.
    EXPECT_EQ(fan2, ray_fan_surface(fans, box, BANNER_EMBLEM_HUB_CENTRE, EMBLEM_HUB_RADIUS_PX,
                                    BANNER_EMBLEM_RAY_RADIUS_PX, 2))
        << "one surface per geometry and scale";
    EXPECT_EQ(fan1, ray_fan_surface(fans, box, BANNER_EMBLEM_HUB_CENTRE, EMBLEM_HUB_RADIUS_PX,
                                    BANNER_EMBLEM_RAY_RADIUS_PX, 1));

    // Every pixel of the k = 2 surface follows the rule on the doubled geometry.
    const FanRuns runs = banner_runs(2);
    const SurfacePtr expected = make_surface(fan2->w, fan2->h);
    for (const auto& [list, ink] :
         {std::pair{&runs.rays, EMBLEM_RAY_INK}, std::pair{&runs.hub, EMBLEM_HUB_INK}}) {
        for (const PixelRun& run : *list) {
            // Runs are absolute while the surface starts at the box's corner, so the doubled
            // corner is subtracted. For the banner box a run at x 128 would land at 128 - 2 *
            // box.x.
            const SDL_Rect area{run.x - 2 * box.x, run.y - 2 * box.y, run.w, 1};
            render::fill_device(render::Canvas(*expected), theme::rgb(ink), &area);
        }
    }
    EXPECT_TRUE(same_pixels(*fan2, *expected));

    // And it is not the k = 1 surface pixel-doubled.
    bool doubled = true;
    // Looks for one device pixel that differs from the scale 1 pixel at (x / 2, y / 2). A
    // stretched copy would have none, so finding one settles it and both loops stop.
    for (int y = 0; y < fan2->h && doubled; ++y) {
        for (int x = 0; x < fan2->w; ++x) {
            if (testing::raw_pixel(*fan2, x, y) != testing::raw_pixel(*fan1, x / 2, y / 2)) {
                doubled = false;
                break;
            }
        }
    }
    EXPECT_FALSE(doubled);
}

// ---- The live game -----------------------------------------------------------------

TEST(HudFromGame, EveryShownValueComesFromTheGame) {
    lettering::LetteringCache letters;
    const auto draw = [](const Game& game, int k) {
        SurfacePtr surface = window_surface(k, "paper.cream");
        draw_all_layers(*surface, game);
        return surface;
    };
    using Setup = std::function<void(Game&)>;
    const Setup nothing = [](Game&) {};
    const Setup hold_o = [](Game& g) { GameTestAccess::hold(g).swap(PieceKind::O); };
    struct Case {
        std::string_view what;
        Setup base;
        Setup changed;
    };
    // Each pair of setups starts from equal games and differs in a single value, so a changed
    // picture can come from that value alone. For the lock, O is held on both sides and just the
    // release differs, which shows in the status line.
    const Case cases[] = {
        {"score", nothing, [](Game& g) { GameTestAccess::score(g).score += 40; }},
        {"level", nothing, [](Game& g) { GameTestAccess::score(g).level += 1; }},
        {"lines", nothing, [](Game& g) { GameTestAccess::score(g).lines += 1; }},
        {"hold kind", nothing, hold_o},
        {"hold lock", hold_o,
         [&](Game& g) {
             hold_o(g);
             GameTestAccess::hold(g).release();
         }},
    };
    for (const int k : SCALES) {
        for (const Case& c : cases) {
            PlayingGame base;
            PlayingGame changed;
            c.base(base.game);
            c.changed(changed.game);
            EXPECT_FALSE(same_pixels(*draw(base.game, k), *draw(changed.game, k)))
                << c.what << ", k = " << k;
        }
        PlayingGame base;
        Game seeded{7};
        seeded.dispatch(game::Action::START);
        // If both seeds happened to give the same queue the pictures would rightly be equal, so
        // this is ruled out before they are compared.
        ASSERT_NE(seeded.next_queue(), base.game.next_queue());
        EXPECT_FALSE(same_pixels(*draw(base.game, k), *draw(seeded, k))) << "queue, k = " << k;
    }

    // A fresh game shows its own level: the level readout is what its number draws.
    Game fresh{3};
    // This game never gets START, so the start level has to reach the readout before play begins.
    // Left edge and width of the ink are compared with a separately drawn 5.
    fresh.set_start_level(5, 40);
    const SurfacePtr text = window_layer(1);
    draw_hud_text(render::Canvas(*text), letters, fresh);
    const SurfacePtr five = window_layer(1);
    draw_readout(render::Canvas(*five), letters, readout_box(LEVEL_PANEL), 5);
    const SDL_Rect level = render::device_rect(readout_box(LEVEL_PANEL), 1);
    EXPECT_EQ(inked_box(*text, level).x, inked_box(*five, level).x);
    EXPECT_EQ(inked_box(*text, level).w, inked_box(*five, level).w);
}

TEST(HudFromGame, DrawingHonoursTheClip) {
    PlayingGame playing;
    GameTestAccess::hold(playing.game).swap(PieceKind::S);
    GameTestAccess::score(playing.game).score = 123456;
    // Crosses the emblem, the keys panel text, the score readout and a preview plate.
    const Rect clips[] = {
        {100, 200, 60, 140}, {120, 600, 60, 30}, {900, 380, 200, 40}, {860, 130, 30, 30}};
    lettering::LetteringCache letters;
    render_pieces::MotifCache motifs;
    FanCache fans;
    using Draw = std::function<void(const render::Canvas&, const Game&)>;
    // All three passes are brought to one signature. The lambdas hold the caches by reference, so
    // the full drawing fills them and the clipped drawings reuse what is cached.
    const Draw draws[] = {draw_hud_poster,
                          [&](const render::Canvas& canvas, const Game& game) {
                              draw_hud_marks(canvas, motifs, fans, game);
                          },
                          [&](const render::Canvas& canvas, const Game& game) {
                              draw_hud_text(canvas, letters, game);
                          }};
    for (const int k : SCALES) {
        for (const Draw& draw : draws) {
            const SurfacePtr full = window_surface(k, "ink.blue");
            draw(render::Canvas(*full), playing.game);
            for (const Rect& clip : clips) {
                const SurfacePtr clipped = window_surface(k, "ink.blue");
                const SurfacePtr pristine = window_surface(k, "ink.blue");
                // SDL clips in device pixels, so the logical clip is scaled first: at k = 2 {100,
                // 200, 60, 140} becomes {200, 400, 120, 280}.
                const SDL_Rect device = render::device_rect(clip, k);
                SDL_SetClipRect(clipped.get(), &device);
                draw(render::Canvas(*clipped), playing.game);
                SDL_SetClipRect(clipped.get(), nullptr);
                long wrong = 0;
                for (int y = 0; y < full->h; ++y) {
                    for (int x = 0; x < full->w; ++x) {
                        // Inside the clip a pixel must equal the unclipped drawing, outside it the
                        // untouched background. A pass that replaced the clip with its own, or
                        // wrote pixels directly, would show up on one side or the other.
                        const bool inside = x >= device.x && x < device.x + device.w &&
                                            y >= device.y && y < device.y + device.h;
                        const Uint32 want = testing::raw_pixel(inside ? *full : *pristine, x, y);
                        wrong += testing::raw_pixel(*clipped, x, y) != want ? 1 : 0;
                    }
                }
                EXPECT_EQ(wrong, 0) << "clip (" << clip.x << ", " << clip.y << ") k = " << k;
            }
        }
    }
}

}  // namespace
}  // namespace ntk::render_hud

namespace ntk::render_hud {
namespace {

TEST(HudReadouts, EachModeShowsWhatItIsPlayedForInTheSamePanels) {
    struct Case {
        run::Mode mode;
        std::int64_t ticks;
        std::int64_t lines;
        std::array<std::string_view, 3> labels;
        std::array<std::string, 3> texts;
    };
    // Clocks count 60 ticks to the second and cut hundredths off without rounding: 3661 ticks are
    // 61 seconds and one tick, 1:01.01, and 100 ticks are 1.666 seconds, 0:01.66. Sprint counts
    // down from 40 lines, 40 - 12 = 28, and stops at 0 for 43. Ultra counts down from three
    // minutes. Marathon ignores the run's 12 lines and shows the score's own count.
    const Case cases[] = {
        {run::Mode::MARATHON, 4000, 12, {"SCORE", "LEVEL", "LINES"}, {"0", "1", "0"}},
        {run::Mode::SPRINT, 3661, 12, {"TIME", "LEVEL", "LINES LEFT"}, {"1:01.01", "1", "28"}},
        {run::Mode::SPRINT, 100, 43, {"TIME", "LEVEL", "LINES LEFT"}, {"0:01.66", "1", "0"}},
        {run::Mode::ULTRA, 60, 12, {"SCORE", "LEVEL", "TIME LEFT"}, {"0", "1", "2:59.00"}},
        {run::Mode::ULTRA,
         run::ULTRA_TICKS,
         12,
         {"SCORE", "LEVEL", "TIME LEFT"},
         {"0", "1", "0:00.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(run::name(c.mode)) + " " + std::to_string(c.ticks));
        Game game(42);
        game.set_mode(c.mode);
        game.dispatch(game::Action::START);
        // Ticks and lines are written straight into the run state, which reaches late moments such
        // as the end of an ultra run without playing up to them.
        GameTestAccess::run(game).ticks = c.ticks;
        GameTestAccess::run(game).lines = c.lines;
        const std::array<PanelReadout, 3> readouts = panel_readouts(game);
        const std::array<Panel, 3> panels = {SCORE_PANEL, LEVEL_PANEL, LINES_PANEL};
        for (std::size_t i = 0; i < readouts.size(); ++i) {
            // A mode may change a panel's label and text but never its box, so widths measured for
            // the LINES field also limit the time left in ultra.
            EXPECT_EQ(readouts[i].panel.box, panels[i].box);
            EXPECT_EQ(readouts[i].panel.label, c.labels[i]);
            EXPECT_EQ(readouts[i].text, c.texts[i]);
        }
    }
}

TEST_F(ShippedFace, TheClocksAndTheirLabelsFitTheirFieldsAndAreDrawnAtBothScales) {
    EXPECT_EQ(readout_overflow_px(letters, "999:59.99", readout_box(SCORE_PANEL)), 0);
    EXPECT_EQ(readout_overflow_px(letters, run::clock_text(180'000), readout_box(LINES_PANEL)), 0);
    for (const std::string_view label : {SPRINT_TIME_LABEL, SPRINT_LINES_LABEL, ULTRA_TIME_LABEL}) {
        // The labels are measured against the LINES panel's 192 pixels. The sprint clock stands in
        // the wider SCORE panel, 448 pixels, so a label that passes here has room there too.
        EXPECT_EQ(lettering::overflow_px(letters, PANEL_LABEL_STEP, label,
                                         LINES_PANEL.label_box().w),
                  0)
            << label;
    }
    for (const run::Mode mode : {run::Mode::SPRINT, run::Mode::ULTRA}) {
        Game game(42);
        game.set_mode(mode);
        game.dispatch(game::Action::START);
        for (const int k : SCALES) {
            const SurfacePtr text = window_layer(k);
            draw_hud_text(render::Canvas(*text), letters, game);
            // The lines left or the time left is lettered in the LINES panel's readout.
            EXPECT_GT(inked_box(*text, render::device_rect(readout_box(LINES_PANEL), k)).w, 0);
        }
    }
}

}  // namespace
}  // namespace ntk::render_hud
