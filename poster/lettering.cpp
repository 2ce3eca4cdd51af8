#include "poster/lettering.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "rules/errors.hpp"
#include "shell/render_scale.hpp"
#include "shell/render_scale_cache.hpp"

namespace ntk::lettering {

namespace {

using render::row_of;

// ---- What is kept between runs -----------------------------------------------------

// Everything a face was resolved from, so that a face opened from other inputs can never
// be mistaken for it.
struct FaceKey {
    std::string step;
    int scale = 1;
    std::string role;
    std::string chain;
    std::string shipped_file;
    int px = 0;
    bool bold = false;
    auto operator<=>(const FaceKey&) const = default;
};

// Rendered runs and their measures are kept, so an unchanged screen renders no text at
// all. A growing score keeps making new runs, so the store is bounded and simply starts
// over when it is full; a fresh start costs one render per run on screen.
inline constexpr std::size_t RUN_STORE_LIMIT = 512;

template <class Value>
class RunStore {
  public:
    template <class Make>
    Value get(const std::string& key, Make make) {
        if (const auto found = values_.find(key); found != values_.end()) {
            return found->second;
        }
        if (values_.size() >= RUN_STORE_LIMIT) {
            values_.clear();
        }
        return values_.emplace(key, make()).first->second;
    }

  private:
    std::unordered_map<std::string, Value> values_;
};

// What a face rasters "H" alike with: family, style, metrics and rendering settings.
using FaceLook = std::tuple<std::string, std::string, int, int, int, int, int, int, int>;

// A step's cap offset at one scale.
struct MeasuredCapOffset {
    std::string step;
    int scale;
    int offset;
};

}  // namespace

struct FacesAndRuns {
    std::map<std::string, std::string, std::less<>> shipped_files;  // by role
    std::map<FaceKey, theme::FontPtr> faces;
    std::map<std::string, std::string, std::less<>> face_identities;  // by step
    RunStore<SDL_Point> run_sizes;
    std::map<FaceLook, int> cap_offsets_by_look;
    RunStore<SharedSurface> plain_runs;
    std::vector<MeasuredCapOffset> cap_offsets;
    std::map<std::string, SharedSurface, std::less<>> mirrored_runs;
};

namespace {

// ---- Faces -------------------------------------------------------------------------

// Where a role's shipped file would be. Asked once per role: the program's own folder
// does not move while it runs, and asking the system on every run of every frame would
// cost more than drawing the run.
const std::string& shipped_file_of(LetteringCache& cache, std::string_view role) {
    auto& paths = cache.contents().shipped_files;
    if (const auto found = paths.find(role); found != paths.end()) {
        return found->second;
    }
    const auto shipped = theme::shipped_face_path(role);
    return paths.emplace(std::string(role), shipped ? shipped->string() : std::string())
        .first->second;
}

FaceKey face_key(LetteringCache& cache, std::string_view step, int scale) {
    const theme::TypeStep& found = theme::type_step(step);
    return FaceKey{std::string(step),
                   scale,
                   std::string(found.face),
                   std::string(theme::font_chain(found.face)),
                   shipped_file_of(cache, found.face),
                   found.px,
                   theme::font_bold_default(found.face)};
}

// What a step's face is opened from, as text for the ornament's run key.
const std::string& face_identity(LetteringCache& cache, std::string_view step) {
    auto& identities = cache.contents().face_identities;
    if (const auto found = identities.find(step); found != identities.end()) {
        return found->second;
    }
    const FaceKey key = face_key(cache, step, 1);
    std::string identity = key.role + '|' + key.chain + '|' + key.shipped_file + '|' +
                           std::to_string(key.px) + '|' + (key.bold ? "bold" : "regular");
    return identities.emplace(std::string(step), std::move(identity)).first->second;
}

// ---- Rendering and measuring -------------------------------------------------------

SharedSurface render_text(TTF_Font& face, std::string_view text, const theme::RGB& colour) {
    const std::string owned(text);
    SharedSurface raster(TTF_RenderUTF8_Blended(&face, owned.c_str(), colour), render::SdlFree{});
    if (!raster) {
        throw std::runtime_error("could not render the run " + ntk::quoted(text) + ": " +
                                 TTF_GetError());
    }
    if (raster->format->format != SDL_PIXELFORMAT_ARGB8888) {
        raster = SharedSurface(SDL_ConvertSurfaceFormat(raster.get(), SDL_PIXELFORMAT_ARGB8888, 0),
                               render::SdlFree{});
        if (!raster) {
            throw std::runtime_error(std::string("could not convert a run: ") + SDL_GetError());
        }
    }
    SDL_SetSurfaceBlendMode(raster.get(), SDL_BLENDMODE_BLEND);
    return raster;
}

SDL_Point text_size(TTF_Font& face, std::string_view text) {
    const std::string owned(text);
    SDL_Point size{0, 0};
    if (TTF_SizeUTF8(&face, owned.c_str(), &size.x, &size.y) != 0) {
        throw std::runtime_error("could not measure the run " + ntk::quoted(text) + ": " +
                                 TTF_GetError());
    }
    return size;
}

int text_width(TTF_Font& face, std::string_view text) {
    return text.empty() ? 0 : text_size(face, text).x;
}

std::string run_key(std::string_view step, int scale, std::string_view ink, std::string_view text) {
    std::string key(step);
    key += '\n';
    key += std::to_string(scale);
    key += '\n';
    key += ink;
    key += '\n';
    key += text;
    return key;
}

// An ink as key text; a run's pixels depend on its value alone.
std::string ink_key(const theme::RGB& ink) {
    return std::to_string(ink.r) + ',' + std::to_string(ink.g) + ',' + std::to_string(ink.b);
}

std::string run_key(std::string_view step, int scale, const theme::RGB& ink,
                    std::string_view text) {
    return run_key(step, scale, ink_key(ink), text);
}

// The run's size with the scale-1 face: what layout is computed from at every scale.
SDL_Point measure_run(LetteringCache& cache, std::string_view step, std::string_view text) {
    return cache.contents().run_sizes.get(
        run_key(step, 1, "", text), [&] { return text_size(font_for_step(cache, step, 1), text); });
}

// The top inked row of "H" in the face: where its cap top lies in any run's raster.
int measure_cap_offset(TTF_Font& face) {
    const SharedSurface raster = render_text(face, "H", TEXT_INK_RGB);
    for (int y = 0; y < raster->h; ++y) {
        const Uint32* row = row_of(*raster, y);
        if (std::any_of(row, row + raster->w, [](Uint32 pixel) { return (pixel >> 24) != 0; })) {
            return y;
        }
    }
    return 0;
}

// The cap offset kept per face identity (not per pointer, which a closed face may hand
// on): faces with the same family, style, metrics and rendering settings raster "H"
// alike, so the offset is still measured on the face in use.
int face_cap_offset(LetteringCache& cache, TTF_Font& face) {
    const char* family = TTF_FontFaceFamilyName(&face);
    const char* style = TTF_FontFaceStyleName(&face);
    FaceLook key{
        family != nullptr ? family : "", style != nullptr ? style : "", TTF_FontHeight(&face),
        TTF_FontAscent(&face),           TTF_FontDescent(&face),        TTF_GetFontStyle(&face),
        TTF_GetFontOutline(&face),       TTF_GetFontHinting(&face),     TTF_GetFontKerning(&face)};
    auto& offsets = cache.contents().cap_offsets_by_look;
    if (const auto found = offsets.find(key); found != offsets.end()) {
        return found->second;
    }
    return offsets.emplace(std::move(key), measure_cap_offset(face)).first->second;
}

// ---- Mirror ornament ---------------------------------------------------------------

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

// The source's pixels in the mirror image, so its vertical centre line is the axis.
SharedSurface flipped(const SDL_Surface& source) {
    SharedSurface mirror = render::make_surface(source.w, source.h);
    for (int y = 0; y < source.h; ++y) {
        const Uint32* from = row_of(source, y);
        std::reverse_copy(from, from + source.w, row_of(*mirror, y));
    }
    return mirror;
}

void clear_device_rect(SDL_Surface& surface, const SDL_Rect& area) {
    render::fill_device(render::Canvas(surface), SDL_Color{0, 0, 0, 0}, &area);
}

std::string mirrored_run_key(LetteringCache& cache, std::string_view step, std::string_view text,
                             const std::vector<int>& positions, const theme::RGB& ink, int scale) {
    std::string key(step);
    key += '\n';
    key += text;
    key += '\n';
    for (const int p : positions) {
        key += std::to_string(p) + ',';
    }
    key += '\n';
    key += ink_key(ink);
    key += '\n' + face_identity(cache, step) + '\n' + std::to_string(scale);
    return key;
}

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

SharedSurface build_mirrored_run(LetteringCache& cache, std::string_view step,
                                 std::string_view text, const std::vector<int>& positions,
                                 const theme::RGB& colour, int scale,
                                 const std::vector<std::size_t>& bounds) {
    TTF_Font& face = font_for_step(cache, step, scale);
    if (text.empty()) {
        return render::make_surface(0, TTF_FontHeight(&face));
    }
    SharedSurface run = render_text(face, text, colour);
    const int h = run->h;
    const std::vector<int> offsets = glyph_advances(face, text);

    std::map<std::string, SharedSurface, std::less<>> glyphs;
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
        const SharedSurface scratch = render::make_surface(cell.w, cell.h);
        render::blit_over(render::Canvas(*scratch), glyph_at(p), SDL_Point{0, 0});
        const SharedSurface mirror = flipped(*scratch);

        clear_device_rect(*run, cell);
        SDL_SetClipRect(run.get(), &cell);
        // Neighbours overhanging into the cell get their ink back; a mirrored neighbour
        // would come back upright, so it is left out.
        const render::Canvas onto_run(*run);
        for (const int q : {p - 1, p + 1}) {
            if (q >= 0 && q < length && !is_mirrored(q)) {
                render::blit_over(onto_run, glyph_at(q),
                                  SDL_Point{offsets[static_cast<std::size_t>(q)], 0});
            }
        }
        render::blit_over(onto_run, *mirror, SDL_Point{cell.x, 0});
        SDL_SetClipRect(run.get(), nullptr);
    }
    return run;
}

}  // namespace

