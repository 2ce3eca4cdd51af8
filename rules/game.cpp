#include "rules/game.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "rules/errors.hpp"

namespace ntk::game {

namespace {

// Frame accumulator units per tick: the accumulator counts 1/SIM_TICK_HZ ms.
constexpr double TICK_UNITS = 1000.0;

std::optional<GameState> transition_target(GameState state, Action action) {
    for (const Transition& transition : LEGAL_TRANSITIONS) {
        if (transition.from == state && transition.action == action) {
            return transition.to;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view name(GameState state) {
    switch (state) {
        case GameState::TITLE:
            return "TITLE";
        case GameState::PLAYING:
            return "PLAYING";
        case GameState::PAUSED:
            return "PAUSED";
        case GameState::GAME_OVER:
            return "GAME_OVER";
    }
    throw LookupError("no game state with value " + std::to_string(static_cast<int>(state)));
}

bool begins_a_run(Action action) {
    return action == Action::START || action == Action::RESTART || action == Action::NEW_RUN;
}

bool is_accepted(GameState state, Action action) {
    return action == Action::QUIT || transition_target(state, action).has_value() ||
           (state == GameState::PLAYING && input::is_play_action(action));
}

Game::Game(std::optional<std::uint64_t> seed)
    : seed_(seed),
      bag_(seed),
      active_(board_, [this] { return next_piece_for_spawn(); }),
      gravity_(active_) {}

PieceKind Game::next_piece_for_spawn() {
    // A hold exchange primes exactly one spawn; a kind left behind would deal forever.
    if (pending_kind_) {
        const PieceKind kind = *pending_kind_;
        pending_kind_.reset();
        return kind;
    }
    return bag_.next_piece();
}

void Game::set_start_level(std::int64_t level, std::int64_t lines) {
    if (lines < 0 || scoring::level_for_lines(lines) != level) {
        throw std::invalid_argument("start level " + std::to_string(level) + " and lines " +
                                    std::to_string(lines) +
                                    " are not a pair that level_for_lines relates");
    }
    score_.lines = lines;
    score_.level = level;
    start_level_ = level;
    start_lines_ = lines;
}

void Game::refuse_during_a_game(std::string_view what) const {
    if (state_ == GameState::PLAYING || state_ == GameState::PAUSED) {
        throw std::logic_error(std::string(what) + " changes only between games; the state is " +
                               std::string(name(state_)));
    }
}

void Game::set_mode(run::Mode mode) {
    refuse_during_a_game("the mode");
    run_.mode = mode;
}

void Game::set_handling(const input::Handling& handling) {
    refuse_during_a_game("the handling");
    // Checked whole before anything changes.
    input::InputController input(input_.key_map(), handling);
    gravity_.set_soft_drop_factor(handling.soft_drop_factor);
    input_ = std::move(input);
}

bool Game::dispatch(Action action) {
    if (action == Action::QUIT) {
        quit_requested_ = true;
        return true;
    }
    if (const std::optional<GameState> target = transition_target(state_, action)) {
        if (*target == GameState::PAUSED) {
            input_.reset();
            hard_drop_armed_ = false;
            state_ = *target;
        } else {
            state_ = *target;
            if (begins_a_run(action)) {
                reset();
            }
        }
        return true;
    }
    if (state_ == GameState::PLAYING && input::is_play_action(action)) {
        apply_play_action(action);
        return true;
    }
    return false;
}

void Game::reset() {
    board_.clear_all();
    score_.reset();
    score_.lines = start_lines_;
    score_.level = start_level_;
    run_ = run::RunStats{.mode = run_.mode};
    ++runs_begun_;
    hold_.clear();
    run_seed_ = seed_ ? *seed_ : randomizer::fresh_seed();
    bag_.reset(run_seed_);
    input_.reset();
    pending_kind_.reset();
    hard_drop_armed_ = false;
    gravity_.reset_for_new_piece();
    frame_units_ = 0.0;
    // On an empty board every kind's spawn cells are free, so this always succeeds.
    active_.spawn();
}

void Game::apply_play_action(Action action) {
    bool changed = false;
    switch (action) {
        case Action::MOVE_LEFT:
            changed = active_.move(-1);
            break;
        case Action::MOVE_RIGHT:
            changed = active_.move(+1);
            break;
        case Action::ROTATE_CW:
            changed = active_.rotate(rotation::RotationDirection::CW);
            break;
        case Action::ROTATE_CCW:
            changed = active_.rotate(rotation::RotationDirection::CCW);
            break;
        case Action::HOLD:
            hold_piece();
            break;
        // The drop waits for the drop step, after every action of the tick.
        case Action::HARD_DROP:
            hard_drop_armed_ = true;
            break;
        // Soft drop acts through the input controller's flag, read by the gravity step.
        default:
            break;
    }
    // A refused move or turn resets nothing, so tapping a wall cannot stall a lock.
    if (changed) {
        gravity_.notify_move_or_rotate();
    }
}

bool Game::hold_piece() {
    if (state_ != GameState::PLAYING || !active_.piece() || hold_.locked()) {
        return false;
    }
    if (const std::optional<PieceKind> held = hold_.swap(active_.piece()->kind)) {
        pending_kind_ = held;
    }
    gravity_.reset_for_new_piece();
    spawn_or_top_out();
    return true;
}

void Game::spawn_or_top_out() {
    if (!active_.spawn()) {
        state_ = GameState::GAME_OVER;
    }
}

bool Game::finish_if_ended() {
    if (!run::reached_end(run_)) {
        return false;
    }
    run_.finished = true;
    state_ = GameState::GAME_OVER;
    return true;
}

void Game::after_lock() {
    ++run_.pieces;
    const std::vector<int> rows = scoring::complete_rows(board_);
    if (!rows.empty()) {
        scoring::collapse_rows(board_, rows);
        // A sprint is raced at the speed it started at.
        score_.apply_line_clear(static_cast<int>(rows.size()), run_.mode != run::Mode::SPRINT);
        run_.lines += static_cast<std::int64_t>(rows.size());
    }
    // The sprint's last line ends it at once: no piece follows to top out on.
    if (finish_if_ended()) {
        return;
    }
    hold_.release();
    gravity_.reset_for_new_piece();
    spawn_or_top_out();
}

void Game::tick() {
    if (state_ != GameState::PLAYING) {
        return;
    }
    ++run_.ticks;
    for (Action action : input_.tick()) {
        // A run begun again plays nothing of this tick; advance() starts it on the next frame.
        if (dispatch(action) && action == Action::NEW_RUN) {
            return;
        }
        if (state_ != GameState::PLAYING) {
            return;
        }
    }
    bool locked = false;
    if (hard_drop_armed_) {
        hard_drop_armed_ = false;
        score_.apply_hard_drop(gravity_.hard_drop());
        locked = true;
    } else {
        const bool soft = input_.soft_drop_held();
        const gravity::GravityResult result = gravity_.tick(score_.level, soft);
        if (soft && result.rows_fallen > 0) {
            score_.apply_soft_drop(result.rows_fallen);
        }
        locked = result.locked;
    }
    if (locked) {
        after_lock();
    }
    if (state_ == GameState::PLAYING) {
        finish_if_ended();
    }
}

int Game::advance(double dt_ms) {
    const double dt = std::min(dt_ms, static_cast<double>(MAX_FRAME_DT_MS));
    double units = frame_units_ + dt * gravity::SIM_TICK_HZ;
    int ticks = 0;
    while (units >= TICK_UNITS && ticks < MAX_TICKS_PER_FRAME) {
        units -= TICK_UNITS;
        const std::int64_t runs = runs_begun_;
        tick();
        ++ticks;
        if (runs_begun_ != runs) {
            // A run begun again in play takes none of the frame's time left over: it
            // starts on the next frame with no time owed, as one begun on a card or the
            // title starts on its own frame, so a recording of it can begin from the title.
            frame_units_ = 0.0;
            return ticks;
        }
    }
    frame_units_ = units;
    return ticks;
}

}  // namespace ntk::game
