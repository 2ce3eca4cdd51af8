/*
 * Checks the pause, game-over and result cards from their wording down to single pixels. Most
 * tests build a real game with paused_game or run_of, ask for the card's runs or draw them on a
 * fresh window layer, and compare the outcome with the layout constants. The pixel tests go
 * through ScaledOverlay and so run at both render scales, with positions written in logical pixels
 * and multiplied by k for the device. Heading sizes depend on the display face in use, so fitted
 * works out the expected step by measuring. The result-card tests at the end write the run's
 * counts straight into the game instead of playing it.
 */
#include "screens/screen_overlay.hpp"

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "poster/lettering.hpp"
#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "rules/game.hpp"
#include "screens/screen_title.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::screen_overlay {
namespace {

using game::Game;
using input::Action;
using testing::channel_distance;
using testing::inked_box;
using testing::inside;
using testing::logical_rgb;
using testing::make_surface;
using testing::pixel_alpha;
using testing::pixel_rgb;
using testing::QUIET_GRAIN_MAX;
using testing::SurfacePtr;
using testing::window_layer;

// A started game at the level and lines given, with a few pieces hard-dropped so that
// the score is not zero when `drops` is positive, then paused.
std::unique_ptr<Game> paused_game(std::int64_t level, std::int64_t lines, int drops) {
    auto game = std::make_unique<Game>(7);
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a pointer. A refused action is therefore reported while the game is still handed
    // back.
    EXPECT_TRUE(game->dispatch(Action::START));
    // The numbers are set on the started game, before the drops. The tests still expect the lines
    // given here after three drops, so those drops must not clear a line.
    game->set_start_level(level, lines);
    for (int i = 0; i < drops; ++i) {
        game->input().inject(Action::HARD_DROP);
        // One tick follows each injected drop, so the drops are spread over separate ticks.
        game->tick();
    }
    EXPECT_TRUE(game->dispatch(Action::PAUSE));
    return game;
}

// The stack's source-over of a layer onto an opaque frame.
void composite(SDL_Surface& frame, SDL_Surface& overlay) {
    // SDL keeps the blend mode on the source surface, so this changes the overlay itself and the
    // setting stays after the call. With it, alpha 0 leaves the frame as it was and alpha 255
    // replaces it.
    SDL_SetSurfaceBlendMode(&overlay, SDL_BLENDMODE_BLEND);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(SDL_BlitSurface(&overlay, nullptr, &frame, nullptr), 0);
}

// A frame that is not one flat colour, so that an unchanged composite means something.
SurfacePtr play_like_frame(int k) {
    SurfacePtr frame = testing::window_surface(k, "paper.cream");
    render::fill(render::Canvas(*frame), theme::rgb("ink.black"), Rect{392, 104, 312, 624});
    render::fill(render::Canvas(*frame), theme::rgb("ink.red"), Rect{352, 64, 40, 704});
    // The blue patch lies wholly inside the black area (x 470 to 522 within 392 to 704), so it has
    // to be filled after the black or it would be covered.
    render::fill(render::Canvas(*frame), theme::rgb("ink.blue"), Rect{470, 300, 52, 26});
    return frame;
}

using testing::same_pixels;

// The heading as the cards letter it: at its own step when it fits the field there,
// else at the largest smaller display step at which it fits.
CardRun fitted(lettering::LetteringCache& letters, const CardRun& heading) {
    // Starts as the heading itself, so when no step fits the heading comes back unchanged at its
    // design step.
    CardRun run = heading;
    const theme::TypeStep& designed = theme::type_step(heading.step);
    int best_px = 0;
    for (const theme::NamedTypeStep& entry : theme::TYPE_SCALE) {
        CardRun candidate = heading;
        candidate.step = std::string(entry.name);
        // A step counts only if it has the same face, is no larger than the design and beats the
        // best so far. That makes the result independent of the scale's order: if 60 px overflows
        // while 48 and 36 fit, 48 wins whichever is met first. The overflow is tested last, so
        // text is measured only for steps that could win.
        if (entry.step.face == designed.face && entry.step.px <= designed.px &&
            entry.step.px > best_px && run_overflow_px(letters, candidate) == 0) {
            best_px = entry.step.px;
            run = candidate;
        }
    }
    return run;
}

// Fixture for tests whose outcome depends on the render scale. Each test body runs once per scale
// with a fixture of its own, so neither run sees lettering or textures cached by the other.
class ScaledOverlay : public ::testing::TestWithParam<int> {
  protected:
    // Device pixels per logical pixel along each axis: logical x 400 is device x 800 when k is 2.
    int k() const { return GetParam(); }