// ---- Faces and measures ------------------------------------------------------------

TTF_Font& font_for_step(LetteringCache& cache, std::string_view step, int scale) {
    FaceKey key = face_key(cache, step, scale);
    auto& faces = cache.contents().faces;
    if (const auto found = faces.find(key); found != faces.end()) {
        return *found->second;
    }
    theme::FontPtr face = theme::font_for_step(step, std::nullopt, scale);
    return *faces.emplace(std::move(key), std::move(face)).first->second;
}

int step_text_width(LetteringCache& cache, std::string_view step, std::string_view text) {
    return text.empty() ? 0 : measure_run(cache, step, text).x;
}

int overflow_px(LetteringCache& cache, std::string_view step, std::string_view text, int field_w) {
    return std::max(0, step_text_width(cache, step, text) - field_w);
}

std::string cut_to_fit(LetteringCache& cache, std::string_view step, std::string text,
                       int field_w) {
    while (text.size() > 1 && overflow_px(cache, step, text, field_w) > 0) {
        text.pop_back();
        while (text.size() > 1 && text.back() == ' ') {
            text.pop_back();
        }
    }
    return text;
}

SharedSurface plain_run(LetteringCache& cache, std::string_view step, std::string_view text,
                        const theme::RGB& ink, int scale) {
    return cache.contents().plain_runs.get(run_key(step, scale, ink, text), [&]() -> SharedSurface {
        if (text.empty()) {
            return nullptr;
        }
        return render_text(font_for_step(cache, step, scale), text, ink);
    });
}

