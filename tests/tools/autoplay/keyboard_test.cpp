/*
 * Checks how simulated key presses turn into key events over frames. Presses go into the caller's
 * event list at once, while key-ups come back later from a per-frame query that depends on how
 * often the keyboard was advanced. The tests therefore press, advance once, and then record what
 * each idle frame releases.
 */
#include "tools/autoplay/keyboard.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/key_events.hpp"

namespace ntk::autoplay {
namespace {

using testing::keys_seen;
using testing::KeySeen;

// Runs `frames` frames, pressing nothing, and returns the key-ups each one brought.
std::vector<std::vector<KeySeen>> idle_frames(Keyboard& keys, int frames) {
    std::vector<std::vector<KeySeen>> seen;
    for (int i = 0; i < frames; ++i) {
        // Releases are read before the advance, so entry 0 belongs to the frame the caller has
        // already reached.
        seen.push_back(keys_seen(keys.due_releases()));
        keys.advance();
    }
    return seen;
}

TEST(Keyboard, ATapIsLetGoOnTheNextFrameAndAHeldKeyWhenItsTimeIsUp) {
    Keyboard keys;
    std::vector<SDL_Event> events;
    keys.tap(events, SDLK_SPACE);
    keys.hold(events, SDLK_DOWN, 3, KMOD_LSHIFT);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].key.keysym.mod, KMOD_LSHIFT);
    EXPECT_EQ(events[1].key.state, SDL_PRESSED);
    EXPECT_EQ(keys.pressed(), (input::PressedKeys{SDLK_SPACE, SDLK_DOWN}));
    keys.advance();

    // Entry 0 is one frame after the press and ends the tap; the 3-frame hold ends at entry 2,
    // three frames after it.
    const std::vector<std::vector<KeySeen>> expected = {
        {{SDL_KEYUP, SDLK_SPACE}}, {}, {{SDL_KEYUP, SDLK_DOWN}}, {}};
    EXPECT_EQ(idle_frames(keys, 4), expected);
    EXPECT_TRUE(keys.pressed().empty());
    EXPECT_FALSE(keys.releases_pending());
}

TEST(Keyboard, AKeyAlreadyDownIsNotPressedAgain) {
    Keyboard keys;
    std::vector<SDL_Event> events;
    keys.hold(events, SDLK_LEFT, 5);
    keys.tap(events, SDLK_LEFT);
    EXPECT_EQ(keys_seen(events), (std::vector<KeySeen>{{SDL_KEYDOWN, SDLK_LEFT}}));
}

// A window that loses focus lets every key go without key-ups; the releases still due
// then send none either.
TEST(Keyboard, KeysLetGoWithTheFocusSendNoKeyUp) {
    Keyboard keys;
    std::vector<SDL_Event> events;
    keys.hold(events, SDLK_RIGHT, 2);
    keys.lose_focus();
    EXPECT_TRUE(keys.pressed().empty());
    keys.advance();
    // The 2-frame hold would have ended in the second entry.
    const std::vector<std::vector<KeySeen>> expected = {{}, {}};
    EXPECT_EQ(idle_frames(keys, 2), expected);
    EXPECT_FALSE(keys.releases_pending());
}

}  // namespace
}  // namespace ntk::autoplay
