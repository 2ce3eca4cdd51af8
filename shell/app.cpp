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

}  // namespace ntk::app
