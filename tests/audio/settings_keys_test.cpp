/*
 * Checks how key events are shared out between the settings, the title menu and the game. A
 * typical test builds SDL events, hands them to route_events with a game state and a TitleMenu,
 * and then compares the commands, the events left for the game and the row the menu ends on. The
 * menu is the state that lasts between calls, so a test that spans several frames passes the same
 * one each time, and tests of separate cases build a new one. The last tests leave routing aside
 * and build the game's binding table, which must refuse a key the settings already use.
 */
#include "audio/settings_keys.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <vector>

#include "tests/support/key_events.hpp"

namespace ntk::settings_keys {
namespace {

using game::GameState;
using ntk::testing::key_down;
using ntk::testing::key_repeat;
using ntk::testing::key_up;
using ntk::testing::keys_seen;
using ntk::testing::KeySeen;
using title_menu::TitleMenu;

constexpr GameState ALL_STATES[] = {GameState::TITLE, GameState::PLAYING, GameState::PAUSED,
                                    GameState::GAME_OVER};

// Each key is sent alone, so one command and an empty game list show that the press was taken
// whole. The title is among the states, so a menu that is listening must not change the result.
TEST(GlobalKeys, GiveTheirCommandInEveryStateAndNeverReachTheGame) {
    const struct {
        SDL_Keycode key;
        SettingsCommand command;
    } cases[] = {
        {SDLK_m, SettingsCommand::TOGGLE_MUSIC},
        {SDLK_MINUS, SettingsCommand::VOLUME_DOWN},
        {SDLK_KP_MINUS, SettingsCommand::VOLUME_DOWN},
        {SDLK_LEFTBRACKET, SettingsCommand::VOLUME_DOWN},
        {SDLK_EQUALS, SettingsCommand::VOLUME_UP},
        {SDLK_PLUS, SettingsCommand::VOLUME_UP},
        {SDLK_KP_PLUS, SettingsCommand::VOLUME_UP},
        {SDLK_RIGHTBRACKET, SettingsCommand::VOLUME_UP},
    };
    for (const GameState state : ALL_STATES) {
        for (const auto& c : cases) {
            // A new menu for each pair keeps a key handled on the title from affecting the next
            // case.
            TitleMenu menu;
            const std::vector events{key_down(c.key)};
            const RoutedEvents routed = route_events(events, state, menu);
            EXPECT_TRUE(routed.for_game.empty())
                << SDL_GetKeyName(c.key) << " in " << game::name(state);
            EXPECT_EQ(routed.commands, std::vector{c.command}) << SDL_GetKeyName(c.key);
        }
    }
}

// A GUI modifier turns a settings key back into an ordinary one: no command is given and the press
// stays in the game's list.
TEST(GlobalKeys, WithAGuiModifierHeldBelongToTheGameAndTheSystem) {
    // The third value adds Shift to GUI, so a comparison of the whole modifier mask with a single
    // GUI bit would fail here. The braces give the values one type, which a loop over a braced
    // list needs.
    for (const Uint16 modifier :
         {Uint16{KMOD_LGUI}, Uint16{KMOD_RGUI}, Uint16{KMOD_LGUI | KMOD_LSHIFT}}) {
        for (const SDL_Keycode key : {SDLK_m, SDLK_MINUS, SDLK_EQUALS}) {
            TitleMenu menu;
            const std::vector events{key_down(key, modifier)};
            const RoutedEvents routed = route_events(events, GameState::PLAYING, menu);
            EXPECT_TRUE(routed.commands.empty())
                << SDL_GetKeyName(key) << " modifiers " << modifier;
            EXPECT_EQ(routed.for_game.size(), 1U);
        }
    }
    // Other modifiers do not take a key away from the settings.
    TitleMenu menu;
    // The two presses go in one call, so the expected commands also fix their order: volume up
    // from the first, the music toggle from the second.
    const std::vector events{key_down(SDLK_EQUALS, KMOD_LSHIFT), key_down(SDLK_m, KMOD_LCTRL)};
    EXPECT_EQ(route_events(events, GameState::PLAYING, menu).commands,
              (std::vector{SettingsCommand::VOLUME_UP, SettingsCommand::TOGGLE_MUSIC}));
}

// The eight events split into five for the game and three commands, each list in the order of
// arrival. Releases go through even for settings keys, whose presses do not.
TEST(RouteEvents, KeepsTheOrderOfBothListsAndPassesEveryKeyUp) {
    TitleMenu menu;
    // The release of Minus comes before its press on purpose: a release is passed on without a
    // matching press having been seen.
    const std::vector events{
        key_down(SDLK_LEFT),         key_down(SDLK_m),   key_up(SDLK_m),       key_down(SDLK_SPACE),
        key_down(SDLK_RIGHTBRACKET), key_up(SDLK_MINUS), key_down(SDLK_MINUS), key_up(SDLK_UP),
    };
    const RoutedEvents routed = route_events(events, GameState::PLAYING, menu);
    EXPECT_EQ(keys_seen(routed.for_game), (std::vector<KeySeen>{{SDL_KEYDOWN, SDLK_LEFT},
                                                                {SDL_KEYUP, SDLK_m},
                                                                {SDL_KEYDOWN, SDLK_SPACE},
                                                                {SDL_KEYUP, SDLK_MINUS},
                                                                {SDL_KEYUP, SDLK_UP}}));
    EXPECT_EQ(routed.commands,
              (std::vector{SettingsCommand::TOGGLE_MUSIC, SettingsCommand::VOLUME_UP,
                           SettingsCommand::VOLUME_DOWN}));
    EXPECT_EQ(menu.selected(), MenuItem::BEGIN) << "the menu only listens on the title";
}

// One press, two repeats and a release give one toggle and one event for the game. If repeats
// counted, the music would be toggled three times.
TEST(RouteEvents, APlatformRepeatOfASettingsKeyIsSwallowedWithoutACommand) {
    TitleMenu menu;
    const std::vector events{key_down(SDLK_m), key_repeat(SDLK_m), key_repeat(SDLK_m),
                             key_up(SDLK_m)};
    const RoutedEvents routed = route_events(events, GameState::PLAYING, menu);
    EXPECT_EQ(routed.commands, std::vector{SettingsCommand::TOGGLE_MUSIC});
    EXPECT_EQ(keys_seen(routed.for_game), (std::vector<KeySeen>{{SDL_KEYUP, SDLK_m}}));
}

// One key pressed on the title menu: where the selection goes, which command it gives
// and whether the key still reaches the game.
struct MenuCase {
    // The row selected before the press; menu_on brings the menu there.
    MenuItem from;
    SDL_Keycode key;
    // Equal to the starting row when the key does not move the selection.
    MenuItem to;
    // The whole list expected, so an empty one means that no command may be given.
    std::vector<SettingsCommand> commands;
    // Speaks of the press and its repeats only; the release is expected to reach the game in
    // either case.
    bool reaches_game;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of MenuCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const MenuCase& c, std::ostream* out) {
    *out << title_menu::name(c.from) << " " << SDL_GetKeyName(c.key);
}

class TitleMenuKeys : public ::testing::TestWithParam<MenuCase> {};

// Walks down from the row a new menu starts on, so VOLUME takes two steps from BEGIN. The loop
// ends only at the wanted row: one that down() cannot reach would hang the test.
TitleMenu menu_on(MenuItem item) {
    TitleMenu menu;
    while (menu.selected() != item) {
        menu.down();
    }
    return menu;
}

TEST_P(TitleMenuKeys, MoveTheSelectionOrGiveACommand) {
    const MenuCase& c = GetParam();
    TitleMenu menu = menu_on(c.from);
    const std::vector events{key_down(c.key)};
    const RoutedEvents routed = route_events(events, GameState::TITLE, menu);
    EXPECT_EQ(menu.selected(), c.to);
    EXPECT_EQ(routed.commands, c.commands);
    // One event goes in, so the size alone tells whether it was passed on or kept.
    EXPECT_EQ(routed.for_game.size(), c.reaches_game ? 1U : 0U);
}

// Plays a held key through one menu, with one route_events call per frame, so that nothing but the
// events themselves can tell a repeat from a press. Down from BEGIN must stop at MUSIC; if the
// three repeats counted too, the selection would end on OPTIONS.
TEST_P(TitleMenuKeys, ActOnceHoweverLongThePlatformRepeatsThem) {
    const MenuCase& c = GetParam();
    TitleMenu menu = menu_on(c.from);
    // The press, three frames of the platform's repeats, then the release.
    const std::vector<std::vector<SDL_Event>> frames = {{key_down(c.key)},
                                                        {key_repeat(c.key)},
                                                        {key_repeat(c.key)},
                                                        {key_repeat(c.key)},
                                                        {key_up(c.key)}};
    // Gathered over all frames, since each call returns only the results of its own events.
    std::vector<SettingsCommand> commands;
    std::vector<KeySeen> for_game;
    for (const std::vector<SDL_Event>& events : frames) {
        const RoutedEvents routed = route_events(events, GameState::TITLE, menu);
        commands.insert(commands.end(), routed.commands.begin(), routed.commands.end());
        const std::vector<KeySeen> seen = keys_seen(routed.for_game);
        for_game.insert(for_game.end(), seen.begin(), seen.end());
    }
    EXPECT_EQ(menu.selected(), c.to);
    EXPECT_EQ(commands, c.commands);
    // A repeat of a key the menu kept must not reach the game either: the game never saw
    // the press, so it would take the repeat for one (Enter would start a game).
    std::vector<KeySeen> expected;
    // For a key that reaches the game, the loop runs for frames 0 to 3 and expects four key-downs,
    // the press and its three repeats, as SDL reports a repeat as a key-down too. For a key the
    // menu keeps, the condition fails at once and only the release below is expected.
    for (std::size_t frame = 0; c.reaches_game && frame + 1 < frames.size(); ++frame) {
        expected.push_back({SDL_KEYDOWN, c.key});
    }
    expected.push_back({SDL_KEYUP, c.key});
    EXPECT_EQ(for_game, expected);
}

constexpr auto BEGIN = MenuItem::BEGIN;
constexpr auto MUSIC = MenuItem::MUSIC;
constexpr auto VOLUME = MenuItem::VOLUME;
constexpr auto OPTIONS = MenuItem::OPTIONS;
// These lists are compared whole, so TOGGLE stands for exactly one toggle and nothing beside it.
const std::vector<SettingsCommand> NONE;
const std::vector TOGGLE{SettingsCommand::TOGGLE_MUSIC};
const std::vector DOWN{SettingsCommand::VOLUME_DOWN};
const std::vector UP{SettingsCommand::VOLUME_UP};

// The rows run BEGIN, MUSIC, VOLUME, OPTIONS, with S and W doubling for Down and Up. The ends do
// not wrap: Up on BEGIN and Down on OPTIONS leave the selection alone, yet the key is still kept
// from the game.
INSTANTIATE_TEST_SUITE_P(Moves, TitleMenuKeys,
                         ::testing::Values(MenuCase{BEGIN, SDLK_DOWN, MUSIC, NONE, false},
                                           MenuCase{BEGIN, SDLK_s, MUSIC, NONE, false},
                                           MenuCase{MUSIC, SDLK_DOWN, VOLUME, NONE, false},
                                           MenuCase{VOLUME, SDLK_DOWN, OPTIONS, NONE, false},
                                           MenuCase{OPTIONS, SDLK_DOWN, OPTIONS, NONE, false},
                                           MenuCase{OPTIONS, SDLK_w, VOLUME, NONE, false},
                                           MenuCase{VOLUME, SDLK_UP, MUSIC, NONE, false},
                                           MenuCase{MUSIC, SDLK_w, BEGIN, NONE, false},
                                           MenuCase{BEGIN, SDLK_UP, BEGIN, NONE, false},
                                           MenuCase{BEGIN, SDLK_w, BEGIN, NONE, false},
                                           MenuCase{MUSIC, SDLK_UP, BEGIN, NONE, false},
                                           MenuCase{MUSIC, SDLK_s, VOLUME, NONE, false},
                                           MenuCase{VOLUME, SDLK_w, MUSIC, NONE, false},
                                           MenuCase{VOLUME, SDLK_s, OPTIONS, NONE, false}));

// Enter and Space are left to the game on this row. Left, Right and their letters are kept but
// give no command; their effect shows in mode_steps, which has a test of its own below.
INSTANTIATE_TEST_SUITE_P(OnBegin, TitleMenuKeys,
                         ::testing::Values(MenuCase{BEGIN, SDLK_RETURN, BEGIN, NONE, true},
                                           MenuCase{BEGIN, SDLK_KP_ENTER, BEGIN, NONE, true},
                                           // Left and Right choose the mode instead.
                                           MenuCase{BEGIN, SDLK_LEFT, BEGIN, NONE, false},
                                           MenuCase{BEGIN, SDLK_a, BEGIN, NONE, false},
                                           MenuCase{BEGIN, SDLK_RIGHT, BEGIN, NONE, false},
                                           MenuCase{BEGIN, SDLK_d, BEGIN, NONE, false},
                                           MenuCase{BEGIN, SDLK_SPACE, BEGIN, NONE, true}));

// The music is either on or off, so Left and Right do the same as Enter here. Space is not a menu
// key and passes through.
INSTANTIATE_TEST_SUITE_P(OnMusic, TitleMenuKeys,
                         ::testing::Values(MenuCase{MUSIC, SDLK_RETURN, MUSIC, TOGGLE, false},
                                           MenuCase{MUSIC, SDLK_KP_ENTER, MUSIC, TOGGLE, false},
                                           MenuCase{MUSIC, SDLK_LEFT, MUSIC, TOGGLE, false},
                                           MenuCase{MUSIC, SDLK_a, MUSIC, TOGGLE, false},
                                           MenuCase{MUSIC, SDLK_RIGHT, MUSIC, TOGGLE, false},
                                           MenuCase{MUSIC, SDLK_d, MUSIC, TOGGLE, false},
                                           MenuCase{MUSIC, SDLK_SPACE, MUSIC, NONE, true}));

// Enter has nothing to do on this row but is still kept, or the game would take it as a start. X
// stands for a key the menu does not use.
INSTANTIATE_TEST_SUITE_P(OnVolume, TitleMenuKeys,
                         ::testing::Values(MenuCase{VOLUME, SDLK_RETURN, VOLUME, NONE, false},
                                           MenuCase{VOLUME, SDLK_KP_ENTER, VOLUME, NONE, false},
                                           MenuCase{VOLUME, SDLK_LEFT, VOLUME, DOWN, false},
                                           MenuCase{VOLUME, SDLK_a, VOLUME, DOWN, false},
                                           MenuCase{VOLUME, SDLK_RIGHT, VOLUME, UP, false},
                                           MenuCase{VOLUME, SDLK_d, VOLUME, UP, false},
                                           MenuCase{VOLUME, SDLK_x, VOLUME, NONE, true}));

// Enter gives no command here because its request comes back in open_options, which this table
// does not look at. The sideways keys do nothing and are kept all the same.
INSTANTIATE_TEST_SUITE_P(OnOptions, TitleMenuKeys,
                         ::testing::Values(MenuCase{OPTIONS, SDLK_RETURN, OPTIONS, NONE, false},
                                           MenuCase{OPTIONS, SDLK_KP_ENTER, OPTIONS, NONE, false},
                                           MenuCase{OPTIONS, SDLK_LEFT, OPTIONS, NONE, false},
                                           MenuCase{OPTIONS, SDLK_d, OPTIONS, NONE, false},
                                           MenuCase{OPTIONS, SDLK_SPACE, OPTIONS, NONE, true}));

// Tries every row with both Enter keys and two keys that must not open the card. Only two of the
// pairs, either Enter on OPTIONS, may set the flag.
TEST(TitleMenuKeys, OnlyEnterOnTheOptionsRowAsksForTheOptionsCard) {
    for (const MenuItem row : title_menu::MENU_ITEMS) {
        for (const SDL_Keycode key : {SDLK_RETURN, SDLK_KP_ENTER, SDLK_RIGHT, SDLK_m}) {
            TitleMenu menu = menu_on(row);
            const std::vector events{key_down(key)};
            const bool wanted = row == OPTIONS && (key == SDLK_RETURN || key == SDLK_KP_ENTER);
            EXPECT_EQ(route_events(events, GameState::TITLE, menu).open_options, wanted)
                << title_menu::name(row) << " " << SDL_GetKeyName(key);
        }
    }
    TitleMenu menu = menu_on(OPTIONS);
    const std::vector events{key_repeat(SDLK_RETURN)};
    EXPECT_FALSE(route_events(events, GameState::TITLE, menu).open_options)
        << "a repeat of the Enter that opened and closed the card must not open it again";
}

TEST(TitleMenuKeys, LeftAndRightOnTheBeginRowStepTheModeOncePerPress) {
    struct Case {
        MenuItem row;
        std::vector<SDL_Event> events;
        // The net count over all the events of one call: a press to the right adds one, a press to
        // the left takes one away.
        int steps;
    };
    // In the third case D is pressed, repeated, released and pressed again, which makes two steps
    // because the repeat adds none. In the fourth, -1 + 1 + 1 leaves +1, so opposite presses in
    // one call cancel out.
    const Case cases[] = {
        {BEGIN, {key_down(SDLK_RIGHT)}, +1},
        {BEGIN, {key_down(SDLK_a)}, -1},
        {BEGIN, {key_down(SDLK_d), key_repeat(SDLK_d), key_up(SDLK_d), key_down(SDLK_d)}, +2},
        {BEGIN, {key_down(SDLK_LEFT), key_down(SDLK_RIGHT), key_down(SDLK_RIGHT)}, +1},
        {BEGIN, {key_down(SDLK_RETURN), key_down(SDLK_SPACE)}, 0},
        {MUSIC, {key_down(SDLK_RIGHT)}, 0},
        {VOLUME, {key_down(SDLK_LEFT)}, 0},
        {OPTIONS, {key_down(SDLK_RIGHT)}, 0},
    };
    for (const Case& c : cases) {
        TitleMenu menu = menu_on(c.row);
        EXPECT_EQ(route_events(c.events, GameState::TITLE, menu).mode_steps, c.steps)
            << title_menu::name(c.row) << " " << c.events.size();
    }
    // Even on the row where Right counts, it steps nothing once the state is not the title.
    TitleMenu menu = menu_on(BEGIN);
    const std::vector events{key_down(SDLK_RIGHT)};
    EXPECT_EQ(route_events(events, GameState::PLAYING, menu).mode_steps, 0);
}

TEST(TitleMenuKeysOutsideTheTitle, AllGoToTheGame) {
    for (const GameState state : {GameState::PLAYING, GameState::PAUSED, GameState::GAME_OVER}) {
        // On MUSIC each of the three keys would have an effect on the title: Down would move,
        // Enter and Left would toggle. A menu still listening would therefore show.
        TitleMenu menu = menu_on(MUSIC);
        const std::vector events{key_down(SDLK_DOWN), key_down(SDLK_RETURN), key_down(SDLK_LEFT)};
        const RoutedEvents routed = route_events(events, state, menu);
        EXPECT_EQ(routed.for_game.size(), events.size()) << game::name(state);
        EXPECT_TRUE(routed.commands.empty());
        EXPECT_EQ(menu.selected(), MUSIC);
    }
}

// Building the table is the whole check, since the constructor throws when two bindings clash.
TEST(KeyClash, TheGameKeyMapSharesNoKeyWithTheSettings) {
    EXPECT_NO_THROW(bindings::Bindings{bindings::default_rows()});
}

// Binds one settings key to a game action on top of the default rows, so the added row is the only
// cause of a clash. The message must name the screen, the settings command first and then the game
// action.
TEST(KeyClash, ASettingsKeyBoundToAGameActionIsRefusedWhenTheTableIsBuilt) {
    const struct {
        SDL_Keycode key;
        input::Action action;
        const char* message;
    } cases[] = {
        {SDLK_m, input::Action::HOLD,
         "two bindings clash on PLAYING: key 'M' gives TOGGLE_MUSIC, and key 'M' gives HOLD"},
        {SDLK_MINUS, input::Action::ROTATE_CCW,
         "two bindings clash on PLAYING: key '-' gives VOLUME_DOWN, and key '-' gives "
         "ROTATE_CCW"},
        {SDLK_m, input::Action::PAUSE,
         "two bindings clash on PLAYING: key 'M' gives TOGGLE_MUSIC, and key 'M' gives PAUSE"},
    };
    for (const auto& c : cases) {
        std::vector<bindings::Binding> rows = bindings::default_rows();
        // The row covers every screen, yet the expected message names only PLAYING.
        rows.push_back({bindings::Key{c.key}, bindings::EVERY_SCREEN, c.action});
        // Caught by hand so that the text can be compared as well as the type. If nothing is
        // thrown, the failure is recorded and the loop goes on to the next case.
        try {
            bindings::Bindings built{rows};
            ADD_FAILURE() << "no error for " << SDL_GetKeyName(c.key);
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace ntk::settings_keys
