#include "tools/diag/replay.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scoped_variable.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/tools/diag/streams.hpp"
#include "tools/diag/frame_script.hpp"
#include "tools/diag/output.hpp"

namespace ntk::diag {
namespace {

std::vector<nlohmann::json> run_replay(const std::string& script, ReplayOptions options = {}) {
    if (!options.seed) {
        options.seed = 7;
    }
    std::istringstream in(script);
    std::ostringstream out;
    replay(in, out, options);
    std::vector<nlohmann::json> frames;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        frames.push_back(nlohmann::json::parse(line));
    }
    return frames;
}

TEST(Replay, PrintsTheKeysInTheirFixedOrder) {
    const auto frames = run_replay("16\n");
    ASSERT_EQ(frames.size(), 1u);
    std::istringstream in("16\n");
    std::ostringstream out;
    replay(in, out, {.seed = 7, .start_level = 1});
    const std::string line = out.str();
    std::size_t last = 0;
    for (const char* key : {"\"frame\"", "\"ticks\"", "\"state\"", "\"score\"", "\"lines\"",
                            "\"level\"", "\"piece\"", "\"landing_row\"", "\"hold\"", "\"next\"",
                            "\"soft_drop\"", "\"quit\"", "\"board\"", "\"effects\"",
                            "\"settings\"", "\"music\"", "\"options\"", "\"sounds\"", "\"run\""}) {
        const std::size_t at = line.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_EQ(frames[0]["state"], "TITLE");
    EXPECT_EQ(frames[0]["piece"], nullptr);
    EXPECT_EQ(frames[0]["landing_row"], nullptr);
    EXPECT_EQ(frames[0]["board"].size(), 26u);
    EXPECT_EQ(frames[0]["board"][0], "............");
}

TEST(Replay, EnterStartsPlayAtTheStartLevelAndThePieceFalls) {
    const auto frames = run_replay("16 +Return\n16*2 -Return\n1000\n", {.seed = 7, .start_level = 10});
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0]["state"], "PLAYING");
    EXPECT_EQ(frames[0]["level"], 10);
    EXPECT_EQ(frames[0]["lines"], 90);
    EXPECT_EQ(frames[0]["piece"]["rotation"], "SPAWN");
    EXPECT_EQ(frames[0]["piece"]["row"], 1);
    EXPECT_EQ(frames[0]["next"].size(), 3u);
    // 250 ms is the most one frame runs: 15 ticks, a bit over one row at level 10.
    EXPECT_EQ(frames[3]["ticks"], 15);
    EXPECT_GT(frames[3]["piece"]["row"].get<int>(), frames[0]["piece"]["row"].get<int>());
}

TEST(Replay, StartAndPauseInOneFrameKeepTheStartLevel) {
    const auto frames = run_replay("16 +Return +p\n", {.seed = 7, .start_level = 4});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["state"], "PAUSED");
    EXPECT_EQ(frames[0]["level"], 4);
    EXPECT_EQ(frames[0]["lines"], 30);
}

TEST(Replay, TheRestartKeyIsPartOfTheStreamAndBeginsTheRunAgainAtItsStartLevel) {
    // Two hard drops, then R in play: the next frame is a fresh run dealt from the seed.
    const std::string script =
        "17 +Return\n17 -Return\n17 +Space\n17 -Space\n17 +Space\n17 -Space\n17*3\n"
        "17 +r\n17 -r\n";
    const auto frames = run_replay(script, {.seed = 7, .start_level = 3});
    ASSERT_EQ(frames.size(), 11u);
    const nlohmann::json& before = frames[8];
    EXPECT_NE(before["board"], frames[0]["board"]);
    const nlohmann::json& after = frames[9];
    EXPECT_EQ(after["state"], "PLAYING");
    EXPECT_EQ(after["level"], 3);
    EXPECT_EQ(after["lines"], 20);
    EXPECT_EQ(after["score"], 0);
    EXPECT_EQ(after["board"], frames[0]["board"]);
    EXPECT_EQ(after["next"], frames[0]["next"]);
    EXPECT_EQ(after["piece"]["kind"], frames[0]["piece"]["kind"]);
    EXPECT_LT(after["run"]["ticks"].get<int>(), before["run"]["ticks"].get<int>());
    EXPECT_EQ(after["sounds"], nlohmann::json::array({"MENU_CONFIRM"}));
    EXPECT_EQ(run_replay(script, {.seed = 7, .start_level = 3}), frames);
}

