/*
 * Checks falling and locking tick by tick against arithmetic done in the tests themselves. The
 * curve tests compare the interval functions with an exact recomputation; the others build a Rig,
 * where a controller moves a piece over a board and Gravity drives that controller. A piece has to
 * be spawned before Gravity can act on it. A tick adds units towards a row or towards a lock, and
 * the event comes once a threshold is reached. Sideways moves go straight to the controller, so a
 * test reports them through notify_move_or_rotate, which may restart the lock window.
 */
#include "rules/gravity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "tests/support/expect_error.hpp"

namespace ntk::gravity {
namespace {

using active::ActiveController;
using testing::message_of;

// __extension__ keeps pedantic builds from warning about __int128, which is not ISO C++. At level
// 16 the numerator passes 2^64, so a 64-bit type would wrap.
__extension__ typedef unsigned __int128 Exact;

// The curve's rule, in exact arithmetic wide enough for 1000 x 17^15.
int curve_by_rule(int level) {
    Exact numerator = FALL_INTERVAL_L1_MS;
    Exact denominator = 1;
    for (int i = 1; i < level; ++i) {
        numerator *= FALL_CURVE_RATIO_NUM;
        denominator *= FALL_CURVE_RATIO_DEN;
    }
    // The division truncates once, at the end, so no rounding error builds up from level to level.
    // Level 3, for example, comes to 722 ms.
    return std::max(FALL_INTERVAL_FLOOR_MS, static_cast<int>(numerator / denominator));
}

// One piece of a fixed kind over a board the test lays out.
struct Rig {
    explicit Rig(PieceKind kind)
        : controller(board, [kind] { return kind; }), gravity(controller) {}

    void spawn() {
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_TRUE(controller.spawn());
        gravity.reset_for_new_piece();
    }
    // Steps the piece down through the controller, not through ticks, so no lock time has been
    // counted when it comes to rest and the next tick is the first of the window.
    void rest_on_floor() {
        spawn();
        while (controller.step_down()) {
        }
    }
    int row() const { return controller.piece()->row; }

