/*
 * Feeds key events and injected actions to an InputController and checks the actions that come out
 * of its ticks. Input waits in the controller until the next tick() drains it, so the helpers
 * index results by tick: an edge fed before tick t shows in entry t. A KeyMap turns presses into
 * actions; sideways keys then repeat while held, soft drop is an on/off pair, and the rest come
 * out once. Further tests cover what survives a reset or a change of settings, and how a keyboard
 * snapshot corrects the set of held keys.
 */
#include "rules/input.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "tests/support/key_events.hpp"

namespace ntk::input {
namespace {

using Actions = std::vector<Action>;

void key_down(InputController& input, SDL_Keycode key) {
    input.handle_event({SDL_KEYDOWN, key});
}
void key_up(InputController& input, SDL_Keycode key) {
    input.handle_event({SDL_KEYUP, key});
}

// Runs `ticks` ticks; before tick t, `before_tick(t)` may feed events. Returns every
// tick's actions.
std::vector<Actions> run(
    InputController& input, int ticks, const std::function<void(int)>& before_tick = [](int) {}) {
    std::vector<Actions> out;
    for (int t = 0; t < ticks; ++t) {
        before_tick(t);
        out.push_back(input.tick());
    }
    return out;
}

// The ticks on which `action` came out.
std::vector<int> ticks_of(const std::vector<Actions>& ticks, Action action) {
    std::vector<int> out;
    for (std::size_t t = 0; t < ticks.size(); ++t) {
        for (Action emitted : ticks[t]) {
            if (emitted == action) {
                out.push_back(static_cast<int>(t));
            }
        }
    }
    return out;
}

// The action a key asks for in the default key map (the first of Enter's two).
Action action_of(SDL_Keycode key) {
    // The key must be bound by default: front() on an empty list is undefined.
    return KeyMap::defaults().actions_for(key).front();
}

// The default timing for a sideways key held from tick 0: one move at once, the first repeat after
// 11 ticks, then one every 3. For 20 ticks that is 0, 11, 14, 17.
std::vector<int> repeat_cadence(int ticks) {
    std::vector<int> expected{0};
    for (int t = 11; t < ticks; t += 3) {
        expected.push_back(t);
    }
    return expected;
}

TEST(Actions, NamesAndSetsPartitionTheThirteen) {
    std::map<std::string_view, int> seen;
    for (Action action : ALL_ACTIONS) {
        ++seen[name(action)];
        // Two bools that differ mean exactly one is true, so an action belongs to one set and not
        // to both or neither.
        EXPECT_NE(is_play_action(action), is_control_action(action)) << name(action);
    }
    // The map is keyed by name, so two actions sharing a name would make it smaller.
    EXPECT_EQ(seen.size(), 13u);
    EXPECT_EQ(name(Action::SOFT_DROP_OFF), "SOFT_DROP_OFF");
    EXPECT_EQ(name(Action::QUIT), "QUIT");
    for (Action action : ALL_ACTIONS) {
        EXPECT_EQ(is_repeating_action(action),
                  action == Action::MOVE_LEFT || action == Action::MOVE_RIGHT);
    }
}

TEST(InputController, EachBoundKeyYieldsItsActionOnceAndItsReleaseOnlyForSoftDrop) {
    for (const KeyBinding& binding : KEY_BINDINGS) {
        // A new controller for each binding, so no held key or running repeat leaks into the next
        // case.
        InputController input;
        key_down(input, binding.key);
        const bool enter = binding.key == SDLK_RETURN || binding.key == SDLK_KP_ENTER;
        const Actions expected =
            enter ? Actions{Action::START, Action::RESTART} : Actions{binding.action};
        EXPECT_EQ(input.tick(), expected) << SDL_GetKeyName(binding.key);
        key_up(input, binding.key);
        EXPECT_EQ(input.tick(), binding.action == Action::SOFT_DROP_ON
                                    ? Actions{Action::SOFT_DROP_OFF}
                                    : Actions{});
        EXPECT_FALSE(input.soft_drop_held());
        EXPECT_TRUE(input.held_keys().empty());
    }
}

TEST(InputController, HeldKeysRepeatOnlyForSideways) {
    for (const KeyBinding& binding : KEY_BINDINGS) {
        InputController input;
        key_down(input, binding.key);
        const auto ticks = run(input, 60, [&](int) {
            // The key is already down from the press above, so these must neither add an action
            // nor restart the repeat delay.
            key_down(input, binding.key);  // platform repeat: ignored
        });
        if (is_repeating_action(binding.action)) {
            EXPECT_EQ(ticks_of(ticks, binding.action), repeat_cadence(60))
                << SDL_GetKeyName(binding.key);
            // The last tick of the delay; the first repeat comes on tick 11.
            EXPECT_TRUE(ticks[10].empty());
        } else {
            EXPECT_EQ(ticks_of(ticks, binding.action), std::vector<int>{0})
                << SDL_GetKeyName(binding.key);
        }
    }
}

TEST(InputController, ATapOfUpToTenTicksMovesOnce) {
    // The release arrives before tick `held`, so 10 means the key was down for ticks 0 to 9, and
    // the repeat due on tick 11 must not come.
    for (int held = 1; held <= 10; ++held) {
        InputController input;
        const auto ticks = run(input, 40, [&](int t) {
            if (t == 0)
                key_down(input, SDLK_LEFT);
            if (t == held)
                key_up(input, SDLK_LEFT);
        });
        EXPECT_EQ(ticks_of(ticks, Action::MOVE_LEFT), std::vector<int>{0}) << held;
    }
}

// `first` and every third tick after it, up to `end`.
std::vector<int> every_third(int first, int end) {
    std::vector<int> ticks;
    for (int t = first; t < end; t += 3) {
        ticks.push_back(t);
    }
    return ticks;
}

std::vector<int> joined(std::vector<int> head, const std::vector<int>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(InputController, AReleasedAutoShiftPassesToTheNewestSidewaysKeyStillHeld) {
    struct Edge {
        int tick;  // the edge arrives before this tick
        SDL_Keycode key;
        bool down;
    };
    // The expected ticks are listed by direction, not by key: Left and A both feed `left`, D and
    // Right both feed `right`.
    struct Case {
        const char* label;
        std::vector<Edge> edges;
        std::vector<int> left;
        std::vector<int> right;
    };
    constexpr int TICKS = 70;
    const std::vector<Case> cases = {
        {"the newer direction released: the older one after a full delay",
         {{0, SDLK_LEFT, true}, {20, SDLK_d, true}, {40, SDLK_d, false}},
         joined({0, 11, 14, 17}, every_third(51, TICKS)),
         {20, 31, 34, 37}},
        {"the newest of three released: the newer of the other two",
         {{0, SDLK_LEFT, true}, {5, SDLK_d, true}, {10, SDLK_a, true}, {30, SDLK_a, false}},
         {0, 10, 21, 24, 27},
         joined({5}, every_third(41, TICKS))},
        {"the same with the directions swapped",
         {{0, SDLK_d, true}, {5, SDLK_LEFT, true}, {10, SDLK_RIGHT, true}, {30, SDLK_RIGHT, false}},
         joined({5}, every_third(41, TICKS)),
         {0, 10, 21, 24, 27}},
        {"released one after another: each time to the newest left",
         {{0, SDLK_LEFT, true},
          {5, SDLK_a, true},
          {10, SDLK_d, true},
          {30, SDLK_d, false},
          {50, SDLK_a, false}},
         {0, 5, 41, 44, 47, 61, 64, 67},
         {10, 21, 24, 27}},
        {"a held key released that is not repeating: the cadence goes on",
         {{0, SDLK_LEFT, true}, {5, SDLK_d, true}, {20, SDLK_LEFT, false}},
         {0},
         joined({5}, every_third(16, TICKS))},
        {"keys that never repeat are passed over",
         {{0, SDLK_LEFT, true},
          {3, SDLK_s, true},
          {4, SDLK_x, true},
          {5, SDLK_d, true},
          {20, SDLK_d, false}},
         joined({0}, every_third(31, TICKS)),
         {5, 16, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InputController input;
        const auto ticks = run(input, TICKS, [&](int t) {
            for (const Edge& edge : c.edges) {
                if (edge.tick == t) {
                    edge.down ? key_down(input, edge.key) : key_up(input, edge.key);
                }
            }
        });
        EXPECT_EQ(ticks_of(ticks, Action::MOVE_LEFT), c.left);
        EXPECT_EQ(ticks_of(ticks, Action::MOVE_RIGHT), c.right);
        // Everything else comes out once, on the tick that drains its key's press.
        for (const Edge& edge : c.edges) {
            const Action action = action_of(edge.key);
            if (edge.down && !is_repeating_action(action)) {
                EXPECT_EQ(ticks_of(ticks, action), std::vector<int>{edge.tick}) << name(action);
            }
        }
    }
}

TEST(InputController, SoftDropIsAHeldFlag) {
    InputController input;
    const auto ticks = run(input, 30, [&](int t) {
        if (t == 0)
            key_down(input, SDLK_DOWN);
        if (t == 20)
            key_up(input, SDLK_DOWN);
        // The callback runs before its tick, so at t = 0 the press has not been drained yet and
        // the flag is left unchecked.
        if (t > 0 && t < 20) {
            EXPECT_TRUE(input.soft_drop_held()) << t;
        }
    });
    EXPECT_EQ(ticks_of(ticks, Action::SOFT_DROP_ON), std::vector<int>{0});
    EXPECT_EQ(ticks_of(ticks, Action::SOFT_DROP_OFF), std::vector<int>{20});
    EXPECT_FALSE(input.soft_drop_held());
}

// Shows that a script of injected actions can stand in for a keyboard. Injected actions do not
// repeat, so Left is held for one tick only, well short of the repeat delay.
TEST(InputController, InjectedAndKeyedSequencesAgreeTickForTick) {
    InputController keyed;
    InputController injected;
    const std::map<int, std::vector<std::pair<SDL_Keycode, bool>>> keys = {
        {0, {{SDLK_LEFT, true}}},  {1, {{SDLK_LEFT, false}, {SDLK_s, true}}},
        {4, {{SDLK_x, true}}},     {5, {{SDLK_x, false}, {SDLK_s, false}}},
        {7, {{SDLK_SPACE, true}}}, {9, {{SDLK_c, true}, {SDLK_p, true}}},
    };
    for (int t = 0; t < 12; ++t) {
        if (const auto it = keys.find(t); it != keys.end()) {
            for (auto [key, down] : it->second) {
                if (down) {
                    key_down(keyed, key);
                    injected.inject(action_of(key));
                } else {
                    key_up(keyed, key);
                    // Soft drop is the one key whose release means something, so its release needs
                    // an injected action and the others need none.
                    if (action_of(key) == Action::SOFT_DROP_ON) {
                        injected.inject(Action::SOFT_DROP_OFF);
                    }
                }
            }
        }
        EXPECT_EQ(keyed.tick(), injected.tick()) << t;
        EXPECT_EQ(keyed.soft_drop_held(), injected.soft_drop_held()) << t;
    }
}

TEST(InputController, InjectedActionsComeFirstAndNeverRepeat) {
    InputController input;
    key_down(input, SDLK_z);
    input.inject(Action::MOVE_RIGHT);
    input.inject(Action::HOLD);
    // Z was pressed before the injections, yet its action comes after both: source decides the
    // order, not arrival.
    EXPECT_EQ(input.tick(), (Actions{Action::MOVE_RIGHT, Action::HOLD, Action::ROTATE_CCW}));
    const auto ticks = run(input, 40);
    // With no key behind the injected move, there is nothing to repeat it over 40 ticks, long past
    // the delay.
    EXPECT_TRUE(ticks_of(ticks, Action::MOVE_RIGHT).empty());
}

TEST(InputController, ReconciliationReleasesOnlyWhatTheSnapshotReportsUp) {
    InputController input;
    key_down(input, SDLK_a);
    key_down(input, SDLK_DOWN);
    input.tick();
    // The soft-drop key went up while the window had no focus; A is still down.
    input.sync_held_keys(PressedKeys{SDLK_a, SDLK_RIGHT});
    EXPECT_EQ(input.held_keys(), std::vector<SDL_Keycode>{SDLK_a});
    EXPECT_EQ(input.tick(), Actions{Action::SOFT_DROP_OFF});
    EXPECT_FALSE(input.soft_drop_held());

    // A is now released as well, which must also end its repeat.
    input.sync_held_keys(PressedKeys{SDLK_RIGHT});
    EXPECT_TRUE(input.held_keys().empty());
    const auto ticks = run(input, 40);
    for (const Actions& tick : ticks) {
        EXPECT_TRUE(tick.empty()) << "nothing repeats and no press is invented";
    }
}

TEST(InputController, ResetForgetsEverythingAndQueuesNothing) {
    InputController input;
    key_down(input, SDLK_LEFT);
    key_down(input, SDLK_s);
    input.tick();
    // These two are still queued when the reset comes and must be dropped with the held keys.
    key_down(input, SDLK_SPACE);
    input.inject(Action::HOLD);
    input.reset();
    EXPECT_EQ(input, InputController{});
    // Soft drop was on before the reset, yet no SOFT_DROP_OFF comes out; whoever follows soft drop
    // through actions has to clear its own state on a reset.
    EXPECT_TRUE(input.tick().empty());
    EXPECT_FALSE(input.soft_drop_held());
    key_up(input, SDLK_s);  // a release of a key no longer held
    EXPECT_TRUE(run(input, 20) == std::vector<Actions>(20));
}

TEST(InputController, ReadsOnlyTheKeyMapItIsHandedAndKeepsItThroughAReset) {
    // F1 asks for two actions, as Enter does by default, but in its own order.
    const KeyMap map({{SDLK_j, Action::MOVE_LEFT},
                      {SDLK_k, Action::SOFT_DROP_ON},
                      {SDLK_F1, Action::HOLD},
                      {SDLK_F1, Action::START}});
    InputController input(map);
    // The second pass reuses the controller. F1 and J are still down at the end of the first, so
    // without the reset their new presses would be ignored as platform repeats.
    for (const char* when : {"as handed", "after a reset"}) {
        SCOPED_TRACE(when);
        key_down(input, SDLK_LEFT);  // bound by default, not here
        key_down(input, SDLK_F1);
        EXPECT_EQ(input.tick(), (Actions{Action::HOLD, Action::START}));
        const auto ticks = run(input, 30, [&](int t) {
            if (t == 0)
                key_down(input, SDLK_j);
            if (t == 29)
                key_down(input, SDLK_k);
        });
        // The 30-tick cadence ends on tick 29, so the last repeat falls on the same tick as the
        // soft-drop press and both must come out.
        EXPECT_EQ(ticks_of(ticks, Action::MOVE_LEFT), repeat_cadence(30));
        EXPECT_EQ(ticks_of(ticks, Action::SOFT_DROP_ON), std::vector<int>{29});
        key_up(input, SDLK_k);
        EXPECT_EQ(input.tick(), Actions{Action::SOFT_DROP_OFF});
        input.reset();
    }
    EXPECT_EQ(input.key_map(), map);
}

TEST(InputController, ANewKeyMapForgetsTheKeysHeldUnderTheOldOne) {
    InputController input;
    key_down(input, SDLK_DOWN);
    key_down(input, SDLK_LEFT);
    input.tick();
    input.set_key_map(KeyMap({{SDLK_DOWN, Action::HARD_DROP}}));
    EXPECT_FALSE(input.soft_drop_held());
    key_up(input, SDLK_DOWN);  // its release must not be read under the new map
    // Thirty empty ticks show three things: no SOFT_DROP_OFF for the old map, no repeat left from
    // Left, and no action for the stray release.
    EXPECT_TRUE(run(input, 30) == std::vector<Actions>(30));
    // Down is no longer held, so this counts as a new press and not as a platform repeat.
    key_down(input, SDLK_DOWN);
    EXPECT_EQ(input.tick(), Actions{Action::HARD_DROP});
}

TEST(InputController, KeepsItsHandlingAndItsKeyMapWhenTheOtherChanges) {
    const KeyMap map({{SDLK_j, Action::MOVE_LEFT}});
    InputController input(KeyMap::defaults(), {100, 20, 20});
    // A new key map and a reset must both leave the handling alone; the timing check below would
    // otherwise see the default cadence.
    input.set_key_map(map);
    input.reset();
    EXPECT_EQ(input.handling(), (Handling{100, 20, 20}));
    // 100 ms is six ticks; 20 ms rounds up to two.
    auto held = [&] {
        key_down(input, SDLK_j);
        const auto ticks = run(input, 12);
        key_up(input, SDLK_j);
        return ticks_of(ticks, Action::MOVE_LEFT);
    };
    // At 60 ticks a second 100 ms is 6 ticks, and 20 ms is 1.2, rounded up to 2: repeats at 6, 8
    // and 10.
    EXPECT_EQ(held(), (std::vector<int>{0, 6, 8, 10}));
    // An interval of 0 pushes to the wall on every tick from the delay on, so each new
    // piece goes there at once while the key stays down.
    input.set_handling({50, 0, 20});
    EXPECT_EQ(input.key_map(), map);
    std::vector<int> expected{0};
    // 50 ms is three ticks. From then on a tick holds MOVES_TO_THE_WALL moves, so its number is
    // listed that many times.
    for (int t = 3; t < 12; ++t) {
        expected.insert(expected.end(), MOVES_TO_THE_WALL, t);
    }
    EXPECT_EQ(held(), expected);
}

TEST(InputController, StrayAndForeignEventsAreIgnoredAndCloseQueuesQuit) {
    InputController input;
    key_up(input, SDLK_LEFT);
    key_down(input, SDLK_q);
    key_down(input, SDLK_m);
    // The key code is one that is bound, so the event type alone must rule this out.
    input.handle_event(InputEvent{SDL_MOUSEMOTION, SDLK_LEFT});
    input.handle_event(InputEvent{SDL_KEYUP, SDLK_UNKNOWN});
    EXPECT_TRUE(input.tick().empty());
    // Closing the window needs no key binding to produce QUIT.
    input.handle_event(InputEvent{SDL_QUIT, SDLK_UNKNOWN});
    EXPECT_EQ(input.tick(), Actions{Action::QUIT});
}

TEST(InputController, ReadsSdlEventsAndTheSdlKeyboard) {
    // The hint has to be set before the video subsystem starts; the dummy driver lets the test run
    // without a display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    InputController input;
    // Handed straight to the controller, so SDL's own keyboard state does not change and the two
    // now disagree.
    input.handle_event(ntk::testing::key_down(SDLK_DOWN));
    EXPECT_EQ(input.tick(), Actions{Action::SOFT_DROP_ON});
    // Nothing is physically down on the dummy driver, so the held key is released.
    input.sync_held_keys();
    EXPECT_EQ(input.tick(), Actions{Action::SOFT_DROP_OFF});
    // SDL counts subsystem starts, so this balances the one above.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace ntk::input