    // What each drawing keeps: made for the test, freed with it.
    lettering::LetteringCache letters;
    textures::TextureCache textures;
};

// The generator names the runs k1 and k2, so a failure shows its scale. Names must differ within
// the suite, which holds as long as the values do.
INSTANTIATE_TEST_SUITE_P(BothScales, ScaledOverlay, ::testing::Values(1, 2),
                         [](const auto& info) { return "k" + std::to_string(info.param); });

// ---- Texts and runs ----------------------------------------------------------------

TEST(CardTexts, StateLinesCarryTheGamesNumbersInPlainDecimal) {
    const auto fresh = paused_game(1, 0, 0);
    // The bytes C2 B7 are the UTF-8 form of U+00B7, the middle dot. The space after them also ends
    // the hex escape, which would otherwise take in any hex digit that followed.
    EXPECT_EQ(pause_state_text(*fresh), "SCORE 0 \xC2\xB7 LEVEL 1 \xC2\xB7 LINES 0");

    const auto played = paused_game(3, 25, 3);
    // Without this check a game that never scored would still pass below, since the expected text
    // is built from the same score. The score is read from the game because it depends on how the
    // pieces fell.
    ASSERT_GT(played->score(), 0);
    const std::string score = std::to_string(played->score());
    EXPECT_EQ(score_text(*played), "SCORE " + score);
    EXPECT_EQ(pause_state_text(*played), "SCORE " + score + " \xC2\xB7 LEVEL 3 \xC2\xB7 LINES 25");
    // This line leaves the score out; on the game-over card the score has a run of its own.
    EXPECT_EQ(game_over_state_text(*played), "LEVEL 3 \xC2\xB7 LINES 25");

    // Four-digit numbers are not grouped.
    const auto deep = paused_game(120, 1190, 0);
    EXPECT_EQ(game_over_state_text(*deep), "LEVEL 120 \xC2\xB7 LINES 1190");
}

TEST(CardRuns, EachCardLettersItsRunsInOrder) {
    lettering::LetteringCache letters;
    const auto game = paused_game(3, 25, 2);
    const CardRuns pause = pause_runs(letters, *game);
    // ASSERT, because the lines below index into the runs and must not read past a shorter list.
    ASSERT_EQ(pause.size(), 3u);
    // Compared with the fitted heading and not with the constant, since a wide display face may
    // have taken it down a step.
    EXPECT_EQ(pause[0], fitted(letters, PAUSE_HEADING));
    EXPECT_EQ(pause[1], PAUSE_AFFORDANCE);
    // Whole runs are compared, so a change of step, field, anchor or anchoring rule fails here as
    // well as a change of text. The final false means the anchor is the top of the line box.
    EXPECT_EQ(
        pause[2],
        (CardRun{"body", pause_state_text(*game), {}, PAUSE_STATE_FIELD, PAUSE_STATE_TOP, false}));

    const CardRuns over = game_over_runs(letters, *game);
    ASSERT_EQ(over.size(), 4u);
    EXPECT_EQ(over[0], fitted(letters, GAME_OVER_HEADING));
    // The final true anchors this run by the top of its capitals, unlike the body-step runs.
    EXPECT_EQ(over[1],
              (CardRun{"subhead", score_text(*game), {}, SCORE_FIELD, SCORE_CAP_TOP, true}));
    EXPECT_EQ(over[2], GAME_OVER_RESTART);
    EXPECT_EQ(over[3], (CardRun{"body",
                                game_over_state_text(*game),
                                {},
                                GAME_OVER_STATE_FIELD,
                                GAME_OVER_STATE_TOP,
                                false}));

    // The comparisons above would follow a changed constant without failing, so the wording is
    // pinned here as literals.
    EXPECT_EQ(PAUSE_HEADING.latin, "PRESS RUN PAUSED");
    EXPECT_EQ(PAUSE_AFFORDANCE.latin, "PRESS P TO RESUME");
    EXPECT_EQ(GAME_OVER_HEADING.latin, "PRESS RUN ENDED");
    EXPECT_EQ(GAME_OVER_RESTART.latin, "PRESS ENTER TO RESTART");
}

TEST(CardRuns, OnlyTheHeadingsMirrorAndOnlyOnRAndN) {
    lettering::LetteringCache letters;
    const auto game = paused_game(1, 0, 0);
    CardRuns all = pause_runs(letters, *game);
    const CardRuns over = game_over_runs(letters, *game);
    all.insert(all.end(), over.begin(), over.end());
    for (const CardRun& run : all) {
        SCOPED_TRACE(run.latin);
        // Headings are recognised by their text, because fitting may change the step but leaves
        // the text alone.
        const bool heading =
            run.latin == PAUSE_HEADING.latin || run.latin == GAME_OVER_HEADING.latin;
        EXPECT_EQ(!run.mirrored.empty(), heading);
        // Ties the anchoring rule to the face: runs in the display face hang from their cap top,
        // and the others from their line box.
        EXPECT_EQ(run.by_cap_band, theme::type_step(run.step).face == "font.display");
        for (const int position : run.mirrored) {
            // Checked before the position is used as an index. A negative position fails too,
            // since the cast turns it into a huge number.
            ASSERT_LT(static_cast<std::size_t>(position), run.latin.size());
            const char letter = run.latin[static_cast<std::size_t>(position)];
            EXPECT_TRUE(letter == 'R' || letter == 'N') << "position " << position;
        }
    }
    // Positions count from 0 and include spaces. In "PRESS RUN PAUSED" the R of PRESS is 1, the R
    // of RUN is 6 and its N is 8; "PRESS RUN ENDED" adds the N of ENDED at 11.
    EXPECT_EQ(PAUSE_HEADING.mirrored, (std::vector<int>{1, 6, 8}));
    EXPECT_EQ(GAME_OVER_HEADING.mirrored, (std::vector<int>{1, 6, 8, 11}));
}

TEST(CardRuns, TheRegionKeyFollowsTheNumbersOnTheCard) {
    lettering::LetteringCache letters;
    const auto game = paused_game(1, 0, 0);
    const auto scored = paused_game(1, 0, 2);
    const auto levelled = paused_game(2, 10, 0);
    // The runs are built twice, so equal keys show that the key depends on what the runs hold and
    // not on where they are stored.
    EXPECT_EQ(card_runs_key(pause_runs(letters, *game)), card_runs_key(pause_runs(letters, *game)));
    EXPECT_NE(card_runs_key(pause_runs(letters, *game)),
              card_runs_key(pause_runs(letters, *scored)));
    // Neither game has had a piece dropped, so it is the level and lines that must change the key
    // here, as the score must in the check above.
    EXPECT_NE(card_runs_key(pause_runs(letters, *game)),
              card_runs_key(pause_runs(letters, *levelled)));
    EXPECT_NE(card_runs_key(game_over_runs(letters, *game)),
              card_runs_key(game_over_runs(letters, *scored)));
    EXPECT_NE(card_runs_key(pause_runs(letters, *game)),
              card_runs_key(game_over_runs(letters, *game)));

    // Text is length-prefixed, so moving a character from one run to the next is seen.
    CardRun a = PAUSE_AFFORDANCE;
    CardRun b = PAUSE_AFFORDANCE;
    a.latin = "AB";
    b.latin = "C";
    CardRun c = a;
    CardRun d = b;
    c.latin = "A";
    d.latin = "BC";
    // Both pairs join up to "ABC" and agree in their other fields, so the place where one run ends
    // is the only thing that can separate the keys.
    EXPECT_NE(card_runs_key({a, b}), card_runs_key({c, d}));
}

// ---- The display face --------------------------------------------------------------

// The code points of UTF-8 text.
std::u32string code_points_of(std::string_view text) {
    // Decodes by hand and expects well-formed UTF-8; malformed bytes are not reported.
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The first byte gives the length of the sequence: below 0x80 is one byte, from 0xF0 four,
        // from 0xE0 three, and anything else is taken as two.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The shift keeps just the payload bits of the lead byte. For the middle dot, C2 B7, the
        // length is 2 and the mask 0x1F, which leaves 2; the next byte adds 0x37, giving (2 << 6)
        // | 0x37 = 0xB7.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        // The second condition stops a sequence cut off at the end of the text from reading past
        // it.
        for (std::size_t j = 1; j < length && i + j < text.size(); ++j) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        }
        out += c;
        i += length;
    }
    return out;
}