    Board board;
    ActiveController controller;
    Gravity gravity;
};

TEST(FallCurve, TheStoredTableIsTheRule) {
    for (int level = 1; level <= MAX_CURVE_LEVEL; ++level) {
        EXPECT_EQ(fall_interval_ms(level), curve_by_rule(level)) << "level " << level;
        if (level > 1) {
            // Strictly shorter at each step, so the stored table may reach the floor at its last
            // level but not stay there.
            EXPECT_LT(fall_interval_ms(level), fall_interval_ms(level - 1));
        }
    }
    EXPECT_EQ(fall_interval_ms(1), FALL_INTERVAL_L1_MS);
    // Levels past the point where the curve meets the floor must still give a value rather than
    // fail.
    for (int level : {17, 50, 200}) {
        EXPECT_EQ(fall_interval_ms(level), FALL_INTERVAL_FLOOR_MS);
    }
    // Soft drop divides the interval by 20 and keeps the fraction: 722 / 20 = 36.1.
    EXPECT_DOUBLE_EQ(soft_drop_interval_ms(3), 36.1);
    // Every interval lasts at least two frames at 60 frames per second.
    EXPECT_GE(FALL_INTERVAL_FLOOR_MS * 60, BAND_MIN_RENDER_FRAMES_PER_ROW * 1000);
}

TEST(FallCurve, ALevelBelowOneRaises) {
    for (int level : {0, -1}) {
        // Both functions must reject the level with the same wording and quote the value they were
        // given.
        for (const std::string& message :
             {message_of<std::invalid_argument>([&] { fall_interval_ms(level); }),
              message_of<std::invalid_argument>([&] { soft_drop_interval_ms(level); })}) {
            EXPECT_TRUE(testing::starts_with(message, "level must be >= 1")) << message;
            EXPECT_TRUE(testing::ends_with(message, "; got " + std::to_string(level))) << message;
        }
    }
}

TEST(Gravity, FreeFallFollowsTheExactRowCount) {
    for (bool soft : {false, true}) {
        for (int level = 1; level <= 20; ++level) {
            Rig rig(PieceKind::T);
            rig.spawn();
            const std::int64_t interval = fall_interval_ms(level);
            // Soft drop falls 20 times as fast, so the elapsed time is scaled up instead of
            // dividing the interval, which would not always be whole.
            const std::int64_t per_ms = soft ? 20000 : 1000;
            std::vector<int> first_rows;
            // The piece spawns at row 1 and rests at row 24, so 23 rows end the fall.
            for (std::int64_t t = 1; rig.row() - 1 < 23; ++t) {
                const int before = rig.row();
                const GravityResult result = rig.gravity.tick(level, soft);
                // t ticks last t * 1000 / 60 ms, and the whole intervals in that time are the rows
                // fallen. At level 3, 60 * 722 = 43320, so the first row comes at tick 44 (44000)
                // and the second at tick 87 (87000 against 86640). The minimum covers a last tick
                // that has time for more rows than are left.
                const std::int64_t expected =
                    std::min<std::int64_t>(23, t * per_ms / (60 * interval));
                ASSERT_EQ(rig.row() - 1, expected) << "level " << level << " tick " << t;
                EXPECT_EQ(result.rows_fallen, rig.row() - before);
                // Reaching the floor does not lock the piece within the same tick.
                EXPECT_FALSE(result.locked);
                if (!soft) {
                    // Without soft drop even the shortest interval, 100 ms, is six ticks long.
                    EXPECT_LE(result.rows_fallen, 1);
                }
                if (result.rows_fallen > 0 && first_rows.size() < 5) {
                    first_rows.push_back(static_cast<int>(soft ? rig.row() - 1 : t));
                }
            }
            // Literal values, so an error shared by the code and the formula above would still
            // show. At level 16 the interval is 100 ms, and soft drop gives 20000 / 6000 = 3.33
            // rows a tick: 3, 6, 10, 13, 16.
            const std::map<std::pair<bool, int>, std::vector<int>> landmarks = {
                {{false, 1}, {60, 120, 180, 240, 300}},
                {{false, 3}, {44, 87, 130, 174, 217}},
                {{false, 10}, {14, 28, 42, 56, 70}},
                // Under soft drop: rows fallen after each of ticks 1 to 5.
                {{true, 16}, {3, 6, 10, 13, 16}},
            };
            if (const auto it = landmarks.find({soft, level}); it != landmarks.end()) {
                EXPECT_EQ(first_rows, it->second) << "level " << level;
            }
        }
    }
}

TEST(Gravity, AGroundedPieceLocksOnTheThirtiethTick) {
    // The lock delay must depend neither on the level nor on soft drop, hence the full cross of
    // both.
    for (int level : {1, 10, 16, 20}) {
        for (bool soft : {false, true}) {
            Rig rig(PieceKind::O);
            rig.rest_on_floor();
            for (int t = 1; t < 30; ++t) {
                EXPECT_EQ(rig.gravity.tick(level, soft), (GravityResult{0, false, {}}));
            }
            const GravityResult result = rig.gravity.tick(level, soft);
            EXPECT_EQ(result, (GravityResult{0, true, {{24, 5}, {24, 6}, {25, 5}, {25, 6}}}))
                << "level " << level << " soft " << soft;
            EXPECT_FALSE(rig.controller.piece().has_value());
            // Locking clears both accumulators, so nothing carries over to the next piece.
            EXPECT_EQ(rig.gravity.fall_accumulator(), 0);
            EXPECT_EQ(rig.gravity.lock_accumulator(), 0);
        }
    }
}

// Ticks until the piece locks, moving it one column back and forth one tick before each
// lock would happen; returns the tick of the lock and how many resets were granted.
std::pair<int, int> stall_until_locked(Rig& rig) {
    int direction = -1;
    int granted = 0;
    for (int t = 1;; ++t) {
        if (rig.gravity.tick(1).locked) {
            return {t, granted};
        }
        // True after 29 ticks of a window. A granted reset starts the count again; a refused one
        // leaves it there, and the next tick locks and ends the loop.
        if (rig.gravity.lock_accumulator() == lock_threshold() - tick_units()) {
            EXPECT_TRUE(rig.controller.move(direction));
            direction = -direction;
            granted += rig.gravity.notify_move_or_rotate() ? 1 : 0;
        }
    }
}

TEST(Gravity, LockResetsAreCappedPerPiece) {
    Rig rig(PieceKind::O);
    rig.rest_on_floor();
    const auto [lock_tick, granted] = stall_until_locked(rig);
    EXPECT_EQ(granted, LOCK_RESET_LIMIT);
    // Fifteen resets each buy 29 ticks, then a last full window of 30 runs out: 435 + 30 = 465
    // ticks, or 7750 ms at 60 ticks a second.
    EXPECT_EQ(lock_tick, 15 * 29 + 30);
    EXPECT_EQ(lock_tick * 1000 / SIM_TICK_HZ, 7750);
}

TEST(Gravity, AResetPostponesTheLockByAFullWindow) {
    Rig rig(PieceKind::O);
    rig.rest_on_floor();
    for (int t = 1; t <= 29; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked);
    }
    ASSERT_TRUE(rig.controller.move(1));
    EXPECT_TRUE(rig.gravity.notify_move_or_rotate());
    EXPECT_EQ(rig.gravity.reset_count(), 1);
    for (int t = 1; t < 30; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked) << t;
    }
    EXPECT_TRUE(rig.gravity.tick(1).locked);
}

