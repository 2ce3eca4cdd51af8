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

bool began_a_game(const Observation& before, const Observation& after) {
    return !in_a_game(before.state) && in_a_game(after.state);
}

bool locked(const Observation& before, const Observation& after) {
    return after.board != before.board || after.lines != before.lines;
}

bool held(const Observation& before, const Observation& after) {
    return after.hold_kind != before.hold_kind || (after.hold_locked && !before.hold_locked);
}

// The piece before is the piece after: nothing locked, nothing was held, and it is there.
bool same_piece(const Observation& before, const Observation& after) {
    return before.piece && after.piece && before.piece->kind == after.piece->kind &&
           !locked(before, after) && !held(before, after);
}

// Only a hard drop locks a piece that was in the air: a lock under gravity needs the
// piece on the ground for longer than one frame can run.
std::optional<int> rows_hard_dropped(const Observation& before, const Observation& after) {
    if (!before.piece || before.landing_row == before.piece->row || !locked(before, after)) {
        return std::nullopt;
    }
    return before.landing_row - before.piece->row;
}

void add_piece_sounds(const Observation& before, const Observation& after,
                      std::vector<Sound>& sounds) {
    if (same_piece(before, after)) {
        const ActivePiece& was = *before.piece;
        const ActivePiece& is = *after.piece;
        const bool turned = is.rotation != was.rotation;
        if (!turned && is.col != was.col) {
            sounds.push_back(Sound::MOVE);
        }
        if (turned) {
            sounds.push_back(Sound::ROTATE);
        }
        if (!turned && after.soft_drop && is.row > was.row) {
            sounds.push_back(Sound::SOFT_DROP);
        }
    }
    if (held(before, after)) {
        sounds.push_back(Sound::HOLD);
    }
    if (const std::optional<int> rows = rows_hard_dropped(before, after)) {
        sounds.push_back(sound_names::hard_drop_sound(*rows));
    } else if (locked(before, after)) {
        sounds.push_back(Sound::LOCK);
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
    observation.settings = settings;
    return observation;
}

std::vector<Sound> started(const Observation& before, const Observation& after) {
    std::vector<Sound> sounds;
    if (in_a_game(before.state)) {
        add_piece_sounds(before, after, sounds);
    }
    if (after.state == GameState::GAME_OVER && before.state != GameState::GAME_OVER) {
        sounds.push_back(Sound::GAME_OVER);
    }
    if (before.state == GameState::PLAYING && after.state == GameState::PAUSED) {
        sounds.push_back(Sound::PAUSE);
    }
    if (before.state == GameState::PAUSED && after.state == GameState::PLAYING) {
        sounds.push_back(Sound::RESUME);
    }
    add_menu_sounds(before, after, sounds);
    if (began_a_game(before, after)) {
        sounds.push_back(Sound::MENU_CONFIRM);
    }
    // Several rules may name one sound in a frame (a menu toggle and a start); it starts
    // once, and the list keeps the table's order.
    std::sort(sounds.begin(), sounds.end());
    sounds.erase(std::unique(sounds.begin(), sounds.end()), sounds.end());
    return sounds;
}

}  // namespace ntk::sound_cues
