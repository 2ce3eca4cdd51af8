// The highest start level the command line accepts, held against what the screen can
// show: a game begun there must be able to play on for a long time and still be drawn
// in every state, its counts on the HUD readouts and on the pause and game-over cards.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "poster/render_hud.hpp"
#include "poster/theme.hpp"
#include "rules/gravity.hpp"
#include "rules/scoring.hpp"
#include "screens/screen_overlay.hpp"
#include "shell/app.hpp"
#include "shell/render_scale.hpp"
#include "tests/reliability/game_access.hpp"
#include "tests/support/fixed_clock.hpp"
#include "tests/support/key_events.hpp"
#include "tests/support/shipped_face.hpp"

namespace ntk::reliability {
namespace {

using game::Game;
using game::GameState;
using game::GameTestAccess;

// Lines a game begun at the highest start level can clear, every one of them in a
// four-line clear (the fastest the score can grow), before any count may outgrow its
// field. Far more than anyone clears at that speed of fall.
constexpr std::int64_t HEADROOM_LINES = 10'000;

// The readout widths are measured in the shipped text face.
using ShippedFace = testing::ShippedTextFace;

std::string repdigit(char digit, std::size_t count) {
    return std::string(count, digit);
}

// Every field of the game that shows a count and is wider than its text, as lines of text.
std::vector<std::string> overflowing_fields(const Game& game) {
    lettering::LetteringCache letters;
    std::vector<std::string> found;
    const auto readout = [&](const render_hud::Panel& panel, std::int64_t value) {
        if (const int px = render_hud::readout_overflow_px(letters, std::to_string(value),
                                                           render_hud::readout_box(panel))) {
            found.push_back(std::string(panel.label) + " readout " + std::to_string(value) +
                            " by " + std::to_string(px) + "px");
        }
    };
    readout(render_hud::SCORE_PANEL, game.score());
    readout(render_hud::LEVEL_PANEL, game.level());
    readout(render_hud::LINES_PANEL, game.lines());
    for (const auto& runs : {screen_overlay::pause_runs(letters, game),
                             screen_overlay::game_over_runs(letters, game)}) {
        for (const screen_overlay::CardRun& run : runs) {
            if (const int px = screen_overlay::run_overflow_px(letters, run)) {
                found.push_back("card run '" + run.latin + "' by " + std::to_string(px) + "px");
            }
        }
    }
    return found;
}

// A game begun at `start_level` after `played` more lines, all in four-line clears: the
// score is bounded by 200 points a line at the final level. Each count is tried as it
// is and with each of its digits replaced by one digit throughout, so that the widest
// numerals of that length are measured too.
std::vector<std::string> overflows_after(std::int64_t start_level, std::int64_t played) {
    Game game(1);
    const std::int64_t lines =
        (start_level - scoring::STARTING_LEVEL) * scoring::LINES_PER_LEVEL + played;
    const std::int64_t level = scoring::level_for_lines(lines);
    const std::int64_t score = scoring::LINE_CLEAR_BASE_SCORE[scoring::MAX_LINES_PER_CLEAR] /
                               scoring::MAX_LINES_PER_CLEAR * played * level;
    std::vector<std::string> found;
    // The widest numerals of the value's length, unless they would not fit 64 bits.
    const auto widen = [](std::int64_t value, char digit) {
        const std::uint64_t wide = std::stoull(repdigit(digit, std::to_string(value).size()));
        return wide > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? value
                   : static_cast<std::int64_t>(wide);
    };
    for (const char digit : std::string("x123456789")) {
        scoring::ScoreState& state = GameTestAccess::score(game);
        state.score = digit == 'x' ? score : widen(score, digit);
        state.level = digit == 'x' ? level : widen(level, digit);
        state.lines = digit == 'x' ? lines : widen(lines, digit);
        for (std::string& field : overflowing_fields(game)) {
            found.push_back(std::move(field));
        }
    }
    return found;
}

TEST_F(ShippedFace, TheLinesReadoutHoldsEveryCountOfNineDigitsAndNotEveryOneOfTen) {
    const Rect lines_box = render_hud::readout_box(render_hud::LINES_PANEL);
    for (char digit = '0'; digit <= '9'; ++digit) {
        EXPECT_EQ(render_hud::readout_overflow_px(letters, repdigit(digit, 9), lines_box), 0)
            << digit;
    }
    EXPECT_GT(render_hud::readout_overflow_px(letters, "1000000000", lines_box), 0);
}

TEST_F(ShippedFace, AGameBegunAtTheHighestStartLevelHasRoomToPlayOn) {
    EXPECT_EQ(overflows_after(app::MAX_START_LEVEL, 0), std::vector<std::string>{});
    EXPECT_EQ(overflows_after(app::MAX_START_LEVEL, HEADROOM_LINES), std::vector<std::string>{});
}

// What the cap mends: at the old one (the most that a 64-bit count of lines could
// hold) the LINES readout cannot show the first frame of play, and even at the most that
// the readout itself can show, a game dies within its first ten lines.
TEST_F(ShippedFace, HigherStartLevelsWouldOutgrowTheirFieldsWithinAGame) {
    const std::int64_t largest_whose_lines_fit = 100'000'000;
    EXPECT_EQ(render_hud::readout_overflow_px(
                  letters, std::to_string((largest_whose_lines_fit - 1) * scoring::LINES_PER_LEVEL),
                  render_hud::readout_box(render_hud::LINES_PANEL)),
              0);
    EXPECT_NE(overflows_after(largest_whose_lines_fit, scoring::LINES_PER_LEVEL),
              std::vector<std::string>{});
    EXPECT_NE(
        overflows_after(std::numeric_limits<std::int64_t>::max() / scoring::LINES_PER_LEVEL, 0),
        std::vector<std::string>{});
}

// ---- Playing at the highest start level ------------------------------------------

// Completes every row the ghost lies in, so that the next hard drop clears them.
void complete_rows_under_ghost(Game& game) {
    const auto ghost = game.active().ghost_cells();
    Board& board = GameTestAccess::board(game);
    for (const CellPos& cell : ghost) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            const bool in_ghost = std::any_of(ghost.begin(), ghost.end(), [&](const CellPos& g) {
                return g.row == cell.row && g.col == col;
            });
            if (!in_ghost && !board.get_cell(cell.row, col)) {
                board.set_cell(cell.row, col, PieceKind::T);
            }
        }
    }
}

