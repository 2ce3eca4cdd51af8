#include "poster/render_hud.hpp"

#include <algorithm>
#include <compare>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "rules/errors.hpp"
#include "rules/game.hpp"
#include "shell/render_scale.hpp"

namespace ntk::render_hud {

namespace {

// ---- Face and cap-offset caches ------------------------------------------------------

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

// Where a role's shipped file would be. Asked once per role: the program's own folder
// does not move while it runs, and asking the system on every run of every frame would
// cost more than drawing the run.
const std::string& shipped_file_of(std::string_view role) {
    static std::map<std::string, std::string, std::less<>> paths;
    if (const auto found = paths.find(role); found != paths.end()) {
        return found->second;
    }
    const auto shipped = theme::_shipped_face_path(role);
    return paths.emplace(std::string(role), shipped ? shipped->string() : std::string())
        .first->second;
}

FaceKey face_key(std::string_view step, int scale) {
    const theme::TypeStep& found = theme::type_step(step);
    return FaceKey{std::string(step),
                   scale,
                   std::string(found.face),
                   std::string(theme::font_chain(found.face)),
                   shipped_file_of(found.face),
                   found.px,
                   theme::font_bold_default(found.face)};
}

std::map<FaceKey, theme::FontPtr>& face_cache() {
    static std::map<FaceKey, theme::FontPtr> cache;
    return cache;
}

// ---- Rendered runs -----------------------------------------------------------------

// Rendered runs and their measures are kept, so an unchanged HUD renders no text at all.
// A growing score keeps making new runs, so the store is bounded and simply starts over
// when it is full; a fresh start costs one render per run on screen.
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

std::string run_key(std::string_view step, int scale, std::string_view text) {
    std::string key(step);
    key += '\n';
    key += std::to_string(scale);
    key += '\n';
    key += text;
    return key;
}

// The run rendered anti-aliased in TEXT_INK on a transparent ground; none for an empty
// run, which has no pixels.
textures::SharedSurface render_run(std::string_view step, int scale, std::string_view text) {
    static RunStore<textures::SharedSurface> store;
    return store.get(run_key(step, scale, text), [&]() -> textures::SharedSurface {
        if (text.empty()) {
            return nullptr;
        }
        const std::string owned(text);
        SDL_Surface* raw = TTF_RenderUTF8_Blended(&font_for_step(step, scale), owned.c_str(),
                                                  theme::rgb(TEXT_INK));
        if (raw == nullptr) {
            throw std::runtime_error("could not render the run " + ntk::quoted(text) + ": " +
                                     TTF_GetError());
        }
        return textures::SharedSurface(raw, SDL_FreeSurface);
    });
}

// The run's size with the scale-1 face: what layout is computed from at every scale.
SDL_Point measure_run(std::string_view step, std::string_view text) {
    static RunStore<SDL_Point> store;
    return store.get(run_key(step, 1, text), [&] {
        const std::string owned(text);
        SDL_Point size{0, 0};
        if (TTF_SizeUTF8(&font_for_step(step, 1), owned.c_str(), &size.x, &size.y) != 0) {
            throw std::runtime_error("could not measure the run " + ntk::quoted(text) + ": " +
                                     TTF_GetError());
        }
        return size;
    });
}

int top_inked_row(SDL_Surface& raster) {
    if (SDL_MUSTLOCK(&raster)) {
        SDL_LockSurface(&raster);
    }
    int top = 0;
    bool found = false;
    for (int y = 0; y < raster.h && !found; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(raster.pixels) +
                                                          y * raster.pitch);
        for (int x = 0; x < raster.w; ++x) {
            Uint8 r = 0, g = 0, b = 0, a = 0;
            SDL_GetRGBA(row[x], raster.format, &r, &g, &b, &a);
            if (a != 0) {
                top = y;
                found = true;
                break;
            }
        }
    }
    if (SDL_MUSTLOCK(&raster)) {
        SDL_UnlockSurface(&raster);
    }
    return top;
}

// ---- Layout helpers ----------------------------------------------------------------

void require_index(int index, std::size_t count, std::string_view what) {
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        throw std::out_of_range(std::string(what) + " " + std::to_string(index) +
                                " is outside 0.." + std::to_string(count - 1));
    }
}

