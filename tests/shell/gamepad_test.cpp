/*
 * Tests for turning controller events into key events, so that pad and keyboard reach the game the
 * same way. PadKeys.translate takes a batch of mixed events and the game state, and returns what
 * is passed on. Between calls the object remembers which keys the pads hold and which the keyboard
 * holds, and those two sets decide whether a press or release goes through. Tests that feed one
 * PadKeys several batches therefore depend on their order. The snapshot call corrects the
 * keyboard's set when key-ups were lost.
 */
#include "shell/gamepad.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "audio/bindings.hpp"
#include "audio/settings_keys.hpp"
#include "tests/support/key_events.hpp"

namespace ntk::gamepad {
namespace {

using game::GameState;
using namespace ntk::testing;  // the key events and what a routing passed on

// Neither id is 0, the value a zeroed SDL_Event carries, so an event whose pad was not filled in
// could not pass for one of these.
constexpr SDL_JoystickID PAD = 3;
constexpr SDL_JoystickID OTHER_PAD = 7;

SDL_Event button(SDL_GameControllerButton which, bool down, SDL_JoystickID pad = PAD) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = pad;
    event.cbutton.button = static_cast<Uint8>(which);
    event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

// SDL counts left and up as negative, right and down as positive, from -32768 to 32767.
SDL_Event stick(SDL_GameControllerAxis axis, int value, SDL_JoystickID pad = PAD) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = pad;
    event.caxis.axis = static_cast<Uint8>(axis);
    event.caxis.value = static_cast<Sint16>(value);
    return event;
}

SDL_Event device(Uint32 type, SDL_JoystickID pad = PAD) {
    SDL_Event event{};
    event.type = type;
    event.cdevice.which = pad;
    return event;
}

// These two describe what comes out of a translation, while key_down and key_up build the keyboard
// events that go in.
KeySeen down(SDL_Keycode key) {
    return {SDL_KEYDOWN, key};
}
KeySeen up(SDL_Keycode key) {
    return {SDL_KEYUP, key};
}

// This changes keys as well as returning the result, so some tests call it just to put keys into a
// held state and ignore what it returns.
std::vector<KeySeen> translated(PadKeys& keys, std::vector<SDL_Event> events,
                                GameState state = GameState::PLAYING) {
    return keys_seen(keys.translate(events, state));
}

TEST(PadKeys, ButtonsPressTheirRowsKeyForTheStateAndReleaseTheKeyTheyPressed) {
    PadKeys keys;
    // D-pad up moves the title menu, drops in play; Start confirms a card, pauses play.
    EXPECT_EQ(translated(keys, {button(SDL_CONTROLLER_BUTTON_DPAD_UP, true)}, GameState::TITLE),
              std::vector<KeySeen>{down(SDLK_UP)});
    EXPECT_EQ(translated(keys, {button(SDL_CONTROLLER_BUTTON_START, true)}, GameState::TITLE),
              std::vector<KeySeen>{down(SDLK_RETURN)});
    // The game began while both were held: each lets go of the key it pressed.
    EXPECT_EQ(translated(keys,
                         {button(SDL_CONTROLLER_BUTTON_DPAD_UP, false),
                          button(SDL_CONTROLLER_BUTTON_START, false)},
                         GameState::PLAYING),
              (std::vector<KeySeen>{up(SDLK_UP), up(SDLK_RETURN)}));
    // Both buttons were released above, so these are new presses and take the keys for play: Space
    // and P instead of Up and Return.
    EXPECT_EQ(translated(keys,
                         {button(SDL_CONTROLLER_BUTTON_DPAD_UP, true),
                          button(SDL_CONTROLLER_BUTTON_START, true)},
                         GameState::PLAYING),
              (std::vector<KeySeen>{down(SDLK_SPACE), down(SDLK_p)}));
    EXPECT_EQ(translated(keys, {button(SDL_CONTROLLER_BUTTON_START, true)}, GameState::PAUSED),
              std::vector<KeySeen>{})
        << "a second button-down of a held button is no press";
    // On this screen a new press of Start would give an Enter key, but the button is still down
    // from play. Its release must lift P, the key it pressed, or P would stay held for good.
    EXPECT_EQ(translated(keys, {button(SDL_CONTROLLER_BUTTON_START, true)}, GameState::GAME_OVER),
              std::vector<KeySeen>{});
    EXPECT_EQ(translated(keys, {button(SDL_CONTROLLER_BUTTON_START, false)}, GameState::GAME_OVER),
              std::vector<KeySeen>{up(SDLK_p)});
}

// What the binding table makes of a button: the key it presses on a screen, and what that
// key gives there.
SDL_Keycode key_for(SDL_GameControllerButton button, GameState state) {
    return bindings::defaults().key_for_pad(bindings::PadButton{button}, state);
}
// Takes the first action bound to the key, and nullopt for a key with none, so an unbound button
// fails the comparison instead of reading an empty list.
std::optional<input::Action> binding_for(SDL_Keycode key) {
    const std::vector<input::Action> actions = bindings::defaults().key_map().actions_for(key);
    return actions.empty() ? std::nullopt : std::optional{actions.front()};
}
std::optional<SettingsCommand> global_command(SDL_Keycode key, GameState state) {
    return bindings::defaults().settings_command(key, state);
}

TEST(PadKeys, EveryGameActionAndTheMusicKeyHaveAButton) {
    // Through the game's own key map, so that a changed key binding cannot strand a button.
    const std::vector<std::pair<SDL_GameControllerButton, input::Action>> expected = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, input::Action::MOVE_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, input::Action::MOVE_RIGHT},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, input::Action::SOFT_DROP_ON},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, input::Action::HARD_DROP},
        {SDL_CONTROLLER_BUTTON_A, input::Action::ROTATE_CCW},
        {SDL_CONTROLLER_BUTTON_B, input::Action::ROTATE_CW},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, input::Action::HOLD},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, input::Action::HOLD},
        {SDL_CONTROLLER_BUTTON_START, input::Action::PAUSE},
    };
    // Two lookups in a row: the button gives a key for the state, and the key map gives that key's
    // action.
    for (const auto& [pad_button, action] : expected) {
        EXPECT_EQ(binding_for(key_for(pad_button, GameState::PLAYING)), action)
            << SDL_GameControllerGetStringForButton(pad_button);
    }
    EXPECT_EQ(binding_for(key_for(SDL_CONTROLLER_BUTTON_START, GameState::GAME_OVER)),
              input::Action::START)
        << "an Enter key, which also restarts";
    // A button may have a different key on each screen, so Back is looked up anew in each state,
    // and the key it gives is tried in that same state.
    for (GameState state :
         {GameState::TITLE, GameState::PLAYING, GameState::PAUSED, GameState::GAME_OVER}) {
        EXPECT_EQ(global_command(key_for(SDL_CONTROLLER_BUTTON_BACK, state), state),
                  SettingsCommand::TOGGLE_MUSIC)
            << game::name(state);
    }
    EXPECT_EQ(key_for(SDL_CONTROLLER_BUTTON_GUIDE, GameState::PLAYING), SDLK_UNKNOWN);
}

