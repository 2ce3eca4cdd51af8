#pragma once
// The application shell: where the simulation and the window meet.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>

#include "rules/game.hpp"
#include "rules/input.hpp"
#include "rules/scoring.hpp"
#include "screens/effects.hpp"

namespace ntk::app {

inline constexpr std::int64_t DEFAULT_START_LEVEL = scoring::STARTING_LEVEL;
inline constexpr std::int64_t MIN_START_LEVEL = scoring::STARTING_LEVEL;

// Credits a game that has just been reset with the lines its start level implies, so
// the first clear continues the progression. Returns the lines credited; a level below
// MIN_START_LEVEL raises invalid_argument.
std::int64_t apply_start_level(game::Game& game, std::int64_t level);

// One game with its effect driver and the start level it enters play at. Holds no
// surface, clock or loop, so anything that supplies elapsed milliseconds can step it.
class Session {
public:
    explicit Session(std::optional<std::uint64_t> seed = std::nullopt,
                     std::int64_t start_level = DEFAULT_START_LEVEL,
                     std::optional<effects::EffectDriver> effects = std::nullopt);

    game::Game& game() { return game_; }
    const game::Game& game() const { return game_; }
    game::GameState state() const { return game_.state(); }
    bool quit_requested() const { return game_.quit_requested(); }
    const effects::EffectDriver& effects() const { return effects_; }
    std::int64_t start_level() const { return start_level_; }

    // One frame: the events to the input controller (SDL's queue when absent), held
    // keys reconciled (SDL's keyboard when absent), control actions dispatched outside
    // PLAYING, the start level applied to a game that has just begun, then the effect
    // driver's advance. Returns the simulation ticks run.
    int step(double dt_ms, std::optional<std::span<const SDL_Event>> events = std::nullopt,
             const input::PressedKeys* pressed = nullptr);

private:
    // Offers the queued control actions to a game that is not playing; true when a
    // START or RESTART began a fresh game.
    bool dispatch_control_actions();

    game::Game game_;
    effects::EffectDriver effects_;
    std::int64_t start_level_;
};

}  // namespace ntk::app
