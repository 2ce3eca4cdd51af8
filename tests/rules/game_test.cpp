#include "rules/game.hpp"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/game_test_access.hpp"

namespace ntk::game {

namespace {

using active::ActivePiece;
using input::InputEvent;
using input::PressedKeys;

// Everything a reader can observe, compared in one go.
struct Snapshot {
    GameState state;
    scoring::ScoreState score;
    Board board;
    std::optional<ActivePiece> piece;
    randomizer::HoldSlot hold;
    std::vector<PieceKind> next;
    bool quit;
    input::InputController input;
    std::int64_t fall_units;
    std::int64_t lock_units;
    int resets;
    double frame_units;
    bool hard_drop_armed;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const Game& game) {
    return {game.state(),
            game.score_state(),
            game.board(),
            game.active().piece(),
            game.hold(),
            game.next_queue(),
            game.quit_requested(),
            game.input(),
            game.gravity().fall_accumulator(),
            game.gravity().lock_accumulator(),
            game.gravity().reset_count(),
            game.frame_accumulator(),
            game.hard_drop_armed()};
}

void key_down(Game& game, SDL_Keycode key) {
    game.input().handle_event({SDL_KEYDOWN, key});
}
void key_up(Game& game, SDL_Keycode key) {
    game.input().handle_event({SDL_KEYUP, key});
}

// One frame as the application drives it: events, reconciliation, the control drain
// outside PLAYING, then the frame's time.
int frame(Game& game, const std::vector<InputEvent>& events, double dt_ms,
          const std::optional<PressedKeys>& pressed = std::nullopt) {
    for (const InputEvent& event : events) {
        game.input().handle_event(event);
    }
    if (pressed) {
        game.input().sync_held_keys(*pressed);
    }
    if (game.state() != GameState::PLAYING) {
        for (Action action : game.input().tick()) {
            game.dispatch(action);
        }
    }
    return game.advance(dt_ms);
}

void hard_drop_now(Game& game) {
    game.input().inject(Action::HARD_DROP);
    game.tick();
}

void play_until_top_out(Game& game) {
    for (int i = 0; i < 200 && game.state() == GameState::PLAYING; ++i) {
        hard_drop_now(game);
    }
    ASSERT_EQ(game.state(), GameState::GAME_OVER);
}

// A game of the given seed brought into `state`.
void bring_to(Game& game, GameState state) {
    if (state != GameState::TITLE) {
        ASSERT_TRUE(game.dispatch(Action::START));
        hard_drop_now(game);
    }
    if (state == GameState::PAUSED) {
        ASSERT_TRUE(game.dispatch(Action::PAUSE));
    }
    if (state == GameState::GAME_OVER) {
        play_until_top_out(game);
    }
    ASSERT_EQ(game.state(), state);
}

void start(Game& game) {
    ASSERT_TRUE(game.dispatch(Action::START));
}

constexpr std::array<GameState, 4> ALL_STATES = {GameState::TITLE, GameState::PLAYING,
                                                 GameState::PAUSED, GameState::GAME_OVER};

TEST(Game, ANewGameWaitsOnTheTitleWithNoPiece) {
    const Game game(5);
    EXPECT_EQ(game.state(), GameState::TITLE);
    EXPECT_FALSE(game.active().piece().has_value());
    EXPECT_EQ(game.next_queue().size(), 3u);
    EXPECT_EQ(MAX_TICKS_PER_FRAME, 15);
    EXPECT_EQ(name(GameState::GAME_OVER), "GAME_OVER");
}

TEST(Game, DispatchAcceptsExactlyNineteenPairsAndRefusalsChangeNothing) {
    // Rows: TITLE, PLAYING, PAUSED, GAME_OVER; columns in Action order.
    const std::array<std::array<int, 13>, 4> accepted = {{
        // ML MR SON SOFF HD CW CCW HOLD START PAUSE RESTART NEW_RUN QUIT
        {{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
    }};
    int total = 0;
    for (std::size_t s = 0; s < ALL_STATES.size(); ++s) {
        for (std::size_t a = 0; a < input::ALL_ACTIONS.size(); ++a) {
            Game game(11);
            bring_to(game, ALL_STATES[s]);
            key_down(game, SDLK_DOWN);  // soft drop held, and a key in the queue
            game.input().tick();
            key_down(game, SDLK_LEFT);
            const Snapshot before = snapshot(game);
            const Action action = input::ALL_ACTIONS[a];
            const bool result = game.dispatch(action);
            EXPECT_EQ(result, accepted[s][a] == 1) << name(ALL_STATES[s]) << " " << name(action);
            EXPECT_EQ(result, is_accepted(ALL_STATES[s], action));
            total += result ? 1 : 0;
            if (!result) {
                EXPECT_EQ(snapshot(game), before) << name(ALL_STATES[s]) << " " << name(action);
            }
        }
    }
    EXPECT_EQ(total, 19);
}

TEST(Game, KeysDriveTheStateMachineAndCloseOnlyRaisesTheQuitFlag) {
    struct Case {
        GameState from;
        SDL_Keycode key;
        GameState to;
    };
    const std::vector<Case> cases = {
        {GameState::TITLE, SDLK_RETURN, GameState::PLAYING},
        {GameState::GAME_OVER, SDLK_KP_ENTER, GameState::PLAYING},
        {GameState::PLAYING, SDLK_RETURN, GameState::PLAYING},
        {GameState::PAUSED, SDLK_RETURN, GameState::PAUSED},
        {GameState::PLAYING, SDLK_p, GameState::PAUSED},
        {GameState::PAUSED, SDLK_ESCAPE, GameState::PLAYING},
        {GameState::TITLE, SDLK_p, GameState::TITLE},
        {GameState::GAME_OVER, SDLK_ESCAPE, GameState::GAME_OVER},
    };
    for (const Case& c : cases) {
        Game game(3);
        bring_to(game, c.from);
        frame(game, {{SDL_KEYDOWN, c.key}}, 17);
        EXPECT_EQ(game.state(), c.to) << name(c.from) << " " << SDL_GetKeyName(c.key);
    }
    for (GameState state : ALL_STATES) {
        Game game(3);
        bring_to(game, state);
        frame(game, {{SDL_QUIT, SDLK_UNKNOWN}}, 17);
        EXPECT_TRUE(game.quit_requested()) << name(state);
        EXPECT_EQ(game.state(), state);
    }
}

TEST(Game, NothingAdvancesWhilePaused) {
    Game game(8);
    start(game);
    for (int t = 0; t < 20; ++t)
        game.tick();
    ASSERT_TRUE(game.dispatch(Action::PAUSE));
    const Snapshot before = snapshot(game);
    for (int t = 0; t < 240; ++t)
        game.tick();
    EXPECT_EQ(snapshot(game), before);
    EXPECT_EQ(game.advance(167), 10);
    Snapshot after = snapshot(game);
    after.frame_units = before.frame_units;
    EXPECT_EQ(after, before);
}

TEST(Game, APausedLockDelayResumesWhereItStopped) {
    Game game(8);
    start(game);
    GameTestAccess::respawn(game, PieceKind::O);
    while (GameTestAccess::active(game).step_down()) {
    }
    for (int t = 1; t <= 20; ++t)
        game.tick();
    ASSERT_TRUE(game.dispatch(Action::PAUSE));
    for (int t = 0; t < 100; ++t)
        game.tick();
    ASSERT_TRUE(game.dispatch(Action::PAUSE));
    for (int t = 21; t < 30; ++t) {
        game.tick();
        ASSERT_EQ(game.active().piece()->kind, PieceKind::O) << t;
        ASSERT_EQ(game.active().piece()->row, 24);
    }
    game.tick();
    EXPECT_TRUE(game.board().get_cell(25, 5).has_value()) << "locked on the 30th unpaused tick";
}

TEST(Game, EachRunKeepsTheSeedItWasDealtFromSoThatItCanBeDealtAgain) {
    // Unseeded: every run draws a seed of its own, and a game given it deals the same.
    Game game;
    ASSERT_TRUE(game.dispatch(Action::START));
    std::set<std::uint64_t> seeds;
    for (int run = 0; run < 3; ++run) {
        Game again(game.run_seed());
        ASSERT_TRUE(again.dispatch(Action::START));
        EXPECT_EQ(again.next_queue(), game.next_queue());
        EXPECT_EQ(again.active().piece(), game.active().piece());
        seeds.insert(game.run_seed());
        ASSERT_TRUE(game.dispatch(Action::NEW_RUN));
    }
    EXPECT_EQ(seeds.size(), 3u);  // three draws of 64 bits; a repeat would be a fault

    // Seeded: every run is dealt from the game's seed, as a replay needs.
    Game seeded(5);
    ASSERT_TRUE(seeded.dispatch(Action::START));
    ASSERT_TRUE(seeded.dispatch(Action::NEW_RUN));
    EXPECT_EQ(seeded.run_seed(), 5u);
}

TEST(Game, RestartStartsOverCompletely) {
    const std::uint64_t seed = 21;
    Game game(seed);
    ASSERT_TRUE(game.dispatch(Action::START));
    game.set_start_level(2, 12);
    ASSERT_TRUE(game.hold_piece());
    hard_drop_now(game);
    key_down(game, SDLK_s);
    game.tick();
    ASSERT_TRUE(game.input().soft_drop_held());
    // Fill the spawn rows so that the next hold cannot bring its piece in.
    for (int col = 0; col < board::BOARD_COLS; ++col) {
        GameTestAccess::board(game).set_cell(2, col, PieceKind::Z);
    }
    ASSERT_TRUE(game.hold_piece());
    ASSERT_EQ(game.state(), GameState::GAME_OVER);
    ASSERT_TRUE(game.hold().kind().has_value());
    ASSERT_TRUE(game.hold().locked());
    ASSERT_GT(game.score(), 0);
    ASSERT_EQ(game.level(), 2);
    game.advance(5);
    ASSERT_GT(game.frame_accumulator(), 0.0);

    ASSERT_TRUE(game.dispatch(Action::RESTART));
    randomizer::SevenBag fresh(seed);
    const PieceKind first = fresh.next_piece();
    EXPECT_EQ(game.state(), GameState::PLAYING);
    EXPECT_TRUE(game.board().occupied_cells().empty());
    // Nothing scored, back at the start level the game was given, with its lines.
    scoring::ScoreState started;
    started.lines = 12;
    started.level = 2;
    EXPECT_EQ(game.score_state(), started);
    EXPECT_EQ(game.hold(), randomizer::HoldSlot{});
    EXPECT_EQ(game.next_queue(), fresh.peek());
    EXPECT_EQ(game.gravity().fall_accumulator(), 0);
    EXPECT_EQ(game.gravity().lock_accumulator(), 0);
    EXPECT_EQ(game.gravity().reset_count(), 0);
    EXPECT_EQ(game.input(), input::InputController{});
    EXPECT_EQ(game.frame_accumulator(), 0.0);
    EXPECT_EQ(*game.active().piece(),
              (ActivePiece{first, Rotation::SPAWN, pieces::SPAWN_ROW, pieces::spawn_col(first)}));
    EXPECT_EQ(game.advance(1000.0 / 60 / 16), 0);
}

TEST(Game, TheSameSeedAndScriptReplayAndUnseededGamesDiffer) {
    auto deal = [](Game& game) {
        std::vector<PieceKind> kinds;
        game.dispatch(Action::START);
        for (int i = 0; i < 12 && game.state() == GameState::PLAYING; ++i) {
            kinds.push_back(game.active().piece()->kind);
            hard_drop_now(game);
        }
        return kinds;
    };
    Game seeded_a(77);
    Game seeded_b(77);
    EXPECT_EQ(deal(seeded_a), deal(seeded_b));
    Game unseeded_a;
    Game unseeded_b;
    EXPECT_NE(deal(unseeded_a), deal(unseeded_b));
}

// An I stood up in column 11, out of the way of everything in columns 0 to 10.
void stand_i_in_last_column(Game& game) {
    GameTestAccess::respawn(game, PieceKind::I);
    ASSERT_TRUE(game.dispatch(Action::ROTATE_CW));
    while (game.active().piece()->col < 9) {
        ASSERT_TRUE(game.dispatch(Action::MOVE_RIGHT));
        ASSERT_TRUE(game.active().piece()->col <= 9);
        if (game.active().piece()->col == 9)
            break;
    }
    ASSERT_EQ(game.active().cells(), (std::vector<CellPos>{{1, 11}, {2, 11}, {3, 11}, {4, 11}}));
}

TEST(Game, AnOccupiedSpawnCellOfTheNextKindEndsTheGameAfterALock) {
    for (int row = 1; row <= 2; ++row) {
        for (int col = 0; col < board::BOARD_COLS - 1; ++col) {
            Game game(4);
            start(game);
            stand_i_in_last_column(game);
            const PieceKind next = game.next_queue().front();
            const pieces::PieceCells footprint =
                pieces::cells_at(next, Rotation::SPAWN, pieces::SPAWN_ROW, pieces::spawn_col(next));
            const bool in_footprint =
                std::find(footprint.begin(), footprint.end(), CellPos{row, col}) != footprint.end();
            GameTestAccess::board(game).set_cell(row, col, PieceKind::L);
            hard_drop_now(game);
            EXPECT_EQ(game.score(), 2 * 21);
            EXPECT_EQ(game.lines(), 0);
            EXPECT_EQ(game.board().get_cell(row, col), PieceKind::L);
            EXPECT_EQ(game.board().occupied_cells().size(), 5u) << "the lock is written";
            if (in_footprint) {
                EXPECT_EQ(game.state(), GameState::GAME_OVER) << row << "," << col;
                EXPECT_FALSE(game.active().piece().has_value());
            } else {
                EXPECT_EQ(game.state(), GameState::PLAYING) << row << "," << col;
                EXPECT_EQ(*game.active().piece(),
                          (ActivePiece{next, Rotation::SPAWN, 1, pieces::spawn_col(next)}));
            }
        }
    }
}

TEST(Game, ClearsHappenBeforeTheNextSpawn) {
    Game game(6);
    start(game);
    game.dispatch(Action::RESTART);  // refused in PLAYING; the reset below starts clean
    ASSERT_TRUE(game.dispatch(Action::PAUSE));
    ASSERT_TRUE(game.dispatch(Action::PAUSE));
    stand_i_in_last_column(game);
    const std::int64_t score_before = game.score();
    const PieceKind next = game.next_queue().front();
    Board& board = GameTestAccess::board(game);
    board.clear_all();
    for (int row = 2; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS - 1; ++col) {
            board.set_cell(row, col, board::ALL_KINDS[static_cast<std::size_t>(row % 7)]);
        }
    }
    hard_drop_now(game);
    EXPECT_EQ(game.score() - score_before, 842);
    EXPECT_EQ(game.lines(), 4);
    for (int row = 0; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            const bool filled = row >= 6 && col < board::BOARD_COLS - 1;
            const Cell expected =
                filled ? Cell{board::ALL_KINDS[static_cast<std::size_t>((row - 4) % 7)]} : Cell{};
            ASSERT_EQ(game.board().get_cell(row, col), expected) << row << "," << col;
        }
    }
    EXPECT_EQ(game.state(), GameState::PLAYING);
    EXPECT_EQ(*game.active().piece(),
              (ActivePiece{next, Rotation::SPAWN, 1, pieces::spawn_col(next)}));
}

TEST(Game, InputComesBeforeGravityWithinATick) {
    Game game(9);
    start(game);
    GameTestAccess::respawn(game, PieceKind::O);
    while (GameTestAccess::active(game).step_down()) {
    }
    for (int t = 1; t <= 29; ++t)
        game.tick();
    key_down(game, SDLK_RIGHT);
    key_up(game, SDLK_RIGHT);
    game.tick();  // would have locked; the move lands first and spends a reset
    ASSERT_TRUE(game.active().piece().has_value());
    EXPECT_EQ(game.active().piece()->col, 6);
    // The tick of the move already counts toward the new window: 30 ticks in all.
    for (int t = 2; t < 30; ++t) {
        game.tick();
        ASSERT_EQ(game.active().piece()->kind, PieceKind::O) << t;
    }
    game.tick();
    EXPECT_EQ(game.board().get_cell(25, 7), PieceKind::O);
    EXPECT_FALSE(game.board().get_cell(25, 5).has_value());
}

TEST(Game, ARefusedMoveDoesNotPostponeTheLock) {
    Game game(9);
    start(game);
    GameTestAccess::respawn(game, PieceKind::O);
    while (game.dispatch(Action::MOVE_LEFT) && game.active().piece()->col > 0) {
    }
    while (GameTestAccess::active(game).step_down()) {
    }
    for (int t = 1; t < 30; ++t) {
        game.input().inject(Action::MOVE_LEFT);  // against the wall
        game.tick();
        ASSERT_EQ(game.active().piece()->kind, PieceKind::O);
    }
    game.tick();
    EXPECT_EQ(game.board().get_cell(25, 0), PieceKind::O);
}

TEST(Game, HoldOncePerPieceExchangesAfterALock) {
    Game game(13);
    start(game);
    for (int t = 0; t < 70; ++t)
        game.tick();  // some fall time spent
    const PieceKind outgoing = game.active().piece()->kind;
    const std::vector<PieceKind> queue = game.next_queue();
    const std::int64_t score = game.score();

    ASSERT_TRUE(game.hold_piece());
    EXPECT_EQ(game.hold().kind(), outgoing);
    EXPECT_TRUE(game.hold().locked());
    EXPECT_EQ(*game.active().piece(),
              (ActivePiece{queue[0], Rotation::SPAWN, 1, pieces::spawn_col(queue[0])}));
    EXPECT_EQ(game.next_queue()[0], queue[1]);
    EXPECT_EQ(game.next_queue()[1], queue[2]);
    EXPECT_EQ(game.gravity().fall_accumulator(), 0);
    EXPECT_EQ(game.score(), score);
    EXPECT_EQ(game.lines(), 0);

    const Snapshot before = snapshot(game);
    EXPECT_FALSE(game.hold_piece());
    EXPECT_EQ(snapshot(game), before);

    game.dispatch(Action::ROTATE_CW);
    EXPECT_TRUE(game.hold().locked());
    hard_drop_now(game);
    EXPECT_FALSE(game.hold().locked());

    const PieceKind current = game.active().piece()->kind;
    const std::vector<PieceKind> queue_before_exchange = game.next_queue();
    ASSERT_TRUE(game.hold_piece());
    EXPECT_EQ(*game.active().piece(),
              (ActivePiece{outgoing, Rotation::SPAWN, 1, pieces::spawn_col(outgoing)}));
    EXPECT_EQ(game.hold().kind(), current);
    EXPECT_EQ(game.next_queue(), queue_before_exchange);
    // The exchanged kind was dealt once: the next lock draws from the queue again.
    hard_drop_now(game);
    EXPECT_EQ(game.active().piece()->kind, queue_before_exchange[0]);
}

TEST(Game, AHoldThatCannotSpawnEndsTheGameUntilRestart) {
    Game game(13);
    start(game);
    const PieceKind outgoing = game.active().piece()->kind;
    for (int col = 0; col < board::BOARD_COLS; ++col) {
        GameTestAccess::board(game).set_cell(2, col, PieceKind::Z);
    }
    EXPECT_TRUE(game.hold_piece());
    EXPECT_EQ(game.state(), GameState::GAME_OVER);
    EXPECT_EQ(game.hold().kind(), outgoing);
    EXPECT_TRUE(game.hold().locked());
    EXPECT_FALSE(game.hold_piece());
    ASSERT_TRUE(game.dispatch(Action::RESTART));
    EXPECT_EQ(game.hold(), randomizer::HoldSlot{});
}

TEST(Game, AdvanceRunsWholeTicksFromAnExactAccumulator) {
    for (int fps : {30, 60, 75, 144, 165}) {
        Game game(1);
        int total = 0;
        for (int k = 1; k <= fps; ++k) {
            total += game.advance(1000.0 / fps);
            ASSERT_EQ(total, k * 60 / fps) << fps << " fps, frame " << k;
        }
        EXPECT_EQ(total, 60);
    }
    Game game(1);
    EXPECT_EQ(game.advance(2000), MAX_TICKS_PER_FRAME);
    EXPECT_EQ(game.frame_accumulator(), 0.0) << "time beyond the clamp is dropped";
    std::vector<int> quarters;
    for (int i = 0; i < 4; ++i) {
        quarters.push_back(game.advance(1000.0 / 60 / 4));
    }
    EXPECT_EQ(quarters, (std::vector<int>{0, 0, 0, 1}));
    Game whole_ms(1);
    int total = 0;
    for (int k = 0; k < 3000; ++k) {
        total += whole_ms.advance(k % 3 == 0 ? 16 : 17);
    }
    EXPECT_EQ(total, (1000 * 16 + 2000 * 17) * 60 / 1000);
}

TEST(Game, HeldKeysDoNotSurviveAPause) {
    Game game(2);
    start(game);
    GameTestAccess::respawn(game, PieceKind::T);
    frame(game, {{SDL_KEYDOWN, SDLK_LEFT}, {SDL_KEYDOWN, SDLK_DOWN}}, 1000.0 / 60);
    ASSERT_EQ(game.active().piece()->col, 3);
    ASSERT_TRUE(game.input().soft_drop_held());
    frame(game, {{SDL_KEYDOWN, SDLK_p}}, 1000.0 / 60);
    ASSERT_EQ(game.state(), GameState::PAUSED);
    frame(game, {{SDL_KEYUP, SDLK_p}, {SDL_KEYDOWN, SDLK_p}}, 1000.0 / 60,
          PressedKeys{SDLK_LEFT, SDLK_DOWN, SDLK_p});
    ASSERT_EQ(game.state(), GameState::PLAYING);
    EXPECT_FALSE(game.input().soft_drop_held());
    for (int f = 0; f < 60; ++f) {
        frame(game, {}, 1000.0 / 60, PressedKeys{SDLK_LEFT, SDLK_DOWN});
    }
    EXPECT_EQ(game.active().piece()->col, 3) << "Left must be pressed again";
}

TEST(Game, AHeldKeyKeepsItsCadenceAcrossALock) {
    Game game(2);
    start(game);
    std::vector<int> cols;
    key_down(game, SDLK_LEFT);
    for (int t = 0; t <= 11; ++t) {
        if (t == 5)
            game.input().inject(Action::HARD_DROP);
        game.tick();
        cols.push_back(game.active().piece()->col);
    }
    const int spawn = pieces::spawn_col(game.active().piece()->kind);
    EXPECT_EQ(cols[5], spawn) << "the new piece enters at its spawn column";
    EXPECT_EQ(cols[10], spawn);
    EXPECT_EQ(cols[11], spawn - 1) << "first move of the new piece on tick 11";
}

// Sets the level of a started game, with the lines that level implies.
void play_at_level(Game& game, std::int64_t level) {
    game.set_start_level(level, (level - 1) * scoring::LINES_PER_LEVEL);
}

TEST(Game, OnlyRowsFallenUnderSoftDropScore) {
    // A T falls from spawn down an empty board; the soft-drop key goes down before tick
    // `down_at` and up before tick `up_at` (tick 1 is the first after the spawn).
    struct Case {
        const char* label;
        std::int64_t level;
        std::optional<int> down_at;
        std::optional<int> up_at;
        std::pair<int, int> row_after_tick;  // (tick, the piece's row after it)
        int lock_tick;
        std::int64_t score;
    };
    const std::vector<Case> cases = {
        {"ordinary gravity, level 1", 1, {}, {}, {60, 2}, 23 * 60 + 29, 0},
        {"ordinary gravity, level 16", 16, {}, {}, {6, 2}, 23 * 6 + 29, 0},
        {"soft drop throughout, level 1", 1, 1, {}, {3, 2}, 23 * 3 + 29, 23},
        // Three rows on the very tick that drains the key, and every one of them paid.
        {"soft drop throughout, level 16", 16, 1, {}, {1, 4}, 7 + 29, 23},
        // Two rows under gravity, five under soft drop, the last sixteen under gravity.
        {"soft drop for fifteen ticks, level 1", 1, 121, 136, {123, 4}, 135 + 16 * 60 + 29, 5},
        // Fifty ticks of stored fall buy seventeen rows at once, each paid for.
        {"soft drop after a wait, level 1", 1, 51, {}, {51, 18}, 69 + 29, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Game game(17);
        start(game);
        play_at_level(game, c.level);
        GameTestAccess::respawn(game, PieceKind::T);
        int lock_tick = 0;
        for (int t = 1; t <= 2000 && lock_tick == 0; ++t) {
            if (t == c.down_at)
                key_down(game, SDLK_DOWN);
            if (t == c.up_at)
                key_up(game, SDLK_DOWN);
            game.tick();
            if (t == c.row_after_tick.first) {
                EXPECT_EQ(game.active().piece()->row, c.row_after_tick.second) << "tick " << t;
            }
            if (!game.board().occupied_cells().empty()) {
                lock_tick = t;
            }
        }
        EXPECT_EQ(lock_tick, c.lock_tick);
        EXPECT_EQ(game.board().occupied_cells(),
                  (std::vector<board::OccupiedCell>{{24, 5, PieceKind::T},
                                                    {25, 4, PieceKind::T},
                                                    {25, 5, PieceKind::T},
                                                    {25, 6, PieceKind::T}}));
        EXPECT_EQ(game.score(), c.score);
    }
}

// The column of a T held sideways from its spawn column, and the rows it falls with soft
// drop held, under a handling and a level, tick by tick (tick 1 drains the key).
struct HandlingProbe {
    std::vector<std::pair<int, int>> column_changes;  // (tick, column after it)
    std::vector<int> rows_fallen;                      // after ticks 1, 2, ...
};

HandlingProbe probe_handling(const input::Handling& handling, std::int64_t level, int ticks) {
    HandlingProbe probe;
    for (const SDL_Keycode key : {SDLK_RIGHT, SDLK_DOWN}) {
        Game game(17);
        game.set_handling(handling);
        start(game);
        play_at_level(game, level);
        GameTestAccess::respawn(game, PieceKind::T);
        const int spawn_row = game.active().piece()->row;
        int column = game.active().piece()->col;
        key_down(game, key);
        for (int t = 1; t <= ticks; ++t) {
            game.tick();
            const ActivePiece& piece = *game.active().piece();
            if (key == SDLK_DOWN) {
                probe.rows_fallen.push_back(piece.row - spawn_row);
            } else if (piece.col != column) {
                column = piece.col;
                probe.column_changes.emplace_back(t, column);
            }
        }
    }
    return probe;
}

TEST(Game, TheHandlingGivesExactlyTheTicksItsMillisecondsMean) {
    // Worked out by hand: a move repeats on the first whole tick at or past the delay
    // (counted from the tick after the one that drains the press), then every interval
    // rounded up to whole ticks, at least one; soft drop has fallen floor(T x factor x
    // 1000 / (60 x interval)) rows after T ticks. The T spawns in column 4 and reaches the
    // right wall in column 9.
    struct Case {
        const char* label;
        input::Handling handling;
        std::int64_t level;
        HandlingProbe expected;
    };
    const std::vector<std::pair<int, int>> design_moves = {{1, 5}, {12, 6}, {15, 7}, {18, 8},
                                                           {21, 9}};
    const std::vector<int> design_fall = {0, 0, 1, 1, 1, 2};
    const std::vector<Case> cases = {
        {"the design's 170 ms, 50 ms and twenty times gravity", {170, 50, 20}, 1,
         {design_moves, design_fall}},
        {"a delay below one tick repeats on the tick after the press", {10, 50, 20}, 1,
         {{{1, 5}, {2, 6}, {5, 7}, {8, 8}, {11, 9}}, design_fall}},
        {"an interval below one tick repeats on every tick", {50, 10, 20}, 1,
         {{{1, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}}, design_fall}},
        {"167 ms and 33 ms round up to 11 ticks and 2", {167, 33, 20}, 1,
         {{{1, 5}, {12, 6}, {14, 7}, {16, 8}, {18, 9}}, design_fall}},
        {"an interval of 0 goes to the wall on the tick the auto-shift fires", {100, 0, 20}, 1,
         {{{1, 5}, {7, 9}}, design_fall}},
        {"no delay and no interval: the wall on the second tick", {0, 0, 20}, 1,
         {{{1, 5}, {2, 9}}, design_fall}},
        {"forty times gravity at level 1", {170, 50, 40}, 1, {design_moves, {0, 1, 2, 2, 3, 4}}},
        {"twenty times level 10's gravity falls two rows on one tick", {170, 50, 20}, 10,
         {design_moves, {1, 2, 4, 5, 7, 8}}},
        {"three times level 16's, a factor that does not divide twenty", {170, 50, 3}, 16,
         {design_moves, {0, 1, 1, 2, 2, 3}}},
        {"instant soft drop: the landing row on the first tick", {170, 50, 0}, 1,
         {design_moves, {23, 23, 23, 23, 23, 23}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const HandlingProbe probe = probe_handling(c.handling, c.level, 24);
        EXPECT_EQ(probe.column_changes, c.expected.column_changes);
        const std::vector<int> first_rows(probe.rows_fallen.begin(),
                                          probe.rows_fallen.begin() + 6);
        EXPECT_EQ(first_rows, c.expected.rows_fallen);
    }
}

TEST(Game, AnInstantSoftDropLandsThePieceWithoutLockingIt) {
    Game game(17);
    game.set_handling({input::DAS_DELAY_MS, input::ARR_RATE_MS, gravity::INSTANT_SOFT_DROP});
    start(game);
    GameTestAccess::respawn(game, PieceKind::T);
    key_down(game, SDLK_DOWN);
    game.tick();
    ASSERT_EQ(game.active().piece()->row, 24);
    EXPECT_EQ(game.score(), 23) << "every row is paid as soft drop";
    // Still a falling piece: it slides along the floor and locks after the lock delay,
    // which the tick it landed on began.
    key_down(game, SDLK_LEFT);
    game.tick();
    key_up(game, SDLK_LEFT);
    EXPECT_EQ(game.active().piece()->col, 3);
    EXPECT_EQ(game.gravity().reset_count(), 1);
    for (int t = 3; t < 31; ++t) {
        game.tick();
        ASSERT_TRUE(game.board().occupied_cells().empty()) << "tick " << t;
    }
    game.tick();
    EXPECT_EQ(game.board().occupied_cells().size(), 4u)
        << "locked on the 30th tick counting the one of the move";
}

TEST(Game, TheHandlingChangesOnlyBetweenGamesAndRefusesNegativeValues) {
    const input::Handling chosen{50, 0, 5};
    for (const GameState state : ALL_STATES) {
        Game game(5);
        bring_to(game, state);
        const bool between_games = state == GameState::TITLE || state == GameState::GAME_OVER;
        if (between_games) {
            game.set_handling(chosen);
            EXPECT_EQ(game.handling(), chosen);
            EXPECT_EQ(game.gravity().soft_drop_factor(), 5);
        } else {
            const Snapshot before = snapshot(game);
            EXPECT_THROW(game.set_handling(chosen), std::logic_error) << name(state);
            EXPECT_EQ(snapshot(game), before);
        }
    }
    for (const input::Handling bad : {input::Handling{-1, 50, 20}, input::Handling{170, -1, 20},
                                      input::Handling{170, 50, -1}}) {
        Game game(5);
        const Snapshot before = snapshot(game);
        EXPECT_THROW(game.set_handling(bad), std::invalid_argument);
        EXPECT_EQ(snapshot(game), before);
        EXPECT_EQ(game.gravity().soft_drop_factor(), gravity::SOFT_DROP_MULTIPLIER);
    }
}

TEST(Game, ALandedPieceKeepsNoFallSoASlideOffALedgeFallsFromZero) {
    // From level 8 on, one tick under soft drop is more than a row's worth, so a piece
    // resting under soft drop tries a row every tick and must throw the surplus away.
    struct Case {
        std::int64_t level;
        int rows_on_the_slide_tick;  // what one tick of soft drop buys from zero
    };
    for (const Case& c : std::vector<Case>{{8, 1}, {13, 2}, {16, 3}, {25, 3}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        Game game(17);
        start(game);
        play_at_level(game, c.level);
        const std::int64_t score_before = game.score();
        // A two-cell ledge under the O's left column; the O enters over columns 5 and 6.
        GameTestAccess::board(game).set_cell(10, 4, PieceKind::L);
        GameTestAccess::board(game).set_cell(10, 5, PieceKind::L);
        GameTestAccess::respawn(game, PieceKind::O);
        key_down(game, SDLK_DOWN);
        int t = 0;
        while (game.active().piece()->row < 8) {
            game.tick();
            ASSERT_LT(++t, 20);
        }
        // Resting on the ledge until the tick it would lock on, which the slide pre-empts.
        std::vector<std::int64_t> fall_while_resting;
        for (int rest = 1; rest < 29; ++rest) {
            game.tick();
            ASSERT_EQ(game.active().piece()->row, 8);
            fall_while_resting.push_back(game.gravity().fall_accumulator());
        }
        EXPECT_EQ(fall_while_resting, std::vector<std::int64_t>(28, 0));
        game.input().inject(Action::MOVE_RIGHT);
        game.tick();
        ASSERT_TRUE(game.active().piece().has_value()) << "the slide comes before the lock";
        EXPECT_EQ(game.active().piece()->col, 6);
        EXPECT_EQ(game.active().piece()->row, 8 + c.rows_on_the_slide_tick);
        while (game.board().get_cell(25, 7) == std::nullopt) {
            game.tick();
        }
        EXPECT_EQ(game.score() - score_before, 23) << "every row fell under soft drop";
    }
}

// ---- A piece that leaves the ground and lands again ---------------------------------

bool resting(const Game& game) {
    return game.active().landing_row() == game.active().piece()->row;
}

// A two-cell ledge under the O's spawn columns (5 and 6) with its edge at column 5, and
// one row below it, to the right, a step for the O to land on once it slides off.
void lay_ledge_and_step(Board& board) {
    for (const auto& [row, col] : {std::pair{10, 4}, {10, 5}, {11, 6}, {11, 7}, {11, 8}}) {
        board.set_cell(row, col, PieceKind::L);
    }
}

// Runs ticks until the falling piece locks, doing `before_tick` ahead of each; returns the
// tick of the landing (the first that ends with the piece resting) and the tick of the
// lock, both counted from 1.
std::pair<int, int> land_and_lock(Game& game, const std::function<void()>& before_tick = {}) {
    const std::size_t cells_before = game.board().occupied_cells().size();
    int landed = 0;
    for (int t = 1; t <= 600; ++t) {
        if (before_tick) {
            before_tick();
        }
        game.tick();
        if (game.board().occupied_cells().size() != cells_before) {
            return {landed, t};
        }
        if (landed == 0 && resting(game)) {
            landed = t;
        }
    }
    ADD_FAILURE() << "no lock in 600 ticks";
    return {landed, 0};
}

TEST(Game, APieceThatLeavesTheGroundWaitsAWholeLockDelayFromItsNewLanding) {
    // The piece rests on its first support until one tick before it would lock; then a
    // slide off a ledge or a turn kicked upwards lifts it, and it lands one row lower.
    // Under soft drop at level 16 it lands again within the very tick that lifted it, so
    // only the lift itself can have cleared the lock time it had used.
    struct Lift {
        const char* label;
        PieceKind kind;
        std::function<void(Board&)> lay_out;
        std::function<void(active::ActiveController&)> place;  // onto its first support
        Action action;
        CellPos lands_on;  // a cell of the piece once it is down on its second support
    };
    const std::vector<Lift> lifts = {
        {"slid off a ledge", PieceKind::O, lay_ledge_and_step,
         [](active::ActiveController& active) {
             while (active.step_down()) {
             }
         },
         Action::MOVE_RIGHT, {10, 7}},
        // A T standing upright in a notch two cells deep: turning it flat finds no room
        // in the notch and is kicked two rows up, onto the notch's shoulders.
        {"turned up out of a notch", PieceKind::T,
         [](Board& board) {
             for (const auto& [row, col] : {std::pair{24, 4}, {25, 4}, {24, 7}, {25, 7}}) {
                 board.set_cell(row, col, PieceKind::L);
             }
         },
         [](active::ActiveController& active) {
             ASSERT_TRUE(active.rotate(rotation::RotationDirection::CW));
             while (active.step_down()) {
             }
             ASSERT_EQ(active.piece()->row, 23);
         },
         Action::ROTATE_CCW, {23, 4}},
    };
    struct Fall {
        std::int64_t level;
        bool soft;
    };
    for (const Lift& lift : lifts) {
        for (const Fall gravity : {Fall{1, false}, Fall{16, true}}) {
            SCOPED_TRACE(std::string(lift.label) + ", level " + std::to_string(gravity.level) +
                         (gravity.soft ? ", soft drop" : ""));
            Game game(5);
            start(game);
            play_at_level(game, gravity.level);
            lift.lay_out(GameTestAccess::board(game));
            GameTestAccess::respawn(game, lift.kind);
            lift.place(GameTestAccess::active(game));
            if (gravity.soft) {
                key_down(game, SDLK_DOWN);
            }
            for (int t = 1; t < 30; ++t) {
                game.tick();
                ASSERT_TRUE(game.active().piece().has_value() && resting(game)) << t;
            }
            game.input().inject(lift.action);
            const auto [landed, locked] = land_and_lock(game);
            ASSERT_GT(landed, 0) << "it came to rest again";
            EXPECT_EQ(locked, landed + 29) << "the landing tick counts as the first of 30";
            EXPECT_EQ(game.board().get_cell(lift.lands_on.row, lift.lands_on.col), lift.kind)
                << "locked on its second support";
        }
    }
}

TEST(Game, ResetsSpentBeforeALiftOffAreNotGivenBack) {
    // An O wiggles on a ledge, one move a tick, slides off onto the step and is wiggled
    // there every tick until it locks: only the resets it had left postpone the lock, and
    // the slide itself spends none.
    struct Case {
        int wiggles_on_ledge;
        int resets_left;
    };
    for (const Case c : {Case{0, 15}, Case{8, 7}, Case{15, 0}, Case{20, 0}}) {
        SCOPED_TRACE(std::to_string(c.wiggles_on_ledge) + " moves on the ledge");
        Game game(5);
        start(game);
        lay_ledge_and_step(GameTestAccess::board(game));
        GameTestAccess::respawn(game, PieceKind::O);
        while (GameTestAccess::active(game).step_down()) {
        }
        for (int i = 0; i < c.wiggles_on_ledge; ++i) {
            game.input().inject(i % 2 == 0 ? Action::MOVE_LEFT : Action::MOVE_RIGHT);
            game.tick();
            ASSERT_TRUE(resting(game)) << "still on the ledge";
        }
        // Off the edge, from column 5 (column 4 after an odd count of wiggles).
        while (game.active().piece()->col < 6) {
            game.input().inject(Action::MOVE_RIGHT);
            game.tick();
        }
        const auto [landed, locked] = land_and_lock(game, [&game] {
            if (resting(game)) {  // on the step: between columns 6 and 7
                game.input().inject(game.active().piece()->col == 6 ? Action::MOVE_RIGHT
                                                                    : Action::MOVE_LEFT);
            }
        });
        ASSERT_GT(landed, 0);
        EXPECT_EQ(locked, landed + c.resets_left + 29);
    }
}

TEST(Game, ActionsDrainedWithAPauseOrATopOutDoNotOutliveIt) {
    // The keys go down in one frame of one tick; the next frame brings the game back
    // (P resumes, Return restarts), then a few quiet ticks run.
    struct Case {
        const char* label;
        std::vector<SDL_Keycode> keys;
        bool block_the_spawn_rows;
        GameState after;
        int col_shift;  // of the piece that plays on, from its spawn column
    };
    const std::vector<Case> cases = {
        {"hard drop, then pause", {SDLK_SPACE, SDLK_p}, false, GameState::PAUSED, 0},
        {"pause, then hard drop", {SDLK_p, SDLK_SPACE}, false, GameState::PAUSED, 0},
        {"move, then pause", {SDLK_LEFT, SDLK_p}, false, GameState::PAUSED, -1},
        {"pause, then move", {SDLK_p, SDLK_RIGHT}, false, GameState::PAUSED, 0},
        {"pause, then turn and hold", {SDLK_ESCAPE, SDLK_UP, SDLK_c}, false, GameState::PAUSED, 0},
        {"both pause keys pause once", {SDLK_p, SDLK_ESCAPE}, false, GameState::PAUSED, 0},
        {"hard drop, then a hold that tops out",
         {SDLK_SPACE, SDLK_c},
         true,
         GameState::GAME_OVER,
         0},
    };
    const double one_tick = 1000.0 / gravity::SIM_TICK_HZ;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Game game(23);
        start(game);
        GameTestAccess::respawn(game, PieceKind::T);
        if (c.block_the_spawn_rows) {
            for (int col = 0; col < board::BOARD_COLS; ++col) {
                GameTestAccess::board(game).set_cell(2, col, PieceKind::Z);
            }
        }
        const ActivePiece before = *game.active().piece();
        std::vector<InputEvent> downs;
        std::vector<InputEvent> ups;
        for (SDL_Keycode key : c.keys) {
            downs.push_back({SDL_KEYDOWN, key});
            ups.push_back({SDL_KEYUP, key});
        }
        ASSERT_EQ(frame(game, downs, one_tick), 1);
        ASSERT_EQ(game.state(), c.after);
        if (c.after == GameState::PAUSED) {
            EXPECT_FALSE(game.hard_drop_armed());
            EXPECT_EQ(game.active().piece()->row, before.row) << "no drop on the pausing tick";
            EXPECT_EQ(game.active().piece()->col, before.col + c.col_shift);
            EXPECT_EQ(game.gravity().fall_accumulator(), 0) << "no gravity on the pausing tick";
        }
        ups.push_back({SDL_KEYDOWN, c.after == GameState::PAUSED ? SDLK_p : SDLK_RETURN});
        frame(game, ups, one_tick);
        ASSERT_EQ(game.state(), GameState::PLAYING);
        for (int f = 0; f < 10; ++f) {
            frame(game, {}, one_tick);
        }
        ASSERT_TRUE(game.active().piece().has_value());
        const ActivePiece& now = *game.active().piece();
        const ActivePiece expected =
            c.after == GameState::PAUSED
                ? ActivePiece{before.kind, before.rotation, before.row, before.col + c.col_shift}
                : ActivePiece{now.kind, Rotation::SPAWN, pieces::SPAWN_ROW,
                              pieces::spawn_col(now.kind)};
        EXPECT_EQ(now, expected);
        EXPECT_TRUE(game.board().occupied_cells().empty()) << "nothing was dropped";
        EXPECT_EQ(game.score(), 0);
        EXPECT_EQ(game.hold(), randomizer::HoldSlot{});
    }
}

TEST(Game, EveryNewPieceStartsWithAFreshLockWindowAndAllResets) {
    // An O rests on the floor, spends resets and lock time, then gives way to the next
    // piece in each of the three ways a piece can go.
    const std::vector<std::pair<const char*, std::function<void(Game&)>>> endings = {
        {"locked by gravity",
         [](Game& game) {
             while (!game.board().get_cell(25, 5).has_value()) {
                 game.tick();
             }
         }},
        {"hard-dropped", hard_drop_now},
        {"held", [](Game& game) { ASSERT_TRUE(game.hold_piece()); }},
    };
    for (const auto& [label, end_piece] : endings) {
        SCOPED_TRACE(label);
        Game game(31);
        start(game);
        GameTestAccess::respawn(game, PieceKind::O);
        while (GameTestAccess::active(game).step_down()) {
        }
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(game.dispatch(i % 2 == 0 ? Action::MOVE_LEFT : Action::MOVE_RIGHT));
            game.tick();
        }
        ASSERT_EQ(game.gravity().reset_count(), 6);
        ASSERT_GT(game.gravity().lock_accumulator(), 0);
        end_piece(game);
        ASSERT_EQ(game.state(), GameState::PLAYING);
        ASSERT_EQ(game.active().piece()->row, pieces::SPAWN_ROW);
        EXPECT_EQ(game.gravity().reset_count(), 0);
        EXPECT_EQ(game.gravity().lock_accumulator(), 0);
        EXPECT_EQ(game.gravity().fall_accumulator(), 0);
    }
}

// A scripted game fed through key events: start, play, pause, resume, top out, restart.
std::vector<std::vector<InputEvent>> whole_game_script() {
    std::vector<std::vector<InputEvent>> frames(2400);
    auto tap = [&](std::size_t at, SDL_Keycode key, std::size_t length = 2) {
        frames[at].push_back({SDL_KEYDOWN, key});
        frames[at + length].push_back({SDL_KEYUP, key});
    };
    tap(5, SDLK_RETURN);
    std::uint32_t lcg = 12345;
    const std::vector<SDL_Keycode> play_keys = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_z,
                                                SDLK_c,    SDLK_DOWN,  SDLK_a,  SDLK_d};
    for (std::size_t at = 20; at < 2300; at += 9) {
        lcg = lcg * 1103515245u + 12345u;
        const SDL_Keycode key = play_keys[(lcg >> 16) % play_keys.size()];
        tap(at, key, 1 + (lcg >> 8) % 20);
        if (at % 4 == 0)
            tap(at + 3, SDLK_SPACE, 1);
    }
    tap(400, SDLK_p);
    tap(460, SDLK_ESCAPE);
    for (std::size_t at = 1200; at < 2300; at += 150)
        tap(at, SDLK_RETURN);
    frames[2390].push_back({SDL_QUIT, SDLK_UNKNOWN});
    return frames;
}

TEST(Game, AScriptedGameReplaysTickForTick) {
    const auto script = whole_game_script();
    Game first(2024);
    Game second(2024);
    std::set<GameState> seen;
    int restarts = 0;
    GameState previous = first.state();
    for (std::size_t f = 0; f < script.size(); ++f) {
        // One tick per frame, so the games are compared tick for tick, except for one
        // long stall that runs the most ticks a frame may.
        const double dt = f == 700 ? 400 : 1000.0 / gravity::SIM_TICK_HZ;
        const int ticks_first = frame(first, script[f], dt);
        const int ticks_second = frame(second, script[f], dt);
        ASSERT_EQ(ticks_first, f == 700 ? MAX_TICKS_PER_FRAME : 1) << "frame " << f;
        ASSERT_EQ(ticks_first, ticks_second);
        ASSERT_EQ(snapshot(first), snapshot(second)) << "frame " << f;
        seen.insert(first.state());
        if (previous == GameState::GAME_OVER && first.state() == GameState::PLAYING)
            ++restarts;
        previous = first.state();
    }
    EXPECT_EQ(seen.size(), 4u) << "the script visits every state";
    EXPECT_GE(restarts, 1);
    EXPECT_TRUE(first.quit_requested());
}

}  // namespace
}  // namespace ntk::game

namespace ntk::game {
namespace {

// The clear that sets up a four-row clear with a standing I: rows 2 to 25 full but for
// the last column.
void fill_all_but_last_column(Game& game) {
    Board& board = GameTestAccess::board(game);
    board.clear_all();
    for (int row = 2; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS - 1; ++col) {
            board.set_cell(row, col, PieceKind::O);
        }
    }
}

TEST(GameRun, AFourRowClearEndsASprintOnlyWhenItReachesFortyAndNoModeButTheSprintLevelsUp) {
    struct Case {
        run::Mode mode;
        std::int64_t lines_before;
        bool ends;
        std::int64_t level_after;
    };
    // Started at level 3 with 28 lines credited: four more reach level 4 unless it is fixed.
    const Case cases[] = {
        {run::Mode::SPRINT, 36, true, 3},  {run::Mode::SPRINT, 38, true, 3},
        {run::Mode::SPRINT, 35, false, 3}, {run::Mode::MARATHON, 36, false, 4},
        {run::Mode::ULTRA, 36, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(run::name(c.mode)) + " " + std::to_string(c.lines_before));
        Game game(6);
        game.set_mode(c.mode);
        start(game);
        game.set_start_level(3, 28);
        GameTestAccess::run(game).lines = c.lines_before;
        stand_i_in_last_column(game);
        fill_all_but_last_column(game);
        hard_drop_now(game);
        EXPECT_EQ(game.run().lines, c.lines_before + 4);
        EXPECT_EQ(game.run().pieces, 1);
        EXPECT_EQ(game.run().finished, c.ends);
        EXPECT_EQ(game.state(), c.ends ? GameState::GAME_OVER : GameState::PLAYING);
        EXPECT_EQ(game.active().piece().has_value(), !c.ends) << "no piece follows the end";
        EXPECT_EQ(game.level(), c.level_after);
        EXPECT_EQ(game.lines(), 32);
    }
}

TEST(GameRun, AnUltraPlaysExactlyItsTicksAndThePausedOnesDoNotCount) {
    for (const run::Mode mode : run::ALL_MODES) {
        SCOPED_TRACE(std::string(run::name(mode)));
        Game game(2);
        game.set_mode(mode);
        start(game);
        GameTestAccess::run(game).ticks = run::ULTRA_TICKS - 2;
        game.tick();
        ASSERT_TRUE(game.dispatch(Action::PAUSE));
        game.tick();
        EXPECT_EQ(game.run().ticks, run::ULTRA_TICKS - 1);
        ASSERT_TRUE(game.dispatch(Action::PAUSE));
        game.tick();
        const bool ultra = mode == run::Mode::ULTRA;
        EXPECT_EQ(game.run().ticks, run::ULTRA_TICKS);
        EXPECT_EQ(game.state(), ultra ? GameState::GAME_OVER : GameState::PLAYING);
        EXPECT_EQ(game.run().finished, ultra);
        game.tick();
        EXPECT_EQ(game.run().ticks, run::ULTRA_TICKS + (ultra ? 0 : 1));
    }
}

TEST(GameRun, TheModeChangesOnlyBetweenGamesAndARestartKeepsItWithAFreshCount) {
    Game game(5);
    game.set_mode(run::Mode::ULTRA);
    start(game);
    EXPECT_THROW(game.set_mode(run::Mode::SPRINT), std::logic_error);
    hard_drop_now(game);
    ASSERT_TRUE(game.dispatch(Action::PAUSE));
    EXPECT_THROW(game.set_mode(run::Mode::SPRINT), std::logic_error);
    EXPECT_EQ(game.mode(), run::Mode::ULTRA);
    ASSERT_TRUE(game.dispatch(Action::PAUSE));
    play_until_top_out(game);
    EXPECT_FALSE(game.run().finished);
    EXPECT_GT(game.run().pieces, 1);
    ASSERT_TRUE(game.dispatch(Action::RESTART));
    EXPECT_EQ(game.run(), (run::RunStats{.mode = run::Mode::ULTRA}));
}

}  // namespace
}  // namespace ntk::game
