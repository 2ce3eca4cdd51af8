/*
 * Checks how the keys and pad inputs a player chose for each control become one table of bindings.
 * Choices are looked up by index_of(control), and bindings_for turns them into a table or throws
 * when they cannot work together. taken_by answers the question of a clash for a single input
 * before it is added, legend_keys picks the names to show, and the name functions turn inputs into
 * text and back.
 */
#include "audio/player_bindings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/settings_keys.hpp"

namespace ntk::player_bindings {
namespace {

using bindings::Input;
using bindings::Key;
using bindings::PadButton;
using bindings::Stick;
using bindings::StickDirection;
using game::GameState;

PadButton button(SDL_GameControllerButton b) {
    return PadButton{b};
}

// Changes one control in a copy of the defaults. Keys and pad inputs are replaced together, so an
// empty second list takes the control's buttons away.
Choices with(Control control, Inputs inputs) {
    Choices choices = default_choices();
    choices[index_of(control)] = std::move(inputs);
    return choices;
}

TEST(PlayerBindings, TheDefaultChoicesMakeExactlyTheDefaultTable) {
    // The default choices and the default rows are two statements of the same table, so a change
    // to one has to be made in the other as well, order included.
    EXPECT_EQ(bindings_for(default_choices()).rows(), bindings::default_rows());
    const Choices& defaults = default_choices();
    EXPECT_EQ(defaults[index_of(Control::MOVE_LEFT)],
              (Inputs{{SDLK_LEFT, SDLK_a},
                      {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), Stick{StickDirection::LEFT}}}));
    EXPECT_EQ(defaults[index_of(Control::ROTATE_CCW)],
              (Inputs{{SDLK_z, SDLK_LCTRL, SDLK_RCTRL}, {button(SDL_CONTROLLER_BUTTON_A)}}));
    EXPECT_EQ(defaults[index_of(Control::PAUSE)],
              (Inputs{{SDLK_p, SDLK_ESCAPE}, {button(SDL_CONTROLLER_BUTTON_START)}}));
    EXPECT_EQ(defaults[index_of(Control::VOLUME_UP)],
              (Inputs{{SDLK_EQUALS, SDLK_PLUS, SDLK_KP_PLUS, SDLK_RIGHTBRACKET}, {}}));
}

TEST(PlayerBindings, AChangedControlTakesItsNewInputsAndLetsGoOfItsOldOnes) {
    Choices choices = with(Control::HOLD, {{SDLK_v}, {button(SDL_CONTROLLER_BUTTON_Y)}});
    choices[index_of(Control::PAUSE)] = {{SDLK_p}, {button(SDL_CONTROLLER_BUTTON_X)}};
    choices[index_of(Control::MUSIC)] = {{SDLK_F5}, {}};
    const bindings::Bindings set = bindings_for(choices);

    EXPECT_EQ(set.key_map().actions_for(SDLK_v), std::vector{input::Action::HOLD});
    // C and Left Shift were keys of HOLD, Escape of PAUSE and M of MUSIC. Both lookups are tried
    // because a key can give a game action or a settings command.
    for (const SDL_Keycode freed : {SDLK_c, SDLK_LSHIFT, SDLK_ESCAPE, SDLK_m}) {
        EXPECT_TRUE(set.key_map().actions_for(freed).empty()) << SDL_GetKeyName(freed);
        EXPECT_FALSE(set.settings_command(freed, GameState::PLAYING)) << SDL_GetKeyName(freed);
    }
    EXPECT_EQ(set.settings_command(SDLK_F5, GameState::PAUSED), SettingsCommand::TOGGLE_MUSIC);
    // A pad button is answered with the key it stands for. Y was given to HOLD, whose only key is
    // now V, so pressing Y counts as pressing V.
    EXPECT_EQ(set.key_for_pad(button(SDL_CONTROLLER_BUTTON_Y), GameState::PLAYING), SDLK_v);
    EXPECT_EQ(set.key_for_pad(button(SDL_CONTROLLER_BUTTON_X), GameState::PLAYING), SDLK_p);
    for (const auto freed : {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_BACK}) {
        // SDLK_UNKNOWN is the answer for a button that does nothing in the given state.
        EXPECT_EQ(set.key_for_pad(button(freed), GameState::PLAYING), SDLK_UNKNOWN);
    }
    // Start no longer pauses, but still begins a game and confirms the title menu.
    EXPECT_EQ(set.key_for_pad(button(SDL_CONTROLLER_BUTTON_START), GameState::PLAYING),
              SDLK_UNKNOWN);
    EXPECT_EQ(set.key_for_pad(button(SDL_CONTROLLER_BUTTON_START), GameState::TITLE),
              SDLK_RETURN);
    // A move taken off its arrow key: the D-pad presses the new key in play, and the arrow,
    // which still moves the title menu, on the title.
    const bindings::Bindings moved = bindings_for(with(Control::MOVE_LEFT, {{SDLK_j}, {}}));
    const bindings::Bindings moved_pad = bindings_for(
        with(Control::MOVE_LEFT, {{SDLK_j}, {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}}));
    for (const bindings::Bindings* table : {&moved, &moved_pad}) {
        EXPECT_EQ(table->key_for_pad(button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), GameState::TITLE),
                  SDLK_LEFT);
    }
    EXPECT_EQ(moved_pad.key_for_pad(button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), GameState::PLAYING),
              SDLK_j);
    // The rest of the table is as it was.
    EXPECT_EQ(set.key_map().actions_for(SDLK_LEFT), std::vector{input::Action::MOVE_LEFT});
    EXPECT_EQ(set.key_for_pad(button(SDL_CONTROLLER_BUTTON_DPAD_UP), GameState::TITLE), SDLK_UP);
}