TEST(Replay, StopsAfterTheFrameThatSetsQuit) {
    // On the title screen the session's own drain sees the close at once.
    const auto title = run_replay("16\n16 quit\n16\n16\n");
    ASSERT_EQ(title.size(), 2u);
    EXPECT_EQ(title[1]["quit"], true);

    // In play the close waits for the next tick; a frame that runs none still shows false.
    const auto playing = run_replay("16 +Return\n0 quit\n16\n16\n");
    ASSERT_EQ(playing.size(), 3u);
    EXPECT_EQ(playing[1]["quit"], false);
    EXPECT_EQ(playing[2]["quit"], true);
}

TEST(Replay, SameSeedSameScriptSameOutput) {
    const std::string script =
        "16 +Return\n16*30 -Return +Left\n16*20 -Left +Space\n16 -Space +x\n16*40 -x +Down\n"
        "16*10 -Down +c\n16*200 -c\n";
    EXPECT_EQ(run_replay(script), run_replay(script));
    EXPECT_NE(run_replay(script), run_replay(script, {.seed = 8, .start_level = 1}));
}

// Each line is played as it is read: the frames before a malformed line are out before
// it is refused.
TEST(Replay, PlaysTheFramesBeforeAMalformedLine) {
    std::istringstream in("16\n16*2\n16 +Nope\n16\n");
    std::ostringstream out;
    try {
        replay(in, out, {.seed = 1, .start_level = 1});
        ADD_FAILURE() << "the malformed line was accepted";
    } catch (const ScriptError& error) {
        EXPECT_EQ(error.line_number(), 3);
    }
    const std::string printed = out.str();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3);
}

// A script that never ends (a pipe from a generator) plays from its first line; the
// run ends when the output fails, with the frames that fitted written whole.
TEST(Replay, PlaysAnEndlessScriptUntilTheOutputFails) {
    testing::EndlessScript endless("16");
    std::istream in(&endless);
    std::istringstream one_frame("16\n");
    std::ostringstream first_line;
    replay(one_frame, first_line, {.seed = 7, .start_level = 1});
    const std::string first = first_line.str();
    testing::FailingOutput sink(3 * first.size() + 10);
    std::ostream out(&sink);
    EXPECT_THROW(replay(in, out, {.seed = 7, .start_level = 1}), OutputError);
    EXPECT_EQ(sink.written().substr(0, first.size()), first);
    EXPECT_EQ(std::count(sink.written().begin(), sink.written().end(), '\n'), 3);
    // One line read ahead at most: the script is not gathered before it is played.
    EXPECT_LE(endless.lines_read(), 5);
}

}  // namespace
}  // namespace ntk::diag

namespace ntk::diag {
namespace {

TEST(Replay, ReportsEffectsSettingsAndASilentPlayerFollowingTheLevel) {
    const auto frames = run_replay("16 +m\n16 -m +Return\n16 -Return +Space\n16 -Space\n",
                                   {.seed = 7, .start_level = 12});
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0]["settings"]["music_enabled"], false);
    EXPECT_EQ(frames[0]["settings"]["osd_visible"], true);
    EXPECT_EQ(frames[0]["settings"]["selected"], "BEGIN");
    EXPECT_EQ(frames[0]["music"]["silent"], true);
    EXPECT_EQ(frames[0]["music"]["tier"], nullptr);
    EXPECT_EQ(frames[1]["state"], "PLAYING");
    // Level 12 plays the second tier; a silent player only records its target.
    EXPECT_EQ(frames[1]["music"]["target_tier"], 2);
    EXPECT_EQ(frames[1]["music"]["paused"], false);
    const auto& effects = frames[2]["effects"];
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]["kind"], "HARD_DROP");
    EXPECT_EQ(effects[0]["frame"], 1);
    EXPECT_EQ(effects[0]["rows"], nlohmann::json::array());
    EXPECT_EQ(effects[0]["landing_row"], frames[1]["landing_row"].get<int>() + 1);
    EXPECT_EQ(frames[3]["effects"][0]["frame"], 2);
}

}  // namespace
}  // namespace ntk::diag