// ---- Placement ---------------------------------------------------------------------

int cap_offset(LetteringCache& cache, std::string_view step, int scale) {
    // What a step resolves to is fixed while the program runs, and every run drawn
    // asks for its offset (once per damaged band at scale 2), so it is measured once per
    // step and scale and then found by name.
    auto& measured = cache.contents().cap_offsets;
    for (const MeasuredCapOffset& entry : measured) {
        if (entry.scale == scale && entry.step == step) {
            return entry.offset;
        }
    }
    const int offset = measure_cap_offset(font_for_step(cache, step, scale));
    return measured.emplace_back(MeasuredCapOffset{std::string(step), scale, offset}).offset;
}

SDL_Point device_text_origin(LetteringCache& cache, std::string_view step, SDL_Point logical_xy,
                             int scale, std::optional<int> right_edge, int raster_width) {
    const int k = scale;
    if (k == 1 && !right_edge) {
        return logical_xy;
    }
    // At k = 1 the cap rule gives y back, so no face needs to be opened for it.
    const int y =
        k == 1 ? logical_xy.y
               : (logical_xy.y + cap_offset(cache, step, 1)) * k - cap_offset(cache, step, k);
    const int x = right_edge ? *right_edge * k - raster_width : logical_xy.x * k;
    return {x, y};
}

