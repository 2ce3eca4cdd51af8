/*
 * Drives an options card by its moves and checks three things: the view it shows, the outcome each
 * move returns and the options it holds. card_on opens a card and walks it down to one row, and
 * inputs_of reads back what a control is bound to. A key or button is offered only after CHOOSE on
 * a control row has made the card listen, and the offer ends the listening whether the input is
 * added, taken off or refused.
 */
#include "audio/options_card.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ntk::options_card {
namespace {

using bindings::Key;
using bindings::PadButton;

// A card opened on the defaults with the row of `item` (and `control`) chosen.
OptionsCard card_on(Row wanted, const Options& options = Options{}) {
    OptionsCard card;
    card.open(options);
    // selected() counts through the whole of rows(), not through the section on show. Nothing but
    // a match ends the loop, so a wanted row that rows() does not hold would keep it running
    // forever.
    while (rows()[card.selected()] != wanted) {
        card.move(Move::DOWN);
    }
    return card;
}

const player_bindings::Inputs& inputs_of(const OptionsCard& card, Control control) {
    return card.options().controls[player_bindings::index_of(control)];
}

TEST(OptionsCard, WalksItsRowsShowingOneSectionWithResetAndBack) {
    OptionsCard card;
    card.open(Options{});
    OptionsView view = card.view();
    EXPECT_EQ(view.section, "HANDLING AND SOUNDS");
    std::vector<std::string> labels;
    for (const auto& row : view.rows) {
        labels.push_back(row.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"AUTO-SHIFT DELAY (DAS)", "AUTO-REPEAT (ARR)", "SOFT DROP",
                                                "PAUSE WHEN THE WINDOW LOSES FOCUS", "SOUNDS",
                                                "SOUND VOLUME", "RESET TO DEFAULTS", "BACK"}));
    EXPECT_EQ(view.rows[0].value, "170 MS · DEFAULT");
    EXPECT_EQ(view.rows[4].value, "ON · DEFAULT");
    EXPECT_EQ(view.rows[5].value, "8 OF 10 · DEFAULT");
    card.move(Move::UP);
    EXPECT_EQ(card.selected(), 0U) << "no wrap at the top";
    // The first section has six rows of its own, at 0 to 5, so six moves from row 0 land on the
    // first control. The view then counts from the start of the new section, which is why its
    // selected row is 0 again.
    for (int i = 0; i < 6; ++i) {
        card.move(Move::DOWN);
    }
    view = card.view();
    EXPECT_EQ(view.section, "CONTROLS");
    // The two extra rows are RESET TO DEFAULTS and BACK, which follow the rows of either section.
    ASSERT_EQ(view.rows.size(), player_bindings::CONTROLS.size() + 2);
    EXPECT_EQ(view.selected, 0U);
    EXPECT_EQ(view.rows[0].label, "MOVE LEFT");
    EXPECT_EQ(view.rows[0].value, "LEFT · A");
    EXPECT_EQ(view.rows[0].pad, "D-PAD LEFT · STICK LEFT");
    EXPECT_EQ(view.rows[5].value, "Z · LEFT CTRL · RIGHT CTRL");
    // RESET and BACK keep the section last shown.
    for (int i = 0; i < 30; ++i) {
        // Moves past the last row change nothing, so the walk ends on BACK without the test having
        // to know how many controls there are.
        card.move(Move::DOWN);
    }
    view = card.view();
    EXPECT_EQ(view.section, "CONTROLS");
    EXPECT_EQ(view.rows[view.selected].label, "BACK");
    const Outcome left = card.move(Move::CHOOSE);
    EXPECT_TRUE(left.closed);
    EXPECT_FALSE(card.is_open());
}

