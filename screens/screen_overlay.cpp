#include "screens/screen_overlay.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include "poster/lettering.hpp"
#include "poster/theme.hpp"
#include "rules/errors.hpp"
#include "rules/game.hpp"
#include "shell/render_scale.hpp"

namespace ntk::screen_overlay {

namespace {

std::string rect_text(const Rect& rect) {
    return "(" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
           std::to_string(rect.w) + ", " + std::to_string(rect.h) + ")";
}

std::string joined_state(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text += STATE_SEPARATOR;
        }
        text += part;
    }
    return text;
}

std::string level_text(const game::Game& game) {
    return "LEVEL " + std::to_string(game.level());
}
std::string lines_text(const game::Game& game) {
    return "LINES " + std::to_string(game.lines());
}

void refuse_overflow(lettering::LetteringCache& letters, const CardRun& run) {
    const int overflow = run_overflow_px(letters, run);
    if (overflow > 0) {
        throw std::invalid_argument("the card run " + ntk::quoted(run.latin) + " at `" + run.step +
                                    "` is " + std::to_string(overflow) + "px wider than its " +
                                    std::to_string(run.field.w) + "px field " +
                                    rect_text(run.field) +
                                    "; a silently clipped run is wrong text on screen");
    }
}

void draw_run(const render::Canvas& canvas, lettering::LetteringCache& letters, const CardRun& run,
              int k) {
    if (run.latin.empty()) {
        return;  // nothing to letter, and a run of no glyphs has no raster
    }
    const SDL_Point device =
        lettering::device_text_origin(letters, run.step, run_origin(letters, run), k);
    // A plain run carries live values (score, level, lines), so it comes from the bounded
    // store of plain runs rather than the ornament's cache, which would grow with the score.
    const textures::SharedSurface raster =
        run.mirrored.empty()
            ? lettering::plain_run(letters, run.step, run.latin, CARD_TEXT_INK_RGB, k)
            : lettering::mirrored_run_surface(letters, run.step, run.latin, run.mirrored,
                                              CARD_TEXT_INK_RGB, k);
    render::blit_over(canvas, *raster, device);
}

void draw_lettered_card(const render::Canvas& canvas, lettering::LetteringCache& letters,
                        textures::TextureCache& textures, const CardRuns& runs) {
    draw_overlay_card(canvas, textures);
    draw_card_runs(canvas, letters, runs);
    textures::apply_grain(canvas, textures, CARD_BOX, textures::GRAIN_ALPHA_QUIET, canvas.scale());
}

void draw_overlay(const render::Canvas& canvas, lettering::LetteringCache& letters,
                  textures::TextureCache& textures, const CardRuns& runs) {
    draw_scrim(canvas);
    draw_lettered_card(canvas, letters, textures, runs);
}

void push_text(std::vector<std::int64_t>& key, std::string_view text) {
    key.push_back(static_cast<std::int64_t>(text.size()));
    for (const char c : text) {
        key.push_back(static_cast<unsigned char>(c));
    }
}

}  // namespace

// ---- Runs --------------------------------------------------------------------------

std::string score_text(const game::Game& game) {
    return run::score_text(game.score());
}

std::string result_text(const game::Game& game) {
    return run::result_text(game.result());
}

std::string rank_text(std::size_t rank) {
    if (rank == 1) {
        return "NEW RECORD";
    }
    return "RANK " + std::to_string(rank) + " OF " +
           std::to_string(records_store::RECORDS_PER_MODE);
}

std::string run_numbers_text(const game::Game& game) {
    const run::RunStats& run = game.run();
    const std::string numbers =
        joined_state({std::to_string(run.pieces) + " PIECES",
                      run::hundredths_text(run::pieces_per_second_x100(run)) + "/S",
                      run::hundredths_text(run::lines_per_minute_x100(run)) + " LINES/MIN"});
    return game.mode() == run::Mode::ULTRA ? joined_state({level_text(game), numbers}) : numbers;
}