SDL_Point run_origin(LetteringCache& cache, std::string_view step, int x, int top,
                     bool by_cap_band) {
    return {x, by_cap_band ? top - cap_offset(cache, step, 1) : top};
}

Rect draw_run(const render::Canvas& canvas, LetteringCache& cache, const Rect& box,
              std::string_view text, std::string_view step, bool align_right) {
    const int k = canvas.scale();
    const SharedSurface raster = plain_run(cache, step, text, TEXT_INK_RGB, k);
    // At k = 1 the rendered raster is the run's own size; above it layout stays on the
    // scale-1 face.
    const SDL_Point size =
        (k == 1 && raster) ? SDL_Point{raster->w, raster->h} : measure_run(cache, step, text);
    const int right = box.x + box.w;
    const int x = align_right ? right - size.x : box.x;
    if (raster) {
        const std::optional<int> right_edge =
            align_right ? std::optional<int>(right) : std::nullopt;
        // Composed, not blended: the text layer is transparent, and SDL's blend would
        // darken the anti-aliased edges there.
        render::blit_over(canvas, *raster,
                          device_text_origin(cache, step, {x, box.y}, k, right_edge, raster->w));
    }
    return {x, box.y, size.x, size.y};
}

Rect place_display(LetteringCache& cache, TTF_Font& face, std::string_view text, int cap_top,
                   int x) {
    return Rect{x, cap_top - face_cap_offset(cache, face), text_width(face, text),
                TTF_FontHeight(&face)};
}

// ---- The mirrored ornament ---------------------------------------------------------

std::vector<int> glyph_advances(TTF_Font& face, std::string_view text) {
    const std::vector<std::size_t> bounds = code_point_bounds(text);
    std::vector<int> offsets;
    offsets.reserve(bounds.size());
    for (const std::size_t end : bounds) {
        offsets.push_back(text_width(face, text.substr(0, end)));
    }
    return offsets;
}

SharedSurface mirrored_run_surface(LetteringCache& cache, std::string_view step,
                                   std::string_view text, const std::vector<int>& mirrored,
                                   const theme::RGB& ink, int scale) {
    const std::vector<std::size_t> bounds = code_point_bounds(text);
    validate_mirror_positions(text, bounds, mirrored);

    std::vector<int> positions = mirrored;
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    auto& runs = cache.contents().mirrored_runs;
    std::string key = mirrored_run_key(cache, step, text, positions, ink, scale);
    if (const auto found = runs.find(key); found != runs.end()) {
        return found->second;
    }
    SharedSurface run = build_mirrored_run(cache, step, text, positions, ink, scale, bounds);
    return runs.emplace(std::move(key), std::move(run)).first->second;
}

// ---- Fitting a field ---------------------------------------------------------------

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

// ---- Card and segments -------------------------------------------------------------

Rect draw_card(const render::Canvas& canvas, const Rect& rect) {
    render::fill(canvas, CARD_BORDER_INK_RGB, rect);
    const Rect inner{rect.x + CARD_BORDER_PX, rect.y + CARD_BORDER_PX, rect.w - 2 * CARD_BORDER_PX,
                     rect.h - 2 * CARD_BORDER_PX};
    render::fill(canvas, CARD_GROUND_RGB, inner);
    return inner;
}

void draw_segments(const render::Canvas& canvas, std::span<const Rect> boxes, int filled,
                   const theme::RGB& ink) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (static_cast<int>(i) < filled) {
            render::fill(canvas, ink, boxes[i]);
        } else {
            render::outline(canvas, ink, boxes[i], SEGMENT_OUTLINE_PX);
        }
    }
}

}  // namespace ntk::lettering

template class ntk::render::Cache<ntk::lettering::FacesAndRuns>;