TEST(Gravity, SixteenthMoveStillMovesButGrantsNothing) {
    Rig rig(PieceKind::O);
    rig.rest_on_floor();
    // No tick has run yet, so there is no lock time to clear, but each of these moves still uses
    // up a reset.
    for (int i = 0; i < LOCK_RESET_LIMIT; ++i) {
        ASSERT_TRUE(rig.controller.move(i % 2 == 0 ? -1 : 1));
        EXPECT_TRUE(rig.gravity.notify_move_or_rotate());
    }
    for (int t = 1; t <= 10; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked);
    }
    ASSERT_TRUE(rig.controller.move(-1));
    EXPECT_FALSE(rig.gravity.notify_move_or_rotate());
    EXPECT_FALSE(rig.gravity.notify_move_or_rotate());
    EXPECT_EQ(rig.gravity.lock_accumulator(), 10 * tick_units()) << "the window keeps running";
    // The ten ticks before the refused move still count, so the lock comes at tick 30 of the same
    // window.
    for (int t = 11; t < 30; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked);
    }
    EXPECT_TRUE(rig.gravity.tick(1).locked);
}

TEST(Gravity, SlidingOffALedgeStopsTheLockWithoutRestoringResets) {
    Rig rig(PieceKind::O);
    // A two-cell ledge at columns 4 and 5; the O spawns over columns 5 and 6.
    rig.board.set_cell(10, 4, PieceKind::L);
    rig.board.set_cell(10, 5, PieceKind::L);
    rig.spawn();
    while (rig.controller.step_down()) {
    }
    // The O fills its own row and the one below, so row 8 puts its lower half on row 9, just above
    // the ledge.
    ASSERT_EQ(rig.row(), 8);
    ASSERT_TRUE(rig.controller.move(-1));
    ASSERT_TRUE(rig.gravity.notify_move_or_rotate()) << "still on the ledge";
    for (int t = 1; t <= 20; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked);
    }
    ASSERT_TRUE(rig.controller.move(+1));
    ASSERT_TRUE(rig.gravity.notify_move_or_rotate()) << "half on the ledge";
    ASSERT_TRUE(rig.controller.move(+1));
    // Leaving the ledge clears the lock time without using a reset: the count stays at the two
    // granted on it.
    EXPECT_FALSE(rig.gravity.notify_move_or_rotate()) << "off the ledge";
    EXPECT_EQ(rig.gravity.lock_accumulator(), 0);
    EXPECT_EQ(rig.gravity.reset_count(), 2);
    // Forty ticks would be enough to lock a grounded piece, yet too few for it to fall a row at
    // level 1, which takes 60.
    for (int t = 1; t <= 40; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked) << "no lock in mid-air";
    }
    EXPECT_TRUE(rig.controller.piece().has_value());
}

TEST(Gravity, ATickInTheAirDropsTheLockTimeEvenUnannounced) {
    Rig rig(PieceKind::O);
    rig.board.set_cell(10, 5, PieceKind::L);
    rig.spawn();
    while (rig.controller.step_down()) {
    }
    for (int t = 1; t <= 20; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked);
    }
    // Off the ledge with no notify_move_or_rotate: the tick itself must notice.
    ASSERT_TRUE(rig.controller.move(+1));
    // One tick at level 1 is too short to fall a row, so the piece stays at ledge height and can
    // slide back.
    ASSERT_FALSE(rig.gravity.tick(1).locked);
    EXPECT_EQ(rig.gravity.lock_accumulator(), 0);
    ASSERT_TRUE(rig.controller.move(-1));
    for (int t = 1; t < 30; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked) << "a fresh window back on the ledge, tick " << t;
    }
    EXPECT_TRUE(rig.gravity.tick(1).locked);
}

TEST(Gravity, ResetForNewPieceGivesAFreshWindowAndAllResets) {
    Rig rig(PieceKind::O);
    rig.rest_on_floor();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rig.controller.move(i % 2 == 0 ? -1 : 1));
        rig.gravity.notify_move_or_rotate();
    }
    for (int t = 1; t <= 29; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked);
    }
    // The same piece stays on the floor; only the counters start over. With 29 ticks already run,
    // the next tick would otherwise lock it.
    rig.gravity.reset_for_new_piece();
    EXPECT_EQ(rig.gravity.reset_count(), 0);
    for (int t = 1; t < 30; ++t) {
        ASSERT_FALSE(rig.gravity.tick(1).locked);
    }
    EXPECT_TRUE(rig.gravity.tick(1).locked);
}