// Owns its strings, because some are copied from card runs that are gone once the list has been
// returned.
struct LetteredRun {
    std::string step;
    std::string latin;
};

// Every run the title and the cards letter, with every numeral a live value can show.
std::vector<LetteredRun> every_lettered_run(lettering::LetteringCache& letters) {
    std::vector<LetteredRun> runs;
    for (const screen_title::TitleRun& run : screen_title::TITLE_RUNS) {
        runs.push_back({std::string(run.step), std::string(run.latin)});
    }
    runs.push_back({std::string(screen_title::MUSIC_OFF_RUN.step),
                    std::string(screen_title::MUSIC_OFF_RUN.latin)});
    // The text of this game shows only the digits 0 and 1, which is why runs with all ten digits
    // are added at the end.
    const auto game = paused_game(1, 0, 0);
    CardRuns cards = pause_runs(letters, *game);
    const CardRuns over = game_over_runs(letters, *game);
    cards.insert(cards.end(), over.begin(), over.end());
    for (const CardRun& run : cards) {
        runs.push_back({run.step, run.latin});
    }
    runs.push_back({std::string(SCORE_STEP), "SCORE 0123456789"});
    runs.push_back({std::string(STATE_STEP),
                    "LEVEL 0123456789" + std::string(STATE_SEPARATOR) + "LINES 0123456789"});
    return runs;
}

TEST(DisplayFace, EveryRunDrawsOnlyCharactersItsFaceWasChosenToDraw) {
    lettering::LetteringCache letters;
    for (const LetteredRun& run : every_lettered_run(letters)) {
        const std::string_view role = theme::type_step(run.step).face;
        const std::u32string inventory = theme::font_inventory(role);
        for (const char32_t c : code_points_of(run.latin)) {
            // Asks whether the role's declared inventory lists the character. The cast makes the
            // message print the code point as a hex number.
            EXPECT_NE(inventory.find(c), std::u32string::npos)
                << run.latin << ": U+" << std::hex << static_cast<std::uint32_t>(c)
                << " is not in the inventory of " << role;
        }
        // Asks the loaded font itself, since a character can be in the inventory and still be
        // absent from the face in use.
        EXPECT_TRUE(theme::provides_glyphs(lettering::font_for_step(letters, run.step, 1),
                                           code_points_of(run.latin)))
            << run.latin << " would draw a box in the " << role << " face in use";
    }
}

