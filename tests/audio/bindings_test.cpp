/*
 * Checks the binding table from two sides: what the default set answers, and which small hand-made
 * sets can be built at all. The default half compares the key map with the rules' own, then asks
 * which key each pad button and stick direction presses in four game states. The building half
 * constructs a set from each case's rows and compares the outcome with an expected message word
 * for word, so rewording a refusal means changing its case here. Tables drive both halves, and
 * covering another input or set takes one more row.
 */
#include "audio/bindings.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/settings_keys.hpp"

namespace ntk::bindings {
namespace {

using input::Action;

// The maps are compared whole, so a single key that differs between the two fails the test.
TEST(DefaultBindings, GiveTheGameTheRulesOwnKeyMap) {
    EXPECT_EQ(defaults().key_map(), input::KeyMap::defaults());
}

// The key each pad input presses: in play (and paused), on the title, after game over.
struct PadCase {
    Input input;
    // Expected in both PLAYING and PAUSED, so a row cannot state a difference between those two.
    SDL_Keycode in_play;
    SDL_Keycode on_title;
    SDL_Keycode on_game_over;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its input's
// description rather than as raw bytes.
void PrintTo(const PadCase& c, std::ostream* out) {
    *out << describe(c.input);
}

class DefaultPadKeys : public ::testing::TestWithParam<PadCase> {};

TEST_P(DefaultPadKeys, AreTheKeysOfTheirRowsOnEachScreen) {
    const PadCase& c = GetParam();
    EXPECT_EQ(defaults().key_for_pad(c.input, GameState::PLAYING), c.in_play);
    EXPECT_EQ(defaults().key_for_pad(c.input, GameState::PAUSED), c.in_play);
    EXPECT_EQ(defaults().key_for_pad(c.input, GameState::TITLE), c.on_title);
    EXPECT_EQ(defaults().key_for_pad(c.input, GameState::GAME_OVER), c.on_game_over);
}

// The answer expected where an input has no key to press, such as the guide button on every
// screen.
constexpr SDL_Keycode NONE = SDLK_UNKNOWN;

INSTANTIATE_TEST_SUITE_P(
    Buttons, DefaultPadKeys,
    ::testing::Values(
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_DPAD_LEFT}, SDLK_LEFT, SDLK_LEFT, SDLK_LEFT},
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT},
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_DPAD_DOWN}, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN},
        // Up drops in play and moves the menu on the title; it has nothing to do after
        // game over.
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_DPAD_UP}, SDLK_SPACE, SDLK_UP, NONE},
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_A}, SDLK_z, SDLK_z, SDLK_z},
        // X, not Up: Up would also move the title menu, which the button does not.
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_B}, SDLK_x, SDLK_x, SDLK_x},
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, SDLK_c, SDLK_c, SDLK_c},
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, SDLK_c, SDLK_c, SDLK_c},
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_START}, SDLK_p, SDLK_RETURN, SDLK_RETURN},
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_BACK}, SDLK_m, SDLK_m, SDLK_m},
        PadCase{PadButton{SDL_CONTROLLER_BUTTON_GUIDE}, NONE, NONE, NONE}));

// These rows expect the same keys as the four D-pad rows above, including Up, which is Space in
// play, Up on the title and nothing after game over.
INSTANTIATE_TEST_SUITE_P(
    Stick, DefaultPadKeys,
    ::testing::Values(PadCase{Stick{StickDirection::LEFT}, SDLK_LEFT, SDLK_LEFT, SDLK_LEFT},
                      PadCase{Stick{StickDirection::RIGHT}, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT},
                      PadCase{Stick{StickDirection::DOWN}, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN},
                      PadCase{Stick{StickDirection::UP}, SDLK_SPACE, SDLK_UP, NONE}));

// A small binding set and what building it says: nothing, or the refusal's message.
struct BuildCase {
    // Becomes part of the test's name through BY_NAME, so it must be unique within its suite and
    // hold only letters, digits or underscores.
    std::string name;
    std::vector<Binding> rows;
    // Empty when the set must build; otherwise the exact text of the exception.
    std::string refusal;
};

class BuildingASet : public ::testing::TestWithParam<BuildCase> {};

// One body serves both outcomes. A set that builds passes only if no refusal was expected, and a
// set that throws passes only if the message matches, so an unexpected refusal fails against the
// empty string. An exception not derived from std::logic_error is not caught here and fails the
// test.
TEST_P(BuildingASet, RefusesWhatCannotWorkAndNamesTheRows) {
    const BuildCase& c = GetParam();
    try {
        const Bindings built{c.rows};
        EXPECT_EQ(c.refusal, "") << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(error.what(), c.refusal);
    }
}

void PrintTo(const BuildCase& c, std::ostream* out) {
    *out << c.name;
}

const Screens GAME_OVER_ONLY = {GameState::GAME_OVER};

// Without this generator GoogleTest would label the cases by index instead of by name.
const auto BY_NAME = [](const ::testing::TestParamInfo<BuildCase>& info) {
    return info.param.name;
};