TEST(OptionsCard, LeftAndRightStepTheHandlingTheFocusPauseAndTheSounds) {
    struct Case {
        Item item;
        Move move;
        int times;
        std::string shown;
    };
    // Every card starts on the defaults, and steps past an end are absorbed: 30 steps left from a
    // delay of 170 reach 50 after twelve and stay there. CHOOSE flips an ON or OFF row, so two of
    // them come back to the default, while on a number row it gives the default value.
    const std::vector<Case> cases = {
        {Item::DAS, Move::RIGHT, 1, "180 MS"},
        {Item::DAS, Move::LEFT, 30, "50 MS"},
        {Item::ARR, Move::LEFT, 5, "0 MS · TO THE WALL"},
        {Item::ARR, Move::RIGHT, 30, "200 MS"},
        {Item::SOFT_DROP, Move::RIGHT, 1, "30 TIMES GRAVITY"},
        {Item::SOFT_DROP, Move::RIGHT, 5, "INSTANT"},
        {Item::SOFT_DROP, Move::LEFT, 30, "2 TIMES GRAVITY"},
        {Item::FOCUS_PAUSE, Move::LEFT, 1, "OFF"},
        {Item::FOCUS_PAUSE, Move::CHOOSE, 2, "ON · DEFAULT"},
        {Item::DAS, Move::CHOOSE, 1, "170 MS · DEFAULT"},
        {Item::SOUNDS, Move::RIGHT, 1, "OFF"},
        {Item::SOUNDS, Move::LEFT, 2, "ON · DEFAULT"},
        {Item::SOUNDS, Move::CHOOSE, 1, "OFF"},
        {Item::SOUND_VOLUME, Move::LEFT, 5, "3 OF 10"},
        {Item::SOUND_VOLUME, Move::LEFT, 30, "1 OF 10"},
        {Item::SOUND_VOLUME, Move::RIGHT, 30, "10 OF 10"},
        {Item::SOUND_VOLUME, Move::CHOOSE, 1, "8 OF 10 · DEFAULT"},
    };
    for (const Case& c : cases) {
        OptionsCard card = card_on({c.item});
        // Keeps the latest change a move reported. When none was reported the comparison below
        // falls back to the defaults the card was opened on, so a change made without being
        // reported fails the test.
        std::optional<Options> last;
        for (int i = 0; i < c.times; ++i) {
            if (const Outcome outcome = card.move(c.move); outcome.changed) {
                last = outcome.changed;
            }
        }
        EXPECT_EQ(value_text(c.item, card.options()), c.shown);
        EXPECT_EQ(last.value_or(Options{}), card.options()) << c.shown;
    }
}

