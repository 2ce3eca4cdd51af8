/*
 * Feeds batches of SDL key events to WindowKeys::sort and checks how it splits them: a count of
 * full-screen toggles, and the events left for the game, in order. The first test gives each case
 * a new object and a single batch. The second keeps one object over several batches, because a key
 * taken on its press has to be remembered until its release.
 */
#include "shell/window_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/key_events.hpp"

namespace ntk::window_keys {
namespace {

using namespace ntk::testing;

TEST(WindowKeys, F11AndAltEnterToggleFullScreenAndNeverReachTheGame) {
    struct Case {
        std::string what;
        std::vector<SDL_Event> events;
        std::vector<KeySeen> for_game;
        // Counts presses, not events: the held Alt+Enter case sends four events and expects 1,
        // while F11 pressed, released and pressed again expects 2.
        int toggles;
    };
    const Case cases[] = {
        {"F11", {key_down(SDLK_F11), key_up(SDLK_F11)}, {}, 1},
        {"Alt+Enter", {key_down(SDLK_RETURN, KMOD_LALT), key_up(SDLK_RETURN)}, {}, 1},
        {"Alt+keypad Enter", {key_down(SDLK_KP_ENTER, KMOD_RALT), key_up(SDLK_KP_ENTER)}, {}, 1},
        {"Alt+Enter held: its repeats are the window's too",
         {key_down(SDLK_RETURN, KMOD_LALT), key_repeat(SDLK_RETURN), key_repeat(SDLK_RETURN),
          key_up(SDLK_RETURN)},
         {},
         1},
        {"F11 twice", {key_down(SDLK_F11), key_up(SDLK_F11), key_down(SDLK_F11)}, {}, 2},
        {"Enter alone is the game's",
         {key_down(SDLK_RETURN), key_up(SDLK_RETURN)},
         {{SDL_KEYDOWN, SDLK_RETURN}, {SDL_KEYUP, SDLK_RETURN}},
         0},
        {"Ctrl+Enter is the game's",
         {key_down(SDLK_RETURN, KMOD_LCTRL)},
         {{SDL_KEYDOWN, SDLK_RETURN}},
         0},
        {"Alt alone and other keys pass, in order",
         {key_down(SDLK_LALT), key_down(SDLK_LEFT, KMOD_LALT), key_down(SDLK_F11),
          key_up(SDLK_LEFT), key_up(SDLK_LALT)},
         {{SDL_KEYDOWN, SDLK_LALT},
          {SDL_KEYDOWN, SDLK_LEFT},
          {SDL_KEYUP, SDLK_LEFT},
          {SDL_KEYUP, SDLK_LALT}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, since some end with a key still down and that must not
        // affect the next one.
        WindowKeys keys;
        const Sorted sorted = keys.sort(c.events);
        // Compares only type and key, in order; a changed modifier or repeat flag would not show
        // here.
        EXPECT_EQ(keys_seen(sorted.for_game), c.for_game);
        EXPECT_EQ(sorted.toggles, c.toggles);
    }
}

TEST(WindowKeys, AKeyTakenInOneFrameKeepsItsKeyUpInALaterOne) {
    WindowKeys keys;
    EXPECT_EQ(keys.sort(std::vector{key_down(SDLK_RETURN, KMOD_LALT)}).toggles, 1);
    // Alt let go first: Enter's repeats and key-up come without it and stay the window's.
    EXPECT_EQ(
        keys_seen(keys.sort(std::vector{key_up(SDLK_LALT), key_repeat(SDLK_RETURN)}).for_game),
        (std::vector<KeySeen>{{SDL_KEYUP, SDLK_LALT}}));
    // This batch holds nothing but the key-up, so only what the object kept from earlier calls can
    // mark it as the window's.
    const Sorted released = keys.sort(std::vector{key_up(SDLK_RETURN)});
    EXPECT_TRUE(released.for_game.empty());
    // The next Enter is the game's again.
    EXPECT_EQ(keys_seen(keys.sort(std::vector{key_down(SDLK_RETURN)}).for_game),
              (std::vector<KeySeen>{{SDL_KEYDOWN, SDLK_RETURN}}));
    // A key-up lost (the focus went elsewhere) does not keep a later plain Enter away.
    keys.sort(std::vector{key_down(SDLK_RETURN, KMOD_LALT)});
    // A fresh press, not a repeat: a repeat here would still belong to the Alt+Enter whose key-up
    // never came.
    EXPECT_EQ(keys_seen(keys.sort(std::vector{key_down(SDLK_RETURN)}).for_game),
              (std::vector<KeySeen>{{SDL_KEYDOWN, SDLK_RETURN}}));
}

}  // namespace
}  // namespace ntk::window_keys