// With a condensed display face (Impact, or its stand-in where Impact cannot be
// installed) nothing steps down: the lockup, both headings and the title menu keep
// their design sizes inside their fields. A wider face steps down by design.
TEST(DisplayFace, ACondensedFaceSetsTheLockupHeadingsAndMenuAtTheirDesignSizes) {
    lettering::LetteringCache letters;
    TTF_Font& face = lettering::font_for_step(letters, "display", 1);
    const char* name = TTF_FontFaceFamilyName(&face);
    // The family name can be null, and building a std::string from a null pointer is undefined, so
    // null becomes an empty name and the test is skipped.
    const std::string family = name != nullptr ? name : "";
    if (family != "Impact" && family != "Bebas Neue") {
        GTEST_SKIP() << "the display face in use is '" << family
                     << "', not a condensed one (scripts/setup installs fonts-bebas-neue); "
                        "the design sizes are a figure of the condensed faces";
    }
    for (const screen_title::TitleRun& line :
         {screen_title::LOCKUP_LINE_1, screen_title::LOCKUP_LINE_2}) {
        EXPECT_EQ(line.step, "display");
        // The right edge of the line is its x plus its measured width; ending exactly on the edge
        // of the box still fits.
        EXPECT_LE(line.x + lettering::step_text_width(letters, line.step, line.latin),
                  screen_title::LOCKUP_BOX.x + screen_title::LOCKUP_BOX.w)
            << line.latin;
    }
    EXPECT_EQ(screen_title::menu_step(letters), screen_title::MENU_RUN.step);
    for (const screen_title::TitleRun& row :
         screen_title::menu_row_runs(letters, settings_view::DEFAULT_VIEW)) {
        EXPECT_EQ(row.step, "subhead") << row.latin;
    }
    const auto game = paused_game(1, 0, 0);
    // Compared with the plain constant, unlike the run tests above, because equality here proves
    // that the heading kept its design step.
    EXPECT_EQ(pause_runs(letters, *game)[0], PAUSE_HEADING);
    EXPECT_EQ(game_over_runs(letters, *game)[0], GAME_OVER_HEADING);
    EXPECT_EQ(run_overflow_px(letters, PAUSE_HEADING), 0);
    EXPECT_EQ(run_overflow_px(letters, GAME_OVER_HEADING), 0);
}

// ---- Placement and refusal ---------------------------------------------------------

TEST(RunPlacement, OriginsPutTheCapTopOrTheLineBoxOnTheAnchor) {
    lettering::LetteringCache letters;
    const auto game = paused_game(1, 0, 0);
    // The game-over card is enough for both rules: its heading and score hang by the cap top, its
    // other two runs by the line box.
    for (const CardRun& run : game_over_runs(letters, *game)) {
        SCOPED_TRACE(run.latin);
        const SDL_Point origin = run_origin(letters, run);
        EXPECT_EQ(origin.x, run.field.x);
        if (run.by_cap_band) {
            // The origin is the top of the raster, which lies above the capitals by the cap
            // offset. With an offset of 10 and an anchor of 320 the origin's y would be 310.
            EXPECT_EQ(origin.y + lettering::cap_offset(letters, run.step, 1), run.anchor);
        } else {
            EXPECT_EQ(origin.y, run.anchor);
        }
    }
}

TEST(RunOverflow, EveryCardRunFitsAndAHugeScoreStillFits) {
    lettering::LetteringCache letters;
    const auto game = paused_game(1, 0, 0);
    CardRuns all = pause_runs(letters, *game);
    const CardRuns over = game_over_runs(letters, *game);
    all.insert(all.end(), over.begin(), over.end());
    for (const CardRun& run : all) {
        EXPECT_EQ(run_overflow_px(letters, run), 0) << run.latin;
    }
    CardRun score = over[1];
    // Only the text of the score run is replaced, so nine digits are measured at the real step and
    // against the real field.
    score.latin = "SCORE 999999999";
    EXPECT_EQ(run_overflow_px(letters, score), 0);
}

