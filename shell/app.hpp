#pragma once
// The application shell: where the simulation and the window meet.
#include <cstdint>

#include "rules/game.hpp"
#include "rules/scoring.hpp"

namespace ntk::app {

inline constexpr std::int64_t DEFAULT_START_LEVEL = scoring::STARTING_LEVEL;
inline constexpr std::int64_t MIN_START_LEVEL = scoring::STARTING_LEVEL;

// Credits a game that has just been reset with the lines its start level implies, so
// the first clear continues the progression. Returns the lines credited; a level below
// MIN_START_LEVEL raises invalid_argument.
std::int64_t apply_start_level(game::Game& game, std::int64_t level);

}  // namespace ntk::app
