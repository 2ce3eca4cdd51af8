#pragma once
// A game in play that is left alone pauses itself: when a pad is pulled out, and when the
// window loses the focus or is minimised (as the player chooses). It pauses by a press and
// release of a pause key that nobody holds, put among the frame's events like any key, so
// a game paused this way replays from its key stream.
#include <SDL.h>

#include <functional>
#include <span>
#include <vector>

#include "audio/bindings.hpp"
#include "rules/game.hpp"

namespace ntk::pause_tap {

// A key event as the keyboard would deliver it, with no modifier held.
SDL_Event synthetic_key(Uint32 type, SDL_Keycode key);

// The press and release of the first pause key `held` says is up (a held one would be
// taken for the same hold); nothing when every pause key is held.
std::vector<SDL_Event> tap(const bindings::Bindings& bindings,
                           const std::function<bool(SDL_Keycode)>& held);

// Whether the window event takes the keyboard away from the game: the focus lost, or the
// window minimised.
bool loses_focus(const SDL_Event& event);

// The frame's events with a pause tap after the first event that takes the focus away,
// when the game was in play as the frame began; otherwise the events as they are. One tap
// at most: a second would resume.
std::vector<SDL_Event> after_focus_loss(std::span<const SDL_Event> events, game::GameState state,
                                        const bindings::Bindings& bindings,
                                        const std::function<bool(SDL_Keycode)>& held);

}  // namespace ntk::pause_tap