// One hold per key, however many hands are on it: the game sees the first press and the
// last release, never a release while a key or another button still holds the key.
struct HoldCase {
    // Also serves as the test's name in GoogleTest, so it must be unique and made of letters and
    // digits, without spaces.
    std::string name;
    std::vector<SDL_Event> events;
    std::vector<KeySeen> expected;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const HoldCase& c, std::ostream* out) {
    *out << c.name;
}

class OneHoldPerKey : public ::testing::TestWithParam<HoldCase> {};

TEST_P(OneHoldPerKey, GivesTheFirstPressAndTheLastRelease) {
    PadKeys keys;
    EXPECT_EQ(translated(keys, GetParam().events), GetParam().expected);
    // The events of each case are balanced, so nothing may stay held. A leftover entry would
    // swallow the key's next press, as it would no longer count as the first.
    EXPECT_TRUE(keys.pad_keys().empty());
    EXPECT_TRUE(keys.keyboard_keys().empty());
}

// Both events carry PAD, the default id, so the case with two pads has to build the other pad's
// events itself.
const SDL_Event LEFT_BUTTON_DOWN = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
const SDL_Event LEFT_BUTTON_UP = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);

// In KeyFirstReleasedFirst the key-down passes, the button finds Left already held and adds
// nothing, the key-up is kept back because the button still holds Left, and the button's release
// passes as the last. A keyboard repeat still goes through while the key is held, which is why
// ButtonFirstReleasedLast expects a second key-down. The last case shows that holds are counted by
// key and not by action: A and Left each get their own press and release.
INSTANTIATE_TEST_SUITE_P(
    PadKeys, OneHoldPerKey,
    ::testing::Values(
        HoldCase{"KeyFirstReleasedFirst",
                 {key_down(SDLK_LEFT), LEFT_BUTTON_DOWN, key_up(SDLK_LEFT), LEFT_BUTTON_UP},
                 {down(SDLK_LEFT), up(SDLK_LEFT)}},
        HoldCase{"KeyFirstReleasedLast",
                 {key_down(SDLK_LEFT), LEFT_BUTTON_DOWN, LEFT_BUTTON_UP, key_up(SDLK_LEFT)},
                 {down(SDLK_LEFT), up(SDLK_LEFT)}},
        HoldCase{"ButtonFirstReleasedFirst",
                 {LEFT_BUTTON_DOWN, key_down(SDLK_LEFT), LEFT_BUTTON_UP, key_up(SDLK_LEFT)},
                 {down(SDLK_LEFT), up(SDLK_LEFT)}},
        HoldCase{"ButtonFirstReleasedLast",
                 {LEFT_BUTTON_DOWN, key_down(SDLK_LEFT), key_repeat(SDLK_LEFT), key_up(SDLK_LEFT),
                  LEFT_BUTTON_UP},
                 {down(SDLK_LEFT), {SDL_KEYDOWN, SDLK_LEFT}, up(SDLK_LEFT)}},
        HoldCase{"TwoPads",
                 {LEFT_BUTTON_DOWN, button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, OTHER_PAD),
                  LEFT_BUTTON_UP, button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false, OTHER_PAD)},
                 {down(SDLK_LEFT), up(SDLK_LEFT)}},
        HoldCase{"ButtonAndStick",
                 {LEFT_BUTTON_DOWN, stick(SDL_CONTROLLER_AXIS_LEFTX, -30000), LEFT_BUTTON_UP,
                  stick(SDL_CONTROLLER_AXIS_LEFTX, 0)},
                 {down(SDLK_LEFT), up(SDLK_LEFT)}},
        HoldCase{"BothShoulders",
                 {button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true),
                  button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true),
                  button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false),
                  button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false)},
                 {down(SDLK_c), up(SDLK_c)}},
        HoldCase{"AKeyOfAnotherRowStaysApart",
                 {key_down(SDLK_a), LEFT_BUTTON_DOWN, key_up(SDLK_a), LEFT_BUTTON_UP},
                 {down(SDLK_a), down(SDLK_LEFT), up(SDLK_a), up(SDLK_LEFT)}}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