TEST(RunOverflow, AnOverflowingRunIsRefusedBeforeAnythingIsDrawn) {
    lettering::LetteringCache letters;
    CardRun narrow = PAUSE_AFFORDANCE;
    narrow.field = Rect{352, 392, 50, 48};
    int width = 0;
    int height = 0;
    // The width is measured directly with SDL_ttf, so the expected overflow does not come from the
    // function being tested.
    ASSERT_EQ(TTF_SizeUTF8(&lettering::font_for_step(letters, "body", 1), narrow.latin.c_str(),
                           &width, &height),
              0);
    const int overflow = width - 50;
    // Makes sure the text really is wider than 50 px in the face in use; otherwise there would be
    // nothing to refuse.
    ASSERT_GT(overflow, 0);
    EXPECT_EQ(run_overflow_px(letters, narrow), overflow);

    const SurfacePtr surface = window_layer(1);
    try {
        // The run that fits comes first on purpose. If each run were checked just before it was
        // drawn, the heading would already be on the surface when the second was refused.
        draw_card_runs(render::Canvas(*surface), letters, {fitted(letters, PAUSE_HEADING), narrow});
        FAIL() << "an overflowing run was drawn";
    } catch (const std::invalid_argument& error) {
        // The whole message is pinned: text, step, overflow and field are what a maintainer needs
        // to find the run at fault.
        EXPECT_EQ(std::string(error.what()),
                  "the card run 'PRESS P TO RESUME' at `body` is " + std::to_string(overflow) +
                      "px wider than its 50px field (352, 392, 50, 48); a silently clipped run "
                      "is wrong text on screen");
    }
    EXPECT_EQ(inked_box(*surface, SDL_Rect{0, 0, surface->w, surface->h}).w, 0)
        << "the heading before the refused run was drawn";
}