std::string pause_state_text(const game::Game& game) {
    return joined_state({score_text(game), level_text(game), lines_text(game)});
}

std::string game_over_state_text(const game::Game& game) {
    return joined_state({level_text(game), lines_text(game)});
}

// A heading may be set deliberately smaller than its designed step. The display face is
// found by family name, and where neither its first choice nor the condensed stand-in
// is installed a wider face takes their place (Liberation Sans for "arial"); a heading
// set in it can outgrow the field that was laid out for the first choice, and an
// overflowing run is refused rather than clipped. Pausing must not end the game over a
// fixed caption, so the heading steps down the display face's sizes, largest first, to
// the first that fits; with a face as narrow as the first choice that is the designed
// step itself. A run that fits nowhere keeps its step and is refused when drawn.
CardRun fitted_heading(lettering::LetteringCache& letters, const CardRun& heading) {
    const auto in_step = [&](std::string_view step) {
        CardRun candidate = heading;
        candidate.step = std::string(step);
        return candidate;
    };
    const std::optional<std::string_view> step = lettering::first_fitting_step(
        lettering::display_steps_down_from(heading.step), [&](std::string_view candidate) {
            return run_overflow_px(letters, in_step(candidate)) == 0;
        });
    return step ? in_step(*step) : heading;
}

CardRuns pause_runs(lettering::LetteringCache& letters, const game::Game& game) {
    return {
        fitted_heading(letters, PAUSE_HEADING),
        PAUSE_AFFORDANCE,
        CardRun{std::string(STATE_STEP),
                pause_state_text(game),
                {},
                PAUSE_STATE_FIELD,
                PAUSE_STATE_TOP,
                false},
    };
}

CardRuns result_runs(lettering::LetteringCache& letters, const game::Game& game,
                     std::optional<std::size_t> rank) {
    const CardRun& heading =
        game.mode() == run::Mode::SPRINT ? SPRINT_RESULT_HEADING : ULTRA_RESULT_HEADING;
    CardRuns runs{
        fitted_heading(letters, heading),
        CardRun{std::string(SCORE_STEP), result_text(game), {}, SCORE_FIELD, SCORE_CAP_TOP, true},
        // Stepped down like a heading should a start level far up make it too long.
        fitted_heading(letters, CardRun{std::string(STATE_STEP),
                                        run_numbers_text(game),
                                        {},
                                        RESULT_NUMBERS_FIELD,
                                        RESULT_NUMBERS_TOP,
                                        false}),
        CardRun{GAME_OVER_RESTART.step, GAME_OVER_RESTART.latin, {}, RESULT_RESTART_FIELD,
                RESULT_RESTART_TOP, false},
    };
    if (rank) {
        // Ranged right on the restart line, where the restart text leaves room.
        const std::string text = rank_text(*rank);
        const int width = lettering::step_text_width(letters, STATE_STEP, text);
        const int right = RESULT_RESTART_FIELD.x + RESULT_RESTART_FIELD.w;
        runs.push_back(CardRun{std::string(STATE_STEP), text, {},
                               Rect{right - width, RESULT_RESTART_FIELD.y, width,
                                    RESULT_RESTART_FIELD.h},
                               RESULT_RESTART_TOP, false});
    }
    return runs;
}

CardRuns game_over_runs(lettering::LetteringCache& letters, const game::Game& game,
                        std::optional<std::size_t> rank) {
    if (game.run().finished) {
        return result_runs(letters, game, rank);
    }
    return {
        fitted_heading(letters, GAME_OVER_HEADING),
        CardRun{std::string(SCORE_STEP), score_text(game), {}, SCORE_FIELD, SCORE_CAP_TOP, true},
        GAME_OVER_RESTART,
        CardRun{std::string(STATE_STEP),
                game_over_state_text(game),
                {},
                GAME_OVER_STATE_FIELD,
                GAME_OVER_STATE_TOP,
                false},
    };
}

