// Runs played by hand through the engine enter the records file, and a record's frames,
// replayed by ntk-diag from its seed, start level and options, come to the same result.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "audio/records_store.hpp"
#include "rules/run.hpp"
#include "shell/app.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/steady_player.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/autoplay/key_events.hpp"
#include "tools/diag/replay.hpp"
#include "tools/records/records_export.hpp"

namespace ntk::app {
namespace {

namespace fs = std::filesystem;
using game::GameState;
using records_store::Record;
using run::Mode;

constexpr const char* TODAY = "2026-12-18";
// Frame times as a real clock hands them: a little either side of a tick, one that is
// no short decimal, and now and then a long one that runs two ticks.
constexpr std::array<double, 5> FRAME_MS = {16.25, 17.5, 1000.0 / 60.0, 15.0, 34.0};
constexpr std::int64_t FRAME_LIMIT = 4 * run::ULTRA_TICKS;

// What a hand does besides placing pieces, at a frame counted from the first in play.
struct Interruptions {
    // The window loses the focus while a key is held, and that key comes up unseen; the
    // focus comes back ten frames later and P resumes.
    std::optional<std::int64_t> focus_lost_at = std::nullopt;
    // The restart key in play: the run begins again.
    std::optional<std::int64_t> restart_at = std::nullopt;
    // Soft drop held down for twenty frames, then the window loses the focus and the key
    // comes up unseen (no key-up ever comes); the focus is back five frames later.
    std::optional<std::int64_t> soft_drop_unseen_at = std::nullopt;
};

constexpr std::int64_t SOFT_DROP_HELD_FRAMES = 20;

class RunRecords : public ::testing::Test {
  protected:
    std::unique_ptr<Engine> engine(Mode mode, std::int64_t start_level = DEFAULT_START_LEVEL,
                                   input::Handling handling = input::DEFAULT_HANDLING,
                                   bool pause_on_focus_loss = true,
                                   std::optional<std::uint64_t> seed = std::nullopt) const {
        EngineOptions options;
        options.seed = seed;  // none, as in the game: each run draws its own
        options.start_level = start_level;
        options.store = settings_store::SettingsStore(folder_.path() / "settings.json");
        options.player = std::make_unique<audio::MusicPlayer>(
            start_level, std::make_unique<audio::SilentBackend>());
        options.sounds = std::make_unique<sound_player::SoundPlayer>(
            std::make_unique<audio::SilentSoundBackend>());
        options.today = [] { return std::string(TODAY); };
        auto made = std::make_unique<Engine>(std::move(options));
        Options chosen = made->options();
        chosen.mode = mode;
        chosen.handling = handling;
        chosen.pause_on_focus_loss = pause_on_focus_loss;
        made->set_options(chosen);
        return made;
    }

    fs::path records_file() const { return folder_.path() / records_store::FILE_NAME; }
    records_store::Table saved_records() const {
        return records_store::RecordsStore(records_file()).load();
    }