// A run starting with a flat-topped H shows exactly where the raster landed.
TEST_P(ScaledOverlay, RunsLandByTheCapTopOrTheLineBoxTop) {
    const struct {
        const char* step;
        bool by_cap_band;
    } cases[] = {{"heading", true}, {"subhead", true}, {"body", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // The field starts at 300 and the anchor is 320, so a run placed by its field's top
        // instead of its anchor would land on the wrong row.
        const CardRun run{c.step, "HIT", {}, Rect{400, 300, 300, 80}, 320, c.by_cap_band};
        const SurfacePtr surface = window_layer(k());
        draw_card_runs(render::Canvas(*surface), letters, {run});
        const SDL_Rect inked = inked_box(*surface, SDL_Rect{0, 0, surface->w, surface->h});
        ASSERT_GT(inked.w, 0);
        const int cap_top = c.by_cap_band ? 320 : 320 + lettering::cap_offset(letters, c.step, 1);
        // The logical row is worked out first and then scaled, so a cap-anchored run must start at
        // device row 320 or 640 exactly, with no rounding allowance.
        EXPECT_EQ(inked.y, cap_top * k());
        EXPECT_GE(inked.x, 400 * k());
        // Up to 8 logical pixels are left for the blank space a font puts before its first letter.
        EXPECT_LT(inked.x, 408 * k());
        // Equality asks for full ink here; a half-covered edge pixel would fail.
        EXPECT_EQ(pixel_rgb(*surface, inked.x + inked.w / 2, inked.y + 1 * k()),
                  theme::rgb(CARD_TEXT_INK));
    }
}

TEST_P(ScaledOverlay, TheHeadingsCarryTheOrnament) {
    const auto game = paused_game(1, 0, 0);
    for (const CardRun& heading :
         {pause_runs(letters, *game)[0], game_over_runs(letters, *game)[0]}) {
        CardRun plain = heading;
        // The copy differs from the heading only in having no mirrored letters, so any pixel that
        // differs comes from the ornament.
        plain.mirrored.clear();
        const SurfacePtr ornamented = window_layer(k());
        const SurfacePtr upright = window_layer(k());
        draw_card_runs(render::Canvas(*ornamented), letters, {heading});
        draw_card_runs(render::Canvas(*upright), letters, {plain});
        EXPECT_FALSE(same_pixels(*ornamented, *upright)) << heading.latin;
    }
}

// ---- The pass ----------------------------------------------------------------------

TEST(Scrim, TheFractionBecomesEightBitsOnce) {
    // 153 is 0.6 of 255.
    EXPECT_EQ(scrim_alpha8(SCRIM_ALPHA), 153);
    EXPECT_EQ(scrim_alpha8(0.0), 0);
    EXPECT_EQ(scrim_alpha8(1.0), 255);
    // Values out of range are refused and not clamped to the nearest end.
    EXPECT_THROW(scrim_alpha8(-0.1), std::invalid_argument);
    EXPECT_THROW(scrim_alpha8(1.5), std::invalid_argument);
    // NaN compares false with everything, so a check that only rejects values below 0 or above 1
    // would let it through.
    EXPECT_THROW(scrim_alpha8(std::nan("")), std::invalid_argument);
}

TEST_P(ScaledOverlay, TheScrimIsOneFillOutsideTheCard) {
    const auto game = paused_game(3, 25, 2);
    for (const bool paused : {true, false}) {
        const SurfacePtr surface = window_layer(k());
        paused ? draw_pause_overlay(render::Canvas(*surface), letters, textures, *game)
               : draw_game_over_overlay(render::Canvas(*surface), letters, textures, *game);
        const SDL_Rect card = render::device_rect(CARD_BOX, k());
        const theme::RGB scrim = theme::rgb(SCRIM_INK);
        // Wrong pixels are counted and reported once, since an expectation per pixel could flood
        // the output.
        long wrong = 0;
        for (int y = 0; y < surface->h; ++y) {
            for (int x = 0; x < surface->w; ++x) {
                const bool in_card =
                    x >= card.x && x < card.x + card.w && y >= card.y && y < card.y + card.h;
                if (in_card) {
                    // Inside the card only opacity is checked, because border, lettering and grain
                    // make the colour vary.
                    wrong += pixel_alpha(*surface, x, y) != 255;
                } else {
                    // The exact alpha shows that the scrim was laid once: a second blended fill
                    // would raise 153 to about 214.
                    wrong +=
                        pixel_rgb(*surface, x, y) != scrim || pixel_alpha(*surface, x, y) != 153;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << (paused ? "pause" : "game over");
    }
}

TEST_P(ScaledOverlay, ScrimAtNoneAndFullAlpha) {
    const SurfacePtr clear = window_layer(k());
    draw_scrim(render::Canvas(*clear), 0.0);
    const SurfacePtr frame = play_like_frame(k());
    // A second frame drawn the same way is the reference, because compositing changes the first
    // one in place.
    const SurfacePtr untouched = play_like_frame(k());
    composite(*frame, *clear);
    EXPECT_TRUE(same_pixels(*frame, *untouched));

    const SurfacePtr solid = window_layer(k());
    draw_scrim(render::Canvas(*solid), 1.0);
    composite(*frame, *solid);
    // At full alpha no pixel of the frame may show through, so the count must equal the whole
    // area.
    EXPECT_EQ(testing::painted(*frame, SCRIM_INK).count, static_cast<long>(frame->w) * frame->h);
}

// The card before lettering and grain: border, cream ground, distressed band, rule.
TEST_P(ScaledOverlay, CardEdgesAndRule) {
    const SurfacePtr surface = window_layer(k());
    draw_scrim(render::Canvas(*surface));
    const Rect inner = draw_overlay_card(render::Canvas(*surface), textures);
    EXPECT_EQ(inner, (Rect{328, 248, 624, 304}));

    const theme::RGB black = theme::rgb("ink.black");
    const theme::RGB cream = theme::rgb("paper.cream");
    // logical_rgb returns an optional, and an empty one compares unequal to any colour, so a pixel
    // without a result fails the check. The alpha is read at the first device pixel of the logical
    // one.
    const auto is_scrim = [&](int x, int y) {
        return logical_rgb(*surface, x, y) == black &&
               pixel_alpha(*surface, x * k(), y * k()) == 153;
    };
    const auto is_opaque = [&](int x, int y, const theme::RGB& want) {
        return logical_rgb(*surface, x, y) == want &&
               pixel_alpha(*surface, x * k(), y * k()) == 255;
    };
    // Backdrop, border, ground across each edge.
    const struct {
        // Each row crosses one side of the inner area, which spans x 328 to 952 and y 248 to 552.
        // The border point is 4 px outside that edge and the backdrop 12 px; the ground point is 4
        // px inside, just past the distressed band.
        SDL_Point backdrop, border, ground;
    } edges[] = {{{316, 400}, {324, 400}, {332, 400}},
                 {{964, 400}, {956, 400}, {948, 400}},
                 {{340, 236}, {340, 244}, {340, 252}},
                 {{340, 564}, {340, 556}, {340, 548}}};
    for (const auto& edge : edges) {
        EXPECT_TRUE(is_scrim(edge.backdrop.x, edge.backdrop.y));
        EXPECT_TRUE(is_opaque(edge.border.x, edge.border.y, black));
        EXPECT_TRUE(is_opaque(edge.ground.x, edge.ground.y, cream));
    }

    for (const SDL_Point p : {SDL_Point{352, 360}, {927, 367}, {640, 360}, {640, 367}}) {
        EXPECT_TRUE(is_opaque(p.x, p.y, black)) << p.x << ", " << p.y;
    }
    // One pixel beyond the rule on each side. With the points above, this fixes the rule at x 352
    // to 927 and y 360 to 367.
    for (const SDL_Point p : {SDL_Point{352, 359}, {352, 368}, {351, 363}, {928, 363}}) {
        EXPECT_TRUE(is_opaque(p.x, p.y, cream)) << p.x << ", " << p.y;
    }

    // Inside the inner area only the 3 px band is distressed, to about 35 % border ink.
    long band = 0;
    long eaten = 0;
    const Rect clear{inner.x + textures::DISTRESS_BAND_PX, inner.y + textures::DISTRESS_BAND_PX,
                     inner.w - 2 * textures::DISTRESS_BAND_PX,
                     inner.h - 2 * textures::DISTRESS_BAND_PX};
    for (int y = inner.y; y < inner.y + inner.h; ++y) {
        for (int x = inner.x; x < inner.x + inner.w; ++x) {
            const std::optional<theme::RGB> got = logical_rgb(*surface, x, y);
            ASSERT_TRUE(got == black || got == cream) << x << ", " << y;
            if (inside(clear, x, y)) {
                // Within the clear area a pixel must be black exactly when it lies in the rule,
                // which catches both stray ink and gaps.
                ASSERT_EQ(got == black, inside(RULE_BOX, x, y)) << x << ", " << y;
            } else {
                ++band;
                eaten += got == black;
            }
        }
    }
    // The count must match exactly, not roughly. With a 3 px band the frame holds 624 x 304 - 618
    // x 298 = 5532 pixels, and a coverage of 0.35 gives 1936.2, rounded to 1936.
    EXPECT_EQ(eaten, std::lround(textures::DISTRESS_COVERAGE * static_cast<double>(band)));
}

TEST_P(ScaledOverlay, BothCardsCarryTheRuleAndAQuietGrain) {
    const auto game = paused_game(3, 25, 2);
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "pause" : "game over");
        const SurfacePtr surface = window_layer(k());
        paused ? draw_pause_overlay(render::Canvas(*surface), letters, textures, *game)
               : draw_game_over_overlay(render::Canvas(*surface), letters, textures, *game);
        const theme::RGB black = theme::rgb(RULE_INK);
        const theme::RGB cream = theme::rgb("paper.cream");
        for (const SDL_Point p : {SDL_Point{352, 360}, {927, 367}, {640, 360}, {640, 367}}) {
            // The finished cards carry grain, so these points get a tolerance where the ungrained
            // card is compared exactly.
            EXPECT_LE(channel_distance(pixel_rgb(*surface, p.x * k(), p.y * k()), black),
                      QUIET_GRAIN_MAX);
        }
        for (const SDL_Point p : {SDL_Point{352, 359}, {352, 368}, {351, 363}, {928, 363}}) {
            EXPECT_LE(channel_distance(pixel_rgb(*surface, p.x * k(), p.y * k()), cream),
                      QUIET_GRAIN_MAX);
        }
    }

    // Between the rule and the first run below it, the pause card is bare ground: the
    // grain moves it, never by more than its quiet step, and its median stays cream.
    const SurfacePtr surface = window_layer(k());
    draw_pause_overlay(render::Canvas(*surface), letters, textures, *game);
    // The sample begins below the rule's last row, 367, and its ends stay away from the distressed
    // edges, so grain is the only thing that can move a pixel.
    const SDL_Rect bare = render::device_rect(Rect{340, 372, 600, 16}, k());
    std::vector<int> reds;
    long moved = 0;
    for (int y = bare.y; y < bare.y + bare.h; ++y) {
        for (int x = bare.x; x < bare.x + bare.w; ++x) {
            const theme::RGB got = pixel_rgb(*surface, x, y);
            ASSERT_LE(channel_distance(got, theme::rgb("paper.cream")), QUIET_GRAIN_MAX);
            moved += got != theme::rgb("paper.cream");
            reds.push_back(got.r);
        }
    }
    // Without this lower bound a card with no grain would pass. At k = 1 the sample has 600 x 16 =
    // 9600 pixels, so more than 2400 must have moved.
    EXPECT_GT(moved, static_cast<long>(reds.size()) / 4);
    // nth_element puts the median in its sorted place without sorting the rest, so only that one
    // index may be read afterwards.
    std::nth_element(reds.begin(), reds.begin() + static_cast<long>(reds.size() / 2), reds.end());
    EXPECT_EQ(reds[reds.size() / 2], theme::rgb("paper.cream").r);
}

TEST_P(ScaledOverlay, LetteringStaysInsideTheFieldsAndOffTheRule) {
    const auto game = paused_game(3, 25, 2);
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "pause" : "game over");
        const CardRuns runs = paused ? pause_runs(letters, *game) : game_over_runs(letters, *game);
        const SurfacePtr surface = window_layer(k());
        // The runs are drawn with no card or scrim beneath them, so whatever ink is found belongs
        // to the lettering.
        draw_card_runs(render::Canvas(*surface), letters, runs);
        const SDL_Rect inked = inked_box(*surface, SDL_Rect{0, 0, surface->w, surface->h});
        // Clear of the distressed band and inside the card's inner area.
        const Rect inner{328, 248, 624, 304};
        const int band = textures::DISTRESS_BAND_PX;
        EXPECT_GE(inked.x, (inner.x + band) * k());
        EXPECT_GE(inked.y, (inner.y + band) * k());
        // The right limit is 328 + 624 - 3 = 949 logical pixels, and the lower one 248 + 304 - 3 =
        // 549.
        EXPECT_LE(inked.x + inked.w, (inner.x + inner.w - band) * k());
        EXPECT_LE(inked.y + inked.h, (inner.y + inner.h - band) * k());
        EXPECT_EQ(inked_box(*surface, render::device_rect(RULE_BOX, k())).w, 0);
    }
}

}  // namespace
}  // namespace ntk::screen_overlay

