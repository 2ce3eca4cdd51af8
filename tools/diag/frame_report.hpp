#pragma once
// The JSON line that `ntk-diag` prints for a frame: what the game shows after the
// frame's step, keys in a fixed order.
#include <nlohmann/json.hpp>

#include "shell/app.hpp"

namespace ntk::diag {

// The whole line: the game's keys, then its running effects, the settings the player
// sees, what the music is doing and the sounds the frame started.
nlohmann::ordered_json frame_report(std::int64_t frame, const app::Engine& engine);
// The game's own keys, up to "board".
nlohmann::ordered_json game_report(std::int64_t frame, int ticks, const game::Game& game);

// The board as 26 strings, row 0 first: "." for an empty cell, else the kind's letter.
nlohmann::ordered_json board_rows(const Board& board);

}  // namespace ntk::diag
