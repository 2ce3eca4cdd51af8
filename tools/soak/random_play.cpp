#include "tools/soak/random_play.hpp"

#include <algorithm>
#include <array>

#include "audio/settings_keys.hpp"

namespace ntk::soak {

namespace {

// A game this long has shown what it can; the player gets careless so another begins.
constexpr std::int64_t PIECES_BEFORE_GIVING_UP = 1500;
// A piece that will not go where it was steered is dropped where it is.
constexpr int FRAMES_BEFORE_DROPPING = 90;

constexpr double FRAME_MS = 1000.0 / 60.0;

constexpr std::array<double, 4> CARELESSNESS = {0.0, 0.03, 0.15, 0.5};

constexpr std::array<SDL_Keycode, 11> SETTINGS_KEYS = {
    SDLK_m,          SDLK_MINUS,       SDLK_KP_MINUS, SDLK_LEFTBRACKET, SDLK_EQUALS,
    SDLK_PLUS,       SDLK_KP_PLUS,     SDLK_RIGHTBRACKET,
    // The title menu's own keys, which pass through as game keys elsewhere.
    SDLK_w,          SDLK_s,           SDLK_d};

template <class Choices>
typename Choices::value_type one_of(const Choices& keys, std::mt19937_64& random) {
    return keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(random)];
}

}  // namespace

RandomPlayer::RandomPlayer(std::uint64_t seed) : random_(seed) {}

bool RandomPlayer::chance(double p) {
    return std::bernoulli_distribution(p)(random_);
}

int RandomPlayer::between(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random_);
}

double RandomPlayer::next_dt() {
    const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    if (roll < 0.97) {
        return FRAME_MS;
    }
    if (roll < 0.995) {
        return FRAME_MS * between(2, 4);  // a dropped frame or two
    }
    return static_cast<double>(between(100, 400));  // a stall, past the advance's clamp
}

app::FrameInput RandomPlayer::next_input(const app::Engine& engine) {
    std::vector<SDL_Event> events = keys_.due_releases();
    const game::Game& game = engine.session().game();
    const game::GameState state = game.state();
    if (state != last_state_) {
        last_state_ = state;
        wait_frames_ = between(5, 90);
    }
    note_game(game);
    switch (state) {
        case game::GameState::TITLE: title_keys(engine, events); break;
        case game::GameState::PLAYING: play_keys(game, events); break;
        case game::GameState::PAUSED: paused_keys(events); break;
        case game::GameState::GAME_OVER: game_over_keys(events); break;
    }
    if (chance(0.0005)) {
        lose_focus();
    }
    keys_.advance();
    return {std::move(events), keys_.pressed()};
}

void RandomPlayer::note_game(const game::Game& game) {
    tally_.max_level = std::max(tally_.max_level, game.level());
    tally_.max_lines = std::max(tally_.max_lines, game.lines());
    tally_.max_score = std::max(tally_.max_score, game.score());
}

void RandomPlayer::title_keys(const app::Engine& engine, std::vector<SDL_Event>& events) {
    if (wait_frames_ > 0) {
        --wait_frames_;
        // Wander the menu, changing the music settings from its rows.
        if (chance(0.05)) {
            keys_.tap(events, one_of(std::array{SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_a,
                                                SDLK_d, SDLK_RETURN},
                                     random_));
            ++tally_.settings_keys;
        }
        return;
    }
    if (keys_.releases_pending()) {
        return;
    }
    // A wander may have opened the options card (its keys may have changed an option,
    // which a player may do too); Escape leaves it for the menu.
    if (engine.screen().options_card) {
        keys_.tap(events, SDLK_ESCAPE);
        return;
    }
    if (engine.controls().menu().selected() != title_menu::MenuItem::BEGIN) {
        keys_.tap(events, SDLK_UP);
        return;
    }
    keys_.tap(events, chance(0.8) ? SDLK_RETURN : SDLK_KP_ENTER);
}