#include "tests/support/game_test_access.hpp"

namespace ntk::screen_overlay {
namespace {

// A run of the mode with the counts given, marked finished or not.
std::unique_ptr<Game> run_of(run::Mode mode, run::RunStats stats, std::int64_t level = 1) {
    auto game = std::make_unique<Game>(7);
    game->set_mode(mode);
    EXPECT_TRUE(game->dispatch(Action::START));
    // Ten lines per level below the one given: level 1 starts with 0 lines and level 3 with 20.
    game->set_start_level(level, (level - 1) * 10);
    // The mode in the counts is overwritten to agree with the game's. The counts arrive by value,
    // so a caller can reuse one set for several modes.
    stats.mode = mode;
    // Written last, so the whole record replaces whatever the start left there.
    game::GameTestAccess::run(*game) = stats;
    return game;
}

TEST(ResultCard, AFinishedRunShowsItsResultAndNumbersAndATopOutTheGameOverCard) {
    lettering::LetteringCache letters;
    const std::string dot = STATE_SEPARATOR.data();
    struct Case {
        run::Mode mode;
        // A reference to one of the heading constants, which outlive the table.
        const CardRun& heading;
        std::string result;
        std::string numbers;
    };
    // 104 pieces and 40 lines in 3720 ticks (62 s).
    const run::RunStats stats{.ticks = 3720, .pieces = 104, .lines = 40, .finished = true};
    // The rates are cut off, not rounded: 104 / 62 is 1.677 and shows as 1.67, and 40 x 60 / 62 is
    // 38.709 and shows as 38.70. The score is 0 because no piece was played; the counts were only
    // written in.
    const Case cases[] = {
        {run::Mode::SPRINT, SPRINT_RESULT_HEADING, "TIME 1:02.00",
         "104 PIECES" + dot + "1.67/S" + dot + "38.70 LINES/MIN"},
        {run::Mode::ULTRA, ULTRA_RESULT_HEADING, "SCORE 0",
         "LEVEL 1" + dot + "104 PIECES" + dot + "1.67/S" + dot + "38.70 LINES/MIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(run::name(c.mode)));
        const auto finished = run_of(c.mode, stats);
        const CardRuns runs = game_over_runs(letters, *finished);
        ASSERT_EQ(runs.size(), 4u);
        EXPECT_EQ(runs[0], fitted(letters, c.heading));
        EXPECT_EQ(runs[1], (CardRun{"subhead", c.result, {}, SCORE_FIELD, SCORE_CAP_TOP, true}));
        EXPECT_EQ(runs[2].latin, c.numbers);
        EXPECT_EQ(runs[2].field, RESULT_NUMBERS_FIELD);
        EXPECT_EQ(runs[3].latin, GAME_OVER_RESTART.latin);
        for (const CardRun& run : runs) {
            EXPECT_EQ(run_overflow_px(letters, run), 0) << run.latin;
        }
        // Where the run entered the records: ranged right on the restart line, clear of
        // the restart text.
        const int restart_end =
            runs[3].x() + lettering::step_text_width(letters, runs[3].step, runs[3].latin);
        // Rank 1 has wording of its own, while rank 10 is the last place and the longer text of
        // the two.
        for (const auto& [rank, text] :
             {std::pair<std::size_t, std::string>{1, "NEW RECORD"}, {10, "RANK 10 OF 10"}}) {
            const CardRuns ranked = game_over_runs(letters, *finished, rank);
            ASSERT_EQ(ranked.size(), 5u);
            // A rank may only add a fifth run; the four before it must stay exactly as they are
            // without one.
            EXPECT_TRUE(std::equal(runs.begin(), runs.end(), ranked.begin()));
            EXPECT_EQ(ranked[4].latin, text);
            EXPECT_EQ(ranked[4].anchor, RESULT_RESTART_TOP);
            EXPECT_EQ(ranked[4].field.x + ranked[4].field.w,
                      RESULT_RESTART_FIELD.x + RESULT_RESTART_FIELD.w);
            EXPECT_EQ(run_overflow_px(letters, ranked[4]), 0);
            // Fitting its field is not enough, as the two texts share a line, so the rank must
            // also begin to the right of where the restart text ends.
            EXPECT_GT(ranked[4].x(), restart_end);
        }

        run::RunStats topped_out = stats;
        // Only this flag differs from the finished run, so the change of card cannot come from the
        // counts.
        topped_out.finished = false;
        const auto lost = run_of(c.mode, topped_out);
        const CardRuns over = game_over_runs(letters, *lost);
        ASSERT_EQ(over.size(), 4u);
        EXPECT_EQ(over[0], fitted(letters, GAME_OVER_HEADING));
        EXPECT_EQ(over[2], GAME_OVER_RESTART);
        EXPECT_EQ(game_over_runs(letters, *lost, 1), over) << "a top-out's card names no rank";
    }
}

TEST(ResultCard, TheNumbersStillFitFromTheHighestStartLevelAtAnyPace) {
    lettering::LetteringCache letters;
    // A single tick gives the most extreme rates for these counts: 99,999 lines in a sixtieth of a
    // second is 359,996,400 lines a minute, next to a six-digit level.
    const run::RunStats fast{.ticks = 1, .pieces = 99'999, .lines = 99'999, .finished = true};
    const auto game = run_of(run::Mode::ULTRA, fast, 100'000);
    for (const CardRun& run : result_runs(letters, *game)) {
        EXPECT_EQ(run_overflow_px(letters, run), 0) << run.latin;
    }
}

}  // namespace
}  // namespace ntk::screen_overlay