std::string box_text(const Rect& box) {
    return "(" + std::to_string(box.x) + ", " + std::to_string(box.y) + ", " +
           std::to_string(box.w) + ", " + std::to_string(box.h) + ")";
}

// The first NEXT_SLOT_COUNT queued kinds, top slot first; never padded.
std::vector<PieceKind> queued_kinds(const game::Game& game) {
    std::vector<PieceKind> kinds = game.next_queue();
    if (kinds.size() > static_cast<std::size_t>(NEXT_SLOT_COUNT)) {
        kinds.resize(NEXT_SLOT_COUNT);
    }
    return kinds;
}

void draw_preview_cells(SDL_Surface& surface, PieceKind kind, const Rect& plate) {
    for (const SDL_Point origin : preview_cell_origins(kind, plate)) {
        render_pieces::draw_cell(surface, origin, kind, render_pieces::PREVIEW_PITCH_PX);
    }
}

void draw_label_run(SDL_Surface& surface, const Rect& box, std::string_view text) {
    draw_run(surface, box, text, PANEL_LABEL_STEP);
}

}  // namespace

// ---- Panels ------------------------------------------------------------------------

std::array<Rect, PANELS.size()> hud_text_boxes() {
    std::array<Rect, PANELS.size()> boxes{};
    std::transform(PANELS.begin(), PANELS.end(), boxes.begin(),
                   [](const Panel& panel) { return panel.content(); });
    return boxes;
}

Rect draw_panel(SDL_Surface& surface, const Rect& box, int inset) {
    render::fill(surface, theme::rgb(PANEL_GROUND), box);
    render::fill(surface, theme::rgb(PANEL_RULE_INK), panel_masthead_rect(box));
    return panel_content_rect(box, inset);
}

Rect draw_panel_label(SDL_Surface& surface, const Rect& box, std::string_view label, int inset) {
    return draw_run(surface, panel_label_box(box, inset), label, PANEL_LABEL_STEP);
}

// ---- Text --------------------------------------------------------------------------

TTF_Font& font_for_step(std::string_view step, int scale) {
    FaceKey key = face_key(step, scale);
    auto& cache = face_cache();
    if (const auto found = cache.find(key); found != cache.end()) {
        return *found->second;
    }
    theme::FontPtr face = theme::font_for_step(step, std::nullopt, scale);
    return *cache.emplace(std::move(key), std::move(face)).first->second;
}

int cap_offset(std::string_view step, int scale) {
    // What a step resolves to is fixed for the life of the process, and every run drawn
    // asks for its offset (once per damaged band at scale 2), so it is measured once per
    // step and scale and then found by name.
    struct Measured {
        std::string step;
        int scale;
        int offset;
    };
    static std::vector<Measured> measured;
    for (const Measured& entry : measured) {
        if (entry.scale == scale && entry.step == step) {
            return entry.offset;
        }
    }
    SDL_Surface* raw =
        TTF_RenderUTF8_Blended(&font_for_step(step, scale), "H", theme::rgb(TEXT_INK));
    if (raw == nullptr) {
        throw std::runtime_error(std::string("could not render 'H' to measure the cap offset: ") +
                                 TTF_GetError());
    }
    const textures::SharedSurface raster(raw, SDL_FreeSurface);
    return measured.emplace_back(Measured{std::string(step), scale, top_inked_row(*raster)}).offset;
}

SDL_Point device_text_origin(std::string_view step, SDL_Point logical_xy, int scale,
                             std::optional<int> right_edge, int raster_width) {
    const int k = scale;
    if (k == 1 && !right_edge) {
        return logical_xy;
    }
    // At k = 1 the cap rule gives y back, so no face needs to be opened for it.
    const int y =
        k == 1 ? logical_xy.y : (logical_xy.y + cap_offset(step, 1)) * k - cap_offset(step, k);
    const int x = right_edge ? *right_edge * k - raster_width : logical_xy.x * k;
    return {x, y};
}