TEST(PadKeys, TheStickCountsPastHalfItsTravelAndLetsGoOnlyBelowThreeTenths) {
    struct Reading {
        int current;
        int value;
        int expected;
    };
    const int full = SDL_JOYSTICK_AXIS_MAX;
    // Each row is the direction held before, the new axis value and the direction after. The gap
    // between the two limits keeps a stick that trembles near one of them from pressing again and
    // again. Crossing over needs the full press distance on the other side: from -1, a value of
    // STICK_RELEASE_BELOW lets go but does not yet press right. The axis minimum reaches one step
    // further than the maximum.
    const std::vector<Reading> readings = {
        {0, 0, 0},
        {0, STICK_PRESS_AT - 1, 0},
        {0, STICK_PRESS_AT, 1},
        {0, -STICK_PRESS_AT, -1},
        {0, SDL_JOYSTICK_AXIS_MIN, -1},
        {1, STICK_RELEASE_BELOW, 1},  // resting near the line stays down
        {1, STICK_RELEASE_BELOW - 1, 0},
        {-1, -STICK_RELEASE_BELOW, -1},
        {-1, -(STICK_RELEASE_BELOW - 1), 0},
        {1, -full, -1},  // flicked across: the other way at once
        {-1, STICK_RELEASE_BELOW, 0},
    };
    for (const Reading& reading : readings) {
        EXPECT_EQ(stick_direction(reading.current, reading.value), reading.expected)
            << "from " << reading.current << " at " << reading.value;
    }
}

TEST(PadKeys, TheStickActsAsTheDPad) {
    PadKeys keys;
    // Half of the travel is about 16383 and three tenths about 9830. So -20000 presses Left,
    // -12000 lies between the two and keeps it, and the next -20000 adds nothing. Then 20000
    // releases Left before pressing Right, so the two are not held together. The right stick gives
    // no key.
    EXPECT_EQ(
        translated(
            keys,
            {stick(SDL_CONTROLLER_AXIS_LEFTX, -20000), stick(SDL_CONTROLLER_AXIS_LEFTX, -12000),
             stick(SDL_CONTROLLER_AXIS_LEFTX, -20000), stick(SDL_CONTROLLER_AXIS_LEFTX, 20000),
             stick(SDL_CONTROLLER_AXIS_LEFTY, 20000), stick(SDL_CONTROLLER_AXIS_RIGHTX, -32768),
             stick(SDL_CONTROLLER_AXIS_LEFTX, 0)}),
        (std::vector<KeySeen>{down(SDLK_LEFT), up(SDLK_LEFT), down(SDLK_RIGHT), down(SDLK_DOWN),
                              up(SDLK_RIGHT)}));
    // Up on the stick is up on the D-pad: the menu on the title, a hard drop in play.
    EXPECT_EQ(translated(keys, {stick(SDL_CONTROLLER_AXIS_LEFTY, -20000)}, GameState::TITLE),
              (std::vector<KeySeen>{up(SDLK_DOWN), down(SDLK_UP)}));
    EXPECT_EQ(keys.pad_keys(), input::PressedKeys{SDLK_UP});
}

