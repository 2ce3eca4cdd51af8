#pragma once
// Which sound effects a frame starts. The rules publish no events, so the cues are read
// off the difference between the game (with the title menu's settings) before a frame
// and after it, the way the play effects are: a pure function of two snapshots, so a
// replayed game starts the same sounds in the same frames.
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/settings_view.hpp"
#include "audio/sound_names.hpp"
#include "rules/active.hpp"
#include "rules/board.hpp"
#include "rules/game.hpp"

namespace ntk::sound_cues {

using active::ActivePiece;
using sound_names::Sound;

// What the cues need of one moment, copied out of the game and the settings view so it
// can be compared after they have moved on.
struct Observation {
    game::GameState state = game::GameState::TITLE;
    Board board;
    std::int64_t lines = 0;
    std::int64_t level = 0;
    std::optional<ActivePiece> piece;
    int landing_row = 0;  // the origin row the piece would rest on; 0 without a piece
    std::optional<PieceKind> hold_kind;
    bool hold_locked = false;
    bool soft_drop = false;
    std::int64_t run = 0;  // the game's runs_begun
    SettingsView settings;
    friend bool operator==(const Observation&, const Observation&) = default;
};

Observation observe(const game::Game& game, const SettingsView& settings);

// The sounds the change from `before` to `after` starts, each at most once, in the order
// of sound_names::Sound:
//   MOVE, ROTATE      the same piece stands in another column / another rotation (a turn
//                     that kicks the piece aside is a turn, not a move);
//   HOLD              the hold slot took a piece;
//   SOFT_DROP         the same piece went down while soft drop was held;
//   HARD_DROP_...     a piece that was in the air locked (only a hard drop can: a lock
//                     under gravity needs longer on the ground than one frame runs), sized
//                     by the rows it fell; it stands for the lock's own sound;
//   LOCK              any other lock;
//   CLEAR_1..CLEAR_4  rows cleared (more than four in one frame sound as four);
//   LEVEL_UP, GAME_OVER, PAUSE, RESUME;
//   MENU_MOVE         on the title, the selection or the volume stepped;
//   MENU_CONFIRM      a game began (from the title, after a game over, or again from play
//                     or a pause, which is no lock and no resume), or the title menu
//                     switched the music on or off.
// Changes inside one game are heard only while the same game goes on: the frame that
// begins a new one compares a fresh board with the old.
std::vector<Sound> started(const Observation& before, const Observation& after);

}  // namespace ntk::sound_cues