void RandomPlayer::play_keys(const game::Game& game, std::vector<SDL_Event>& events) {
    if (chance(0.002)) {
        keys_.tap(events, chance(0.5) ? SDLK_p : SDLK_ESCAPE);
        ++tally_.pauses;
        return;
    }
    if (chance(0.002)) {
        settings_key(events);
    }
    const std::optional<active::ActivePiece>& piece = game.active().piece();
    if (!piece) {
        return;
    }
    const bool new_piece = !planned_for_ || piece->kind != planned_for_->kind ||
                           piece->row < planned_for_->row;
    if (new_piece) {
        if (pieces_this_game_ == 0) {
            ++tally_.games;
            carelessness_ = one_of(CARELESSNESS, random_);
        }
        ++pieces_this_game_;
        ++tally_.pieces;
        frames_on_piece_ = 0;
        const bool careless =
            pieces_this_game_ > PIECES_BEFORE_GIVING_UP || chance(carelessness_);
        if (careless) {
            const std::vector<autoplay::Placement> all =
                autoplay::reachable_placements(game.board(), *piece);
            target_ = all.empty() ? std::nullopt : std::optional(one_of(all, random_));
        } else {
            target_ = autoplay::best_placement(game.board(), *piece);
        }
    }
    planned_for_ = piece;
    ++frames_on_piece_;
    if (chance(0.03)) {
        fumble(events);
    } else {
        steer(*piece, events);
    }
}

void RandomPlayer::steer(const active::ActivePiece& piece, std::vector<SDL_Event>& events) {
    if (keys_.releases_pending()) {
        return;  // one key at a time, so each tap is seen on its own
    }
    if (!target_ || frames_on_piece_ > FRAMES_BEFORE_DROPPING) {
        keys_.tap(events, SDLK_SPACE);
        return;
    }
    if (piece.rotation != target_->rotation) {
        keys_.tap(events, chance(0.5) ? SDLK_UP : SDLK_x);
    } else if (piece.col < target_->col) {
        keys_.tap(events, chance(0.8) ? SDLK_RIGHT : SDLK_d);
    } else if (piece.col > target_->col) {
        keys_.tap(events, chance(0.8) ? SDLK_LEFT : SDLK_a);
    } else if (chance(0.1)) {
        keys_.hold(events, chance(0.5) ? SDLK_DOWN : SDLK_s, between(3, 30));
    } else {
        keys_.tap(events, SDLK_SPACE);
    }
}

// What a hurried hand does between the planned keys.
void RandomPlayer::fumble(std::vector<SDL_Event>& events) {
    switch (between(0, 5)) {
        case 0:
            keys_.tap(events, one_of(std::array{SDLK_c, SDLK_LSHIFT, SDLK_RSHIFT}, random_));
            break;
        case 1:
            keys_.hold(events, SDLK_DOWN, between(2, 40));
            break;
        case 2:
            keys_.hold(events, chance(0.5) ? SDLK_LEFT : SDLK_RIGHT, between(8, 40));
            break;
        case 3:
            keys_.tap(events, one_of(std::array{SDLK_z, SDLK_LCTRL, SDLK_RCTRL, SDLK_UP}, random_));
            break;
        case 4:
            keys_.tap(events, SDLK_SPACE);
            break;
        default: break;
    }
}

void RandomPlayer::paused_keys(std::vector<SDL_Event>& events) {
    if (chance(0.01)) {
        settings_key(events);
    }
    if (wait_frames_ > 0) {
        --wait_frames_;
        return;
    }
    if (!keys_.releases_pending()) {
        keys_.tap(events, chance(0.5) ? SDLK_p : SDLK_ESCAPE);
    }
}

void RandomPlayer::game_over_keys(std::vector<SDL_Event>& events) {
    pieces_this_game_ = 0;
    planned_for_.reset();
    if (chance(0.005)) {
        settings_key(events);
    }
    if (wait_frames_ > 0) {
        --wait_frames_;
        return;
    }
    if (!keys_.releases_pending()) {
        keys_.tap(events, chance(0.8) ? SDLK_RETURN : SDLK_KP_ENTER);
    }
}

void RandomPlayer::settings_key(std::vector<SDL_Event>& events) {
    ++tally_.settings_keys;
    // With the GUI modifier a settings key belongs to the system and must pass untouched.
    const Uint16 modifiers = static_cast<Uint16>(chance(0.1) ? KMOD_LGUI : KMOD_NONE);
    keys_.hold(events, one_of(SETTINGS_KEYS, random_), 1, modifiers);
}

// The window loses focus: the held keys are let go with no key-up events, and only the
// next keyboard snapshot tells the game.
void RandomPlayer::lose_focus() {
    ++tally_.focus_losses;
    keys_.lose_focus();
}

}  // namespace ntk::soak