Rect draw_run(SDL_Surface& surface, const Rect& box, std::string_view text, std::string_view step,
              bool align_right) {
    const int k = render::scale_of(surface);
    const textures::SharedSurface raster = render_run(step, k, text);
    // At k = 1 the rendered raster is the run's own size; above it layout stays on the
    // scale-1 face.
    const SDL_Point size =
        (k == 1 && raster) ? SDL_Point{raster->w, raster->h} : measure_run(step, text);
    const int right = box.x + box.w;
    const int x = align_right ? right - size.x : box.x;
    if (raster) {
        const std::optional<int> right_edge =
            align_right ? std::optional<int>(right) : std::nullopt;
        // Composed, not blended: the text layer is transparent, and SDL's blend would
        // darken the anti-aliased edges there.
        render::blit_over(surface, *raster,
                          device_text_origin(step, {x, box.y}, k, right_edge, raster->w));
    }
    return {x, box.y, size.x, size.y};
}

// ---- Readouts ----------------------------------------------------------------------

int readout_overflow_px(std::string_view text, const Rect& box) {
    return std::max(0, measure_run(READOUT_STEP, text).x - box.w);
}

void draw_readout(SDL_Surface& surface, const Rect& box, std::int64_t value) {
    const std::string text = std::to_string(value);
    if (const int overflow = readout_overflow_px(text, box); overflow > 0) {
        throw std::invalid_argument("the readout " + ntk::quoted(text) + " is " +
                                    std::to_string(overflow) + "px wider than its " +
                                    std::to_string(box.w) + "px field " + box_text(box));
    }
    draw_run(surface, box, text, READOUT_STEP, READOUT_ALIGN_RIGHT);
}

// ---- Previews, ink chart and key legend --------------------------------------------

std::array<SDL_Point, 4> preview_cell_origins(PieceKind kind, const Rect& plate) {
    const pieces::PieceShape& shape = pieces::piece_cells(kind, PREVIEW_ROTATION);
    const auto [top, bottom] =
        std::minmax({shape[0].d_row, shape[1].d_row, shape[2].d_row, shape[3].d_row});
    const auto [left, right] =
        std::minmax({shape[0].d_col, shape[1].d_col, shape[2].d_col, shape[3].d_col});
    const int pitch = render_pieces::PREVIEW_PITCH_PX;
    const int width = (right - left + 1) * pitch;
    const int height = (bottom - top + 1) * pitch;
    const SDL_Point origin{plate.x + (plate.w - width) / 2, plate.y + (plate.h - height) / 2};
    std::array<SDL_Point, 4> origins{};
    for (std::size_t i = 0; i < shape.size(); ++i) {
        origins[i] = {origin.x + (shape[i].d_col - left) * pitch,
                      origin.y + (shape[i].d_row - top) * pitch};
    }
    return origins;
}

std::string piece_letter(PieceKind kind) {
    return std::string(1, board::letter(kind));
}

int legend_entry_x(int index) {
    require_index(index, LEGEND_ORDER.size(), "legend entry");
    return INKS_PANEL.content().x + LEGEND_PITCH_PX * index;
}

Rect legend_chip_box(int index) {
    return {legend_entry_x(index), LEGEND_CHIP_Y, LEGEND_CHIP_PX, LEGEND_CHIP_PX};
}

Rect legend_letter_box(int index) {
    return {legend_entry_x(index) + LEGEND_LETTER_DX, LEGEND_LETTER_Y, LEGEND_LETTER_W,
            step_px(PANEL_LABEL_STEP)};
}

std::pair<Rect, Rect> key_row_boxes(int index) {
    require_index(index, KEY_LEGEND_ROWS.size(), "key legend row");
    const Rect content = KEYS_PANEL.content();
    const int y = KEY_ROW_FIRST_Y + KEY_ROW_PITCH_PX * index;
    const int h = step_px(KEY_LEGEND_STEP);
    return {Rect{content.x, y, KEY_COLUMN_RIGHT_X - content.x, h},
            Rect{ACTION_COLUMN_X, y, content.x + content.w - ACTION_COLUMN_X, h}};
}