// Through the whole application, offscreen: start, clear rows with hard drops, pause
// and resume, then stack up to a top-out, drawing every frame.
class PlayAtStartLevel : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(PlayAtStartLevel, ClearsPausesAndEndsWithEveryFrameDrawn) {
    const std::int64_t start_level = GetParam();
    render::SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(
        0, render::WINDOW_WIDTH, render::WINDOW_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(target);
    constexpr std::int64_t CLEARING_DROPS = 40;
    constexpr std::int64_t PAUSE_AFTER_DROPS = 20;
    Game* game = nullptr;
    std::int64_t drops = 0;
    bool paused_once = false;
    input::PressedKeys pressed;

    app::ApplicationOptions options;
    options.seed = 5;
    options.start_level = start_level;
    options.target = target.get();
    // Every frame runs at least one tick, so a key tapped in one frame takes effect in
    // that frame on any machine; on the real clock a short frame could run none, and a
    // pause then lasted no drawn frame at all.
    options.clock = std::make_shared<ntk::testing::FixedClock>(gravity::SIM_TICK_MS + 1.0);
    options.store = settings_store::SettingsStore::in_memory();
    options.player =
        std::make_unique<audio::MusicPlayer>(start_level, std::make_unique<audio::SilentBackend>());
    options.input_source = [&](std::int64_t frame) {
        std::vector<SDL_Event> events;
        const auto tap = [&](SDL_Keycode sym) {
            events.push_back(ntk::testing::key_down(sym));
            pressed.insert(sym);
        };
        for (const SDL_Keycode held : std::vector<SDL_Keycode>(pressed.begin(), pressed.end())) {
            events.push_back(ntk::testing::key_up(held));
            pressed.erase(held);
        }
        if (frame % 2 == 1) {
            return app::FrameInput{events, pressed};
        }
        switch (game->state()) {
            case GameState::TITLE:
                tap(SDLK_RETURN);
                break;
            case GameState::PAUSED:
                tap(SDLK_p);
                break;
            case GameState::GAME_OVER:
                break;
            case GameState::PLAYING:
                if (drops == PAUSE_AFTER_DROPS && !paused_once) {
                    paused_once = true;
                    tap(SDLK_p);
                } else if (game->active().piece()) {
                    if (drops < CLEARING_DROPS) {
                        complete_rows_under_ghost(*game);
                    }
                    tap(SDLK_SPACE);
                    ++drops;
                }
                break;
        }
        return app::FrameInput{events, pressed};
    };
    app::Application application(std::move(options));
    game = &application.session().game();

    const std::int64_t start_lines = (start_level - 1) * scoring::LINES_PER_LEVEL;
    std::int64_t score_before_top_out = 0;
    app::RunStats stats;
    for (int chunk = 0; chunk < 100 && game->state() != GameState::GAME_OVER; ++chunk) {
        const app::RunStats part = application.run(50);
        stats.frames += part.frames;
        for (const auto& [state, frames] : part.frames_by_state) {
            stats.frames_by_state[state] += frames;
        }
        if (drops <= CLEARING_DROPS) {
            score_before_top_out = game->score();
        }
    }
    application.run(20);  // the game-over card, drawn

    ASSERT_EQ(game->state(), GameState::GAME_OVER);
    const std::int64_t cleared = game->lines() - start_lines;
    EXPECT_GE(cleared, CLEARING_DROPS);
    EXPECT_EQ(game->level(), scoring::level_for_lines(game->lines()));
    EXPECT_GE(game->level(), start_level + cleared / scoring::LINES_PER_LEVEL);
    // Every clear was priced at a level of at least the start level.
    EXPECT_GE(score_before_top_out, scoring::line_clear_score(1, start_level) * CLEARING_DROPS);
    EXPECT_GT(stats.frames_by_state["PLAYING"], 0);
    EXPECT_GT(stats.frames_by_state["PAUSED"], 0);
    EXPECT_EQ(overflowing_fields(*game), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Levels, PlayAtStartLevel,
                         ::testing::Values(app::DEFAULT_START_LEVEL, app::MAX_START_LEVEL));

}  // namespace
}  // namespace ntk::reliability
