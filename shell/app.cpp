#include "shell/app.hpp"

#include <stdexcept>
#include <string>

namespace ntk::app {

std::int64_t apply_start_level(game::Game& game, std::int64_t level) {
    if (level < MIN_START_LEVEL) {
        throw std::invalid_argument(
            "start level must be at least " + std::to_string(MIN_START_LEVEL) +
            " (STARTING_LEVEL, the first level of the gravity curve FALL_INTERVAL_MS); got " +
            std::to_string(level));
    }
    // The fewest lines that reach the level.
    const std::int64_t lines = (level - scoring::STARTING_LEVEL) * scoring::LINES_PER_LEVEL;
    game.set_start_level(level, lines);
    return lines;
}

namespace {

std::int64_t checked_start_level(std::int64_t start_level) {
    if (start_level < MIN_START_LEVEL) {
        throw std::invalid_argument("start level must be at least " +
                                    std::to_string(MIN_START_LEVEL) + "; got " +
                                    std::to_string(start_level));
    }
    return start_level;
}

bool begins_a_game(game::GameState before, input::Action action) {
    const bool reset_entry =
        before == game::GameState::TITLE || before == game::GameState::GAME_OVER;
    return reset_entry && (action == input::Action::START || action == input::Action::RESTART);
}

}  // namespace

Session::Session(std::optional<std::uint64_t> seed, std::int64_t start_level,
                 std::optional<effects::EffectDriver> effects)
    : game_(seed),
      effects_(effects ? std::move(*effects) : effects::EffectDriver{}),
      start_level_(checked_start_level(start_level)) {}

bool Session::dispatch_control_actions() {
    bool began = false;
    for (const input::Action action : game_.input().tick()) {
        const game::GameState before = game_.state();
        if (game_.dispatch(action) && begins_a_game(before, action)) {
            began = true;
        }
    }
    return began;
}

int Session::step(double dt_ms, std::optional<std::span<const SDL_Event>> events,
                  const input::PressedKeys* pressed) {
    input::InputController& input = game_.input();
    if (events) {
        for (const SDL_Event& event : *events) {
            input.handle_event(event);
        }
    } else {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            input.handle_event(event);
        }
    }
    if (pressed) {
        input.sync_held_keys(*pressed);
    } else {
        input.sync_held_keys();
    }
    // A game started (or restarted) in this drain enters play at the session's level,
    // even when a pause in the same drain leaves it PAUSED.
    if (game_.state() != game::GameState::PLAYING && dispatch_control_actions()) {
        apply_start_level(game_, start_level_);
    }
    return effects_.advance(game_, dt_ms);
}

}  // namespace ntk::app