// The message names a screen where both commands mean something, not just one where both are
// bound: PAUSE and HOLD are bound on every screen and clash on PLAYING, while F11 as a window key
// and START clash on TITLE. In the pad and stick cases the key rows give each action a key of its
// own, which leaves the clash as the reason for refusal.
INSTANTIATE_TEST_SUITE_P(
    Clashes, BuildingASet,
    ::testing::Values(
        BuildCase{"TwoPlayActionsOnOneButton",
                  {{Key{SDLK_z}, EVERY_SCREEN, Action::ROTATE_CCW},
                   {Key{SDLK_x}, EVERY_SCREEN, Action::ROTATE_CW},
                   {PadButton{SDL_CONTROLLER_BUTTON_A}, EVERY_SCREEN, Action::ROTATE_CCW},
                   {PadButton{SDL_CONTROLLER_BUTTON_A}, IN_PLAY, Action::ROTATE_CW}},
                  "two bindings clash on PLAYING: pad button 'a' gives ROTATE_CCW, and pad "
                  "button 'a' gives ROTATE_CW"},
        BuildCase{"PauseAndHoldOnTheStick",
                  {{Key{SDLK_p}, EVERY_SCREEN, Action::PAUSE},
                   {Key{SDLK_c}, EVERY_SCREEN, Action::HOLD},
                   {Stick{StickDirection::UP}, EVERY_SCREEN, Action::PAUSE},
                   {Stick{StickDirection::UP}, EVERY_SCREEN, Action::HOLD}},
                  "two bindings clash on PLAYING: left stick 'up' gives PAUSE, and left stick "
                  "'up' gives HOLD"},
        BuildCase{"AMenuMoveAndASettingsCommandOnOneKey",
                  {{Key{SDLK_m}, EVERY_SCREEN, SettingsCommand::TOGGLE_MUSIC},
                   {Key{SDLK_m}, ON_TITLE, MenuMove::DOWN}},
                  "two bindings clash on TITLE: key 'M' gives TOGGLE_MUSIC, and key 'M' gives "
                  "menu DOWN"},
        BuildCase{"AWindowKeyThatIsAlsoAGameKey",
                  {{Key{SDLK_F11}, EVERY_SCREEN, WindowCommand::TOGGLE_FULL_SCREEN},
                   {Key{SDLK_F11}, EVERY_SCREEN, Action::START}},
                  "two bindings clash on TITLE: key 'F11' gives TOGGLE_FULL_SCREEN, and key "
                  "'F11' gives START"}),
    BY_NAME);

// One input may give several commands where they never both mean something.
INSTANTIATE_TEST_SUITE_P(
    NoClash, BuildingASet,
    ::testing::Values(
        BuildCase{"EnterStartsRestartsAndConfirmsTheMenu",
                  {{Key{SDLK_RETURN}, EVERY_SCREEN, Action::START},
                   {Key{SDLK_RETURN}, EVERY_SCREEN, Action::RESTART},
                   {Key{SDLK_RETURN}, ON_TITLE, MenuMove::ENTER}},
                  ""},
        BuildCase{"UpTurnsInPlayAndMovesTheMenuOnTheTitle",
                  {{Key{SDLK_UP}, EVERY_SCREEN, Action::ROTATE_CW},
                   {Key{SDLK_UP}, ON_TITLE, MenuMove::UP}},
                  ""},
        BuildCase{"AltReturnIsAnotherKeyThanReturn",
                  {{Key{SDLK_RETURN}, EVERY_SCREEN, Action::START},
                   {Key{SDLK_RETURN, KMOD_ALT}, EVERY_SCREEN, WindowCommand::TOGGLE_FULL_SCREEN}},
                  ""},
        BuildCase{"StartPausesInPlayAndRestartsAfterGameOver",
                  {{Key{SDLK_p}, EVERY_SCREEN, Action::PAUSE},
                   {Key{SDLK_RETURN}, EVERY_SCREEN, Action::RESTART},
                   {PadButton{SDL_CONTROLLER_BUTTON_START}, IN_PLAY, Action::PAUSE},
                   {PadButton{SDL_CONTROLLER_BUTTON_START}, GAME_OVER_ONLY, Action::RESTART}},
                  ""}),
    BY_NAME);

// No two rows clash here; a row is refused for what it asks. The modifier rule concerns game
// actions, since Alt+Return for a window command builds above. The rule on screens concerns keys:
// a pad button may be bound to PAUSE in play only, as above, but H may not be bound to HOLD that
// way.
INSTANTIATE_TEST_SUITE_P(
    Unusable, BuildingASet,
    ::testing::Values(
        // Up would also move the title menu, so the button has no key of its own there.
        BuildCase{"APadInputNoKeyStandsFor",
                  {{Key{SDLK_UP}, EVERY_SCREEN, Action::ROTATE_CW},
                   {Key{SDLK_UP}, ON_TITLE, MenuMove::UP},
                   {PadButton{SDL_CONTROLLER_BUTTON_B}, EVERY_SCREEN, Action::ROTATE_CW}},
                  "pad button 'b' gives ROTATE_CW on TITLE, but no key gives just what it "
                  "gives there, so it has no key to press"},
        BuildCase{"AGameKeyWithAModifier",
                  {{Key{SDLK_h, KMOD_CTRL}, EVERY_SCREEN, Action::HOLD}},
                  "a game action is bound to a key with a modifier, which the game cannot "
                  "see: key 'Ctrl+H' gives HOLD"},
        BuildCase{"AGameKeyOnSomeScreensOnly",
                  {{Key{SDLK_h}, IN_PLAY, Action::HOLD}},
                  "a key of the game is bound on some screens only, but is heard on every "
                  "screen: key 'H' gives HOLD"}),
    BY_NAME);

}  // namespace
}  // namespace ntk::bindings