  private:
    ntk::testing::TempFolder folder_;
};

SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(id);
    return event;
}

// Plays from where the engine stands until a run ends; returns the frames stepped.
std::int64_t play_a_run(Engine& engine, const Interruptions& interruptions = {},
                        bool drop_only = false) {
    testing::SteadyPlayer player;
    std::int64_t in_play = -1;
    const std::int64_t runs_at_start = engine.session().game().runs_begun();
    for (std::int64_t frame = 0; frame < FRAME_LIMIT; ++frame) {
        const game::Game& game = engine.session().game();
        std::vector<SDL_Event> events = player.next(game, drop_only);
        if (frame == 0 && game.state() == GameState::GAME_OVER) {
            // The last run's card: Enter begins the next.
            events = {autoplay::key_event(SDL_KEYDOWN, SDLK_RETURN),
                      autoplay::key_event(SDL_KEYUP, SDLK_RETURN)};
        }
        input::PressedKeys pressed = player.pressed();
        if (game.runs_begun() > runs_at_start) {
            ++in_play;
        }
        if (in_play >= 0 && in_play == interruptions.focus_lost_at) {
            events.push_back(window_event(SDL_WINDOWEVENT_FOCUS_LOST));
            pressed.clear();
        }
        if (interruptions.focus_lost_at && in_play == *interruptions.focus_lost_at + 10) {
            events = {window_event(SDL_WINDOWEVENT_FOCUS_GAINED),
                      autoplay::key_event(SDL_KEYDOWN, SDLK_p),
                      autoplay::key_event(SDL_KEYUP, SDLK_p)};
        }
        if (const auto at = interruptions.soft_drop_unseen_at; at && in_play >= *at) {
            if (in_play == *at) {
                events.push_back(autoplay::key_event(SDL_KEYDOWN, SDLK_DOWN));
            }
            if (in_play < *at + SOFT_DROP_HELD_FRAMES) {
                pressed.insert(SDLK_DOWN);
            }
            if (in_play == *at + SOFT_DROP_HELD_FRAMES) {
                events.push_back(window_event(SDL_WINDOWEVENT_FOCUS_LOST));
            }
            if (in_play == *at + SOFT_DROP_HELD_FRAMES + 5) {
                events.push_back(window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
            }
        }
        if (in_play >= 0 && in_play == interruptions.restart_at) {
            events = {autoplay::key_event(SDL_KEYDOWN, SDLK_r),
                      autoplay::key_event(SDL_KEYUP, SDLK_r)};
        }
        engine.step(FRAME_MS[static_cast<std::size_t>(frame) % FRAME_MS.size()], events,
                    &pressed);
        if (in_play >= 0 && engine.session().state() == GameState::GAME_OVER) {
            return frame;
        }
    }
    ADD_FAILURE() << "the run did not end in " << FRAME_LIMIT << " frames";
    return FRAME_LIMIT;
}

// The last frame line ntk-diag's replay prints for the record as ntk-records writes it
// out: its frames as a script, played from its seed and start level with its options in
// the settings folder, as the command it prints says.
nlohmann::json replayed(const Record& record) {
    const ntk::testing::TempFolder folder;
    const std::string command = records_export::export_record(record, folder.path());
    EXPECT_EQ(command, std::string(settings_store::ENV_OVERRIDE) + "='" + folder.path().string() +
                           "' ntk-diag replay --seed " + std::to_string(record.seed) +
                           " --start-level " + std::to_string(record.start_level) + " < '" +
                           (folder.path() / records_export::SCRIPT_NAME).string() + "'");
    const ntk::testing::ScopedVariable variable(settings_store::ENV_OVERRIDE,
                                                folder.path().string());
    std::ifstream in(folder.path() / records_export::SCRIPT_NAME);
    std::ostringstream out;
    diag::replay(in, out,
                 diag::ReplayOptions{.seed = record.seed, .start_level = record.start_level});
    std::istringstream lines(out.str());
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        last = line;
    }
    return nlohmann::json::parse(last);
}

void expect_replays_to_its_result(const Record& record) {
    const nlohmann::json last = replayed(record);
    EXPECT_EQ(last["state"], "GAME_OVER");
    EXPECT_EQ(last["score"], record.score);
    EXPECT_EQ(last["level"], record.level);
    EXPECT_EQ(last["run"]["mode"], std::string(run::name(record.mode)));
    EXPECT_EQ(last["run"]["ticks"], record.ticks);
    EXPECT_EQ(last["run"]["finished"], record.mode != Mode::MARATHON);
}

TEST_F(RunRecords, ARunWithAResultEntersItsModesRecordsAndItsFramesReplayToThatResult) {
    struct Case {
        const char* label;
        Mode mode;
        std::int64_t start_level;
        input::Handling handling;
        Interruptions interruptions;
        bool drop_only;
        bool pause_on_focus_loss = true;
        // A seed where the steady player could top out by bad luck in the time it plays.
        std::optional<std::uint64_t> seed = std::nullopt;
    };
    const Case cases[] = {
        {"a sprint at level 3, quick handling, the focus lost on the way", Mode::SPRINT, 3,
         input::Handling{.das_ms = 120, .arr_ms = 0, .soft_drop_factor = 20}, {.focus_lost_at = 200},
         false, true, 5},
        {"a sprint begun again in play", Mode::SPRINT, 1, input::DEFAULT_HANDLING,
         {.restart_at = 300}, false},
        {"a sprint whose soft drop comes up unseen, play going on without the focus",
         Mode::SPRINT, 1, input::DEFAULT_HANDLING, {.soft_drop_unseen_at = 100}, false, false, 3},
        {"an ultra", Mode::ULTRA, 1, input::DEFAULT_HANDLING, {}, false, true, 11},
        {"a marathon that tops out", Mode::MARATHON, 2, input::DEFAULT_HANDLING, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<Engine> engine =
            this->engine(c.mode, c.start_level, c.handling, c.pause_on_focus_loss, c.seed);
        play_a_run(*engine, c.interruptions, c.drop_only);
        const game::Game& game = engine->session().game();
        ASSERT_EQ(game.run().finished, c.mode != Mode::MARATHON);

        const std::vector<Record> saved = records_store::of_mode(saved_records(), c.mode);
        ASSERT_EQ(saved.size(), 1u);
        const Record& record = saved.front();
        EXPECT_EQ(record.result(), game.result());
        EXPECT_EQ(record.lines, game.run().lines);
        EXPECT_EQ(record.pieces, game.run().pieces);
        EXPECT_EQ(record.level, game.level());
        EXPECT_EQ(record.start_level, c.start_level);
        EXPECT_EQ(record.seed, game.run_seed());
        EXPECT_EQ(record.date, TODAY);
        EXPECT_EQ(options_store::from_text(record.options).options, engine->options());
        EXPECT_FALSE(record.frames.empty());
        EXPECT_EQ(engine->last_rank(), 1u);
        EXPECT_EQ(engine->view().rank, 1u);
        EXPECT_EQ(engine->view().best, game.result());
        expect_replays_to_its_result(record);
        fs::remove(records_file());  // each case's run is the first of its table
    }
}

TEST_F(RunRecords, LaterRunsRankAmongTheEarlierAndOnlyARunWithAResultEnters) {
    const std::unique_ptr<Engine> engine = this->engine(Mode::SPRINT);
    std::vector<std::int64_t> times;
    for (int run = 0; run < 3; ++run) {
        play_a_run(*engine);
        ASSERT_TRUE(engine->session().game().run().finished);
        const std::int64_t ticks = engine->session().game().run().ticks;
        times.push_back(ticks);
        const auto faster = std::count_if(times.begin(), times.end() - 1,
                                          [ticks](std::int64_t t) { return t <= ticks; });
        EXPECT_EQ(engine->last_rank(), static_cast<std::size_t>(faster + 1));
    }
    std::sort(times.begin(), times.end());
    ASSERT_TRUE(engine->view().best);
    EXPECT_EQ(engine->view().best->ticks, times.front());

    // A sprint that tops out has no time to rank: nothing enters and no rank is shown.
    const records_store::Table before = saved_records();
    play_a_run(*engine, {}, true);
    EXPECT_FALSE(engine->session().game().run().finished);
    EXPECT_EQ(engine->last_rank(), std::nullopt);
    EXPECT_EQ(saved_records(), before);

    // A new start reads them back: the title shows the mode's best.
    const std::unique_ptr<Engine> again = this->engine(Mode::SPRINT);
    EXPECT_EQ(again->records(), before);
    EXPECT_EQ(again->view().best, engine->view().best);
    EXPECT_EQ(this->engine(Mode::ULTRA)->view().best, std::nullopt);
}

}  // namespace
}  // namespace ntk::app