TEST(PadKeys, ARemovedPadReleasesWhatItHeldAndPausesOnlyAGameInPlay) {
    PadKeys keys;
    // Left now has two holders, the keyboard and PAD, Down belongs to PAD alone, and Z to the
    // other pad through its A button.
    translated(
        keys, {key_down(SDLK_LEFT), LEFT_BUTTON_DOWN, button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true),
               button(SDL_CONTROLLER_BUTTON_A, true, OTHER_PAD)});
    // The releases come before the pause key, and that key is pressed and released within the same
    // batch, so it leaves no hold behind.
    EXPECT_EQ(translated(keys, {device(SDL_CONTROLLERDEVICEREMOVED)}),
              (std::vector<KeySeen>{up(SDLK_DOWN), down(SDLK_p), up(SDLK_p)}))
        << "Left is still the keyboard's; the other pad's button is its own";
    EXPECT_EQ(keys.pad_keys(), input::PressedKeys{SDLK_z});
    // A pause while paused would resume.
    EXPECT_EQ(translated(keys, {device(SDL_CONTROLLERDEVICEREMOVED, OTHER_PAD)}, GameState::PAUSED),
              std::vector<KeySeen>{up(SDLK_z)});
    // This pad's keys were released by the removal above, so a second removal finds nothing to let
    // go, and the title screen gets no pause.
    EXPECT_EQ(translated(keys, {device(SDL_CONTROLLERDEVICEREMOVED, OTHER_PAD)}, GameState::TITLE),
              std::vector<KeySeen>{});
}

TEST(PadKeys, TheRemovalPauseUsesAPauseKeyNobodyHolds) {
    PadKeys keys;
    translated(keys, {key_down(SDLK_p)});
    // With P held by the keyboard, another press of it would not be the first and would not count,
    // so the other pause key, Escape, is used. The removed pad had pressed nothing here: the pause
    // does not depend on held buttons.
    EXPECT_EQ(translated(keys, {device(SDL_CONTROLLERDEVICEREMOVED)}),
              (std::vector<KeySeen>{down(SDLK_ESCAPE), up(SDLK_ESCAPE)}));
}

TEST(PadKeys, OtherEventsPassInOrderAndOtherControllerEventsAreDropped) {
    PadKeys keys;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Guide and X have no key here and a trigger is not a stick direction, so they vanish along
    // with the device event. The X that comes out is the keyboard's, and the quit event keeps its
    // place before it.
    EXPECT_EQ(translated(keys, {device(SDL_CONTROLLERDEVICEADDED), quit,
                                button(SDL_CONTROLLER_BUTTON_GUIDE, true),
                                button(SDL_CONTROLLER_BUTTON_X, true), key_down(SDLK_x),
                                stick(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767)}),
              (std::vector<KeySeen>{{SDL_QUIT, 0}, down(SDLK_x)}));
}

TEST(PadKeys, TheSnapshotHoldsThePadsKeysAndForgetsAKeyUpTheKeyboardLost) {
    PadKeys keys;
    translated(keys, {key_down(SDLK_RIGHT), key_down(SDLK_LEFT), LEFT_BUTTON_DOWN});
    // The window lost the focus while Right and Left went up: no key-up came.
    EXPECT_EQ(keys.snapshot({}), input::PressedKeys{SDLK_LEFT});
    EXPECT_TRUE(keys.keyboard_keys().empty());
    // So the pad's release is the last one, and reaches the game.
    EXPECT_EQ(translated(keys, {LEFT_BUTTON_UP}), std::vector<KeySeen>{up(SDLK_LEFT)});
    // With the pad holding nothing, the snapshot is just the keyboard's own set.
    EXPECT_EQ(keys.snapshot({SDLK_z}), input::PressedKeys{SDLK_z});
}

}  // namespace
}  // namespace ntk::gamepad
