/*
 * Turns timed presses into SDL key events: hold sends the key-down and files the release under its
 * due frame, and due_releases later drains what has come due.
 */
#include "tools/autoplay/keyboard.hpp"

#include "tools/autoplay/key_events.hpp"

namespace ntk::autoplay {

void Keyboard::hold(std::vector<SDL_Event>& events, SDL_Keycode key, int frames, Uint16 modifiers) {
    if (pressed_.contains(key)) {
        return;
    }
    events.push_back(key_down(key, modifiers));
    pressed_.insert(key);
    releases_.emplace(frame_ + frames, key);
}

std::vector<SDL_Event> Keyboard::due_releases() {
    std::vector<SDL_Event> events;
    // The map is ordered by frame, so the first release still ahead ends the loop.
    while (!releases_.empty() && releases_.begin()->first <= frame_) {
        const SDL_Keycode key = releases_.begin()->second;
        releases_.erase(releases_.begin());
        // A key already let go while the window was away sends no key-up.
        if (pressed_.erase(key) > 0) {
            events.push_back(key_up(key));
        }
    }
    return events;
}

}  // namespace ntk::autoplay
