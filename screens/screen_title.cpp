#include "screens/screen_title.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "poster/hud_emblem.hpp"
#include "poster/lettering.hpp"
#include "rules/errors.hpp"
#include "shell/render_scale.hpp"
#include "shell/render_scale_cache.hpp"

namespace ntk::screen_title {

namespace {

// ---- Keys --------------------------------------------------------------------------

std::string red_region_key(int scale) {
    constexpr theme::RGB colour = BAND_INK_RGB;
    return "origin " + std::to_string(BAND_LOWER_EDGE_ORIGIN.x) + ',' +
           std::to_string(BAND_LOWER_EDGE_ORIGIN.y) + " thickness " +
           std::to_string(BAND_THICKNESS_PX) + " angle " + std::to_string(BAND_ANGLE_DEG) +
           " plate " + std::to_string(PLATE_A_BOX.x) + ',' + std::to_string(PLATE_A_BOX.y) + ',' +
           std::to_string(PLATE_A_BOX.w) + ',' + std::to_string(PLATE_A_BOX.h) + " ink " +
           std::string(BAND_INK) + ' ' + std::to_string(colour.r) + ',' + std::to_string(colour.g) +
           ',' + std::to_string(colour.b) + " window " + std::to_string(WINDOW_W) + 'x' +
           std::to_string(WINDOW_H) + " scale " + std::to_string(scale);
}

std::string rect_text(const Rect& rect) {
    return std::to_string(rect.x) + ',' + std::to_string(rect.y) + ',' + std::to_string(rect.w) +
           ',' + std::to_string(rect.h);
}

// ---- Title placement ---------------------------------------------------------------

bool is_menu_row(const TitleRun& run) {
    return run == MENU_RUN || run == SPRINT_BEGIN_RUN || run == ULTRA_BEGIN_RUN ||
           run == MUSIC_ON_RUN || run == MUSIC_OFF_RUN || run == VOLUME_RUN || run == OPTIONS_RUN;
}

// The runs with the menu rows in the fitted menu step.
template <std::size_t N>
std::array<TitleRun, N> in_menu_step(lettering::LetteringCache& letters,
                                     std::array<TitleRun, N> runs) {
    const std::string_view step = menu_step(letters);
    for (TitleRun& run : runs) {
        if (is_menu_row(run)) {
            run.step = step;
        }
    }
    return runs;
}

}  // namespace

// ---- Runs --------------------------------------------------------------------------

std::string_view menu_step(lettering::LetteringCache& letters) {
    // Deliberately smaller than MENU_RUN's step where the face needs it. The menu's
    // fields were laid out for the first-choice display face, which is found by family
    // name; where neither it nor its condensed stand-in is installed, a wider face takes
    // their place (Liberation Sans for "arial"), and at the designed step its rows would
    // run past their fields: over the volume segments and out of the card. So the rows
    // step down together, the display face's smaller steps first and then the text
    // face's, largest first, to the first step at which every row fits; with a face as
    // narrow as the first choice that is the designed step itself. Both music texts
    // count, so toggling music never changes the face; so do the BEGIN row's texts.
    const std::array<std::pair<const TitleRun*, std::size_t>, 7> rows = {{
        {&MENU_RUN, 0},
        {&SPRINT_BEGIN_RUN, 0},
        {&ULTRA_BEGIN_RUN, 0},
        {&MUSIC_ON_RUN, 1},
        {&MUSIC_OFF_RUN, 1},
        {&VOLUME_RUN, 2},
        {&OPTIONS_RUN, 3},
    }};
    const auto every_row_fits = [&](std::string_view step) {
        return std::all_of(rows.begin(), rows.end(), [&](const auto& row) {
            const TitleRun& run = *row.first;
            return run.x + lettering::step_text_width(letters, step, run.latin) <=
                   MENU_ROW_FIELD_RIGHTS.at(row.second);
        });
    };
    return lettering::first_fitting_step(
               lettering::display_steps_down_from(MENU_RUN.step,
                                                  lettering::StepsDown::DISPLAY_THEN_TEXT_FACE),
               every_row_fits)
        .value_or(MENU_RUN.step);
}

const TitleRun& begin_run(run::Mode mode) {
    switch (mode) {
        case run::Mode::SPRINT:
            return SPRINT_BEGIN_RUN;
        case run::Mode::ULTRA:
            return ULTRA_BEGIN_RUN;
        case run::Mode::MARATHON:
            break;
    }
    return MENU_RUN;
}

std::array<TitleRun, TITLE_RUNS.size()> title_runs(lettering::LetteringCache& letters,
                                                   const SettingsView& view) {
    std::array<TitleRun, TITLE_RUNS.size()> runs = TITLE_RUNS;
    std::replace(runs.begin(), runs.end(), MENU_RUN, begin_run(view.mode));
    if (!view.music_enabled) {
        std::replace(runs.begin(), runs.end(), MUSIC_ON_RUN, MUSIC_OFF_RUN);
    }
    return in_menu_step(letters, runs);
}

std::array<TitleRun, MENU_ROWS> menu_row_runs(lettering::LetteringCache& letters,
                                              const SettingsView& view) {
    const TitleRun& music = view.music_enabled ? MUSIC_ON_RUN : MUSIC_OFF_RUN;
    return in_menu_step(letters, std::array<TitleRun, MENU_ROWS>{begin_run(view.mode), music,
                                                                 VOLUME_RUN, OPTIONS_RUN});
}

// ---- The title surface -------------------------------------------------------------

std::pair<int, int> band_row_span(int y, int scale) {
    const double S = BAND_SLOPE;
    const double E = BAND_VERTICAL_EXTENT_PX;
    const double x0 = BAND_LOWER_EDGE_ORIGIN.x;
    const double y0 = BAND_LOWER_EDGE_ORIGIN.y;
    double stop_bound = 0.0;
    double start_bound = 0.0;
    if (scale == 1) {
        stop_bound = (y0 - 0.5 - y) / S + x0 - 0.5;
        start_bound = (y0 - E - 0.5 - y) / S + x0 - 0.5;
    } else {
        const double k = scale;
        const double c = (y + 0.5) / k;
        stop_bound = ((y0 - c) / S + x0) * k - 0.5;
        start_bound = ((y0 - E - c) / S + x0) * k - 0.5;
    }
    const int start = std::max(0, static_cast<int>(std::ceil(start_bound)));
    const int stop = std::min(WINDOW_W * scale, static_cast<int>(std::ceil(stop_bound)));
    if (stop <= start) {
        return {0, 0};
    }
    return {start, stop};
}

void fill_red_region(const render::Canvas& canvas) {
    const int k = canvas.scale();
    const SDL_Color ink = BAND_INK_RGB;
    // Only the rows inside the clip: a damaged region redraws a few rows, not the window.
    const SDL_Rect& clip = canvas.surface().clip_rect;
    for (int y = std::max(clip.y, 0); y < std::min(clip.y + clip.h, WINDOW_H * k); ++y) {
        const auto [start, stop] = band_row_span(y, k);
        if (stop > start) {
            const SDL_Rect row{start, y, stop - start, 1};
            render::fill_device(canvas, ink, &row);
        }
    }
    const SDL_Rect plate = render::device_rect(PLATE_A_BOX, k);
    render::fill_device(canvas, ink, &plate);
}

struct RedRegionSurfaces {
    std::map<std::string, SharedSurface> by_key;
};

SharedSurface red_region_surface(RedRegionCache& red_regions, int scale) {
    auto& cache = red_regions.contents().by_key;
    std::string key = red_region_key(scale);
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    SharedSurface region = render::make_surface(WINDOW_W * scale, WINDOW_H * scale);
    fill_red_region(render::Canvas(*region));
    return cache.emplace(std::move(key), std::move(region)).first->second;
}

std::array<Rect, 2> registration_knockouts() {
    const auto moved_back = [](const Rect& box) {
        return Rect{box.x - textures::REGISTRATION_OFFSET.x,
                    box.y - textures::REGISTRATION_OFFSET.y, box.w, box.h};
    };
    return {moved_back(MENU_CARD_BOX), moved_back(SLAB_RULE_BOX)};
}

void draw_title_plate(const render::Canvas& canvas) {
    fill_red_region(canvas);
    for (const Rect& knockout : registration_knockouts()) {
        render::fill(canvas, SDL_Color{0, 0, 0, 0}, knockout);
    }
}

textures::PlateKey red_plate_key() {
    constexpr theme::RGB colour = BAND_INK_RGB;
    const std::array<Rect, 2> knockouts = registration_knockouts();
    return "title plate: band origin " + std::to_string(BAND_LOWER_EDGE_ORIGIN.x) + ',' +
           std::to_string(BAND_LOWER_EDGE_ORIGIN.y) + " thickness " +
           std::to_string(BAND_THICKNESS_PX) + " angle " + std::to_string(BAND_ANGLE_DEG) +
           " plate A " + rect_text(PLATE_A_BOX) + " ink " + std::string(BAND_INK) + ' ' +
           std::to_string(colour.r) + ',' + std::to_string(colour.g) + ',' +
           std::to_string(colour.b) + " knockouts " + rect_text(knockouts[0]) + ' ' +
           rect_text(knockouts[1]) + " window " + std::to_string(WINDOW_W) + 'x' +
           std::to_string(WINDOW_H);
}

std::array<Rect, 4> title_text_boxes() {
    return {LOCKUP_BOX, SUBTITLE_BOX, MENU_CONTENT_BOX, FOOTER_BOX};
}

void draw_title_poster(const render::Canvas& canvas) {
    fill_red_region(canvas);
    // After the band: its lower edge crosses the menu content box, and only the card
    // may cover it there.
    lettering::draw_card(canvas, MENU_CARD_BOX);
}

void draw_title_marks(const render::Canvas& canvas, render_hud::FanCache& fans,
                      lettering::LetteringCache& letters, const SettingsView& view) {
    render_hud::draw_ray_fan(canvas, fans, EMBLEM_BOX, EMBLEM_HUB_CENTRE,
                             render_hud::EMBLEM_HUB_RADIUS_PX, EMBLEM_RAY_RADIUS_PX,
                             EMBLEM_BASE_RULE);
    render::fill(canvas, TITLE_INK_RGB, SLAB_RULE_BOX);

    const std::size_t row = title_menu::row_index(view.selected);
    render::fill(canvas, SELECTION_SLAB_INK_RGB, SELECTION_SLAB_BOXES.at(row));
    const TitleRun run = menu_row_runs(letters, view).at(row);
    // Only the menu content box is redrawn when the view changes, so the underline stops
    // at its edge: a face wider than the reference one would otherwise leave the stub of
    // an old underline standing beside the box.
    const int content_right = MENU_CONTENT_BOX.x + MENU_CONTENT_BOX.w;
    const int width =
        std::min(lettering::step_text_width(letters, run.step, run.latin), content_right - run.x);
    const Rect underline{run.x, SELECTION_UNDERLINE_TOPS.at(row), width, SELECTION_UNDERLINE_PX};
    render::fill(canvas, SELECTION_UNDERLINE_INK_RGB, underline);

    lettering::draw_segments(canvas, VOLUME_SEGMENT_BOXES, view.volume, SEGMENT_INK_RGB);
}

std::string best_text(const SettingsView& view) {
    if (!view.best) {
        return {};
    }
    return std::string(run::name(view.best->mode)) + " BEST \xC2\xB7 " +
           run::result_text(*view.best);
}

namespace {

void draw_run(const render::Canvas& canvas, lettering::LetteringCache& letters,
              const TitleRun& run) {
    const int k = canvas.scale();
    const SharedSurface raster =
        lettering::mirrored_run_surface(letters, run.step, run.latin, run.mirrored, run.ink, k);
    const SDL_Point origin = lettering::run_origin(letters, run.step, run.x, run.top, run.by_cap_band);
    render::blit_over(canvas, *raster, lettering::device_text_origin(letters, run.step, origin, k));
}

}  // namespace

void draw_title_text(const render::Canvas& canvas, lettering::LetteringCache& letters,
                     const SettingsView& view) {
    for (const TitleRun& run : title_runs(letters, view)) {
        draw_run(canvas, letters, run);
    }
    if (const std::string best = best_text(view); !best.empty()) {
        const int right = SUBTITLE_BOX.x + SUBTITLE_BOX.w;
        const int width = lettering::step_text_width(letters, SUBTITLE_RUN.step, best);
        TitleRun run = SUBTITLE_RUN;
        run.latin = best;
        run.mirrored = {};
        run.x = right - width;
        draw_run(canvas, letters, run);
    }
}

}  // namespace ntk::screen_title

template class ntk::render::Cache<ntk::screen_title::RedRegionSurfaces>;
