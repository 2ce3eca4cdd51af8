#pragma once
// The authoritative game: the four-state machine, the order of the steps inside one
// simulation tick, and the conversion of frame time into whole ticks. It reads no
// clock; its state is a function of the seed, the ticks run and the action stream.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "rules/active.hpp"
#include "rules/board.hpp"
#include "rules/gravity.hpp"
#include "rules/input.hpp"
#include "rules/randomizer.hpp"
#include "rules/run.hpp"
#include "rules/scoring.hpp"

namespace ntk::game {

using input::Action;

enum class GameState { TITLE, PLAYING, PAUSED, GAME_OVER };

inline constexpr std::array<GameState, 4> ALL_STATES = {GameState::TITLE, GameState::PLAYING,
                                                        GameState::PAUSED, GameState::GAME_OVER};

// "TITLE", "PLAYING", "PAUSED", "GAME_OVER".
std::string_view name(GameState state);

struct Transition {
    GameState from;
    Action action;
    GameState to;
};

// The action-keyed transitions; the top-out (PLAYING to GAME_OVER) has no action. Enter
// asks for RESTART on every screen, so only the game-over card may take it; a new run in
// one key has an action of its own, which play and a pause take as well.
inline constexpr std::array<Transition, 7> LEGAL_TRANSITIONS = {{
    {GameState::TITLE, Action::START, GameState::PLAYING},
    {GameState::PLAYING, Action::PAUSE, GameState::PAUSED},
    {GameState::PAUSED, Action::PAUSE, GameState::PLAYING},
    {GameState::GAME_OVER, Action::RESTART, GameState::PLAYING},
    {GameState::PLAYING, Action::NEW_RUN, GameState::PLAYING},
    {GameState::PAUSED, Action::NEW_RUN, GameState::PLAYING},
    {GameState::GAME_OVER, Action::NEW_RUN, GameState::PLAYING},
}};

// Whether the action, accepted, begins a fresh run.
bool begins_a_run(Action action);

inline constexpr int MAX_FRAME_DT_MS = 250;
// Derived in integers: truncating 250 / 16.666... in floating point gives 14.
inline constexpr int MAX_TICKS_PER_FRAME = MAX_FRAME_DT_MS * gravity::SIM_TICK_HZ / 1000;

// Whether dispatch would accept the action in the state (QUIT always is).
bool is_accepted(GameState state, Action action);

class Game {
  public:
    // With a seed every restart replays the same sequence; none deals each run from a
    // seed of its own, drawn afresh.
    explicit Game(std::optional<std::uint64_t> seed = std::nullopt);

    // The piece source and the gravity hold references into this object.
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    GameState state() const { return state_; }
    std::int64_t score() const { return score_.score; }
    std::int64_t level() const { return score_.level; }
    std::int64_t lines() const { return score_.lines; }
    const scoring::ScoreState& score_state() const { return score_; }
    const Board& board() const { return board_; }
    const active::ActiveController& active() const { return active_; }
    const randomizer::HoldSlot& hold() const { return hold_; }
    std::vector<PieceKind> next_queue() const { return bag_.peek(); }
    input::InputController& input() { return input_; }
    const input::InputController& input() const { return input_; }
    const gravity::Gravity& gravity() const { return gravity_; }
    bool quit_requested() const { return quit_requested_; }
    bool hard_drop_armed() const { return hard_drop_armed_; }
    // Time not yet run, in units of 1/SIM_TICK_HZ ms (one tick is 1000 units).
    double frame_accumulator() const { return frame_units_; }
    std::optional<std::uint64_t> seed() const { return seed_; }
    // The seed the run in play was dealt from: the game's own when it has one, else one
    // drawn afresh for each run, so that any run can be dealt again.
    std::uint64_t run_seed() const { return run_seed_; }
    run::Mode mode() const { return run_.mode; }
    // The run in play (or the last one): its ticks, pieces, lines and whether it ended.
    const run::RunStats& run() const { return run_; }
    // How many runs have begun: what tells a run begun again in play from the one before.
    std::int64_t runs_begun() const { return runs_begun_; }
    // The run's result as its mode ranks it: its ticks and its score.
    run::Result result() const { return {run_.mode, run_.ticks, score_.score}; }

    // The one write from outside: the start level chosen for this game, with the lines
    // that level implies. Both fields are written together, and only a pair that
    // level_for_lines relates is accepted (invalid_argument otherwise). Every later run
    // begins at it too, so a run begun again in the middle of play keeps its level.
    void set_start_level(std::int64_t level, std::int64_t lines);

    const input::Handling& handling() const { return input_.handling(); }
    // The player's handling, for the games to come: the input controller takes the
    // auto-shift's delay and interval (forgetting the keys it held), gravity the soft
    // drop's factor. Raises invalid_argument for a negative value, and logic_error while a
    // game is in play or paused, whose piece has time counted in the old units; nothing
    // changes then.
    void set_handling(const input::Handling& handling);
    // The mode of the games to come; like the handling, it changes only between games
    // (logic_error while one is in play or paused).
    void set_mode(run::Mode mode);

    // True when the action is permitted in the current state; a refusal changes nothing.
    bool dispatch(Action action);
    // False for an ordinary refusal (not playing, no piece, slot locked).
    bool hold_piece();
    // Exactly one simulation tick; does nothing outside PLAYING.
    void tick();
    // Runs the whole ticks that dt_ms of frame time buys (at most MAX_TICKS_PER_FRAME),
    // carrying the remainder; returns how many ran.
    int advance(double dt_ms);

  private:
    PieceKind next_piece_for_spawn();
    void reset();
    void apply_play_action(Action action);
    void after_lock();
    void spawn_or_top_out();
    // A sprint or ultra that has met its end stops as a top-out would, marked finished.
    bool finish_if_ended();
    void refuse_during_a_game(std::string_view what) const;

    // Lets the tests lay out a board or a piece that play could only reach slowly.
    friend struct GameTestAccess;

    std::optional<std::uint64_t> seed_;
    std::int64_t start_level_ = scoring::STARTING_LEVEL;
    std::int64_t start_lines_ = 0;
    std::int64_t runs_begun_ = 0;
    std::uint64_t run_seed_ = 0;
    Board board_;
    randomizer::SevenBag bag_;
    randomizer::HoldSlot hold_;
    scoring::ScoreState score_;
    run::RunStats run_;
    input::InputController input_;
    std::optional<PieceKind> pending_kind_;
    bool hard_drop_armed_ = false;
    active::ActiveController active_;
    gravity::Gravity gravity_;
    GameState state_ = GameState::TITLE;
    bool quit_requested_ = false;
    double frame_units_ = 0.0;
};

}  // namespace ntk::game
