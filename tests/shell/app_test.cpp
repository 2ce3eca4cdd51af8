#include "shell/program.hpp"
#include "shell/session.hpp"

#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "poster/lettering.hpp"
#include "shell/resources.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/shared_resources.hpp"

namespace ntk::app {
namespace {

using game::Game;
using game::GameState;
using input::Action;

std::string refusal_of(std::int64_t level) {
    Game game(1);
    try {
        apply_start_level(game, level);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "(nothing raised)";
}

TEST(ApplyStartLevel, CreditsTheLinesTheLevelImpliesAndKeepsTheScore) {
    struct Case {
        std::int64_t level;
        std::int64_t lines;
    };
    for (const Case c : {Case{1, 0}, Case{2, 10}, Case{10, 90}, Case{16, 150}, Case{40, 390}}) {
        Game game(1);
        ASSERT_TRUE(game.dispatch(Action::START));
        game.input().inject(Action::HARD_DROP);
        game.tick();
        const std::int64_t score = game.score();
        ASSERT_GT(score, 0);
        EXPECT_EQ(apply_start_level(game, c.level), c.lines);
        EXPECT_EQ(game.level(), c.level);
        EXPECT_EQ(game.lines(), c.lines);
        EXPECT_EQ(game.score(), score);
    }
}

TEST(ApplyStartLevel, TheFirstClearContinuesTheProgression) {
    Game game(1);
    ASSERT_TRUE(game.dispatch(Action::START));
    apply_start_level(game, 10);
    // Ten single clears' worth of lines keep the level at 10 and then step it to 11.
    scoring::ScoreState state = game.score_state();
    EXPECT_EQ(state.apply_line_clear(1), 1000) << "priced at the start level";
    EXPECT_EQ(state.level, 10);
    for (int i = 0; i < 9; ++i) {
        state.apply_line_clear(1);
    }
    EXPECT_EQ(state.level, 11);
}

TEST(ApplyStartLevel, ALevelBelowOneIsRefused) {
    for (std::int64_t level : {0, -3}) {
        const std::string message = refusal_of(level);
        EXPECT_EQ(message.rfind("start level must be at least 1 (", 0), 0u) << message;
        EXPECT_NE(message.find("STARTING_LEVEL"), std::string::npos) << message;
        const std::string tail = "; got " + std::to_string(level);
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
    }
}

// Past the cap the lines a level implies are never counted: near the 64-bit limit the
// count itself would overflow.
TEST(ApplyStartLevel, ALevelAboveTheCapIsRefusedWithTheCommandLinesMessage) {
    for (const std::int64_t level :
         {MAX_START_LEVEL + 1, std::numeric_limits<std::int64_t>::max()}) {
        const std::string message = "start level must be at most " +
                                    std::to_string(MAX_START_LEVEL) + "; got " +
                                    std::to_string(level);
        EXPECT_EQ(refusal_of(level), message);
        try {
            Session session(std::nullopt, level);
            ADD_FAILURE() << "a session began at level " << level;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(SetStartLevel, OnlyAPairThatBelongsTogetherIsWritten) {
    Game game(1);
    ASSERT_TRUE(game.dispatch(Action::START));
    EXPECT_THROW(game.set_start_level(3, 10), std::invalid_argument);
    EXPECT_THROW(game.set_start_level(1, -1), std::invalid_argument);
    EXPECT_EQ(game.score_state(), scoring::ScoreState{});
}

// SDL falls back to a driver that draws offscreen when it finds no display; only the
// player naming that driver (alone, in a list, in any case) lets the game start on it.
TEST(NoDisplayRefusal, RefusesOnlyAnOffscreenDriverNobodyAskedFor) {
    const struct {
        const char* driver;
        const char* requested;
        bool refused;
    } cases[] = {
        {"offscreen", "", true},
        {"dummy", "", true},
        {"offscreen", "x11", true},
        {"offscreen", "x11,wayland", true},
        {"offscreen", "offscreen", false},
        {"offscreen", "wayland,OFFSCREEN", false},
        {"dummy", "Dummy", false},
        {"dummy", "dumm", true},
        {"dummy", "dummy2", true},
        {"x11", "", false},
        {"wayland", "", false},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> refusal = no_display_refusal(c.driver, c.requested);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.driver << " / " << c.requested;
        if (refusal) {
            EXPECT_NE(refusal->find(std::string("SDL_VIDEODRIVER=") + c.driver), std::string::npos)
                << *refusal;
        }
    }
}

// Which of SDL and its libraries were up when the owner freed the probe.
struct LibrariesUp {
    bool video = false;
    bool font = false;
    bool mixer = false;
};

struct ShutdownProbe {
    LibrariesUp* seen = nullptr;
    ~ShutdownProbe() {
        if (seen != nullptr) {
            *seen = LibrariesUp{SDL_WasInit(SDL_INIT_VIDEO) != 0, TTF_WasInit() != 0,
                                Mix_QuerySpec(nullptr, nullptr, nullptr) != 0};
        }
    }
};

TEST(SdlRun, FreesWhatWasDrawnWhileTheLibrariesAreUpAndThenStopsThemAll) {
    const testing::SharedResourcesSetAside set_aside;
    const testing::ScopedVariable silent("SDL_AUDIODRIVER", "dummy");
    LibrariesUp seen;
    std::weak_ptr<SDL_Surface> run;
    {
        const SdlRun sdl_run;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        audio::SdlMixerBackend mixer;
        ASSERT_TRUE(mixer.open()) << Mix_GetError();
        resources::slot<ShutdownProbe>().seen = &seen;
        // Starts SDL_ttf and opens the face the run is drawn in.
        run = lettering::plain_run("label", "HOLD", theme::rgb("ink.black"), 1);
        ASSERT_FALSE(run.expired());
    }
    EXPECT_TRUE(run.expired());
    EXPECT_TRUE(seen.video && seen.font && seen.mixer)
        << "video " << seen.video << ", SDL_ttf " << seen.font << ", mixer " << seen.mixer
        << " when the resources were freed";
    EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(TTF_WasInit(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0U);
    EXPECT_THROW(resources::Resources::open_one(), std::logic_error);
}

}  // namespace
}  // namespace ntk::app
