#include "audio/sound_cues.hpp"

#include <algorithm>

namespace ntk::sound_cues {

namespace {

using game::GameState;

// A pause or a resume keeps the game; the title and the game-over card end it, and
// leaving them begins a fresh one.
bool in_a_game(GameState state) {
    return state == GameState::PLAYING || state == GameState::PAUSED;
}

// A run begun again from play or a pause is a fresh game too, not a lock or a resume.
bool began_a_game(const Observation& before, const Observation& after) {
    return in_a_game(after.state) && (!in_a_game(before.state) || after.run != before.run);
}

// A lock changes the board, or clears rows (which can leave it as it was); nothing else in
// a game does. Compared once a frame: the board is the largest part of an observation.
bool locked(const Observation& before, const Observation& after) {
    return after.lines != before.lines || after.board != before.board;
}

bool held(const Observation& before, const Observation& after) {
    return after.hold_kind != before.hold_kind || (after.hold_locked && !before.hold_locked);
}

// The same piece moved, turned or stepped down under soft drop.
void add_steering_sounds(const ActivePiece& was, const ActivePiece& is, bool soft_drop,
                         std::vector<Sound>& sounds) {
    const bool turned = is.rotation != was.rotation;
    if (!turned && is.col != was.col) {
        sounds.push_back(Sound::MOVE);
    }
    if (turned) {
        sounds.push_back(Sound::ROTATE);
    }
    if (!turned && soft_drop && is.row > was.row) {
        sounds.push_back(Sound::SOFT_DROP);
    }
}

// Only a hard drop locks a piece that was in the air: a lock under gravity needs the
// piece on the ground for longer than one frame can run. It falls from its row to the
// row it was to land on.
Sound lock_sound(const Observation& before) {
    if (before.piece && before.landing_row != before.piece->row) {
        return sound_names::hard_drop_sound(before.landing_row - before.piece->row);
    }
    return Sound::LOCK;
}

void add_piece_sounds(const Observation& before, const Observation& after,
                      std::vector<Sound>& sounds) {
    const bool lock = locked(before, after);
    const bool hold = held(before, after);
    // The piece before is the piece after: nothing locked, nothing was held, it is there.
    if (!lock && !hold && before.piece && after.piece && before.piece->kind == after.piece->kind) {
        add_steering_sounds(*before.piece, *after.piece, after.soft_drop, sounds);
    }
    if (hold) {
        sounds.push_back(Sound::HOLD);
    }
    if (lock) {
        sounds.push_back(lock_sound(before));
    }
    if (const std::int64_t cleared = after.lines - before.lines; cleared > 0) {
        sounds.push_back(sound_names::clear_sound(
            static_cast<int>(std::min<std::int64_t>(cleared, 4))));
    }
    if (after.level > before.level) {
        sounds.push_back(Sound::LEVEL_UP);
    }
}

void add_menu_sounds(const Observation& before, const Observation& after,
                     std::vector<Sound>& sounds) {
    if (before.state != GameState::TITLE || after.state != GameState::TITLE) {
        return;
    }
    const SettingsView& was = before.settings;
    const SettingsView& is = after.settings;
    if (is.selected != was.selected || is.volume != was.volume) {
        sounds.push_back(Sound::MENU_MOVE);
    }
    if (is.music_enabled != was.music_enabled) {
        sounds.push_back(Sound::MENU_CONFIRM);
    }
}

}  // namespace

Observation observe(const game::Game& game, const SettingsView& settings) {
    Observation observation;
    observation.state = game.state();
    observation.board = game.board();
    observation.lines = game.lines();
    observation.level = game.level();
    observation.piece = game.active().piece();
    if (observation.piece) {
        observation.landing_row = game.active().landing_row();
    }
    observation.hold_kind = game.hold().kind();
    observation.hold_locked = game.hold().locked();
    observation.soft_drop = game.input().soft_drop_held();
    observation.run = game.runs_begun();
    observation.settings = settings;
    return observation;
}

std::vector<Sound> started(const Observation& before, const Observation& after) {
    std::vector<Sound> sounds;
    const bool began = began_a_game(before, after);
    if (in_a_game(before.state) && !began) {
        add_piece_sounds(before, after, sounds);
    }
    if (after.state == GameState::GAME_OVER && before.state != GameState::GAME_OVER) {
        sounds.push_back(Sound::GAME_OVER);
    }
    if (before.state == GameState::PLAYING && after.state == GameState::PAUSED) {
        sounds.push_back(Sound::PAUSE);
    }
    if (before.state == GameState::PAUSED && after.state == GameState::PLAYING && !began) {
        sounds.push_back(Sound::RESUME);
    }
    add_menu_sounds(before, after, sounds);
    if (began) {
        sounds.push_back(Sound::MENU_CONFIRM);
    }
    // Several rules may name one sound in a frame (a menu toggle and a start); it starts
    // once, and the list keeps the table's order.
    std::sort(sounds.begin(), sounds.end());
    sounds.erase(std::unique(sounds.begin(), sounds.end()), sounds.end());
    return sounds;
}

}  // namespace ntk::sound_cues