TEST(OptionsCard, WaitsForAnInputAndAddsTakesOffOrRefusesIt) {
    struct Case {
        const char* label;
        Control control;
        std::vector<bindings::Input> offered;
        player_bindings::Inputs after;
        std::string line;
    };
    const PadButton y{SDL_CONTROLLER_BUTTON_Y};
    const PadButton lb{SDL_CONTROLLER_BUTTON_LEFTSHOULDER};
    const PadButton rb{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
    // The inputs after each case are written as keys, then pad inputs. An added input goes to the
    // end of its list: HOLD starts with both shoulder buttons, loses the left one and gains Y,
    // which leaves the right shoulder and then Y.
    const std::vector<Case> cases = {
        {"a free key", Control::HOLD, {Key{SDLK_v}},
         {{SDLK_c, SDLK_LSHIFT, SDLK_RSHIFT, SDLK_v}, {lb, rb}}, "V ADDED TO HOLD"},
        {"a key of its own comes off", Control::HOLD, {Key{SDLK_LSHIFT}},
         {{SDLK_c, SDLK_RSHIFT}, {lb, rb}}, "LEFT SHIFT TAKEN OFF HOLD"},
        {"a key bound elsewhere", Control::HOLD, {Key{SDLK_x}},
         {{SDLK_c, SDLK_LSHIFT, SDLK_RSHIFT}, {lb, rb}}, "X IS BOUND TO ROTATE CW"},
        {"Return starts the game", Control::HOLD, {Key{SDLK_RETURN}},
         {{SDLK_c, SDLK_LSHIFT, SDLK_RSHIFT}, {lb, rb}}, "RETURN IS BOUND TO START"},
        {"the last key stays", Control::HARD_DROP, {Key{SDLK_SPACE}},
         player_bindings::default_choices()[player_bindings::index_of(Control::HARD_DROP)],
         "HARD DROP KEEPS ONE KEY AT LEAST"},
        {"no room for a fifth key", Control::VOLUME_UP, {Key{SDLK_F9}},
         player_bindings::default_choices()[player_bindings::index_of(Control::VOLUME_UP)],
         "VOLUME UP HAS 4 KEYS · CHOOSE IT AND PRESS ONE TO TAKE IT OFF"},
        {"buttons off and on", Control::HOLD, {lb, y},
         {{SDLK_c, SDLK_LSHIFT, SDLK_RSHIFT}, {rb, y}}, "Y ADDED TO HOLD"},
        {"a button bound elsewhere", Control::MUSIC, {PadButton{SDL_CONTROLLER_BUTTON_A}},
         {{SDLK_m}, {PadButton{SDL_CONTROLLER_BUTTON_BACK}}}, "A IS BOUND TO ROTATE CCW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OptionsCard card = card_on({Item::CONTROL, c.control});
        for (const bindings::Input& input : c.offered) {
            // One CHOOSE is needed for each input, because the offer below stops the listening.
            card.move(Move::CHOOSE);
            ASSERT_TRUE(card.listening());
            EXPECT_EQ(card.view().line, "PRESS A KEY OR BUTTON FOR " +
                                            player_bindings::label(c.control) +
                                            " · ESCAPE OR BACK CANCELS");
            card.offer(input);
            EXPECT_FALSE(card.listening());
        }
        EXPECT_EQ(inputs_of(card, c.control), c.after);
        // Only the line left by the last offer is compared, so the case with two buttons expects
        // the words for Y and not those for the left shoulder.
        EXPECT_EQ(card.view().line, c.line);
        // Whatever the card keeps makes a binding set.
        EXPECT_NO_THROW(static_cast<void>(player_bindings::bindings_for(card.options().controls)));
    }
}

TEST(OptionsCard, TheSoundVolumeStepsWhileTheSoundsAreOffAndLeavesThemOff) {
    Options off;
    // Sounds off, at volume 3. One step right must report volume 4 with the switch still off.
    off.sounds = {false, 3};
    OptionsCard card = card_on({Item::SOUND_VOLUME}, off);
    const Outcome louder = card.move(Move::RIGHT);
    ASSERT_TRUE(louder.changed);
    EXPECT_EQ(louder.changed->sounds, (SoundSettings{false, 4}));
    EXPECT_EQ(value_text(Item::SOUNDS, card.options()), "OFF");
}

TEST(OptionsCard, CancelChangesNothingAndResetBringsBackWhatItShows) {
    Options mine;
    mine.handling = {60, 0, gravity::INSTANT_SOFT_DROP};
    mine.pause_on_focus_loss = false;
    mine.sounds = {false, 2};
    mine.mode = options::Mode::SPRINT;
    // Replaces the keys of HOLD only; its pad inputs stay the default ones.
    mine.controls[player_bindings::index_of(Control::HOLD)].keys = {SDLK_v};
    OptionsCard card = card_on({Item::CONTROL, Control::HOLD}, mine);
    card.move(Move::CHOOSE);
    card.cancel();
    EXPECT_FALSE(card.listening());
    EXPECT_EQ(card.options(), mine);

    // A new card on the same options, so that the reset starts from values that differ from the
    // defaults in each group it has to restore.
    card = card_on({Item::RESET}, mine);
    const Outcome reset = card.move(Move::CHOOSE);
    Options expected;
    expected.mode = options::Mode::SPRINT;  // not on the card: the player's still
    // Stops the test here if no change was reported, since the next line reads through the
    // optional.
    ASSERT_TRUE(reset.changed);
    EXPECT_EQ(*reset.changed, expected);
    EXPECT_EQ(card.view().line, "THE DEFAULTS ARE BACK");
    EXPECT_TRUE(card.move(Move::BACK).closed);
}

}  // namespace
}  // namespace ntk::options_card
