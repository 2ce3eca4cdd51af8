/*
 * Checks the scenes built from a game: which one each state gets, which regions, boxes and layers
 * it declares, and which region keys change after a move, drop, hold or effect. Regions read the
 * live game, so a test builds them once, takes their keys, changes the game and compares keys
 * again. Composites are then checked as pixels: a stack that redraws only damage must match one
 * that redraws in full, and a stack that has drawn many scenes must match a new one. A seeded
 * random player drives those runs, and the last test uses the engine itself.
 */
#include "shell/scenes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "poster/render_hud.hpp"
#include "poster/theme.hpp"
#include "screens/effects_draw.hpp"
#include "screens/screen_overlay.hpp"
#include "screens/screen_title.hpp"
#include "screens/volume_osd.hpp"
#include "shell/app.hpp"
#include "shell/layers.hpp"
#include "shell/render_stack.hpp"
#include "shell/session.hpp"
#include "tests/support/game_test_access.hpp"
#include "tests/support/key_events.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/surface_helpers.hpp"
#include "tools/autoplay/keyboard.hpp"

namespace ntk::scenes {
namespace {

using game::Game;
using game::GameState;
using game::GameTestAccess;
using render::LAYER_GROUND;
using render::LAYER_OVERLAY;
using render::RegionKey;
using render::RenderStack;
using render::Scene;
using testing::make_surface;
using testing::SurfacePtr;

// Where the play regions sit in the list.
constexpr int ROW_REGIONS = board::BOARD_VISIBLE_ROWS;
// 27 bands of 26 pixels and a last one of 19 cover the 721 pixels of the effects' reach: 27 * 26 +
// 19 = 721.
constexpr int BAND_REGIONS = 28;
constexpr int FIRST_BAND = ROW_REGIONS;
constexpr int NEXT_REGION = ROW_REGIONS + BAND_REGIONS;
constexpr int HOLD_REGION = NEXT_REGION + 1;
constexpr int SCORE_REGION = NEXT_REGION + 2;
constexpr int LEVEL_REGION = NEXT_REGION + 3;
constexpr int LINES_REGION = NEXT_REGION + 4;
// The count, 57, is also the index of the first region that a scene adds behind the play regions,
// which is where the pause and game-over cards are found.
constexpr int PLAY_REGIONS = LINES_REGION + 1;

SurfacePtr window_surface(int k) {
    return make_surface(render::WINDOW_WIDTH * k, render::WINDOW_HEIGHT * k);
}

using testing::same_pixels;

// The first pixel where two surfaces differ, for a readable failure.
std::string first_difference(const SDL_Surface& a, const SDL_Surface& b) {
    // The bounds come from the first surface alone, so the second must be at least as large. The
    // scan runs row by row, so the pixel reported is the topmost one, and the leftmost in its row.
    for (int y = 0; y < a.h; ++y) {
        for (int x = 0; x < a.w; ++x) {
            if (testing::raw_pixel(a, x, y) != testing::raw_pixel(b, x, y)) {
                return "first difference at device (" + std::to_string(x) + ", " +
                       std::to_string(y) + ")";
            }
        }
    }
    return "no difference";
}

// Takes a snapshot: a region works out its key from the game and timeline as they stand at the
// call, so calling this twice on one list shows what changed in between.
std::vector<RegionKey> keys_of(const std::vector<render::Region>& regions) {
    render::DrawingResources drawing;
    std::vector<RegionKey> keys;
    for (const render::Region& region : regions) {
        keys.push_back(region.key(drawing));
    }
    return keys;
}

// Both lists must come from the same regions in the same order, since keys are matched by position
// and the second list is read at each index of the first.
std::set<int> changed_regions(const std::vector<RegionKey>& before,
                              const std::vector<RegionKey>& after) {
    std::set<int> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            changed.insert(static_cast<int>(i));
        }
    }
    return changed;
}

// The row regions (0..23) of the visible board rows among the cells.
template <class Cells>
std::set<int> row_regions_of(const Cells& cells) {
    std::set<int> regions;
    for (const CellPos& cell : cells) {
        // A piece can reach into the hidden rows above the field. Those cells have no region, and
        // subtracting would give them a negative index.
        if (cell.row >= board::FIRST_VISIBLE_ROW) {
            regions.insert(cell.row - board::FIRST_VISIBLE_ROW);
        }
    }
    return regions;
}

// Needs a falling piece. Rows shared by the piece and its ghost are counted once, as near the
// floor, where the two overlap.
std::set<int> piece_and_ghost_rows(const Game& game) {
    std::set<int> rows = row_regions_of(game.active().cells());
    rows.merge(row_regions_of(game.active().ghost_cells()));
    return rows;
}

// A seeded game in play with its first piece falling.
struct PlayingGame {
    Game game{std::uint64_t{42}};
    PlayingGame() { game.dispatch(input::Action::START); }
};

// Lays down a hard drop and whatever it completes, in one tick.
void hard_drop(Game& game) {
    // The action has to be waiting before the tick, because it is the tick that takes it and drops
    // the piece.
    game.input().inject(input::Action::HARD_DROP);
    game.tick();
}

// Fills the rows with locked cells except the columns listed.
void fill_rows_except(Game& game, std::initializer_list<int> rows, const std::set<int>& gaps) {
    // The cells are set directly on the board, so a completed row stays where it is until play
    // clears it. The kind goes by column modulo seven, so column 8 gets the same kind as column 1,
    // and the listed gaps keep whatever they held.
    for (const int row : rows) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            if (!gaps.contains(col)) {
                GameTestAccess::board(game).set_cell(
                    row, col, board::ALL_KINDS[static_cast<std::size_t>(col) % 7]);
            }
        }
    }
}

// Every pixel each layer operation draws, on fresh window-sized surfaces at k = 1.
std::map<int, SurfacePtr> drawn_layers(const Scene& scene) {
    // Each operation gets a surface of its own, so a difference found later can be put down to one
    // layer, and marks hidden under a higher layer are still compared.
    render::DrawingResources drawing;
    std::map<int, SurfacePtr> drawn;
    for (const auto& [index, draw] : scene.layers()) {
        SurfacePtr surface = window_surface(1);
        draw(render::Canvas(*surface), drawing);
        drawn.emplace(index, std::move(surface));
    }
    return drawn;
}

