// Which sounds a change between two moments starts, for the changes a scripted game
// reaches only with difficulty or never (the scripted game itself is replayed in
// tests/tools/diag/sound_replay_test.cpp).
#include "audio/sound_cues.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/print_sound.hpp"

namespace ntk::sound_cues {
namespace {

using game::GameState;
using pieces::Rotation;

// A T in the air at the top of an empty board, at step 8 with the music on.
Observation in_play() {
    Observation observation;
    observation.state = GameState::PLAYING;
    observation.level = 1;
    // From row 1 to a landing row of 24 is a fall of 23 rows, so a lock from this start is a long
    // hard drop unless the case moves one of the two.
    observation.piece = ActivePiece{PieceKind::T, Rotation::SPAWN, 1, 4};
    observation.landing_row = 24;
    return observation;
}

Observation on_title() {
    Observation observation;
    observation.level = 1;
    return observation;
}

// A locked piece, as the board after it shows.
void lock_into(Observation& after) {
    after.board.set_cell(25, 0, PieceKind::T);
}

// The start function builds the earlier moment, and change edits it and its copy into the pair to
// compare. The sounds are the whole expected answer in order, so an empty list means silence.
struct CueCase {
    std::string name;
    std::function<Observation()> start;
    std::function<void(Observation& before, Observation& after)> change;
    std::vector<Sound> sounds;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CueCase.
void PrintTo(const CueCase& c, std::ostream* out) {
    *out << c.name;
}

class Cues : public ::testing::TestWithParam<CueCase> {};

TEST_P(Cues, StartTheSoundsTheChangeEarned) {
    Observation before = GetParam().start();
    // The copy is taken before change runs, so an edit to before does not reach after. A case that
    // needs the same value in both must set both.
    Observation after = before;
    GetParam().change(before, after);
    EXPECT_EQ(started(before, after), GetParam().sounds);
}

const std::vector<CueCase> CUE_CASES = {
    {"nothing_changed", in_play, [](Observation&, Observation&) {}, {}},
    {"a_turn_that_kicks_the_piece_aside_is_a_turn_not_a_move", in_play,
     [](Observation&, Observation& after) {
         after.piece->rotation = Rotation::RIGHT;
         after.piece->col = 5;
     },
     {Sound::ROTATE}},
    {"a_fall_under_gravity_is_silent", in_play,
     [](Observation&, Observation& after) { after.piece->row = 2; }, {}},
    {"a_fall_with_soft_drop_held_is_a_step", in_play,
     [](Observation&, Observation& after) {
         after.piece->row = 2;
         after.soft_drop = true;
     },
     {Sound::SOFT_DROP}},
    {"soft_drop_held_on_the_ground_is_silent", in_play,
     [](Observation& before, Observation& after) {
         // The copy still has the piece at row 1, so both rows are set to 24; a held key without a
         // fall makes no step.
         before.piece->row = 24;
         before.soft_drop = after.soft_drop = true;
         after.piece->row = 24;
     },
     {}},
    {"a_piece_in_the_air_that_locks_was_hard_dropped_sized_by_its_fall", in_play,
     [](Observation& before, Observation& after) {
         // The piece starts at row 1, so it falls exactly MEDIUM_DROP_ROWS, and that exact count
         // must already sound as medium.
         before.landing_row = 1 + sound_names::MEDIUM_DROP_ROWS;
         after.piece.reset();
         lock_into(after);
     },
     {Sound::HARD_DROP_MEDIUM}},
    {"a_piece_on_the_ground_that_locks_is_a_lock", in_play,
     [](Observation& before, Observation& after) {
         // Only the earlier piece rests on its landing row, which leaves no fall and so a lock
         // instead of a hard drop. The later one keeps row 1, as a next piece at the top would.
         before.piece->row = before.landing_row;
         after.piece->kind = PieceKind::O;
         lock_into(after);
     },
     {Sound::LOCK}},
    {"a_lock_and_a_four_row_clear_together", in_play,
     [](Observation& before, Observation& after) {
         before.piece->row = before.landing_row;
         after.lines = 4;
     },
     {Sound::LOCK, Sound::CLEAR_4}},
    {"more_than_four_rows_in_one_frame_sound_as_four", in_play,
     [](Observation& before, Observation& after) {
         before.piece->row = before.landing_row;
         after.lines = 6;
     },
     {Sound::LOCK, Sound::CLEAR_4}},
    {"a_hard_drop_that_clears_into_the_next_level", in_play,
     [](Observation& before, Observation& after) {
         // The clear is sized by the difference, 10 - 9 = 1 row, not by the total. Board and piece
         // stay untouched, so the rise in lines alone has to show that the piece locked.
         before.lines = 9;
         after.lines = 10;
         after.level = 2;
     },
     {Sound::HARD_DROP_LONG, Sound::CLEAR_1, Sound::LEVEL_UP}},
    {"a_hard_drop_that_tops_out", in_play,
     [](Observation&, Observation& after) {
         after.state = GameState::GAME_OVER;
         after.piece.reset();
         lock_into(after);
     },
     {Sound::HARD_DROP_LONG, Sound::GAME_OVER}},
    {"a_hold_brings_another_piece_in_without_a_move", in_play,
     [](Observation&, Observation& after) {
         // The column goes from 4 to 5, but between two different pieces, so it must not count as
         // a move.
         after.hold_kind = PieceKind::T;
         after.hold_locked = true;
         after.piece = ActivePiece{PieceKind::I, Rotation::SPAWN, 1, 5};
     },
     {Sound::HOLD}},
    {"a_hold_that_swaps_in_the_same_kind", in_play,
     [](Observation& before, Observation& after) {
         // With a T both held and in play, the swap changes neither kind; only hold_locked turning
         // true shows the hold.
         before.hold_kind = PieceKind::T;
         after.hold_kind = PieceKind::T;
         after.hold_locked = true;
     },
     {Sound::HOLD}},
    {"pause", in_play,
     [](Observation&, Observation& after) { after.state = GameState::PAUSED; },
     {Sound::PAUSE}},
    {"resume", in_play,
     [](Observation& before, Observation&) { before.state = GameState::PAUSED; },
     {Sound::RESUME}},
    {"a_new_game_is_a_confirm_never_a_lock_on_the_old_board", in_play,
     [](Observation& before, Observation&) {
         // Between the two moments the lines and the level go down and the filled cell disappears.
         // The board differs as it would after a lock, yet leaving GAME_OVER for PLAYING must give
         // the confirm alone.
         before.state = GameState::GAME_OVER;
         before.lines = 35;
         before.level = 4;
         lock_into(before);
     },
     {Sound::MENU_CONFIRM}},
    {"the_title_menu_moves", on_title,
     [](Observation&, Observation& after) { after.settings.selected = MenuItem::MUSIC; },
     {Sound::MENU_MOVE}},
    {"the_title_menu_steps_the_volume", on_title,
     [](Observation&, Observation& after) { after.settings.volume = 7; },
     {Sound::MENU_MOVE}},
    {"the_title_menu_switches_the_music", on_title,
     [](Observation&, Observation& after) { after.settings.music_enabled = false; },
     {Sound::MENU_CONFIRM}},
    {"a_music_switch_and_a_start_in_one_frame_confirm_once", on_title,
     [](Observation&, Observation& after) {
         // The whole moment is replaced first, because doing it after the switch would overwrite
         // the music setting. Either change alone would confirm, and the two together must not do
         // so twice.
         after = in_play();
         after.settings.music_enabled = false;
     },
     {Sound::MENU_CONFIRM}},
    {"the_settings_keys_in_play_are_silent", in_play,
     [](Observation&, Observation& after) {
         after.settings.music_enabled = false;
         after.settings.volume = 3;
     },
     {}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Change, Cues, ::testing::ValuesIn(CUE_CASES),
                         [](const ::testing::TestParamInfo<CueCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace ntk::sound_cues
