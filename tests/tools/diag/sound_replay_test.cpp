// Which sounds a scripted game starts, frame by frame, as `ntk-diag replay` reports them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/options_store.hpp"
#include "audio/settings_store.hpp"
#include "tests/support/game_test_access.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/diag/frame_report.hpp"
#include "tools/diag/frame_script.hpp"
#include "tools/diag/replay.hpp"

namespace ntk::diag {
namespace {

using game::GameTestAccess;

// A game laid out after its first frame (which starts it), so that a clear or a top-out
// is a few key presses away.
using Layout = std::function<void(game::Game&)>;

// Rows `top` to the bottom filled, but for column `gap`.
Layout stack_from(int top, int gap) {
    return [top, gap](game::Game& game) {
        for (int row = top; row < board::BOARD_ROWS; ++row) {
            for (int col = 0; col < board::BOARD_COLS; ++col) {
                if (col != gap) {
                    GameTestAccess::board(game).set_cell(row, col, PieceKind::O);
                }
            }
        }
    };
}

// The falling piece an I, which a turn stands upright in column 6.
constexpr int UPRIGHT_I_COLUMN = 6;
Layout with_an_i(Layout board = {}, std::int64_t lines = 0) {
    return [board, lines](game::Game& game) {
        if (board) {
            board(game);
        }
        GameTestAccess::score(game).lines = lines;
        GameTestAccess::respawn(game, PieceKind::I);
    };
}

// The I's fall from its spawn (cells in row 2) onto a stack whose top row is `top`.
Layout an_i_over_a_stack_from(int top) {
    return with_an_i(stack_from(top, board::BOARD_COLS - 1));
}

// The bottom `rows` rows full but for the upright I's column.
Layout an_i_over_a_well_of(int rows, std::int64_t lines = 0) {
    return with_an_i(stack_from(board::BOARD_ROWS - rows, UPRIGHT_I_COLUMN), lines);
}

using Sounds = std::vector<std::string>;

struct ScriptedGame {
    std::string name;
    Layout layout;  // none: the game as the seed deals it
    std::string script;
    std::map<std::int64_t, Sounds> sounds;  // by frame; every other frame starts none
};

void PrintTo(const ScriptedGame& game, std::ostream* out) {
    *out << game.name;
}

// The sounds each frame's JSON line names.
std::vector<Sounds> sounds_by_frame(const ScriptedGame& scripted) {
    std::istringstream script(scripted.script);
    ScriptPlayer player(script);
    const auto engine = make_driver_engine({.seed = 7, .start_level = 1});
    std::vector<Sounds> frames;
    while (!player.done()) {
        const ScriptFrame frame = player.next_frame();
        engine->step(frame.dt_ms, frame.events, frame.pressed);
        const auto line = frame_report(static_cast<std::int64_t>(frames.size()), *engine);
        frames.push_back(line["sounds"].get<Sounds>());
        if (frames.size() == 1 && scripted.layout) {
            scripted.layout(engine->session().game());
        }
    }
    return frames;
}

class ScriptedSounds : public ::testing::TestWithParam<ScriptedGame> {};

TEST_P(ScriptedSounds, StartInTheFramesTheirEventsHappen) {
    const std::vector<Sounds> frames = sounds_by_frame(GetParam());
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        const auto expected = GetParam().sounds.find(static_cast<std::int64_t>(frame));
        EXPECT_EQ(frames[frame], expected == GetParam().sounds.end() ? Sounds{} : expected->second)
            << "frame " << frame;
    }
    ASSERT_FALSE(GetParam().sounds.empty());
    EXPECT_LT(GetParam().sounds.rbegin()->first, static_cast<std::int64_t>(frames.size()));
}

// Frames of 17 ms: one tick each for the first fifty. Begin, then hard-drop the piece;
// or turn it first (an I stands up in UPRIGHT_I_COLUMN).
constexpr const char* START_AND_DROP = "17 +Return\n17 -Return +Space\n17 -Space\n";
constexpr const char* START_TURN_AND_DROP =
    "17 +Return\n17 -Return +Up\n17 -Up +Space\n17 -Space\n";

const std::vector<ScriptedGame> SCRIPTED_GAMES = {
    {"moves_turns_and_a_hold", {},
     "17 +Return\n17 -Return +Left\n17 -Left +Right\n17 -Right +Up\n17 -Up +z\n"
     "17 -z +c\n17 -c +c\n17 -c\n",
     // The second hold is refused: one per piece.
     {{0, {"MENU_CONFIRM"}}, {1, {"MOVE"}}, {2, {"MOVE"}}, {3, {"ROTATE"}}, {4, {"ROTATE"}},
      {5, {"HOLD"}}}},
    {"a_move_into_the_wall_is_silent", {},
     "17 +Return\n17 -Return +Left\n17*40\n",
     // The press, then the auto-repeat from 170 ms on every 50 ms (eleven ticks, then
     // three), four columns in all to the wall; the repeats against it are silent.
     {{0, {"MENU_CONFIRM"}}, {1, {"MOVE"}}, {12, {"MOVE"}}, {15, {"MOVE"}}, {18, {"MOVE"}}}},
    // Falls of 5, 9 and 23 rows.
    {"a_short_hard_drop", an_i_over_a_stack_from(8), START_AND_DROP,
     {{0, {"MENU_CONFIRM"}}, {1, {"HARD_DROP_SHORT"}}}},
    {"a_medium_hard_drop", an_i_over_a_stack_from(12), START_AND_DROP,
     {{0, {"MENU_CONFIRM"}}, {1, {"HARD_DROP_MEDIUM"}}}},
    {"a_hard_drop_down_an_empty_field", with_an_i(), START_AND_DROP,
     {{0, {"MENU_CONFIRM"}}, {1, {"HARD_DROP_LONG"}}}},
    {"soft_drop_steps_then_a_lock_on_the_ground", an_i_over_a_stack_from(8),
     "17 +Return\n17 -Return +Down\n17*15\n17 -Down\n17*40\n",
     // A row every 50 ms (three ticks) while Down is held, five rows to the stack; the
     // lock comes 500 ms later, thirty ticks counted from the one it touched down in.
     {{0, {"MENU_CONFIRM"}},
      {3, {"SOFT_DROP"}},
      {6, {"SOFT_DROP"}},
      {9, {"SOFT_DROP"}},
      {12, {"SOFT_DROP"}},
      {15, {"SOFT_DROP"}},
      {44, {"LOCK"}}}},
    {"clear_one_row", an_i_over_a_well_of(1), START_TURN_AND_DROP,
     {{0, {"MENU_CONFIRM"}}, {1, {"ROTATE"}}, {2, {"HARD_DROP_LONG", "CLEAR_1"}}}},
    {"clear_two_rows", an_i_over_a_well_of(2), START_TURN_AND_DROP,
     {{0, {"MENU_CONFIRM"}}, {1, {"ROTATE"}}, {2, {"HARD_DROP_LONG", "CLEAR_2"}}}},
    {"clear_three_rows", an_i_over_a_well_of(3), START_TURN_AND_DROP,
     {{0, {"MENU_CONFIRM"}}, {1, {"ROTATE"}}, {2, {"HARD_DROP_LONG", "CLEAR_3"}}}},
    {"clear_four_rows", an_i_over_a_well_of(4), START_TURN_AND_DROP,
     {{0, {"MENU_CONFIRM"}}, {1, {"ROTATE"}}, {2, {"HARD_DROP_LONG", "CLEAR_4"}}}},
    {"the_tenth_line_levels_up", an_i_over_a_well_of(1, 9), START_TURN_AND_DROP,
     {{0, {"MENU_CONFIRM"}}, {1, {"ROTATE"}}, {2, {"HARD_DROP_LONG", "CLEAR_1", "LEVEL_UP"}}}},
    {"a_lock_at_the_top_ends_the_game_and_return_restarts", an_i_over_a_stack_from(3),
     // The I is on the stack as it enters: its drop falls no rows and is a plain lock.
     "17 +Return\n17 -Return +Space\n17 -Space\n17 +Return\n17 -Return\n",
     {{0, {"MENU_CONFIRM"}}, {1, {"LOCK", "GAME_OVER"}}, {3, {"MENU_CONFIRM"}}}},
    {"pause_and_resume", {}, "17 +Return\n17 -Return +p\n17 -p\n17 +Escape\n17 -Escape\n",
     {{0, {"MENU_CONFIRM"}}, {1, {"PAUSE"}}, {3, {"RESUME"}}}},
    {"the_title_menu", {},
     // Down to MUSIC, switch it off, down to VOLUME, a step down, back up to BEGIN (a
     // last Up at the top moves nothing) and begin.
     "17 +Down\n17 -Down +Right\n17 -Right +Down\n17 -Down +Left\n17 -Left +Up\n17 -Up +Up\n"
     "17 -Up +Up\n17 -Up +Return\n17 -Return\n",
     {{0, {"MENU_MOVE"}},
      {1, {"MENU_CONFIRM"}},
      {2, {"MENU_MOVE"}},
      {3, {"MENU_MOVE"}},
      {4, {"MENU_MOVE"}},
      {5, {"MENU_MOVE"}},
      {7, {"MENU_CONFIRM"}}}},
};

INSTANTIATE_TEST_SUITE_P(Game, ScriptedSounds, ::testing::ValuesIn(SCRIPTED_GAMES),
                         [](const ::testing::TestParamInfo<ScriptedGame>& info) {
                             return info.param.name;
                         });

// A player's options.json read by the driver: with the sounds off the game starts none, so
// the line names none; their volume changes nothing the line says.
TEST(ScriptedSoundsAndOptions, TheLineNamesNoSoundWhileTheOptionsHaveThemOff) {
    const auto four_rows = std::find_if(SCRIPTED_GAMES.begin(), SCRIPTED_GAMES.end(),
                                        [](const ScriptedGame& game) {
                                            return game.name == "clear_four_rows";
                                        });
    ASSERT_NE(four_rows, SCRIPTED_GAMES.end());
    const std::vector<Sounds> as_dealt = sounds_by_frame(*four_rows);
    const std::vector<Sounds> silent(as_dealt.size());
    ASSERT_NE(as_dealt, silent);
    struct Case {
        const char* options;
        bool named;
    };
    const std::vector<Case> cases = {
        {R"({"schema":1,"sound_volume":1})", true},
        {R"({"schema":1,"sounds_enabled":true,"sound_volume":10})", true},
        {R"({"schema":1,"sounds_enabled":false})", false},
        {R"({"schema":1,"sounds_enabled":false,"sound_volume":10})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const ntk::testing::TempFolder folder;
        std::ofstream(folder.path() / options_store::FILE_NAME) << c.options;
        const ntk::testing::ScopedVariable variable(settings_store::ENV_OVERRIDE,
                                                    folder.path().string());
        EXPECT_EQ(sounds_by_frame(*four_rows), c.named ? as_dealt : silent);
    }
}

}  // namespace
}  // namespace ntk::diag