TEST(PlayerBindings, ChoicesThatCannotWorkAreRefusedByName) {
    struct Case {
        const char* label;
        Choices choices;
        std::string message_part;
    };
    // X belongs to ROTATE_CW by default, so giving it to HOLD as well makes two rows claim one
    // key. W moves the title menu, which rules it out for the music, though not for each control:
    // HARD_DROP may have it.
    const std::vector<Case> cases = {
        {"no key", with(Control::HOLD, {{}, {}}), "'HOLD' has no key"},
        {"too many keys", with(Control::HOLD, {{SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5}, {}}),
         "more than 4 keys"},
        {"a key of another control",
         with(Control::HOLD, {{SDLK_x}, {}}),
         "key 'X' gives ROTATE_CW, and key 'X' gives HOLD"},
        {"a title-menu key for the music", with(Control::MUSIC, {{SDLK_w}, {}}),
         "key 'W' gives TOGGLE_MUSIC, and key 'W' gives menu UP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            static_cast<void>(bindings_for(c.choices));
            // Reached only if nothing was thrown; without it, choices that were wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const std::logic_error& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.message_part), std::string::npos)
                << refused.what();
        }
    }
}

TEST(PlayerBindings, SaysWhatAnInputIsAlreadyTakenBy) {
    struct Case {
        Control control;
        Input input;
        std::optional<std::string> owner;
    };
    // An empty answer means that no other control stands in the way. It is also the answer for an
    // input the control already has, as with C for HOLD, so a caller has to tell the two apart
    // itself.
    const std::vector<Case> cases = {
        {Control::HOLD, Key{SDLK_x}, "ROTATE CW"},
        {Control::HOLD, Key{SDLK_RETURN}, "START"},
        {Control::HOLD, Key{SDLK_F11}, "FULL SCREEN"},
        {Control::MUSIC, Key{SDLK_w}, "THE TITLE MENU"},
        {Control::HOLD, button(SDL_CONTROLLER_BUTTON_BACK), "MUSIC"},
        {Control::MOVE_LEFT, button(SDL_CONTROLLER_BUTTON_START), "PAUSE"},
        // Free: its own, one nobody has, and a menu key for a move of the game.
        {Control::HOLD, Key{SDLK_c}, std::nullopt},
        {Control::HOLD, Key{SDLK_v}, std::nullopt},
        {Control::HARD_DROP, Key{SDLK_w}, std::nullopt},
        {Control::HOLD, button(SDL_CONTROLLER_BUTTON_Y), std::nullopt},
        {Control::HARD_DROP, Stick{StickDirection::UP}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(label(c.control) + " " + bindings::describe(c.input));
        EXPECT_EQ(taken_by(default_choices(), c.control, c.input), c.owner);
    }
}

TEST(PlayerBindings, TheLegendNamesTheFirstKeysOfEachRowOnce) {
    using Names = std::vector<std::string>;
    // A row that covers two controls shows the first key of each, and a row for one control shows
    // its first two names. Left and Right Ctrl share the name CTRL, as the two Shift keys share
    // SHIFT.
    const auto defaults = legend_keys(default_choices());
    EXPECT_EQ(defaults, (std::array<Names, LEGEND_ROWS.size()>{
                            Names{"LEFT", "RIGHT"}, Names{"DOWN"}, Names{"SPACE"},
                            Names{"UP", "X"}, Names{"Z", "CTRL"}, Names{"C", "SHIFT"},
                            Names{"P", "ESC"}}));
    Choices choices = with(Control::ROTATE_CCW, {{SDLK_RCTRL, SDLK_LCTRL, SDLK_q}, {}});
    choices[index_of(Control::MOVE_RIGHT)].keys = {SDLK_KP_6, SDLK_RIGHT};
    const auto chosen = legend_keys(choices);
    // MOVE_RIGHT now has Keypad 6 before the right arrow, so the arrow no longer appears.
    EXPECT_EQ(chosen[0], (Names{"LEFT", "KEYPAD 6"}));
    // The second Ctrl does not use up a place in the row, which leaves room for Q.
    EXPECT_EQ(chosen[4], (Names{"CTRL", "Q"})) << "either Ctrl is named once";
}

TEST(PlayerBindings, NamesReadBackAsTheInputsTheyName) {
    for (const Inputs& inputs : default_choices()) {
        for (const SDL_Keycode key : inputs.keys) {
            // Writing a name and reading it must give the same input for each default, or a
            // binding would change on its way through text.
            EXPECT_EQ(key_named(key_name(key)), key) << key_name(key);
        }
        for (const Input& pad : inputs.pad) {
            EXPECT_EQ(pad_named(pad_name(pad)), pad) << pad_name(pad);
        }
    }
    // Exact spellings are compared because the round trip above would pass with other names, as
    // long as both directions agreed.
    EXPECT_EQ(pad_name(Stick{StickDirection::UP}), "stick up");
    EXPECT_EQ(pad_name(button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)), "leftshoulder");
    EXPECT_EQ(key_name(SDLK_KP_ENTER), "Keypad Enter");
    // "stick" and "dpad" lack a direction, so they must not be taken for one of the inputs whose
    // names start that way.
    for (const char* unknown : {"", "Nonsense", "stick", "stick sideways", "dpad"}) {
        EXPECT_FALSE(pad_named(unknown)) << unknown;
    }
    EXPECT_FALSE(key_named(""));
    EXPECT_FALSE(key_named("Nonsense"));
}

}  // namespace
}  // namespace ntk::player_bindings