std::vector<std::int64_t> card_runs_key(const CardRuns& runs) {
    // Every variable-length part is preceded by its length, so the encoding is
    // unambiguous and equal keys mean equal runs.
    std::vector<std::int64_t> key{static_cast<std::int64_t>(runs.size())};
    for (const CardRun& run : runs) {
        push_text(key, run.step);
        push_text(key, run.latin);
        key.push_back(static_cast<std::int64_t>(run.mirrored.size()));
        key.insert(key.end(), run.mirrored.begin(), run.mirrored.end());
        key.insert(key.end(), {run.field.x, run.field.y, run.field.w, run.field.h, run.anchor,
                               run.by_cap_band ? 1 : 0});
    }
    return key;
}

// ---- Drawing -----------------------------------------------------------------------

int scrim_alpha8(double alpha) {
    if (!(alpha >= 0.0 && alpha <= 1.0)) {
        throw std::invalid_argument("a scrim alpha is a fraction from 0 to 1, not " +
                                    std::to_string(alpha));
    }
    return textures::alpha8(alpha);
}

SDL_Color scrim_color(std::optional<double> alpha) {
    SDL_Color color = SCRIM_INK_RGB;
    color.a = static_cast<Uint8>(scrim_alpha8(alpha.value_or(SCRIM_ALPHA)));
    return color;
}

void draw_scrim(const render::Canvas& canvas, std::optional<double> alpha) {
    render::fill(canvas, scrim_color(alpha));
}

Rect draw_overlay_card(const render::Canvas& canvas, textures::TextureCache& textures) {
    return draw_overlay_card(canvas, textures, CARD_BOX, RULE_BOX);
}

Rect draw_overlay_card(const render::Canvas& canvas, textures::TextureCache& textures,
                       const Rect& card_box, const Rect& rule_box) {
    const Rect inner = lettering::draw_card(canvas, card_box);
    textures::apply_distress_edge(canvas, textures, inner, CARD_DISTRESS_INK_RGB, canvas.scale());
    render::fill(canvas, RULE_INK_RGB, rule_box);
    return inner;
}

SDL_Point run_origin(lettering::LetteringCache& letters, const CardRun& run) {
    return lettering::run_origin(letters, run.step, run.x(), run.anchor, run.by_cap_band);
}

int run_overflow_px(lettering::LetteringCache& letters, const CardRun& run) {
    return lettering::overflow_px(letters, run.step, run.latin, run.field.w);
}

void draw_card_runs(const render::Canvas& canvas, lettering::LetteringCache& letters,
                    const CardRuns& runs) {
    for (const CardRun& run : runs) {
        refuse_overflow(letters, run);
    }
    const int k = canvas.scale();
    for (const CardRun& run : runs) {
        draw_run(canvas, letters, run, k);
    }
}

void draw_pause_overlay(const render::Canvas& canvas, lettering::LetteringCache& letters,
                        textures::TextureCache& textures, const game::Game& game) {
    draw_overlay(canvas, letters, textures, pause_runs(letters, game));
}

void draw_game_over_overlay(const render::Canvas& canvas, lettering::LetteringCache& letters,
                            textures::TextureCache& textures, const game::Game& game) {
    draw_overlay(canvas, letters, textures, game_over_runs(letters, game));
}

void draw_pause_card(const render::Canvas& canvas, lettering::LetteringCache& letters,
                     textures::TextureCache& textures, const game::Game& game) {
    draw_lettered_card(canvas, letters, textures, pause_runs(letters, game));
}

void draw_game_over_card(const render::Canvas& canvas, lettering::LetteringCache& letters,
                         textures::TextureCache& textures, const game::Game& game,
                         std::optional<std::size_t> rank) {
    draw_lettered_card(canvas, letters, textures, game_over_runs(letters, game, rank));
}

}  // namespace ntk::screen_overlay
