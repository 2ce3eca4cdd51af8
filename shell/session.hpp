#pragma once
// One game as the program plays it: the session with its effect driver, and the start
// level a game enters play at.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rules/game.hpp"
#include "rules/input.hpp"
#include "rules/scoring.hpp"
#include "screens/effects.hpp"
#include "shell/scene.hpp"
#include "shell/scenes.hpp"

namespace ntk::app {

inline constexpr std::int64_t DEFAULT_START_LEVEL = scoring::STARTING_LEVEL;
inline constexpr std::int64_t MIN_START_LEVEL = scoring::STARTING_LEVEL;
// The highest start level the command line accepts. Every count a game shows has a field
// of fixed width: the LINES readout holds nine digits of the text face and the pause
// card's state line holds about 27 digits of score, level and lines together. A game
// begun here still has room for ten thousand more lines, all cleared four at a time (the
// fastest the score grows), before any field is outgrown; ten times higher it has not.
// Without the cap a game begun higher could end the program at its first pause or in its
// first ten lines, when a count no longer fits and its drawing is refused.
inline constexpr std::int64_t MAX_START_LEVEL = 100'000;

// The start level given, when it lies in MIN_START_LEVEL..MAX_START_LEVEL; otherwise
// raises invalid_argument "start level must be at least 1; got {level}" or "start level
// must be at most 100000; got {level}".
std::int64_t checked_start_level(std::int64_t level);

// The start level a command line gives as text, for every program that takes one: a
// decimal whole number, a leading sign allowed, checked as above. Raises invalid_argument
// with the message a player is shown, for example "start level must be a whole number;
// got 'ten'"; a number past 64 bits is named as it was typed.
std::int64_t start_level_from_text(const std::string& text);

// The accepted start levels as a help text names them: "from 1 to 100000".
std::string start_level_range();

// Credits a game that has just been reset with the lines its start level implies, so
// the first clear continues the progression. Returns the lines credited; a level below
// MIN_START_LEVEL or above MAX_START_LEVEL raises invalid_argument.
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
    // The scene for the game's current state, reading the live game, timeline and view,
    // with the key legend naming the given keys (the default ones when none are given).
    render::Scene scene(scenes::ViewSource view_source = nullptr,
                        std::optional<render_hud::KeyLegend> legend = std::nullopt) const;
    std::int64_t start_level() const { return start_level_; }

    // One frame: the events to the input controller (SDL's queue when absent), held
    // keys reconciled (SDL's keyboard when absent), control actions dispatched outside
    // PLAYING, the start level applied to a game that has just begun, then the effect
    // driver's advance. Returns the simulation ticks run.
    int step(double dt_ms, std::optional<std::span<const SDL_Event>> events = std::nullopt,
             const input::PressedKeys* pressed = nullptr);

  private:
    // Offers the queued control actions to a game that is not playing; true when one of
    // them began a fresh run.
    bool dispatch_control_actions();

    game::Game game_;
    effects::EffectDriver effects_;
    std::int64_t start_level_;
};

}  // namespace ntk::app
