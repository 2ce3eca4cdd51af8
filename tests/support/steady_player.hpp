#pragma once
// A player driven from code that plays every piece where the placement search likes it
// best, one key tap at a time, through the same key events a hand would make: what plays
// a run to its end in the tests.
#include <SDL.h>

#include <optional>
#include <vector>

#include "rules/active.hpp"
#include "rules/game.hpp"
#include "tools/autoplay/keyboard.hpp"
#include "tools/autoplay/placement.hpp"

namespace ntk::testing {

class SteadyPlayer {
  public:
    // This frame's key events for the game as the last frame left it: a turn or a step
    // toward the planned placement, else the hard drop; Return on the title. With
    // `drop_only` every piece is dropped where it spawns, which tops out soon.
    std::vector<SDL_Event> next(const game::Game& game, bool drop_only = false) {
        keys_.advance();
        std::vector<SDL_Event> events = keys_.due_releases();
        if (keys_.releases_pending()) {
            return events;  // one tap at a time, so each is seen on its own
        }
        if (game.state() == game::GameState::TITLE) {
            keys_.tap(events, SDLK_RETURN);
            return events;
        }
        const std::optional<active::ActivePiece>& piece = game.active().piece();
        if (game.state() != game::GameState::PLAYING || !piece) {
            return events;
        }
        if (!planned_for_ || piece->kind != planned_for_->kind || piece->row < planned_for_->row) {
            target_ = drop_only ? std::nullopt : autoplay::best_placement(game.board(), *piece);
        }
        planned_for_ = piece;
        keys_.tap(events, key_toward(*piece));
        return events;
    }

    const input::PressedKeys& pressed() const { return keys_.pressed(); }

  private:
    SDL_Keycode key_toward(const active::ActivePiece& piece) const {
        if (!target_) {
            return SDLK_SPACE;
        }
        if (piece.rotation != target_->rotation) {
            return SDLK_UP;
        }
        if (piece.col != target_->col) {
            return piece.col < target_->col ? SDLK_RIGHT : SDLK_LEFT;
        }
        return SDLK_SPACE;
    }

    autoplay::Keyboard keys_;
    std::optional<active::ActivePiece> planned_for_;
    std::optional<autoplay::Placement> target_;
};

}  // namespace ntk::testing