// ---- Choosing the scene ------------------------------------------------------------

// Recognises which scene scene_for chose by what only that scene has.
std::string scene_kind(const Scene& scene, const Game& game) {
    // Pass a scene without the volume bar. The bar draws on the overlay layer and comes last in
    // the list, so on a play scene it would be taken for a card at index 57 and the answer would
    // be "unknown". The order of the checks matters too: the two early returns leave only scenes
    // with an overlay, and at() throws if there is no region at that index.
    render::DrawingResources drawing;
    if (scene.has_red_plate() && !scene.draws(LAYER_GROUND)) {
        return "title";
    }
    if (!scene.draws(LAYER_OVERLAY)) {
        return "play";
    }
    const RegionKey card = scene.regions().at(PLAY_REGIONS).key(drawing);
    if (card == screen_overlay::card_runs_key(screen_overlay::pause_runs(drawing.letters, game))) {
        return "pause";
    }
    if (card ==
        screen_overlay::card_runs_key(screen_overlay::game_over_runs(drawing.letters, game))) {
        return "game over";
    }
    return "unknown";
}

TEST(SceneSelection, EachStateGetsItsScene) {
    struct Case {
        std::string_view label;
        void (*setup)(Game&);
        GameState state;
        std::string_view scene;
    };
    const Case cases[] = {
        {"fresh", [](Game&) {}, GameState::TITLE, "title"},
        {"started", [](Game& g) { g.dispatch(input::Action::START); }, GameState::PLAYING, "play"},
        {"paused",
         [](Game& g) {
             g.dispatch(input::Action::START);
             g.dispatch(input::Action::PAUSE);
         },
         GameState::PAUSED, "pause"},
        {"topped out",
         [](Game& g) {
             // The top visible row is filled after the first piece has spawned. Holding that piece
             // calls for another, which finds no room, and the run ends without a single drop.
             g.dispatch(input::Action::START);
             fill_rows_except(g, {board::FIRST_VISIBLE_ROW}, {});
             g.hold_piece();
         },
         GameState::GAME_OVER, "game over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Game game(std::uint64_t{3});
        c.setup(game);
        ASSERT_EQ(game.state(), c.state);
        EXPECT_EQ(scene_kind(scene_for(game), game), c.scene);
        // The volume bar is added to every scene, the title included.
        const Scene with_bar = scene_for(game, nullptr, [] { return settings_view::DEFAULT_VIEW; });
        // The bar adds exactly one region and puts it last, so the indices of the scene's own
        // regions stay as they were.
        EXPECT_EQ(with_bar.regions().size(), scene_for(game).regions().size() + 1);
        EXPECT_EQ(with_bar.regions().back().box, volume_osd::OSD_CARD_BOX);
        EXPECT_TRUE(with_bar.draws(LAYER_OVERLAY));
    }
}

TEST(SceneSelection, RegionCountsWithAndWithoutTheVolumeBar) {
    PlayingGame playing;
    const effects::EffectTimeline timeline;
    const ViewSource view = [] { return settings_view::DEFAULT_VIEW; };
    struct Case {
        std::string_view label;
        Scene scene;
        std::size_t regions;
    };
    // 57 is 24 rows, 28 bands and 5 panels. A card makes it 58, the title has its menu and its
    // subtitle, and the shell has no regions at all.
    const Case cases[] = {
        {"play", play_scene(playing.game, &timeline), 57},
        {"pause", pause_scene(playing.game, &timeline), 58},
        {"game over", game_over_scene(playing.game, &timeline), 58},
        {"title", title_scene(view), 2},
        {"shell", poster_shell_scene(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.scene.regions().size(), c.regions);
        if (c.label != "shell") {
            EXPECT_EQ(_with_volume_osd(c.scene, view).regions().size(), c.regions + 1);
        }
    }
}

// ---- What each scene declares ------------------------------------------------------

TEST(SceneFields, TitlePlayAndShellDeclareTheirGroundsBoxesAndPlates) {
    PlayingGame playing;
    const Scene title = title_scene();
    EXPECT_FALSE(title.draws(LAYER_GROUND)) << "the page ground is the stack's own";
    EXPECT_EQ(title.flat_ink_box(), std::nullopt);
    EXPECT_TRUE(title.has_red_plate());
    EXPECT_EQ(title.red_plate_key(), screen_title::red_plate_key());
    EXPECT_TRUE(title.incremental());
    ASSERT_EQ(title.regions().size(), 2u);
    EXPECT_EQ(title.regions()[0].box, screen_title::MENU_CONTENT_BOX);
    EXPECT_EQ(title.regions()[1].box, screen_title::SUBTITLE_BOX) << "the mode's best";

    const Scene play = play_scene(playing.game);
    EXPECT_TRUE(play.draws(LAYER_GROUND));
    EXPECT_EQ(play.flat_ink_box(), render::PLAYFIELD_INNER_BOX);
    EXPECT_FALSE(play.has_red_plate());
    EXPECT_FALSE(play.red_plate_key().has_value());
    EXPECT_TRUE(play.incremental());

    const Scene shell = poster_shell_scene();
    EXPECT_FALSE(shell.incremental());
    EXPECT_TRUE(shell.regions().empty());
    EXPECT_EQ(shell.flat_ink_box(), render::PLAYFIELD_INNER_BOX);
    EXPECT_FALSE(shell.has_red_plate());
    // Without a board the field is drawn empty: the same as an empty board.
    const Board empty;
    // The two shells are compared layer by layer, so a mismatch names the layer that treats a
    // missing board differently from an empty one.
    const auto drawn = drawn_layers(shell);
    const auto with_empty_board = drawn_layers(poster_shell_scene(&empty));
    for (const auto& [index, surface] : drawn) {
        EXPECT_TRUE(same_pixels(*surface, *with_empty_board.at(index))) << "L" << index;
    }
}

TEST(SceneFields, OverlayScenesAreThePlaySceneWithAnOverlayAndACardRegion) {
    render::DrawingResources drawing;
    PlayingGame playing;
    Game& game = playing.game;
    // Locked rows, a held piece and a score other than zero give the board and the panels
    // something to draw, so the layers compared below are not just those of a new game.
    fill_rows_except(game, {24, 25}, {3});
    GameTestAccess::hold(game).swap(PieceKind::Z);
    GameTestAccess::score(game).score = 12345;
    effects::EffectTimeline timeline;
    const Scene play = play_scene(game, &timeline);
    // Taken once, ahead of both passes of the loop, so the game must be in this same state
    // whenever an overlay scene is compared with it.
    const auto play_drawn = drawn_layers(play);
    const std::vector<RegionKey> play_keys = keys_of(play.regions());

    for (const bool pause : {true, false}) {
        SCOPED_TRACE(pause ? "pause" : "game over");
        const Scene overlay =
            pause ? pause_scene(game, &timeline) : game_over_scene(game, &timeline);
        auto overlay_drawn = drawn_layers(overlay);
        ASSERT_EQ(overlay_drawn.size(), play_drawn.size() + 1);
        ASSERT_TRUE(overlay_drawn.contains(LAYER_OVERLAY));
        for (const auto& [index, surface] : play_drawn) {
            EXPECT_TRUE(same_pixels(*surface, *overlay_drawn.at(index))) << "L" << index;
        }
        EXPECT_EQ(overlay.flat_ink_box(), play.flat_ink_box());
        EXPECT_EQ(overlay.has_red_plate(), play.has_red_plate());
        EXPECT_EQ(overlay.text_boxes(), play.text_boxes());
        EXPECT_EQ(overlay.incremental(), play.incremental());

        ASSERT_EQ(overlay.regions().size(), play.regions().size() + 1);
        for (std::size_t i = 0; i < play.regions().size(); ++i) {
            EXPECT_EQ(overlay.regions()[i].box, play.regions()[i].box) << i;
        }
        std::vector<RegionKey> overlay_keys = keys_of(overlay.regions());
        EXPECT_EQ(overlay.regions().back().box, screen_overlay::CARD_BOX);
        const RegionKey card = overlay_keys.back();
        // With the card's key removed, the rest must equal the play scene's keys one for one: an
        // overlay may not change when the regions beneath it redraw.
        overlay_keys.pop_back();
        EXPECT_EQ(overlay_keys, play_keys);
        // The card redraws when its runs change: the score is on both cards.
        GameTestAccess::score(game).score += 1;
        EXPECT_NE(overlay.regions().back().key(drawing), card);
        // Puts the score back to 12345. The second pass compares its keys with those taken before
        // the loop, and a score of 12346 would show up there as a changed score panel.
        GameTestAccess::score(game).score -= 1;
    }
}

// ---- Play regions ------------------------------------------------------------------

TEST(PlayRegions, RowsBandsAndPanelsTileTheirBoxes) {
    PlayingGame playing;
    const std::vector<render::Region> regions = _play_regions(playing.game, nullptr);
    ASSERT_EQ(regions.size(), static_cast<std::size_t>(PLAY_REGIONS));
    for (int i = 0; i < ROW_REGIONS; ++i) {
        // Row 0 starts at y = 104, and row 23 at 104 + 26 * 23 = 702, so the rows end at 728.
        EXPECT_EQ(regions[static_cast<std::size_t>(i)].box, (Rect{392, 104 + 26 * i, 312, 26}));
    }
    EXPECT_EQ(regions[FIRST_BAND].box, (Rect{352, 63, 394, 26}));
    EXPECT_EQ(regions[FIRST_BAND + BAND_REGIONS - 1].box, (Rect{352, 765, 394, 19}));
    // The first band ends at 63 + 26 = 89 and the last begins at 765. With no gap or overlap
    // allowed between neighbours, the 26 bands in the middle fill those 676 pixels, and the last
    // ends at 784, where the reach box ends as well.
    for (int b = FIRST_BAND + 1; b < FIRST_BAND + BAND_REGIONS; ++b) {
        const Rect above = regions[static_cast<std::size_t>(b - 1)].box;
        EXPECT_EQ(regions[static_cast<std::size_t>(b)].box.y, above.y + above.h) << "band " << b;
    }
    EXPECT_EQ(effect_reach_box(), (Rect{352, 63, 394, 721}));
    EXPECT_EQ(regions[NEXT_REGION].box, render_hud::NEXT_PANEL.box);
    EXPECT_EQ(regions[HOLD_REGION].box, render_hud::HOLD_PANEL.box);
    EXPECT_EQ(regions[SCORE_REGION].box, render_hud::SCORE_PANEL.box);
    EXPECT_EQ(regions[LEVEL_REGION].box, render_hud::LEVEL_PANEL.box);
    EXPECT_EQ(regions[LINES_REGION].box, render_hud::LINES_PANEL.box);
}

TEST(PlayRegions, BandKeysFollowTheTimelineIncludingTheDisplacedRedBelowABand) {
    PlayingGame playing;
    // Without a timeline no effect can damage the scene.
    const std::vector<RegionKey> untimed = keys_of(_play_regions(playing.game, nullptr));
    for (int b = FIRST_BAND; b < FIRST_BAND + BAND_REGIONS; ++b) {
        EXPECT_TRUE(untimed[static_cast<std::size_t>(b)].empty()) << "band " << b;
    }

    // The level-up's reveal on its third frame starts on the first pixel row below a band:
    // it misses the band itself, but a red fringe displaced one pixel up from it would
    // land in the band, so the band's reach takes it in.
    effects::EffectTimeline timeline;
    timeline.begin_level_up();
    // Built once, before the timeline moves on. The later calls of keys_of read the advanced
    // timeline through these same regions.
    const auto regions = _play_regions(playing.game, &timeline);
    // Finds the band whose bottom edge is the mark's top edge, meaning the mark starts on the
    // first pixel row outside it. The answer is -1 when the mark starts anywhere else, and the
    // caller has to rule that out before using it as an index.
    const auto band_touched_below = [&](const Rect& mark) {
        for (int b = FIRST_BAND; b < FIRST_BAND + BAND_REGIONS; ++b) {
            const Rect band = regions[static_cast<std::size_t>(b)].box;
            if (band.y + band.h == mark.y) {
                return b;
            }
        }
        return -1;
    };
    timeline.advance();
    const std::vector<RegionKey> second = keys_of(regions);
    timeline.advance();
    // The effect is on its first frame when begun, so after two advances it is on its third, which
    // is the frame asked for here.
    const Rect reveal = effects::level_up_reveal_rect(3);
    const int band = band_touched_below(reveal);
    ASSERT_NE(band, -1) << "the third reveal no longer starts right below a band";
    const std::vector<RegionKey> third = keys_of(regions);
    EXPECT_TRUE(second[static_cast<std::size_t>(band)].empty())
        << "the second reveal lies well below the band";
    EXPECT_FALSE(third[static_cast<std::size_t>(band)].empty());
    // The reach is a single pixel upwards. The band above this one is a whole band height away
    // from the reveal, so its key must stay empty.
    EXPECT_TRUE(third[static_cast<std::size_t>(band - 1)].empty());
    // Every band the reveal covers carries it too.
    for (int b = band + 1; b < FIRST_BAND + BAND_REGIONS; ++b) {
        EXPECT_FALSE(third[static_cast<std::size_t>(b)].empty()) << "band " << b;
    }
}

TEST(PlayRegions, AOneColumnMoveChangesOnlyTheRowsOfThePieceAndItsGhost) {
    PlayingGame playing;
    Game& game = playing.game;
    // A stack under part of the piece, so the ghost is not simply on the floor.
    fill_rows_except(game, {21, 22, 23, 24, 25}, {0, 1, 2, 3, 4, 5, 6});
    effects::EffectTimeline timeline;
    const auto regions = _play_regions(game, &timeline);
    // Three steps right and four left end one column left of the start, so the piece passes over
    // different columns and the ghost's height is worked out anew each time. Each move must
    // succeed, or there would be nothing to compare.
    for (const int direction : {1, 1, 1, -1, -1, -1, -1}) {
        SCOPED_TRACE("move " + std::to_string(direction));
        const std::vector<RegionKey> before = keys_of(regions);
        // The rows left behind count as well as those moved into: without a redraw there, the old
        // piece or ghost would stay on the screen.
        const std::set<int> rows_before = piece_and_ghost_rows(game);
        ASSERT_TRUE(GameTestAccess::active(game).move(direction));
        std::set<int> expected = piece_and_ghost_rows(game);
        // merge moves elements out of its source, so it is given a temporary copy and the const
        // set stays whole.
        expected.merge(std::set<int>(rows_before));
        // Equality of the sets also proves that no band and no panel changed, since their indices
        // lie above the rows'.
        EXPECT_EQ(changed_regions(before, keys_of(regions)), expected);
    }
}

TEST(PlayRegions, AHardDropThatClearsChangesTheRowsInvolvedNextScoreAndLines) {
    PlayingGame playing;
    Game& game = playing.game;
    GameTestAccess::respawn(game, PieceKind::O);
    std::set<int> gaps;
    // The columns are read from the ghost rather than written down, so the test holds wherever the
    // piece spawns. The two columns under the O stay open, and dropping it there completes both
    // rows.
    for (const CellPos& cell : game.active().ghost_cells()) {
        gaps.insert(cell.col);
    }
    ASSERT_EQ(gaps.size(), 2u);
    // Columns 0 and 1 get the loose cells in row 23, so they must lie outside the O's path, or the
    // drop would not reach the floor.
    ASSERT_FALSE(gaps.contains(0) || gaps.contains(1));
    fill_rows_except(game, {24, 25}, gaps);
    // Two cells above the cleared rows, which fall two rows with the collapse.
    GameTestAccess::board(game).set_cell(23, 0, PieceKind::J);
    GameTestAccess::board(game).set_cell(23, 1, PieceKind::J);

    // No timeline is given, so the clear's effects leave the band keys empty and only rows and
    // panels can differ.
    const auto regions = _play_regions(game, nullptr);
    const std::vector<RegionKey> before = keys_of(regions);
    std::set<int> expected = piece_and_ghost_rows(game);
    const std::int64_t level = game.level();
    hard_drop(game);
    ASSERT_EQ(game.lines(), 2);
    // A level-up would change the level panel too, and the expected set below leaves that out.
    ASSERT_EQ(game.level(), level);
    expected.merge(piece_and_ghost_rows(game));
    // Rows 24 and 25 were cleared, and row 23's cells fell into row 25.
    ASSERT_TRUE(game.board().get_cell(25, 0).has_value());
    // The J cells fall from row 23 to row 25, so row 23 loses them, row 24 is emptied and row 25
    // changes from full to those two cells.
    expected.insert({23 - board::FIRST_VISIBLE_ROW, 24 - board::FIRST_VISIBLE_ROW,
                     25 - board::FIRST_VISIBLE_ROW});
    // The next piece has left the queue, and the score and line count have grown. The hold panel
    // is left out, as nothing was held or unlocked.
    expected.insert({NEXT_REGION, SCORE_REGION, LINES_REGION});
    EXPECT_EQ(changed_regions(before, keys_of(regions)), expected);
}

TEST(PlayRegions, TheHoldKeyChangesExactlyWithTheHeldKindOrItsLock) {
    render::DrawingResources drawing;
    PlayingGame playing;
    Game& game = playing.game;
    // A reference to the game's own slot, so kind and lock read below are the current ones after
    // each step.
    randomizer::HoldSlot& hold = GameTestAccess::hold(game);
    struct Step {
        std::string_view label;
        void (*act)(Game&);
    };
    // The steps run in order on one game and build on each other: the second hold is refused only
    // because the first has just locked the slot. Moving a step changes what its neighbours test.
    const Step steps[] = {
        {"hold the falling piece", [](Game& g) { g.hold_piece(); }},
        {"refused while locked", [](Game& g) { g.hold_piece(); }},
        {"release", [](Game& g) { GameTestAccess::hold(g).release(); }},
        {"release again", [](Game& g) { GameTestAccess::hold(g).release(); }},
        {"swap in Z", [](Game& g) { GameTestAccess::hold(g).swap(PieceKind::Z); }},
        {"release", [](Game& g) { GameTestAccess::hold(g).release(); }},
        {"swap Z for Z", [](Game& g) { GameTestAccess::hold(g).swap(PieceKind::Z); }},
        {"move the piece", [](Game& g) { GameTestAccess::active(g).move(1); }},
        {"lock releases the hold", [](Game& g) { hard_drop(g); }},
        {"clear", [](Game& g) { GameTestAccess::hold(g).clear(); }},
    };
    const auto regions = _play_regions(game, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        const RegionKey before = regions[HOLD_REGION].key(drawing);
        const std::pair held_before{hold.kind(), hold.locked()};
        step.act(game);
        const std::pair held_after{hold.kind(), hold.locked()};
        // Both sides are true or false, so this fails for a key that changes without cause as well
        // as for one that misses a change.
        EXPECT_EQ(regions[HOLD_REGION].key(drawing) != before, held_after != held_before);
    }
}

// ---- The title ---------------------------------------------------------------------

TEST(TitleScene, AVolumeChangeDamagesOnlyTheMenuBoxGrownForTheDisplacedRed) {
    render::DrawingResources drawing;
    for (const int k : {1, 2}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        auto view = std::make_shared<SettingsView>(settings_view::DEFAULT_VIEW);
        // The closure shares the view with the test, so the edits below reach the scene already
        // built, as a change of settings does in play.
        const Scene title = title_scene([view] { return *view; });
        const SurfacePtr target = window_surface(k);
        RenderStack stack(*target, drawing, true);
        // The first composite only gives the stack a frame to start from. The damage looked at is
        // that of the composites after it.
        stack.composite(title);
        view->osd_visible = !view->osd_visible;
        stack.composite(title);
        // An empty list is a result of its own: the stack compared the scene and found nothing to
        // redraw. No value at all would mean it had no damage list to offer, so that is ruled out
        // first.
        ASSERT_TRUE(stack.last_damage().has_value());
        EXPECT_TRUE(stack.last_damage()->empty()) << "the bare title has no volume bar";

        view->volume -= 1;
        stack.composite(title);
        ASSERT_TRUE(stack.last_damage().has_value());
        // The content box, one row up and two columns right for the displaced red.
        const Rect box = screen_title::MENU_CONTENT_BOX;
        // The top edge moves up by one and the height grows by one, so the bottom edge stays put:
        // (y - 1) + (h + 1) = y + h. The left edge stays as well, and the right one moves out by
        // two.
        const Rect grown{box.x, box.y - 1, box.w + 2, box.h + 1};
        const SDL_Rect expected = render::device_rect(grown, k);
        ASSERT_EQ(stack.last_damage()->size(), 1u);
        const SDL_Rect damage = stack.last_damage()->front();
        EXPECT_EQ((Rect{damage.x, damage.y, damage.w, damage.h}),
                  (Rect{expected.x, expected.y, expected.w, expected.h}));

        // The right damage box is not enough by itself. The picture left after the partial redraws
        // must also equal one drawn from nothing.
        const SurfacePtr full_target = window_surface(k);
        RenderStack full(*full_target, drawing);
        full.composite(title);
        EXPECT_TRUE(same_pixels(*target, *full_target)) << first_difference(*target, *full_target);
    }
}

// ---- Incremental composites equal full ones ----------------------------------------

// Plays a seeded, randomised game through the session, as a player at the keyboard
// would, with a few set-ups that random keys rarely reach: a four-line clear that
// levels up, and rows completed under the falling piece's ghost.
class RandomPlayer {
  public:
    // One seed feeds both the game and the player's choices, so a failing run can be repeated. The
    // standard leaves the algorithm of the distributions open, so another standard library may
    // play a different game from the same seed.
    explicit RandomPlayer(std::uint64_t seed)
        : session_(seed), view_(std::make_shared<SettingsView>()), random_(seed) {}

    app::Session& session() { return session_; }
    Game& game() { return session_.game(); }
    ViewSource view_source() const {
        // Copies the shared pointer, not the view, so a scene sees later changes to the volume bar
        // and may outlive the player.
        return [view = view_] { return *view; };
    }
    const effects::EffectTimeline& timeline() const { return session_.effects().timeline(); }
    bool four_line_clear_seen() const { return four_line_clear_seen_; }
    std::int64_t level_ups() const { return level_ups_; }

    // One frame of play: choose this frame's keys, then step the session.
    void frame() {
        // Releases that are due go in first, and the keys chosen for this frame are added behind
        // them.
        std::vector<SDL_Event> events = keys_.due_releases();
        switch (game().state()) {
            case GameState::TITLE:
                title_keys(events);
                break;
            case GameState::PLAYING:
                play_keys(events);
                break;
            case GameState::PAUSED:
                // The volume bar over the card, now and then.
                if (chance(0.3)) {
                    change_volume();
                }
                // At one chance in five per frame, a pause lasts about five frames on average,
                // which leaves time for the bar to change over the card.
                if (chance(0.2)) {
                    keys_.tap(events, SDLK_p);
                }
                break;
            case GameState::GAME_OVER:
                if (chance(0.2)) {
                    keys_.tap(events, SDLK_RETURN);
                }
                break;
        }
        volume_bar();
        // Read before the step, so the comparison below sees this frame's change alone. A fall in
        // level when a new run begins adds nothing.
        const std::int64_t level = game().level();
        session_.step(16.0, std::span<const SDL_Event>(events), &keys_.pressed());
        keys_.advance();
        // An effect is active for a limited time, so the timeline is looked at after each step and
        // a four-line clear, once seen, is remembered.
        for (const effects::Effect& effect : timeline().active()) {
            four_line_clear_seen_ = four_line_clear_seen_ || effect.four_line();
        }
        level_ups_ += game().level() > level ? 1 : 0;
    }

  private:
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    void title_keys(std::vector<SDL_Event>& events) {
        // The first six frames change only the selected item and the volume, giving the title
        // something to redraw before Enter starts the run.
        if (keys_.frame() < 6) {
            view_->selected = title_menu::MENU_ITEMS[static_cast<std::size_t>(between(0, 2))];
            view_->volume = between(music_settings::VOLUME_MIN, music_settings::VOLUME_MAX);
            return;
        }
        keys_.tap(events, SDLK_RETURN);
    }

    void play_keys(std::vector<SDL_Event>& events) {
        // Without a falling piece there are no cells to steer and no ghost to fill around, and
        // both helpers below read them.
        if (!game().active().piece()) {
            return;
        }
        if (!four_line_clear_planned_) {
            plan_four_line_clear();
        }
        if (well_) {
            steer_into_well(events);
            return;
        }
        // The roll gives 35% idle, 15% sideways, 12% turns, 8% soft drop, 8% hard drop, 4% hold,
        // 3% pause and 4% a prepared clear. From 0.89 up nothing is pressed, so 46% of these
        // frames are left to gravity. A roll of 0.60, for example, lies between 0.50 and 0.62 and
        // turns the piece.
        const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
        if (roll < 0.35) {
            return;  // idle: gravity alone
        } else if (roll < 0.50) {
            // Seven times in ten the key is held for one frame, and otherwise for 8 to 20, so
            // single steps and long holds are both played.
            keys_.hold(events, chance(0.5) ? SDLK_LEFT : SDLK_RIGHT,
                       chance(0.7) ? 1 : between(8, 20));
        } else if (roll < 0.62) {
            keys_.tap(events, chance(0.5) ? SDLK_UP : SDLK_z);
        } else if (roll < 0.70) {
            keys_.hold(events, SDLK_DOWN, between(4, 20));
        } else if (roll < 0.78) {
            keys_.tap(events, SDLK_SPACE);
        } else if (roll < 0.82) {
            keys_.tap(events, SDLK_c);
        } else if (roll < 0.85) {
            keys_.tap(events, SDLK_p);
        } else if (roll < 0.89) {
            // The cells must be on the board before the drop is taken, and that happens in this
            // same frame's step.
            complete_rows_under_ghost();
            keys_.tap(events, SDLK_SPACE);
        }
    }

    // Four rows full but for the rightmost column, an upright I above the well, and the
    // lines one short of a level: the drop clears four rows and levels up.
    void plan_four_line_clear() {
        // Set first, so the plan is laid only once in a player's life, later runs included.
        four_line_clear_planned_ = true;
        GameTestAccess::board(game()).clear_all();
        fill_rows_except(game(), {22, 23, 24, 25}, {board::BOARD_COLS - 1});
        GameTestAccess::respawn(game(), PieceKind::I);
        ASSERT_TRUE(GameTestAccess::active(game()).rotate(rotation::RotationDirection::CW));
        scoring::ScoreState& score = GameTestAccess::score(game());
        // A single clear of four then brings the count to exactly LINES_PER_LEVEL: with 10 lines
        // to a level, for instance, 6 + 4 = 10.
        score.lines = scoring::LINES_PER_LEVEL - 4;
        well_ = board::BOARD_COLS - 1;
    }

    void steer_into_well(std::vector<SDL_Event>& events) {
        if (keys_.releases_pending()) {
            return;  // one tap at a time
        }
        const int col = game().active().cells().front().col;
        if (col == *well_) {
            keys_.tap(events, SDLK_SPACE);
            // Emptying the well hands the following frames back to random play.
            well_.reset();
        } else {
            keys_.tap(events, col < *well_ ? SDLK_RIGHT : SDLK_LEFT);
        }
    }

    // Fills the ghost's lowest row around the ghost, so the next hard drop clears it.
    void complete_rows_under_ghost() {
        const auto ghost = game().active().ghost_cells();
        const auto piece = game().active().cells();
        int row = 0;
        for (const CellPos& cell : ghost) {
            // Row numbers grow downwards, so the largest one is the ghost's lowest row.
            row = std::max(row, cell.row);
        }
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            const auto at = [&](const auto& cells) {
                return std::any_of(cells.begin(), cells.end(), [&](const CellPos& cell) {
                    return cell.row == row && cell.col == col;
                });
            };
            // The ghost's columns stay open for the piece to land in. The piece's own cells are
            // left out too, because near the floor it may already reach into this row, and a
            // locked cell inside it would be a collision. With a ghost in columns 4 and 5, every
            // other column is filled.
            if (!at(ghost) && !at(piece)) {
                GameTestAccess::board(game()).set_cell(row, col, PieceKind::T);
            }
        }
    }

    // Shows, changes and hides the volume bar now and then, in any state.
    void volume_bar() {
        if (chance(0.04)) {
            // A change also shows the bar. Hiding is tried only when this roll fails and the bar
            // is up, which comes to 0.96 * 0.08, or about 7.7% of such frames.
            change_volume();
        } else if (view_->osd_visible && chance(0.08)) {
            view_->osd_visible = false;
        }
    }
    void change_volume() {
        view_->osd_visible = true;
        // At either end of the range a step outwards leaves the volume as it was, though the bar
        // is still shown.
        view_->volume = std::clamp(view_->volume + (chance(0.5) ? 1 : -1),
                                   music_settings::VOLUME_MIN, music_settings::VOLUME_MAX);
        view_->music_enabled = chance(0.8);
    }

    app::Session session_;
    std::shared_ptr<SettingsView> view_;
    std::mt19937_64 random_;
    autoplay::Keyboard keys_;
    bool four_line_clear_planned_ = false;
    // Holds the target column while the planned drop is under way, and is empty otherwise.
    std::optional<int> well_;
    bool four_line_clear_seen_ = false;
    std::int64_t level_ups_ = 0;
};

struct RandomRun {
    int k;
    std::uint64_t seed;
    int frames;
};

// GoogleTest finds this by its name and the type's namespace and uses it to print the parameter
// when a test fails.
void PrintTo(const RandomRun& run, std::ostream* out) {
    *out << "k = " << run.k << ", seed " << run.seed << ", " << run.frames << " frames";
}

class PlayedScenesIncrementalEqualsFull : public ::testing::TestWithParam<RandomRun> {};

TEST_P(PlayedScenesIncrementalEqualsFull, AfterRandomisedPlayTheTargetsAgreeByteForByte) {
    render::DrawingResources drawing;
    const RandomRun run = GetParam();
    RandomPlayer player(run.seed);
    const SurfacePtr incremental_target = window_surface(run.k);
    const SurfacePtr full_target = window_surface(run.k);
    // Both stacks draw the same scene object after the same frame of play, so only the way they
    // redraw can make the targets differ.
    RenderStack incremental(*incremental_target, drawing, true);
    RenderStack full(*full_target, drawing);

    std::optional<GameState> state;
    std::optional<Scene> scene;
    std::map<std::string, int> incremental_frames;
    for (int frame = 0; frame < run.frames; ++frame) {
        player.frame();
        // Like the application: one scene object per stay in a state.
        if (player.game().state() != state) {
            state = player.game().state();
            // The scene is rebuilt only on a change of state, and must follow the live game in
            // between. An empty optional equals no state, so the first frame builds one as well.
            scene.emplace(player.session().scene(player.view_source()));
        }
        incremental.composite(*scene);
        full.composite(*scene);
        // Counts frames on which the stack really redrew a part. A run of full or empty redraws
        // would agree with the other target without testing anything.
        if (incremental.last_damage() && !incremental.last_damage()->empty()) {
            ++incremental_frames[std::string(game::name(*state))];
        }
        ASSERT_TRUE(same_pixels(*incremental_target, *full_target))
            << "frame " << frame << " in " << game::name(*state) << ": "
            << first_difference(*incremental_target, *full_target);
    }
    // The run reached what it is meant to cover.
    EXPECT_TRUE(player.four_line_clear_seen());
    EXPECT_GE(player.level_ups(), 1);
    // More than a quarter of the frames must be partial redraws in play: over 75 of 300, 50 of 200
    // or 25 of 100.
    EXPECT_GT(incremental_frames["PLAYING"], run.frames / 4);
    EXPECT_GT(incremental_frames["PAUSED"], 0) << "the volume bar over a card";
}

INSTANTIATE_TEST_SUITE_P(BothScales, PlayedScenesIncrementalEqualsFull,
                         ::testing::Values(RandomRun{1, 7, 300}, RandomRun{1, 2024, 200},
                                           RandomRun{2, 99, 100}),
                         [](const ::testing::TestParamInfo<RandomRun>& info) {
                             // Gives names such as k1_seed7. GoogleTest requires them to be unique
                             // and made of letters, digits and underscores.
                             return "k" + std::to_string(info.param.k) + "_seed" +
                                    std::to_string(info.param.seed);
                         });

// ---- A stack that has drawn other scenes -------------------------------------------

// Every surface a stack keeps, the target first.
std::vector<const SDL_Surface*> stack_surfaces(const RenderStack& stack) {
    // The pointers are borrowed from the stack and are good only as long as it lives.
    std::vector<const SDL_Surface*> surfaces{&stack.target()};
    for (const int layer : render::CONTENT_LAYERS) {
        surfaces.push_back(&stack.layer(layer));
    }
    surfaces.push_back(&stack.red_plate());
    return surfaces;
}

// What the long-lived stack holds, against a new stack's first composite of the scene.
void expect_as_fresh(const RenderStack& lived, const Scene& scene, int k, const std::string& when) {
    // Own drawing resources and a new target, so nothing kept from earlier frames can reach the
    // picture used for comparison.
    render::DrawingResources drawing;
    const SurfacePtr fresh_target = window_surface(k);
    RenderStack fresh(*fresh_target, drawing, true);
    fresh.composite(scene);
    const auto mine = stack_surfaces(lived);
    const auto theirs = stack_surfaces(fresh);
    // Matched to the surfaces by position: the target, the content layers in their listed order,
    // then the red plate. A new content layer needs its name added at the same place.
    const char* names[] = {"target", "ground", "poster",  "field",
                           "pieces", "text",   "overlay", "red plate"};
    for (std::size_t i = 0; i < mine.size(); ++i) {
        EXPECT_TRUE(same_pixels(*mine[i], *theirs[i]))
            << when << ", " << names[i] << ": " << first_difference(*mine[i], *theirs[i]);
    }
}

class LongLivedStack : public ::testing::TestWithParam<int> {};

// A stack clears and composites only where its layers may hold marks, so a mark that
// escaped that record would linger into later scenes, or never reach the frame.
TEST_P(LongLivedStack, DrawsEverySceneAsAFreshStackDoes) {
    render::DrawingResources drawing;
    const int k = GetParam();
    RandomPlayer player(11);
    const SurfacePtr target = window_surface(k);
    RenderStack lived(*target, drawing, true);
    std::optional<GameState> state;
    std::optional<Scene> scene;
    std::set<GameState> compared;
    const auto frame = [&](int index, bool check_now) {
        // The first frame after a change of state is compared whatever the caller asked, since
        // that is where marks left by the scene before would show.
        if (player.game().state() != state) {
            state = player.game().state();
            scene.emplace(player.session().scene(player.view_source()));
            check_now = true;
        }
        lived.composite(*scene);
        if (check_now) {
            expect_as_fresh(
                lived, *scene, k,
                "frame " + std::to_string(index) + " in " + std::string(game::name(*state)));
            compared.insert(*state);
        }
    };
    const int frames = k == 1 ? 240 : 120;
    for (int i = 0; i < frames; ++i) {
        player.frame();
        // Compares on frames 59, 119, 179 and 239, or on the first two of them at k = 2, besides
        // each change of state.
        frame(i, i % 60 == 59);
    }
    // Topped out, then begun again: the game-over card, and play after it.
    for (int i = 0; i < 400 && player.game().state() != GameState::GAME_OVER; ++i) {
        // PAUSE dispatched during a pause resumes play. The random part may have stopped in one,
        // and the drops could not end the run from there.
        if (player.game().state() == GameState::PAUSED) {
            player.game().dispatch(input::Action::PAUSE);
        }
        player.game().dispatch(input::Action::HARD_DROP);
        player.session().step(16.0, std::span<const SDL_Event>{});
        frame(frames + i, false);
    }
    ASSERT_EQ(player.game().state(), GameState::GAME_OVER);
    player.game().dispatch(input::Action::RESTART);
    player.session().step(16.0, std::span<const SDL_Event>{});
    // The restart leads from the game-over card straight back to play, so this frame shows whether
    // anything of the card stayed behind. The index only labels the message.
    frame(frames + 400, true);
    for (const GameState seen :
         {GameState::TITLE, GameState::PLAYING, GameState::PAUSED, GameState::GAME_OVER}) {
        // Pauses come only from the random P taps of the first loop, so another seed or other odds
        // in the player can leave that state unvisited and fail here.
        EXPECT_TRUE(compared.contains(seen)) << game::name(seen) << " was never compared";
    }
}

INSTANTIATE_TEST_SUITE_P(BothScales, LongLivedStack, ::testing::Values(1, 2));

// ---- The cards in the running game -------------------------------------------------

// Every pixel of `card_frame` outside the card is the play frame's under the scrim: the
// scrim's ink over it at the scrim's alpha, to within the rounding of one blend.
std::string undimmed_pixels(const SDL_Surface& card_frame, const SDL_Surface& play_frame) {
    const theme::RGB ink = theme::rgb(screen_overlay::SCRIM_INK);
    const double alpha = screen_overlay::SCRIM_ALPHA;
    const auto dimmed = [&](int play, int scrim) {
        // For instance, at an alpha of 0.5 an ink of 20 over a play value of 100 gives 20 * 0.5 +
        // 100 * 0.5 = 60.
        return static_cast<int>(std::lround(scrim * alpha + play * (1.0 - alpha)));
    };
    int wrong = 0;
    std::string first;
    for (int y = 0; y < card_frame.h; ++y) {
        for (int x = 0; x < card_frame.w; ++x) {
            // The card's box is in logical pixels, so both frames have to be drawn at k = 1 for it
            // to match the loop's coordinates.
            if (testing::inside(screen_overlay::CARD_BOX, x, y)) {
                continue;
            }
            const theme::RGB play = testing::pixel_rgb(play_frame, x, y);
            const theme::RGB expected{dimmed(play.r, ink.r), dimmed(play.g, ink.g),
                                      dimmed(play.b, ink.b)};
            const theme::RGB seen = testing::pixel_rgb(card_frame, x, y);
            // A channel may be off by one for rounding. The count rises only for pixels beyond
            // that, and its old value of zero picks out the first to be reported.
            if (testing::channel_distance(seen, expected) > 1 && wrong++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    // An empty string means that each pixel outside the card matched, which is what the caller
    // compares with.
    return wrong == 0 ? "" : std::to_string(wrong) + " pixels, the first at " + first;
}

TEST(CardsInTheGame, ThePauseAndGameOverScenesTheGameBuildsDimEverythingAroundTheCard) {
    // The engine the running game steps and draws, with its own scenes (the volume bar's
    // included): paused in play, then topped out by hard drops.
    app::Engine engine({.seed = 42,
                        .store = settings_store::SettingsStore::in_memory(),
                        .options_store = options_store::OptionsStore::in_memory(),
                        .player = std::make_unique<audio::MusicPlayer>(
                            1, std::make_unique<audio::SilentBackend>()),
                        .sounds = nullptr});
    const input::PressedKeys none;
    // Press and release go in separate steps, so one tap moves the game on by twice the given
    // time.
    const auto tap = [&](SDL_Keycode key, double dt_ms) {
        const std::vector<SDL_Event> down{testing::key_down(key)};
        const std::vector<SDL_Event> up{testing::key_up(key)};
        engine.step(dt_ms, down, &none);
        engine.step(dt_ms, up, &none);
    };
    const game::Game& game = engine.session().game();
    render::DrawingResources drawing;
    const auto expect_dimmed = [&](GameState state) {
        SCOPED_TRACE(game::name(state));
        // A fatal assertion here leaves only the lambda, so the test itself goes on to its next
        // part.
        ASSERT_EQ(game.state(), state);
        const SurfacePtr card_frame = window_surface(1);
        RenderStack(*card_frame, drawing).composite(engine.scene());
        const SurfacePtr play_frame = window_surface(1);
        // The play scene gets the engine's own timeline, and no step lies between the two
        // composites, so effects still running appear in both frames and only the card and the
        // scrim differ.
        RenderStack(*play_frame, drawing)
            .composite(play_scene(game, &engine.session().effects().timeline()));
        EXPECT_EQ(undimmed_pixels(*card_frame, *play_frame), "");
    };
    tap(SDLK_RETURN, 16.0);
    for (int drop = 0; drop < 3; ++drop) {
        tap(SDLK_SPACE, 16.0);
    }
    tap(SDLK_p, 16.0);  // a pause is taken by the next tick
    expect_dimmed(GameState::PAUSED);
    tap(SDLK_p, 16.0);
    // The limit ends the loop even if the stack does not reach the top. The state check that
    // follows then reports it.
    for (int drop = 0; drop < 200 && game.state() == GameState::PLAYING; ++drop) {
        tap(SDLK_SPACE, 16.0);
    }
    expect_dimmed(GameState::GAME_OVER);
}

}  // namespace
}  // namespace ntk::scenes
