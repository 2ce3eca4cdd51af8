#include "rules/game.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "tests/game_test_access.hpp"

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

TEST(Game, DispatchAcceptsExactlySixteenPairsAndRefusalsChangeNothing) {
    // Rows: TITLE, PLAYING, PAUSED, GAME_OVER; columns in Action order.
    const std::array<std::array<int, 12>, 4> accepted = {{
        // ML MR SON SOFF HD CW CCW HOLD START PAUSE RESTART QUIT
        {{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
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
    EXPECT_EQ(total, 16);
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
    EXPECT_EQ(game.score_state(), scoring::ScoreState{});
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