// ---- The three layers --------------------------------------------------------------

void draw_hud_poster(SDL_Surface& surface, const game::Game& game) {
    for (const Panel& panel : PANELS) {
        draw_panel(surface, panel.box, panel.inset);
    }
    const SDL_Color swatch_ground = theme::rgb(SWATCH_GROUND_INK);
    const std::size_t queued = queued_kinds(game).size();
    for (std::size_t i = 0; i < queued; ++i) {
        render::fill(surface, swatch_ground, NEXT_PLATE_BOXES[i]);
    }
    if (game.hold().kind()) {
        render::fill(surface, swatch_ground, HOLD_PLATE_BOX);
    } else {
        render::outline(surface, swatch_ground, HOLD_PLATE_BOX, HOLD_EMPTY_OUTLINE_PX);
    }
    for (std::size_t i = 0; i < LEGEND_ORDER.size(); ++i) {
        render::fill(surface, swatch_ground, legend_chip_box(static_cast<int>(i)));
    }
}

void draw_hud_marks(SDL_Surface& surface, const game::Game& game) {
    const std::vector<PieceKind> queued = queued_kinds(game);
    for (std::size_t i = 0; i < queued.size(); ++i) {
        draw_preview_cells(surface, queued[i], NEXT_PLATE_BOXES[i]);
    }
    if (const auto held = game.hold().kind()) {
        draw_preview_cells(surface, *held, HOLD_PLATE_BOX);
    }
    for (std::size_t i = 0; i < LEGEND_ORDER.size(); ++i) {
        const SDL_Point chip{legend_entry_x(static_cast<int>(i)), LEGEND_CHIP_Y};
        render_pieces::draw_cell(surface, chip, LEGEND_ORDER[i], LEGEND_CHIP_PX);
    }
    draw_ray_fan(surface, BANNER_EMBLEM_BOX, BANNER_EMBLEM_HUB_CENTRE, EMBLEM_HUB_RADIUS_PX,
                 BANNER_EMBLEM_RAY_RADIUS_PX, BANNER_EMBLEM_BASE_RULE);
}

void draw_hud_text(SDL_Surface& surface, const game::Game& game) {
    for (const Panel& panel : PANELS) {
        draw_panel_label(surface, panel.box, panel.label, panel.inset);
    }
    draw_readout(surface, readout_box(SCORE_PANEL), game.score());
    draw_readout(surface, readout_box(LEVEL_PANEL), game.level());
    draw_readout(surface, readout_box(LINES_PANEL), game.lines());

    const std::vector<PieceKind> queued = queued_kinds(game);
    for (std::size_t i = 0; i < queued.size(); ++i) {
        draw_label_run(surface, NEXT_LETTER_BOXES[i], piece_letter(queued[i]));
    }
    if (const auto held = game.hold().kind()) {
        draw_label_run(surface, HOLD_LETTER_BOX, piece_letter(*held));
    }
    draw_label_run(surface, HOLD_STATUS_BOX,
                   game.hold().locked() ? HOLD_STATUS_USED : HOLD_STATUS_READY);
    for (std::size_t i = 0; i < LEGEND_ORDER.size(); ++i) {
        draw_label_run(surface, legend_letter_box(static_cast<int>(i)),
                       piece_letter(LEGEND_ORDER[i]));
    }
    for (std::size_t i = 0; i < KEY_LEGEND_ROWS.size(); ++i) {
        const auto [keys_box, action_box] = key_row_boxes(static_cast<int>(i));
        draw_run(surface, keys_box, KEY_LEGEND_ROWS[i].keys, KEY_LEGEND_STEP, true);
        draw_run(surface, action_box, KEY_LEGEND_ROWS[i].action, KEY_LEGEND_STEP, false);
    }
}

}  // namespace ntk::render_hud