namespace ntk::diag {
namespace {

// ---- Where a driver keeps the settings ---------------------------------------------

struct StoreCase {
    std::string name;
    std::optional<std::string> folder;  // the variable's value; none leaves it unset
    std::filesystem::path file;         // empty: settings kept in memory
};

void PrintTo(const StoreCase& c, std::ostream* out) {
    *out << c.name;
}

class DriverSettings : public ::testing::TestWithParam<StoreCase> {};

// A scripted run presses keys that save; only a folder the caller named may take them,
// never the player's own preference file.
TEST_P(DriverSettings, AreKeptInMemoryUnlessAFolderIsNamed) {
    const ntk::testing::ScopedVariable folder(settings_store::ENV_OVERRIDE, GetParam().folder);
    const settings_store::SettingsStore store = driver_settings_store();
    EXPECT_EQ(store.path(), GetParam().file);
    EXPECT_EQ(store.is_in_memory(), GetParam().file.empty());
}

INSTANTIATE_TEST_SUITE_P(Folder, DriverSettings,
                         ::testing::Values(StoreCase{"unset", std::nullopt, {}},
                                           StoreCase{"empty", "", {}},
                                           StoreCase{"named", "/x/rst", "/x/rst/settings.json"}),
                         [](const ::testing::TestParamInfo<StoreCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace ntk::diag

namespace ntk::diag {
namespace {

// ---- The player's options and the focus pause --------------------------------------

// A folder named by the settings variable for the life of the fixture, holding the
// options file a test writes.
class PlayersFolder : public ::testing::Test {
  protected:
    void write_options(const std::string& text) const {
        std::ofstream(folder_.path() / options_store::FILE_NAME, std::ios::binary) << text;
    }
    std::string options_text() const {
        std::ifstream in(folder_.path() / options_store::FILE_NAME, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    const std::filesystem::path& folder() const { return folder_.path(); }

  private:
    ntk::testing::TempFolder folder_;
    ntk::testing::ScopedVariable variable_{settings_store::ENV_OVERRIDE, folder_.path().string()};
};

// Every frame is longer than a tick, so each one runs one.
constexpr const char* START = "17 +Return\n17 -Return\n";

TEST_F(PlayersFolder, TheFocusLostInPlayPausesByAKeyTheScriptCanReplay) {
    struct Case {
        const char* label;
        std::string script;
        const char* final_state;
    };
    const std::vector<Case> cases = {
        {"lost in play", std::string(START) + "17 blur\n", "PAUSED"},
        {"given back: the game stays paused", std::string(START) + "17 blur\n17 focus\n17\n",
         "PAUSED"},
        {"lost twice in a frame: one pause, not a pause and a resume",
         std::string(START) + "17 blur focus blur\n17\n", "PAUSED"},
        {"lost on the title: nothing to pause", "17 blur\n" + std::string(START), "PLAYING"},
        {"lost while paused: not resumed", std::string(START) + "17 +p\n17 -p blur\n17\n",
         "PAUSED"},
        // P is down (it resumed the game), so the pause comes from Escape.
        {"lost with a pause key held", std::string(START) + "17 +p\n17 -p\n17 +p\n17 blur\n17\n",
         "PAUSED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto frames = run_replay(c.script);
        EXPECT_EQ(frames.back()["state"], c.final_state);
        EXPECT_EQ(run_replay(c.script), frames);
    }
    write_options(R"({"pause_on_focus_loss":false})");
    EXPECT_EQ(run_replay(std::string(START) + "17 blur\n17\n").back()["state"], "PLAYING");
}

TEST_F(PlayersFolder, AMinimisedWindowPausesAsALostFocusDoes) {
    const std::unique_ptr<app::Engine> engine = make_driver_engine({.seed = 7});
    const input::PressedKeys none;
    const auto step = [&](std::vector<SDL_Event> events) { engine->step(17, events, &none); };
    step({to_sdl_event({ScriptEvent::Type::KEY_DOWN, SDLK_RETURN, false})});
    step({to_sdl_event({ScriptEvent::Type::KEY_UP, SDLK_RETURN, false})});
    SDL_Event minimised{};
    minimised.type = SDL_WINDOWEVENT;
    minimised.window.event = SDL_WINDOWEVENT_MINIMIZED;
    step({minimised});
    EXPECT_EQ(engine->session().state(), game::GameState::PAUSED);
}

TEST_F(PlayersFolder, ThePlayersOptionsAreReadAndNeverWritten) {
    const std::string text =
        R"({"das_ms":50,"arr_ms":0,"soft_drop_factor":0,"mode":"SPRINT",)"
        R"("controls":{"HOLD":{"keys":["V"]}}})";
    write_options(text);
    // V holds; Right goes to the wall when the auto-shift fires (50 ms: the third tick
    // after the press); Down drops to the landing row without locking.
    const auto frames = run_replay(std::string(START) +
                                   "17 +v\n17 -v\n17 +Right\n17*3\n17 -Right\n17 +Down\n17\n");
    EXPECT_EQ(frames[0]["options"], nlohmann::json::parse(
                                        R"({"das_ms":50,"arr_ms":0,"soft_drop_factor":0,)"
                                        R"("mode":"SPRINT"})"));
    EXPECT_TRUE(frames[2]["hold"]["locked"]);
    EXPECT_EQ(frames[4]["piece"]["col"], 5);
    EXPECT_EQ(frames[6]["piece"]["col"], 5);
    EXPECT_EQ(frames[7]["piece"]["col"], 9) << "a J at the right wall";
    EXPECT_EQ(frames[9]["piece"]["row"], frames[9]["landing_row"]);
    EXPECT_NE(frames.back()["piece"], nullptr);
    EXPECT_EQ(options_text(), text);
    EXPECT_FALSE(std::filesystem::exists(folder() / settings_store::FILE_NAME));
}

TEST_F(PlayersFolder, TheRunFollowsTheModeOfTheOptionsFile) {
    struct Case {
        const char* mode;
        nlohmann::json lines_left;
        bool timed;
    };
    const Case cases[] = {
        {"MARATHON", nullptr, false}, {"SPRINT", 40, false}, {"ULTRA", nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        write_options(std::string(R"({"schema":1,"mode":")") + c.mode + "\"}");
        // Fifty-nine frames of 17 ms after the start's two: sixty-two ticks in all.
        const auto frames = run_replay(std::string(START) + "17*59\n");
        std::int64_t ticks = 0;
        for (const auto& frame : frames) {
            ticks += frame["ticks"].get<std::int64_t>();
        }
        ASSERT_EQ(ticks, 62);
        const nlohmann::json expected = {
            {"mode", c.mode},
            {"ticks", ticks},
            {"lines_left", c.lines_left},
            {"time_left_ms", c.timed ? nlohmann::json((10800 - 62) * 1000 / 60) : nullptr},
            {"finished", false}};
        EXPECT_EQ(frames.back()["run"], expected);
        EXPECT_EQ(frames.back()["options"]["mode"], c.mode);
    }
}

TEST(DriverOptions, AreTheDefaultsWithoutAFolder) {
    const ntk::testing::ScopedVariable unset(settings_store::ENV_OVERRIDE, std::nullopt);
    EXPECT_TRUE(driver_options_store().path().empty());
    EXPECT_EQ(run_replay("17\n")[0]["options"],
              nlohmann::json::parse(R"({"das_ms":170,"arr_ms":50,"soft_drop_factor":20,)"
                                    R"("mode":"MARATHON"})"));
}

}  // namespace
}  // namespace ntk::diag