TEST(Gravity, StoredUnitsCountAgainstTheSoftThresholdAtOnce) {
    Rig rig(PieceKind::T);
    rig.spawn();
    for (int t = 1; t <= 50; ++t) {
        ASSERT_EQ(rig.gravity.tick(1).rows_fallen, 0);
    }
    EXPECT_EQ(rig.gravity.fall_accumulator(), 1000000);
    // Fifty ticks stored 20000 units each, short of the 1200000 a row needs at level 1. Soft drop
    // lowers the threshold to 60000 and leaves the stored units as they are, so the 51st tick
    // makes 1020000 / 60000 = 17 rows.
    EXPECT_EQ(rig.gravity.tick(1, true).rows_fallen, 17);
    EXPECT_LT(rig.gravity.fall_accumulator(), soft_fall_threshold(fall_interval_ms(1)));
}

TEST(Gravity, HardDropWalksToTheLandingRowAndLocks) {
    Rig rig(PieceKind::T);
    rig.spawn();
    EXPECT_EQ(rig.gravity.hard_drop(), 23);
    std::vector<board::OccupiedCell> expected{
        {24, 5, PieceKind::T}, {25, 4, PieceKind::T}, {25, 5, PieceKind::T}, {25, 6, PieceKind::T}};
    EXPECT_EQ(rig.board.occupied_cells(), expected);
    // The drop has locked the piece, so a second one finds nothing to move.
    EXPECT_THROW(rig.gravity.hard_drop(), std::runtime_error);

    Rig grounded(PieceKind::O);
    grounded.rest_on_floor();
    // A drop of zero rows still locks.
    EXPECT_EQ(grounded.gravity.hard_drop(), 0);
    EXPECT_FALSE(grounded.controller.piece().has_value());
}

// A lid at row 10 over columns 3 to 6, an empty cavity in rows 11 to 17, and solid rows below it.
Board overhang_board() {
    Board board;
    for (int col = 3; col <= 6; ++col) {
        board.set_cell(10, col, PieceKind::Z);
    }
    for (int row = 18; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            board.set_cell(row, col, PieceKind::S);
        }
    }
    return board;
}

TEST(Gravity, DropsOverAnOverhangStopOnTheLid) {
    {
        Rig rig(PieceKind::O);
        rig.board = overhang_board();
        rig.spawn();
        ASSERT_TRUE(rig.controller.move(-1));
        // From row 1 to row 8 is seven rows. The O would also fit inside the cavity, so a search
        // for the lowest free place would give a larger number.
        EXPECT_EQ(rig.gravity.hard_drop(), 7);
        for (int row = 11; row < 18; ++row) {
            for (int col = 0; col < board::BOARD_COLS; ++col) {
                EXPECT_FALSE(rig.board.get_cell(row, col).has_value());
            }
        }
    }
    Rig rig(PieceKind::O);
    rig.board = overhang_board();
    rig.spawn();
    ASSERT_TRUE(rig.controller.move(-1));
    std::vector<int> rows_visited{rig.row()};
    int arrival_tick = 0;
    int t = 1;
    for (;; ++t) {
        const GravityResult result = rig.gravity.tick(1, true);
        if (result.locked) {
            break;
        }
        if (result.rows_fallen > 0) {
            EXPECT_EQ(result.rows_fallen, 1);
            // Level 1 soft drop needs 60000 units a row at 20000 a tick, so rows come on every
            // third tick.
            EXPECT_EQ(t % 3, 0);
            rows_visited.push_back(rig.row());
            arrival_tick = t;
        }
    }
    EXPECT_EQ(rows_visited, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(t, arrival_tick + 29) << "the arrival tick counts toward the lock delay";
}

TEST(Gravity, CallsWithoutAPieceRaiseAndLeaveTheCountersAlone) {
    Rig rig(PieceKind::O);
    rig.rest_on_floor();
    ASSERT_TRUE(rig.controller.move(-1));
    ASSERT_TRUE(rig.gravity.notify_move_or_rotate());
    for (int t = 1; t <= 7; ++t) {
        rig.gravity.tick(1);
    }
    // Locks through the controller, behind Gravity's back, so its counters still hold the seven
    // ticks and the one reset. The comparison below would prove little if they were all zero.
    rig.controller.lock();
    const auto counters = [&] {
        return std::tuple{rig.gravity.fall_accumulator(), rig.gravity.lock_accumulator(),
                          rig.gravity.reset_count()};
    };
    const auto before = counters();
    const std::string prefix = "there is no active piece: call spawn() first.";
    EXPECT_TRUE(
        testing::starts_with(message_of<std::runtime_error>([&] { rig.gravity.tick(1); }), prefix));
    EXPECT_TRUE(testing::starts_with(
        message_of<std::runtime_error>([&] { rig.gravity.tick(1, true); }), prefix));
    EXPECT_THROW(rig.gravity.notify_move_or_rotate(), std::runtime_error);
    EXPECT_THROW(rig.gravity.hard_drop(), std::runtime_error);
    EXPECT_EQ(counters(), before);
}

}  // namespace
}  // namespace ntk::gravity
