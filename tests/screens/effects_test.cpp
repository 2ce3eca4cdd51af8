/*
 * Checks the timeline that holds running effects, first alone and then fed by a driver from a real
 * game. The timeline tests start and advance effects by hand. The driver tests share a fixture
 * whose next landing clears one row; they either inject an action and let the driver run a frame,
 * or pass settle an edited observation to compare with the present board. Order matters in the
 * expected lists, because effects are held in the order they started.
 */
#include "screens/effects.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/game_test_access.hpp"

namespace ntk::effects {
namespace {

using game::Game;
using game::GameTestAccess;
using input::Action;

constexpr double ONE_TICK_MS = 17.0;

std::vector<EffectKind> kinds_of(const EffectTimeline& timeline) {
    std::vector<EffectKind> kinds;
    for (const Effect& effect : timeline.active()) {
        kinds.push_back(effect.kind());
    }
    return kinds;
}

TEST(EffectTimeline, AgesEachEffectThroughItsFramesAndDropsIt) {
    EffectTimeline timeline;
    timeline.advance();
    EXPECT_TRUE(timeline.active().empty());

    timeline.begin_level_up();
    // A started effect is already at frame 1, so LEVEL_UP_FRAMES - 1 advances bring it to its last
    // frame, where it must still be active. One more advance removes it.
    for (int i = 0; i < LEVEL_UP_FRAMES - 1; ++i) {
        timeline.advance();
    }
    ASSERT_EQ(timeline.active().size(), 1u);
    EXPECT_EQ(timeline.active()[0].frame(), LEVEL_UP_FRAMES);
    timeline.advance();
    EXPECT_TRUE(timeline.active().empty());
}

TEST(EffectTimeline, ASecondStartOfAKindReplacesItAndMovesToTheEnd) {
    EffectTimeline timeline;
    const std::vector<int> first{24, 23, 24};
    timeline.begin_line_clear(first);
    timeline.advance();
    timeline.begin_hard_drop(20);
    const std::vector<int> second{25};
    timeline.begin_line_clear(second);

    // The drop began after the one advance, so it is still at frame 1. The second clear starts
    // again at frame 1 with row 25 alone, not merged with the earlier rows, and sits behind the
    // drop.
    const std::vector<Effect> expected{Effect(EffectKind::HARD_DROP, 1, {}, 20),
                                       Effect(EffectKind::LINE_CLEAR, 1, {25})};
    EXPECT_EQ(timeline.active(), expected);

    EffectTimeline sorted;
    sorted.begin_line_clear(first);
    EXPECT_EQ(sorted.active()[0].rows(), (std::vector<int>{23, 24}));
}

TEST(EffectTimeline, HiddenAndOffBoardRowsAreRefusedBeforeAnythingChanges) {
    EffectTimeline timeline;
    timeline.begin_level_up();
    // Accepted rows run from 2 to 25. Row 5 is valid and comes first in the list, so storing rows
    // while checking them could leave a trace beside the level-up.
    for (int row : {-1, 0, 1, 26}) {
        const std::vector<int> rows{5, row};
        EXPECT_THROW(timeline.begin_line_clear(rows), std::invalid_argument) << row;
        EXPECT_THROW(timeline.begin_hard_drop(row), std::invalid_argument) << row;
    }
    EXPECT_EQ(kinds_of(timeline), std::vector<EffectKind>{EffectKind::LEVEL_UP});
}

TEST(Effect, FramesOutsideTheLengthAreRefusedWithTheirMessage) {
    EXPECT_NO_THROW(Effect(EffectKind::HARD_DROP, HARD_DROP_FRAMES));
    try {
        Effect(EffectKind::LINE_CLEAR, 21);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "LINE_CLEAR runs frames 1..20; got 21. Frames are 1-based and bounded: the "
                     "sequence has a stated length and a frame outside it is a sequence that has "
                     "run long, not a frame to clamp");
    }
    EXPECT_THROW(Effect(EffectKind::LEVEL_UP, 0), std::invalid_argument);
    EXPECT_TRUE(Effect(EffectKind::LINE_CLEAR, 1, {21, 22, 23, 24}).four_line());
    EXPECT_FALSE(Effect(EffectKind::LINE_CLEAR, 1, {22, 23, 24}).four_line());
}

// A game in play with a horizontal I over a row that it completes when it lands:
// row 25 is full but for column 0, row 24 full but for columns 4..7.
class DriverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.dispatch(Action::START));
        Board& board = GameTestAccess::board(game);
        for (int col = 1; col < board::BOARD_COLS; ++col) {
            board.set_cell(25, col, PieceKind::Z);
        }
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            // The piece fills this gap and rests on the filled cells of row 25 beneath. Column 0
            // stays open there, so row 24 is the only row that clears.
            if (col < 4 || col > 7) {
                board.set_cell(24, col, PieceKind::S);
            }
        }
        GameTestAccess::respawn(game, PieceKind::I);
    }

    Game game{std::uint64_t{3}};
    EffectDriver driver;
};

