#include "screens/screen_title.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "poster/hud_emblem.hpp"
#include "poster/render_hud.hpp"
#include "rules/errors.hpp"

namespace ntk::screen_title {

namespace {

struct SurfaceFreer {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFreer>;

SurfacePtr transparent_surface(int w, int h) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) {
        throw std::runtime_error(std::string("could not make a surface: ") + SDL_GetError());
    }
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 0));
    SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_BLEND);
    return surface;
}

SharedSurface shared(SurfacePtr surface) {
    return SharedSurface(surface.release(), SDL_FreeSurface);
}

SurfacePtr render_text(TTF_Font& face, std::string_view text, const theme::RGB& colour) {
    const std::string owned(text);
    SurfacePtr raster(TTF_RenderUTF8_Blended(&face, owned.c_str(), colour));
    if (!raster) {
        throw std::runtime_error("could not render the run " + ntk::quoted(text) + ": " +
                                 TTF_GetError());
    }
    if (raster->format->format != SDL_PIXELFORMAT_ARGB8888) {
        raster.reset(SDL_ConvertSurfaceFormat(raster.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        if (!raster) {
            throw std::runtime_error(std::string("could not convert a run: ") + SDL_GetError());
        }
    }
    SDL_SetSurfaceBlendMode(raster.get(), SDL_BLENDMODE_BLEND);
    return raster;
}

int text_width(TTF_Font& face, std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const std::string owned(text);
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(&face, owned.c_str(), &w, &h) != 0) {
        throw std::runtime_error("could not measure the run " + ntk::quoted(text) + ": " +
                                 TTF_GetError());
    }
    return w;
}

// Byte offsets of each code point's start, then the text's length: the boundaries that
// character positions index.
std::vector<std::size_t> code_point_bounds(std::string_view text) {
    std::vector<std::size_t> bounds;
    std::size_t i = 0;
    while (i < text.size()) {
        bounds.push_back(i);
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        i = std::min(text.size(), i + length);
    }
    bounds.push_back(text.size());
    return bounds;
}

using render::row_of;

// The source's pixels in the mirror image, so its vertical centre line is the axis.
SurfacePtr flipped(const SDL_Surface& source) {
    SurfacePtr mirror = transparent_surface(source.w, source.h);
    for (int y = 0; y < source.h; ++y) {
        const Uint32* from = row_of(source, y);
        std::reverse_copy(from, from + source.w, row_of(*mirror, y));
    }
    return mirror;
}

void clear_device_rect(SDL_Surface& surface, const SDL_Rect& area) {
    render::fill_device(surface, SDL_Color{0, 0, 0, 0}, &area);
}

// ---- Caches ------------------------------------------------------------------------

// What a step's face is opened from. The program's folder does not move while it runs,
// so this is asked once per step.
const std::string& face_identity(std::string_view step) {
    static std::map<std::string, std::string, std::less<>> identities;
    if (const auto found = identities.find(step); found != identities.end()) {
        return found->second;
    }
    const theme::TypeStep& found = theme::type_step(step);
    const auto shipped = theme::_shipped_face_path(found.face);
    std::string identity =
        std::string(found.face) + '|' + std::string(theme::font_chain(found.face)) + '|' +
        (shipped ? shipped->string() : std::string()) + '|' + std::to_string(found.px) + '|' +
        (theme::font_bold_default(found.face) ? "bold" : "regular");
    return identities.emplace(std::string(step), std::move(identity)).first->second;
}

std::string run_cache_key(std::string_view step, std::string_view text,
                          const std::vector<int>& positions, std::string_view ink, int scale) {
    const theme::RGB colour = theme::rgb(ink);
    std::string key(step);
    key += '\n';
    key += text;
    key += '\n';
    for (const int p : positions) {
        key += std::to_string(p) + ',';
    }
    key += '\n';
    key += ink;
    key += '|' + std::to_string(colour.r) + ',' + std::to_string(colour.g) + ',' +
           std::to_string(colour.b);
    key += '\n' + face_identity(step) + '\n' + std::to_string(scale);
    return key;
}

std::string red_region_key(int scale) {
    const theme::RGB colour = theme::rgb(BAND_INK);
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

// ---- Mirror ornament ---------------------------------------------------------------

void validate_mirror_positions(std::string_view text, const std::vector<std::size_t>& bounds,
                               const std::vector<int>& mirrored) {
    const int length = static_cast<int>(bounds.size()) - 1;
    for (const int p : mirrored) {
        if (p < 0 || p >= length) {
            throw std::out_of_range("mirror position " + std::to_string(p) + " is outside " +
                                    ntk::quoted(text) +
                                    "; the ornament is applied per glyph of the rendered run");
        }
        const auto index = static_cast<std::size_t>(p);
        const std::string_view glyph =
            text.substr(bounds[index], bounds[index + 1] - bounds[index]);
        const bool mirrorable =
            glyph.size() == 1 && std::find(MIRRORED_LETTERS.begin(), MIRRORED_LETTERS.end(),
                                           glyph.front()) != MIRRORED_LETTERS.end();
        if (!mirrorable) {
            throw std::invalid_argument("the ornament mirrors only ['N', 'R'] - position " +
                                        std::to_string(p) + " of " + ntk::quoted(text) + " is " +
                                        ntk::quoted(glyph) +
                                        ", and 'no other substitution of any kind' is the rule");
        }
    }
}

SharedSurface build_mirrored_run(std::string_view step, std::string_view text,
                                 const std::vector<int>& positions, std::string_view ink, int scale,
                                 const std::vector<std::size_t>& bounds) {
    TTF_Font& face = render_hud::font_for_step(step, scale);
    const theme::RGB colour = theme::rgb(ink);
    if (text.empty()) {
        return shared(transparent_surface(0, TTF_FontHeight(&face)));
    }
    SurfacePtr run = render_text(face, text, colour);
    const int h = run->h;
    const std::vector<int> offsets = glyph_advances(face, text);

    std::map<std::string, SurfacePtr, std::less<>> glyphs;
    const auto glyph_at = [&](int index) -> const SDL_Surface& {
        const auto i = static_cast<std::size_t>(index);
        const std::string_view glyph = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (const auto found = glyphs.find(glyph); found != glyphs.end()) {
            return *found->second;
        }
        return *glyphs.emplace(std::string(glyph), render_text(face, glyph, colour)).first->second;
    };
    const auto is_mirrored = [&](int q) {
        return std::binary_search(positions.begin(), positions.end(), q);
    };

    const int length = static_cast<int>(bounds.size()) - 1;
    for (const int p : positions) {
        const auto i = static_cast<std::size_t>(p);
        const int left = offsets[i];
        const int right = offsets[i + 1];
        if (right <= left) {
            continue;
        }
        const SDL_Rect cell{left, 0, right - left, h};
        // The glyph's own render, cut at the cell's right edge, then turned over.
        SurfacePtr scratch = transparent_surface(cell.w, cell.h);
        render::blit_over(*scratch, glyph_at(p), SDL_Point{0, 0});
        const SurfacePtr mirror = flipped(*scratch);

        clear_device_rect(*run, cell);
        SDL_SetClipRect(run.get(), &cell);
        // Neighbours overhanging into the cell get their ink back; a mirrored neighbour
        // would come back upright, so it is left out.
        for (const int q : {p - 1, p + 1}) {
            if (q >= 0 && q < length && !is_mirrored(q)) {
                render::blit_over(*run, glyph_at(q),
                                  SDL_Point{offsets[static_cast<std::size_t>(q)], 0});
            }
        }
        render::blit_over(*run, *mirror, SDL_Point{cell.x, 0});
        SDL_SetClipRect(run.get(), nullptr);
    }
    return shared(std::move(run));
}

// ---- Cap offsets -------------------------------------------------------------------

// The top inked row of "H" in the face. Kept per face identity (not per pointer, which a
// closed face may hand on): faces with the same family, style, metrics and rendering
// settings raster "H" alike, so the offset is still measured on the face in use.
int measured_cap_offset(TTF_Font& face) {
    const char* family = TTF_FontFaceFamilyName(&face);
    const char* style = TTF_FontFaceStyleName(&face);
    using Key = std::tuple<std::string, std::string, int, int, int, int, int, int, int>;
    Key key{
        family != nullptr ? family : "", style != nullptr ? style : "", TTF_FontHeight(&face),
        TTF_FontAscent(&face),           TTF_FontDescent(&face),        TTF_GetFontStyle(&face),
        TTF_GetFontOutline(&face),       TTF_GetFontHinting(&face),     TTF_GetFontKerning(&face)};
    static std::map<Key, int> offsets;
    if (const auto found = offsets.find(key); found != offsets.end()) {
        return found->second;
    }
    const SurfacePtr raster = render_text(face, "H", theme::rgb(PAPER_TEXT_INK));
    int offset = 0;
    for (int y = 0; y < raster->h; ++y) {
        const Uint32* row = row_of(*raster, y);
        if (std::any_of(row, row + raster->w, [](Uint32 pixel) { return (pixel >> 24) != 0; })) {
            offset = y;
            break;
        }
    }
    return offsets.emplace(std::move(key), offset).first->second;
}

// ---- Title placement ---------------------------------------------------------------

bool is_menu_row(const TitleRun& run) {
    return run == MENU_RUN || run == MUSIC_ON_RUN || run == MUSIC_OFF_RUN || run == VOLUME_RUN;
}

// The runs with the menu rows in the fitted menu step.
template <std::size_t N>
std::array<TitleRun, N> in_menu_step(std::array<TitleRun, N> runs) {
    const std::string_view step = menu_step();
    for (TitleRun& run : runs) {
        if (is_menu_row(run)) {
            run.step = step;
        }
    }
    return runs;
}

// The logical point a run is blitted at; display runs measure their face once.
SDL_Point run_origin(const TitleRun& run) {
    if (!run.by_cap_band) {
        return SDL_Point{run.x, run.top};
    }
    using Key = std::tuple<std::string, std::string, int, int>;
    static std::map<Key, SDL_Point> origins;
    Key key{std::string(run.step), std::string(run.latin), run.top, run.x};
    if (const auto found = origins.find(key); found != origins.end()) {
        return found->second;
    }
    const Rect placed =
        place_display(render_hud::font_for_step(run.step, 1), run.latin, run.top, run.x);
    return origins.emplace(std::move(key), SDL_Point{placed.x, placed.y}).first->second;
}

}  // namespace

// ---- Runs --------------------------------------------------------------------------

std::string_view menu_step() {
    // Deliberately smaller than MENU_RUN's step where the face needs it. The menu's
    // fields were laid out for the first-choice display face, which is found by family
    // name; where neither it nor its condensed stand-in is installed, a wider face takes
    // their place (Liberation Sans for "arial"), and at the designed step its rows would
    // run past their fields: over the volume segments and out of the card. So the rows
    // step down together, the display face's smaller steps first and then the text
    // face's, largest first, to the first step at which every row fits; with a face as
    // narrow as the first choice that is the designed step itself. Both music texts
    // count, so toggling music never changes the face.
    const std::array<std::pair<const TitleRun*, std::size_t>, 4> rows = {{
        {&MENU_RUN, 0},
        {&MUSIC_ON_RUN, 1},
        {&MUSIC_OFF_RUN, 1},
        {&VOLUME_RUN, 2},
    }};
    const auto every_row_fits = [&](std::string_view step) {
        return std::all_of(rows.begin(), rows.end(), [&](const auto& row) {
            const TitleRun& run = *row.first;
            return run.x + step_text_width(step, run.latin) <= MENU_ROW_FIELD_RIGHTS.at(row.second);
        });
    };
    return first_fitting_step(
               display_steps_down_from(MENU_RUN.step, StepsDown::DISPLAY_THEN_TEXT_FACE),
               every_row_fits)
        .value_or(MENU_RUN.step);
}

std::array<TitleRun, 7> title_runs(const SettingsView& view) {
    std::array<TitleRun, 7> runs = TITLE_RUNS;
    if (!view.music_enabled) {
        std::replace(runs.begin(), runs.end(), MUSIC_ON_RUN, MUSIC_OFF_RUN);
    }
    return in_menu_step(runs);
}

std::array<TitleRun, 3> menu_row_runs(const SettingsView& view) {
    return in_menu_step(std::array<TitleRun, 3>{
        MENU_RUN, view.music_enabled ? MUSIC_ON_RUN : MUSIC_OFF_RUN, VOLUME_RUN});
}

// ---- Shared primitives -------------------------------------------------------------

std::vector<std::string_view> display_steps_down_from(std::string_view step, StepsDown which) {
    const theme::TypeStep& designed = theme::type_step(step);
    std::vector<const theme::NamedTypeStep*> steps;
    for (const theme::NamedTypeStep& entry : theme::TYPE_SCALE) {
        const bool same_face = entry.step.face == designed.face;
        if (entry.step.px <= designed.px &&
            (same_face || which == StepsDown::DISPLAY_THEN_TEXT_FACE)) {
            steps.push_back(&entry);
        }
    }
    // The run's own face first, each face's sizes largest first.
    std::stable_sort(steps.begin(), steps.end(), [&](const auto* a, const auto* b) {
        const bool a_same = a->step.face == designed.face;
        const bool b_same = b->step.face == designed.face;
        if (a_same != b_same) {
            return a_same;
        }
        return a->step.px > b->step.px;
    });
    std::vector<std::string_view> names;
    for (const theme::NamedTypeStep* entry : steps) {
        names.push_back(entry->name);
    }
    return names;
}

std::optional<std::string_view> first_fitting_step(
    const std::vector<std::string_view>& steps, const std::function<bool(std::string_view)>& fits) {
    const auto found = std::find_if(steps.begin(), steps.end(), fits);
    if (found == steps.end()) {
        return std::nullopt;
    }
    return *found;
}

int step_text_width(std::string_view step, std::string_view text) {
    static std::map<std::pair<std::string, std::string>, int> widths;
    std::pair<std::string, std::string> key{std::string(step), std::string(text)};
    if (const auto found = widths.find(key); found != widths.end()) {
        return found->second;
    }
    const int width = text_width(render_hud::font_for_step(step, 1), text);
    return widths.emplace(std::move(key), width).first->second;
}

Rect draw_card(SDL_Surface& surface, const Rect& rect) {
    render::fill(surface, theme::rgb(CARD_BORDER_INK), rect);
    const Rect inner{rect.x + CARD_BORDER_PX, rect.y + CARD_BORDER_PX, rect.w - 2 * CARD_BORDER_PX,
                     rect.h - 2 * CARD_BORDER_PX};
    render::fill(surface, theme::rgb(CARD_GROUND), inner);
    return inner;
}

Rect place_display(TTF_Font& face, std::string_view text, int cap_top, int x) {
    return Rect{x, cap_top - measured_cap_offset(face), text_width(face, text),
                TTF_FontHeight(&face)};
}

std::vector<int> glyph_advances(TTF_Font& face, std::string_view text) {
    const std::vector<std::size_t> bounds = code_point_bounds(text);
    std::vector<int> offsets;
    offsets.reserve(bounds.size());
    for (const std::size_t end : bounds) {
        offsets.push_back(text_width(face, text.substr(0, end)));
    }
    return offsets;
}

SharedSurface mirrored_run_surface(std::string_view step, std::string_view text,
                                   const std::vector<int>& mirrored, std::string_view ink,
                                   int scale) {
    const std::vector<std::size_t> bounds = code_point_bounds(text);
    validate_mirror_positions(text, bounds, mirrored);

    std::vector<int> positions = mirrored;
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    static std::map<std::string, SharedSurface, std::less<>> cache;
    std::string key = run_cache_key(step, text, positions, ink, scale);
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    SharedSurface run = build_mirrored_run(step, text, positions, ink, scale, bounds);
    return cache.emplace(std::move(key), std::move(run)).first->second;
}

void draw_segments(SDL_Surface& surface, std::span<const Rect> boxes, int filled,
                   const theme::Color& ink) {
    const theme::RGB colour = theme::rgb(ink);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (static_cast<int>(i) < filled) {
            render::fill(surface, colour, boxes[i]);
        } else {
            render::outline(surface, colour, boxes[i], SEGMENT_OUTLINE_PX);
        }
    }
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

void fill_red_region(SDL_Surface& surface) {
    const int k = render::scale_of(surface);
    const SDL_Color ink = theme::rgb(BAND_INK);
    // Only the rows inside the clip: a damaged region redraws a few rows, not the window.
    const SDL_Rect& clip = surface.clip_rect;
    for (int y = std::max(clip.y, 0); y < std::min(clip.y + clip.h, WINDOW_H * k); ++y) {
        const auto [start, stop] = band_row_span(y, k);
        if (stop > start) {
            const SDL_Rect row{start, y, stop - start, 1};
            render::fill_device(surface, ink, &row);
        }
    }
    const SDL_Rect plate = render::device_rect(PLATE_A_BOX, k);
    render::fill_device(surface, ink, &plate);
}

SharedSurface red_region_surface(int scale) {
    static std::map<std::string, SharedSurface> cache;
    std::string key = red_region_key(scale);
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    SurfacePtr region = transparent_surface(WINDOW_W * scale, WINDOW_H * scale);
    fill_red_region(*region);
    return cache.emplace(std::move(key), shared(std::move(region))).first->second;
}

std::array<Rect, 2> registration_knockouts() {
    const auto moved_back = [](const Rect& box) {
        return Rect{box.x - textures::REGISTRATION_OFFSET.x,
                    box.y - textures::REGISTRATION_OFFSET.y, box.w, box.h};
    };
    return {moved_back(MENU_CARD_BOX), moved_back(SLAB_RULE_BOX)};
}

void draw_title_plate(SDL_Surface& surface) {
    fill_red_region(surface);
    for (const Rect& knockout : registration_knockouts()) {
        render::fill(surface, SDL_Color{0, 0, 0, 0}, knockout);
    }
}

textures::PlateKey red_plate_key() {
    const theme::RGB colour = theme::rgb(BAND_INK);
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

void draw_title_poster(SDL_Surface& surface) {
    fill_red_region(surface);
    // After the band: its lower edge crosses the menu content box, and only the card
    // may cover it there.
    draw_card(surface, MENU_CARD_BOX);
}

void draw_title_marks(SDL_Surface& surface, const SettingsView& view) {
    render_hud::draw_ray_fan(surface, EMBLEM_BOX, EMBLEM_HUB_CENTRE,
                             render_hud::EMBLEM_HUB_RADIUS_PX, EMBLEM_RAY_RADIUS_PX,
                             EMBLEM_BASE_RULE);
    render::fill(surface, theme::rgb(TITLE_INK), SLAB_RULE_BOX);

    const std::size_t row = title_menu::row_index(view.selected);
    render::fill(surface, theme::rgb(SELECTION_SLAB_INK), SELECTION_SLAB_BOXES.at(row));
    const TitleRun run = menu_row_runs(view).at(row);
    // Only the menu content box is redrawn when the view changes, so the underline stops
    // at its edge: a face wider than the reference one would otherwise leave the stub of
    // an old underline standing beside the box.
    const int content_right = MENU_CONTENT_BOX.x + MENU_CONTENT_BOX.w;
    const int width = std::min(step_text_width(run.step, run.latin), content_right - run.x);
    const Rect underline{run.x, SELECTION_UNDERLINE_TOPS.at(row), width, SELECTION_UNDERLINE_PX};
    render::fill(surface, theme::rgb(SELECTION_UNDERLINE_INK), underline);

    draw_segments(surface, VOLUME_SEGMENT_BOXES, view.volume, SEGMENT_INK);
}

void draw_title_text(SDL_Surface& surface, const SettingsView& view) {
    const int k = render::scale_of(surface);
    for (const TitleRun& run : title_runs(view)) {
        const SharedSurface raster =
            mirrored_run_surface(run.step, run.latin, run.mirrored, run.ink, k);
        render::blit_over(surface, *raster,
                          render_hud::device_text_origin(run.step, run_origin(run), k));
    }
}

}  // namespace ntk::screen_title
