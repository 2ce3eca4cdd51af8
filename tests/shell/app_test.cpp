#include "shell/program.hpp"
#include "shell/session.hpp"

#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "poster/lettering.hpp"
#include "screens/screen_title.hpp"
#include "tests/support/scoped_variable.hpp"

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

// Which of SDL and its libraries are up.
struct LibrariesUp {
    bool video = false;
    bool font = false;
    bool mixer = false;
    friend bool operator==(const LibrariesUp&, const LibrariesUp&) = default;
};

LibrariesUp libraries_up() {
    return LibrariesUp{SDL_WasInit(SDL_INIT_VIDEO) != 0, TTF_WasInit() != 0,
                       Mix_QuerySpec(nullptr, nullptr, nullptr) != 0};
}

void PrintTo(const LibrariesUp& up, std::ostream* out) {
    *out << "video " << up.video << ", SDL_ttf " << up.font << ", mixer " << up.mixer;
}

// Every program makes its application inside an SdlRun, as here. What the application
// draws with (faces, runs, the title's red region) and decodes is its own: freed with it,
// while SDL and its libraries are still up (a face closed after TTF_Quit is a use of freed
// memory), and only then does the run stop them all.
TEST(SdlRun, WhatTheApplicationKeptIsFreedWithItAndOnlyThenDoTheLibrariesStop) {
    const testing::ScopedVariable silent("SDL_AUDIODRIVER", "dummy");
    std::weak_ptr<SDL_Surface> red_region;
    std::weak_ptr<SDL_Surface> lockup;
    {
        const SdlRun sdl_run;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        const render::SurfacePtr target = render::make_surface(1280, 800);
        {
            ApplicationOptions options;
            options.target = target.get();
            options.store = settings_store::SettingsStore::in_memory();
            Application app(std::move(options));
            // The title, drawn as the first frame draws it: it opens the faces and keeps
            // the lockup's run and the red region.
            app.stack().composite(app.engine().scene());
            const screen_title::TitleRun& first = screen_title::TITLE_RUNS.front();
            red_region = screen_title::red_region_surface(app.drawing().red_regions, 1);
            lockup = lettering::mirrored_run_surface(app.drawing().letters, first.step, first.latin,
                                                     first.mirrored, first.ink, 1);
            ASSERT_EQ(libraries_up(), (LibrariesUp{true, true, true}));
        }
        EXPECT_TRUE(red_region.expired()) << "the red region outlived the application";
        EXPECT_TRUE(lockup.expired()) << "the lockup's run outlived the application";
        EXPECT_EQ(libraries_up(), (LibrariesUp{true, true, true}))
            << "the libraries stopped before the application was gone";
    }
    EXPECT_EQ(libraries_up(), (LibrariesUp{false, false, false}));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0U);
}

}  // namespace
}  // namespace ntk::app