TEST_F(DriverFixture, AHardDropThatClearsStartsTheClearThenTheImpact) {
    game.input().inject(Action::HARD_DROP);
    EXPECT_EQ(driver.advance(game, ONE_TICK_MS), 1);
    const std::vector<Effect> expected{Effect(EffectKind::LINE_CLEAR, 1, {24}),
                                       Effect(EffectKind::HARD_DROP, 1, {}, 24)};
    EXPECT_EQ(driver.timeline().active(), expected);
    ASSERT_TRUE(driver.previous().has_value());
    EXPECT_EQ(driver.previous()->lines, 1);
}

TEST_F(DriverFixture, ClearingTheTenthLineAlsoStartsTheLevelUpLast) {
    game.set_start_level(1, 9);
    game.input().inject(Action::HARD_DROP);
    driver.advance(game, ONE_TICK_MS);
    EXPECT_EQ(kinds_of(driver.timeline()), (std::vector<EffectKind>{
                                               EffectKind::LINE_CLEAR, EffectKind::HARD_DROP,
                                               EffectKind::LEVEL_UP}));
}

TEST_F(DriverFixture, AGravityLockClearsWithoutAnImpact) {
    std::int64_t lines_before = game.lines();
    // No action is injected, so gravity alone brings the piece down. The loop ends on the frame
    // that scores the line, while the clear is still active; the cap turns a piece that never
    // locks into a failed assertion instead of an endless loop.
    for (int frame = 0; frame < 2000 && game.lines() == lines_before; ++frame) {
        driver.advance(game, ONE_TICK_MS);
        for (const Effect& effect : driver.timeline().active()) {
            EXPECT_NE(effect.kind(), EffectKind::HARD_DROP);
        }
    }
    ASSERT_EQ(game.lines(), lines_before + 1);
    EXPECT_EQ(kinds_of(driver.timeline()), std::vector<EffectKind>{EffectKind::LINE_CLEAR});
}

TEST_F(DriverFixture, AFrameEndingOutsidePlayEmptiesTheTimeline) {
    game.input().inject(Action::HARD_DROP);
    driver.advance(game, ONE_TICK_MS);
    // Without a running effect here, the empty timeline after the pause would prove nothing.
    ASSERT_FALSE(driver.timeline().active().empty());
    game.input().inject(Action::PAUSE);
    driver.advance(game, ONE_TICK_MS);
    EXPECT_TRUE(driver.timeline().active().empty());
    ASSERT_TRUE(game.dispatch(Action::PAUSE));
    driver.advance(game, ONE_TICK_MS);
    EXPECT_TRUE(driver.timeline().active().empty()) << "nothing resumes after a pause";
}

TEST_F(DriverFixture, AMissedPredictionUsesTheRowsEndingAtTheLowestChange) {
    GameObservation before = observe_game(game);
    // Two lines were gained but only one row was predicted, so row 20 is not used. Cell (25, 0) is
    // filled in the observation and empty on the board, making 25 the lowest changed row; two rows
    // ending there are 24 and 25.
    before.lines = game.lines() - 2;
    before.pending_rows = {20};
    before.grounded = true;
    before.occupied.emplace(25, 0);
    driver.settle(game, before);
    ASSERT_EQ(driver.timeline().active().size(), 1u);
    EXPECT_EQ(driver.timeline().active()[0].rows(), (std::vector<int>{24, 25}));
}

TEST_F(DriverFixture, HiddenRowsNeverReachTheTimeline) {
    struct Case {
        std::vector<int> pending;
        std::optional<int> landing_row;
        std::vector<EffectKind> started;
    };
    // Rows 0 and 1 are hidden. Pending {1, 2} keeps just row 2 while landing row 1 starts no
    // impact; {0, 1} leaves nothing to start; landing row 2 with no lines starts an impact alone.
    const std::vector<Case> cases = {
        {{1, 2}, 1, {EffectKind::LINE_CLEAR}},
        {{0, 1}, 1, {}},
        {{}, 2, {EffectKind::HARD_DROP}},
    };
    for (const Case& c : cases) {
        EffectDriver fresh;
        GameObservation before = observe_game(game);
        before.lines = game.lines() - static_cast<std::int64_t>(c.pending.size());
        before.pending_rows = c.pending;
        before.grounded = false;
        before.landing_row = c.landing_row;
        before.occupied.emplace(0, 0);
        EXPECT_NO_THROW(fresh.settle(game, before));
        EXPECT_EQ(kinds_of(fresh.timeline()), c.started);
        if (!c.pending.empty() && !c.started.empty()) {
            EXPECT_EQ(fresh.timeline().active()[0].rows(), std::vector<int>{2});
        }
    }
}

TEST(PendingClearRows, CountsTheGhostCellsAsFilled) {
    Board board;
    // Column 11, the last one, stays open in rows 23 and 25. The vertical piece covers it in rows
    // 22 to 25, but 22 and 24 have no other cells, so only 23 and 25 fill.
    for (int col = 0; col < board::BOARD_COLS - 1; ++col) {
        board.set_cell(25, col, PieceKind::L);
        board.set_cell(23, col, PieceKind::L);
    }
    const std::vector<CellPos> vertical{{22, 11}, {23, 11}, {24, 11}, {25, 11}};
    EXPECT_EQ(pending_clear_rows(board, vertical), (std::vector<int>{23, 25}));
    EXPECT_TRUE(pending_clear_rows(board, {}).empty());
}

}  // namespace
}  // namespace ntk::effects
