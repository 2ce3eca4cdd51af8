#include "shell/render.hpp"

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "poster/theme.hpp"
#include "rules/errors.hpp"
#include "shell/fit.hpp"

namespace ntk::render {

namespace {

std::string_view current_video_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr ? driver : "";
}

bool is_content_layer(int index) {
    return std::find(CONTENT_LAYERS.begin(), CONTENT_LAYERS.end(), index) != CONTENT_LAYERS.end();
}

// Where a content layer's surface sits among the stack's six.
std::size_t content_slot(int index) {
    const auto at = std::find(CONTENT_LAYERS.begin(), CONTENT_LAYERS.end(), index);
    if (at == CONTENT_LAYERS.end()) {
        throw LookupError("L" + std::to_string(index) +
                          " is not a content layer; the content layers are (0, 1, 2, 3, 7, 8) "
                          "and L4/L5/L6 are texture passes");
    }
    return static_cast<std::size_t>(at - CONTENT_LAYERS.begin());
}

// "L4 (halftone)" for a layer that exists, "L9" for one that does not.
std::string layer_label(int index) {
    std::string label = "L" + std::to_string(index);
    if (index >= 0 && index < static_cast<int>(LAYER_NAMES.size())) {
        label += " (" + std::string(LAYER_NAMES[static_cast<std::size_t>(index)]) + ")";
    }
    return label;
}

std::uint64_t next_scene_identity() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void check_scene(const SceneFields& fields) {
    if (std::holds_alternative<std::monostate>(fields.flat_ink_box)) {
        throw std::invalid_argument(
            "this scene declares no flat_ink_box: give the box kept clear of the halftone (the "
            "playfield inner box on a surface that has a playfield) or an explicit none on a "
            "surface that has none. There is no default, because an unstated box would either "
            "print the exclusion rectangle on a surface with no playfield or quietly halftone "
            "the playfield");
    }
    std::string offending;
    for (const auto& [index, draw] : fields.layers) {  // a map walks in ascending order
        if (!is_content_layer(index)) {
            offending += (offending.empty() ? "" : ", ") + layer_label(index);
        }
    }
    if (!offending.empty()) {
        throw std::invalid_argument(
            "a scene cannot draw into " + offending +
            ": only the content layers (0, 1, 2, 3, 7, 8) take a draw callable; L4/L5/L6 are "
            "texture passes the render stack applies over the accumulated frame");
    }
    if (static_cast<bool>(fields.red_plate) != fields.red_plate_key.has_value()) {
        throw std::invalid_argument(
            "red_plate and red_plate_key are set together or not at all: registration_layer "
            "caches the displaced plate on the key and never inspects the pixels, so a plate "
            "under no key cannot be cached and a key with no plate names nothing");
    }
}

std::int64_t area_of(const SDL_Rect& rect) {
    return static_cast<std::int64_t>(rect.w) * rect.h;
}

SDL_Rect bounding(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect both{0, 0, 0, 0};
    SDL_UnionRect(&a, &b, &both);
    return both;
}

std::int64_t covered_together(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect overlap{0, 0, 0, 0};
    const std::int64_t shared = SDL_IntersectRect(&a, &b, &overlap) ? area_of(overlap) : 0;
    return area_of(a) + area_of(b) - shared;
}

// Merges the first pair (in scan order) worth merging; false when none is.
bool merge_one_pair(Damage& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const SDL_Rect both = bounding(rects[i], rects[j]);
            const auto cover = static_cast<double>(covered_together(rects[i], rects[j]));
            if (static_cast<double>(area_of(both)) <= cover * _DAMAGE_MERGE_SLACK) {
                rects[i] = both;
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                return true;
            }
        }
    }
    return false;
}

SurfacePtr make_layer_surface(int w, int h) {
    SurfacePtr surface = make_surface(w, h, SDL_PIXELFORMAT_ARGB8888);
    check(SDL_FillRect(surface.get(), nullptr, 0), "SDL_FillRect");
    return surface;
}

// Where a region's marks can land: with a red plate, the displaced copy too.
Rect grown_for_plate(const Rect& box) {
    const Offset d = textures::REGISTRATION_OFFSET;
    return Rect{box.x + std::min(d.x, 0), box.y + std::min(d.y, 0), box.w + std::abs(d.x),
                box.h + std::abs(d.y)};
}

}  // namespace

// ---- Scene -------------------------------------------------------------------------

Scene::Scene(SceneFields fields) : fields_(std::move(fields)), identity_(next_scene_identity()) {
    check_scene(fields_);
}

Scene::Scene(const Scene& other) : fields_(other.fields_), identity_(next_scene_identity()) {}

Scene& Scene::operator=(const Scene& other) {
    if (this != &other) {
        fields_ = other.fields_;
        identity_ = next_scene_identity();
    }
    return *this;
}

Scene::Scene(Scene&& other) noexcept
    : fields_(std::move(other.fields_)), identity_(next_scene_identity()) {}

Scene& Scene::operator=(Scene&& other) noexcept {
    if (this != &other) {
        fields_ = std::move(other.fields_);
        identity_ = next_scene_identity();
    }
    return *this;
}

std::optional<Rect> Scene::flat_ink_box() const {
    if (const Rect* box = std::get_if<Rect>(&fields_.flat_ink_box)) {
        return *box;
    }
    return std::nullopt;
}

// ---- Damage ------------------------------------------------------------------------

Damage _merge_damage(Damage rects) {
    while (merge_one_pair(rects)) {
    }
    return rects;
}

Damage _pass_bands(const SDL_Rect& rect) {
    Damage bands;
    if (rect.w <= 0 || rect.h <= 0) {
        return bands;
    }
    const int rows = std::max(1, _PASS_BAND_PIXELS / rect.w);
    for (int y = rect.y; y < rect.y + rect.h; y += rows) {
        bands.push_back(SDL_Rect{rect.x, y, rect.w, std::min(rows, rect.y + rect.h - y)});
    }
    return bands;
}

// ---- RenderStack -------------------------------------------------------------------

RenderStack::RenderStack(SDL_Surface& target, bool incremental)
    : target_(&target), scale_(scale_of(target)), incremental_(incremental) {
    const bool logical = target.w == LOGICAL_SIZE.w && target.h == LOGICAL_SIZE.h;
    if (!logical && scale_ != RETINA_SCALE) {
        throw std::invalid_argument(
            "the render target is " + std::to_string(target.w) + "x" + std::to_string(target.h) +
            ", not 1280x800 (exactly twice that size, 2560x1600, is accepted too); every "
            "coordinate of the composition is pinned to that window");
    }
    const SDL_Rect whole{0, 0, target.w, target.h};
    for (LayerSurface* layer : all_layer_surfaces()) {
        layer->surface = make_layer_surface(target.w, target.h);
        layer->drawn = std::make_unique<DrawnTiles>(*layer->surface);
        layer->drawn->unmark_within(whole);  // made fully transparent
    }
    // Transparent is not the page ground, which the first pass lays everywhere.
    layer_surface(LAYER_GROUND).drawn->mark(whole);
}

std::array<RenderStack::LayerSurface*, 7> RenderStack::all_layer_surfaces() {
    return {&layers_[0], &layers_[1], &layers_[2], &layers_[3],
            &layers_[4], &layers_[5], &red_plate_};
}

RenderStack::LayerSurface& RenderStack::layer_surface(int index) {
    return layers_[content_slot(index)];
}

SDL_Surface& RenderStack::layer(int index) const {
    return *layers_[content_slot(index)].surface;
}

SDL_Surface& RenderStack::composite(const Scene& scene) {
    std::vector<RegionKey> keys = evaluate_keys(scene);
    const bool full = !incremental_ || !scene.incremental() || last_scene_ != scene.identity() ||
                      keys.size() != last_keys_.size();
    const std::vector<RegionKey> previous = std::exchange(last_keys_, std::move(keys));
    last_scene_ = scene.identity();
    try {
        if (full) {
            set_clips(nullptr);
            layer_pass(scene);
            last_damage_.reset();
        } else {
            Damage damage = damage_of(scene, last_keys_, previous);
            draw_under(scene, damage);
            last_damage_ = std::move(damage);
        }
    } catch (...) {
        set_clips(nullptr);
        // The target may hold half a frame: the next composite of any scene must be full.
        last_scene_.reset();
        throw;
    }
    ++composites_;
    return *target_;
}

std::vector<RegionKey> RenderStack::evaluate_keys(const Scene& scene) const {
    std::vector<RegionKey> keys;
    keys.reserve(scene.regions().size());
    for (const Region& region : scene.regions()) {
        keys.push_back(region.key());
    }
    return keys;
}

Damage RenderStack::damage_of(const Scene& scene, const std::vector<RegionKey>& keys,
                              const std::vector<RegionKey>& previous) const {
    const SDL_Rect bounds{0, 0, target_->w, target_->h};
    Damage damage;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == previous[i]) {
            continue;
        }
        const Rect& box = scene.regions()[i].box;
        const Rect reach = scene.has_red_plate() ? grown_for_plate(box) : box;
        const SDL_Rect device = device_rect(reach, scale_);
        SDL_Rect kept{0, 0, 0, 0};
        if (SDL_IntersectRect(&device, &bounds, &kept)) {
            damage.push_back(kept);
        }
    }
    return _merge_damage(std::move(damage));
}

void RenderStack::set_clips(const SDL_Rect* clip) {
    SDL_SetClipRect(target_, clip);
    SDL_SetClipRect(red_plate_.surface.get(), clip);
    for (LayerSurface& layer : layers_) {
        SDL_SetClipRect(layer.surface.get(), clip);
    }
}

void RenderStack::draw_under(const Scene& scene, const Damage& damage) {
    for (const SDL_Rect& rect : damage) {
        set_clips(&rect);
        layer_pass(scene);
    }
    set_clips(nullptr);
}

void RenderStack::clear_for_pass(LayerSurface& layer, SDL_Color ground, const SDL_Rect& area) {
    for (const SDL_Rect& marked : layer.drawn->marked_within(area)) {
        fill_device(*layer.surface, ground, &marked);
    }
    layer.drawn->unmark_within(area);
}

void RenderStack::layer_pass(const Scene& scene) {
    // The area the pass redraws: the clip all eight surfaces share, or all of them.
    const SDL_Rect area = target_->clip_rect;
    for (const int index : CONTENT_LAYERS) {
        // The ground is the page ground, filled opaque; every other layer starts clear.
        const SDL_Color ground =
            index == LAYER_GROUND ? theme::PAGE_GROUND_RGB : SDL_Color{0, 0, 0, 0};
        clear_for_pass(layer_surface(index), ground, area);
    }
    clear_for_pass(red_plate_, SDL_Color{0, 0, 0, 0}, area);

    for (const auto& [index, draw] : scene.layers()) {
        // The map walks 0, 1, 2, 3, 7, 8: the content layers' own order.
        draw(*layer_surface(index).surface);
    }
    if (scene.has_red_plate()) {
        scene.red_plate()(*red_plate_.surface);
    }
    // The frame is built band by band, so that each band of the target stays in the
    // processor's cache while every layer and treatment lands on it, rather than the
    // whole target going to memory and back once per step.
    for (const SDL_Rect& band : _pass_bands(area)) {
        SDL_SetClipRect(target_, &band);
        build_frame(scene);
    }
    SDL_SetClipRect(target_, &area);
}

void RenderStack::blit_layer(int index, SDL_BlendMode blend) {
    LayerSurface& layer = layer_surface(index);
    SDL_Surface& source = *layer.surface;
    if (blend == SDL_BLENDMODE_BLEND) {
        // Only where the layer may hold marks; exact where SDL's blend is not.
        const SDL_Rect area = target_->clip_rect;
        for (const SDL_Rect& marked : layer.drawn->marked_within(area)) {
            SDL_SetClipRect(target_, &marked);
            layer_over(*target_, source, SDL_Point{0, 0});
        }
        SDL_SetClipRect(target_, &area);
        return;
    }
    // The ground is the page ground wherever nothing was drawn on it, so there the
    // target is filled with it rather than copied from a surface that is not in the cache.
    const SDL_Rect area = target_->clip_rect;
    fill_device(*target_, theme::PAGE_GROUND_RGB, &area);
    for (const SDL_Rect& marked : layer.drawn->marked_within(area)) {
        SDL_SetClipRect(target_, &marked);
        copy_layer(*target_, source, SDL_Point{0, 0});
    }
    SDL_SetClipRect(target_, &area);
}

void RenderStack::blend_registration(const textures::PlateKey& key) {
    // apply_registration over the window, but only where the displaced plate can hold
    // marks: where the plate may, moved by the offset.
    const textures::SharedSurface displaced =
        textures::registration_layer(*red_plate_.surface, key, scale_);
    const SDL_Rect area = target_->clip_rect;
    const int dx = textures::REGISTRATION_OFFSET.x * scale_;
    const int dy = textures::REGISTRATION_OFFSET.y * scale_;
    const SDL_Rect moved_back{area.x - dx, area.y - dy, area.w, area.h};
    for (SDL_Rect marked : red_plate_.drawn->marked_within(moved_back)) {
        marked.x += dx;
        marked.y += dy;
        SDL_Rect inside{0, 0, 0, 0};
        if (SDL_IntersectRect(&marked, &area, &inside) == SDL_TRUE) {
            SDL_SetClipRect(target_, &inside);
            layer_over(*target_, *displaced, SDL_Point{0, 0});
        }
    }
    SDL_SetClipRect(target_, &area);
}

namespace {
constexpr std::size_t order_position(int layer) {
    return static_cast<std::size_t>(std::find(LAYER_ORDER.begin(), LAYER_ORDER.end(), layer) -
                                    LAYER_ORDER.begin());
}
}  // namespace
// The halftone step lays the grain too, which holds only while nothing comes between.
static_assert(order_position(LAYER_GRAIN) == order_position(LAYER_HALFTONE) + 1);

// The overlay draws last and over the whole band, after the layers under it.
static_assert(LAYER_ORDER.back() == LAYER_OVERLAY);

void RenderStack::build_frame(const Scene& scene) {
    const SDL_Rect area = target_->clip_rect;
    const std::optional<SDL_Rect> covered = opaque_cover(scene);
    const std::optional<Rect> hole =
        covered ? std::optional<Rect>(Rect{covered->x, covered->y, covered->w, covered->h})
                : std::nullopt;
    for (const Rect& part : textures::_subtract(Rect{area.x, area.y, area.w, area.h}, hole)) {
        const SDL_Rect clip{part.x, part.y, part.w, part.h};
        SDL_SetClipRect(target_, &clip);
        for (const int index : LAYER_ORDER) {
            if (index != LAYER_OVERLAY) {
                build_under_overlay(scene, index);
            }
        }
        if (scene.scrim()) {
            const SDL_Color ink = *scene.scrim();
            ink_over(*target_, packed_argb({ink.r, ink.g, ink.b, ink.a}));
        }
    }
    SDL_SetClipRect(target_, &area);
    if (scene.draws(LAYER_OVERLAY)) {
        blit_layer(LAYER_OVERLAY, SDL_BLENDMODE_BLEND);
    }
}

// The part of the target's clip inside the scene's opaque overlay box, when the overlay
// layer is opaque all over it; the box is the scene's word, the pixels decide.
std::optional<SDL_Rect> RenderStack::opaque_cover(const Scene& scene) const {
    if (!scene.opaque_overlay_box() || !scene.draws(LAYER_OVERLAY)) {
        return std::nullopt;
    }
    const SDL_Rect box = device_rect(*scene.opaque_overlay_box(), scale_);
    SDL_Rect inside{0, 0, 0, 0};
    if (SDL_IntersectRect(&box, &target_->clip_rect, &inside) != SDL_TRUE) {
        return std::nullopt;
    }
    const SDL_Surface& overlay = *layers_[content_slot(LAYER_OVERLAY)].surface;
    for (int y = inside.y; y < inside.y + inside.h; ++y) {
        if (!all_opaque(row_of(overlay, y) + inside.x, inside.w)) {
            return std::nullopt;
        }
    }
    return inside;
}

void RenderStack::build_under_overlay(const Scene& scene, int index) {
    const std::optional<Rect> box = scene.flat_ink_box();
    switch (index) {
        case LAYER_GROUND:
            // Opaque, so a plain copy gives the source-over result and the target
            // never needs clearing; nothing of an earlier frame can show through.
            blit_layer(index, SDL_BLENDMODE_NONE);
            break;
        case LAYER_HALFTONE:
            // The grain of the next step is laid in the same sweep over the rows.
            textures::apply_halftone_and_grain(*target_, WINDOW_RECT, box, scale_);
            break;
        case LAYER_GRAIN:
            break;  // laid with the halftone
        case LAYER_REGISTRATION:
            if (scene.has_red_plate()) {
                blend_registration(*scene.red_plate_key());
            }
            break;
        case LAYER_TEXT:
            if (scene.draws(index)) {
                blit_layer(index, SDL_BLENDMODE_BLEND);
            }
            // Grain from L5 lies under the glyphs; this pass puts it on the lettering.
            for (const Rect& text_box : scene.text_boxes()) {
                textures::apply_grain(*target_, text_box, textures::GRAIN_ALPHA_QUIET, scale_);
            }
            break;
        default:  // poster, field, pieces
            if (scene.draws(index)) {
                blit_layer(index, SDL_BLENDMODE_BLEND);
            }
            break;
    }
}

// ---- The window --------------------------------------------------------------------

Display::Display(WindowPtr window, SDL_Surface& surface)
    : window_(std::move(window)), surface_(&surface) {
    use_window_surface(surface_);
}

Display::Display(hidpi::HighDensityWindow opened)
    : window_(std::move(opened.window)),
      renderer_(std::move(opened.renderer)),
      frame_(std::move(opened.frame)),
      surface_(&frame_->surface()) {}

Display::Display(Display&& other) noexcept
    : window_(std::move(other.window_)),
      renderer_(std::move(other.renderer_)),
      frame_(std::move(other.frame_)),
      scaled_frame_(std::move(other.scaled_frame_)),
      stand_in_(std::move(other.stand_in_)),
      surface_(std::exchange(other.surface_, nullptr)),
      target_serial_(other.target_serial_),
      scaled_into_(std::exchange(other.scaled_into_, nullptr)),
      fitted_(other.fitted_),
      output_(other.output_) {}

Display& Display::operator=(Display&& other) noexcept {
    if (this != &other) {
        forget();
        window_ = std::move(other.window_);
        renderer_ = std::move(other.renderer_);
        frame_ = std::move(other.frame_);
        scaled_frame_ = std::move(other.scaled_frame_);
        stand_in_ = std::move(other.stand_in_);
        surface_ = std::exchange(other.surface_, nullptr);
        target_serial_ = other.target_serial_;
        scaled_into_ = std::exchange(other.scaled_into_, nullptr);
        fitted_ = other.fitted_;
        output_ = other.output_;
    }
    return *this;
}

Display::~Display() {
    forget();
}

void Display::forget() {
    if (!window_) {
        return;
    }
    // The texture goes before its renderer, and the renderer before its window.
    frame_.reset();
    renderer_.reset();
    window_.reset();
    scaled_frame_.reset();
    stand_in_.reset();
    surface_ = nullptr;
    scaled_into_ = nullptr;
}

void Display::renew_target(SDL_Surface* target) {
    surface_ = target;
    ++target_serial_;
}

void Display::use_window_surface(SDL_Surface* window_surface) {
    scaled_into_ = nullptr;
    if (window_surface == nullptr || window_surface->format->BytesPerPixel != 4) {
        if (!stand_in_) {
            stand_in_ = make_layer_surface(WINDOW_WIDTH, WINDOW_HEIGHT);
        }
        scaled_frame_.reset();
        renew_target(stand_in_.get());
        return;
    }
    stand_in_.reset();
    output_ = Size{window_surface->w, window_surface->h};
    fitted_ = fit::fit_output(output_);
    if (fit::fills_one_to_one(output_, fitted_)) {
        // The window's own surface is the frame: nothing is scaled or copied.
        scaled_frame_.reset();
        renew_target(window_surface);
        return;
    }
    // The frame keeps its pixels while its density suits the new output, so a resize
    // only scales it again.
    const Size frame = fit::frame_size(fitted_.scale);
    const bool keep = scaled_frame_ && scaled_frame_->w == frame.w && scaled_frame_->h == frame.h &&
                      scaled_frame_->format->format == window_surface->format->format;
    if (!keep) {
        scaled_frame_ = make_surface(frame.w, frame.h, window_surface->format->format);
        renew_target(scaled_frame_.get());
    }
    scaled_into_ = window_surface;
}

SDL_Surface& Display::rebuild() {
    if (!frame_) {
        use_window_surface(SDL_GetWindowSurface(window_.get()));
        return *surface_;
    }
    frame_ = hidpi::rebuild_display(*frame_);
    renew_target(&frame_->surface());
    return *surface_;
}

SDL_Surface& Display::recover() {
    if (!frame_) {
        use_window_surface(SDL_GetWindowSurface(window_.get()));
        return *surface_;
    }
    try {
        frame_ = hidpi::rebuild_display(*frame_);
        renew_target(&frame_->surface());
    } catch (const std::runtime_error&) {
        // The old frame stands: if SDL still fails, the next push fails and brings us
        // back here.
    }
    return *surface_;
}

bool Display::toggle_full_screen() {
    const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    return SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

SDL_Window* Display::window_showing(const SDL_Surface& target) const {
    const bool through_window_surface = &target == surface_ && !frame_ && !stand_in_;
    return through_window_surface ? window_.get() : nullptr;
}

hidpi::FrameSurface* Display::frame_showing(const SDL_Surface& target) const {
    return frame_ && &target == &frame_->surface() ? frame_.get() : nullptr;
}

#ifdef _WIN32
std::string set_dpi_awareness() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
        const auto set_context = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
        const auto per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
        if (set_context != nullptr && set_context(per_monitor_v2) != 0) {
            return "context-v2";
        }
    }
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore == nullptr) {
        return "unavailable";
    }
    using SetAwareness = LONG(WINAPI*)(int);
    const auto set_awareness = reinterpret_cast<SetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
    if (set_awareness == nullptr) {
        return "unavailable";
    }
    constexpr int process_per_monitor_dpi_aware = 2;
    const auto result = static_cast<std::int32_t>(set_awareness(process_per_monitor_dpi_aware));
    if (result == 0) {
        return "shcore";
    }
    constexpr auto access_denied = static_cast<std::int32_t>(0x80070005u);
    constexpr auto invalid_arg = static_cast<std::int32_t>(0x80070057u);
    if (result == access_denied || result == invalid_arg) {
        return "already-set";  // a host made the process aware first, which serves as well
    }
    return "unavailable";
}
#else
std::string set_dpi_awareness() {
    return "not-windows";
}
#endif

Size window_size_for(const SDL_Rect& usable, const Borders& borders) {
    return fit::largest_window(
        {usable.w - borders.left - borders.right, usable.h - borders.top - borders.bottom});
}

namespace {

// The decorations as the platform reports them, or the allowance where it cannot.
Borders borders_of(SDL_Window& window) {
    Borders borders;
    if (SDL_GetWindowBordersSize(&window, &borders.top, &borders.left, &borders.bottom,
                                 &borders.right) != 0) {
        return _DECORATION_ALLOWANCE;
    }
    return borders;
}

// Resizes the window to fit the usable area with its borders, centred; nothing when it
// already has that size.
void fit_window(SDL_Window& window, const SDL_Rect& usable, const Borders& borders) {
    const Size size = window_size_for(usable, borders);
    int w = 0, h = 0;
    SDL_GetWindowSize(&window, &w, &h);
    if (size == Size{w, h} || size.w <= 0 || size.h <= 0) {
        return;
    }
    SDL_SetWindowSize(&window, size.w, size.h);
    const int outer_w = size.w + borders.left + borders.right;
    const int outer_h = size.h + borders.top + borders.bottom;
    SDL_SetWindowPosition(&window, usable.x + (usable.w - outer_w) / 2 + borders.left,
                          usable.y + (usable.h - outer_h) / 2 + borders.top);
}

// The decorations once the window is shown. A window manager frames a window after it
// is mapped and says so a moment later, so when the decorations can matter (the window
// and the allowance do not fit together) they are waited for a little; with no window
// manager they stay zero.
std::optional<Borders> framed_borders(SDL_Window& window, const SDL_Rect& usable) {
    int w = 0, h = 0;
    SDL_GetWindowSize(&window, &w, &h);
    const Borders allow = _DECORATION_ALLOWANCE;
    const bool can_matter =
        w + allow.left + allow.right > usable.w || h + allow.top + allow.bottom > usable.h;
    for (Uint32 waited = 0;; waited += _BORDERS_POLL_MS) {
        SDL_PumpEvents();
        Borders borders;
        if (SDL_GetWindowBordersSize(&window, &borders.top, &borders.left, &borders.bottom,
                                     &borders.right) != 0) {
            return std::nullopt;  // the platform cannot say: the window stays as it opened
        }
        const bool framed = borders.top + borders.left + borders.bottom + borders.right > 0;
        if (framed || !can_matter || waited >= _BORDERS_WAIT_MS) {
            return borders;
        }
        SDL_Delay(_BORDERS_POLL_MS);
    }
}

}  // namespace

void size_to_display(SDL_Window& window) {
    SDL_SetWindowMinimumSize(&window, fit::MIN_WINDOW_SIZE.w, fit::MIN_WINDOW_SIZE.h);
    SDL_Rect usable{0, 0, 0, 0};
    const int display = SDL_GetWindowDisplayIndex(&window);
    // The dummy driver's display is a made-up 1024x768 with no screen behind it.
    const bool has_screen = current_video_driver() != "dummy" && display >= 0 &&
                            SDL_GetDisplayUsableBounds(display, &usable) == 0;
    if (has_screen) {
        // Before the window is shown a window manager may not have framed it yet, so the
        // fit is checked again once it has.
        fit_window(window, usable, borders_of(window));
    }
    SDL_ShowWindow(&window);
    if (has_screen) {
        if (const std::optional<Borders> framed = framed_borders(window, usable)) {
            fit_window(window, usable, *framed);
        }
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(&window, &w, &h);
    // A display smaller than the minimum keeps the window it fitted. Only then is the
    // minimum set again: SDL's x11 driver moves the window once more when it does, taking
    // the frame's border off a position that already had it taken off, and the window
    // would end up a border's width off the screen.
    if (w < fit::MIN_WINDOW_SIZE.w || h < fit::MIN_WINDOW_SIZE.h) {
        SDL_SetWindowMinimumSize(&window, std::min(w, fit::MIN_WINDOW_SIZE.w),
                                 std::min(h, fit::MIN_WINDOW_SIZE.h));
    }
}

bool _has_native_window_surface(std::string_view video_driver) {
    return video_driver == "x11";
}

std::pair<WindowPtr, SDL_Surface*> _open_window_with_surface(std::string_view video_driver,
                                                             const WindowSurfaceSteps& steps) {
    WindowPtr window = steps.open_window();
    if (!_has_native_window_surface(video_driver)) {
        SDL_Surface* surface = steps.get_surface(window.get());
        return {std::move(window), surface};
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, _WINDOW_SURFACE_BACKING);
    if (SDL_Surface* surface = steps.get_surface(window.get())) {
        return {std::move(window), surface};
    }
    window.reset();
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    steps.restart_video();
    window = steps.open_window();
    SDL_Surface* surface = steps.get_surface(window.get());
    return {std::move(window), surface};
}

Display create_display(std::optional<std::string_view> caption,
                       std::optional<std::string_view> presentation) {
    if (presentation && *presentation != hidpi::PRESENTATION_HIDPI &&
        *presentation != hidpi::PRESENTATION_SURFACE) {
        throw std::invalid_argument("presentation must be \"hidpi\" or \"surface\", got " +
                                    quoted(*presentation));
    }
    set_dpi_awareness();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("SDL video could not start: ") + SDL_GetError());
    }
    const std::string_view chosen = presentation.value_or(
        hidpi::default_presentation(hidpi::running_platform(), current_video_driver()));
    const std::string title(caption.value_or(WINDOW_CAPTION));
    if (chosen == hidpi::PRESENTATION_HIDPI) {
        return Display(hidpi::open_window(title, _WINDOW_FLAGS, size_to_display));
    }
    const WindowSurfaceSteps steps{
        .open_window =
            [&title] {
                WindowPtr window(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                                  SDL_WINDOWPOS_UNDEFINED, WINDOW_WIDTH,
                                                  WINDOW_HEIGHT, _WINDOW_FLAGS));
                if (!window) {
                    fail("SDL_CreateWindow");
                }
                size_to_display(*window);
                return window;
            },
        .restart_video =
            [] {
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
                if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                    throw std::runtime_error(std::string("SDL video could not start again: ") +
                                             SDL_GetError());
                }
            },
    };
    auto [window, surface] = _open_window_with_surface(current_video_driver(), steps);
    if (surface == nullptr) {
        fail("SDL_GetWindowSurface");
    }
    // No text-input events are read, and while text input is on a held letter key can be
    // taken over by the platform's accent picker and stop repeating.
    SDL_StopTextInput();
    SDL_SetWindowTitle(window.get(), title.c_str());
    return Display(std::move(window), *surface);
}

// ---- The frame loop ----------------------------------------------------------------

SdlFrameClock::SdlFrameClock(MillisecondTimer timer)
    : timer_(std::move(timer)), last_ms_(timer_.now()) {}

double SdlFrameClock::tick(int fps) {
    if (fps > 0) {
        const Uint64 period = static_cast<Uint64>(1000 / fps);
        const Uint64 gone = timer_.now() - last_ms_;
        if (period > gone) {
            timer_.wait(static_cast<Uint32>(period - gone));
        }
    }
    const Uint64 now = timer_.now();
    const Uint64 elapsed = now - last_ms_;
    last_ms_ = now;
    return static_cast<double>(elapsed);
}

// ---- Showing frames ----------------------------------------------------------------

namespace {

Size window_pixels(SDL_Window* window) {
    Size size;
    SDL_GetWindowSizeInPixels(window, &size.w, &size.h);
    return size;
}

PushResult pushed(int sdl_status) {
    return sdl_status == 0 ? PushResult::SHOWN : PushResult::FAILED;
}

}  // namespace

PushResult Display::push(SDL_Surface& target, const std::optional<Damage>& damage) {
    if (&target != surface_) {
        return PushResult::SHOWN;  // offscreen: not what this display shows
    }
    if (frame_) {
        return frame_->present(damage);
    }
    if (stand_in_) {
        SDL_SetError("the window has no usable surface");
        return PushResult::FAILED;
    }
    if (window_pixels(window_.get()) != output_) {
        return PushResult::OUTPUT_CHANGED;  // its surface is gone with its old size
    }
    return scaled_into_ != nullptr ? push_scaled(damage) : push_to_window(damage);
}

PushResult Display::push_to_window(const std::optional<Damage>& damage) {
    if (!damage) {
        return pushed(SDL_UpdateWindowSurface(window_.get()));
    }
    if (damage->empty()) {
        return PushResult::SHOWN;  // the window still shows this frame
    }
    return pushed(SDL_UpdateWindowSurfaceRects(window_.get(), damage->data(),
                                               static_cast<int>(damage->size())));
}

// The frame scaled into the window's surface where it changed (all of it, with the
// margins in the page ground, when the damage is absent), then those parts pushed.
PushResult Display::push_scaled(const std::optional<Damage>& damage) {
    const SDL_Surface& frame = *surface_;
    SDL_Surface& output = *scaled_into_;
    const SDL_Rect& rect = fitted_.rect;
    if (!damage) {
        const SDL_Color ground = theme::PAGE_GROUND_RGB;
        for (const SDL_Rect& margin : fit::margins(output_, rect)) {
            fill_device(output, ground, &margin);
        }
        fit::scale_into(frame, output, rect, rect);
        return pushed(SDL_UpdateWindowSurface(window_.get()));
    }
    Damage reached;
    for (const SDL_Rect& changed : *damage) {
        const SDL_Rect area = fit::output_area(changed, {frame.w, frame.h}, rect);
        if (area.w > 0 && area.h > 0) {
            fit::scale_into(frame, output, rect, area);
            reached.push_back(area);
        }
    }
    return push_to_window(std::move(reached));
}

PushResult push_offscreen(SDL_Surface& /*target*/, const std::optional<Damage>& /*damage*/) {
    return PushResult::SHOWN;
}

FramePush push_to(Display& display) {
    return [&display](SDL_Surface& target, const std::optional<Damage>& damage) {
        return display.push(target, damage);
    };
}

bool loses_window_content(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    return true;
                default:
                    return false;
            }
        case SDL_DISPLAYEVENT:
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            return true;
        default:
            return false;
    }
}

FramePresenter::FramePresenter(FramePush push, std::ostream& log)
    : push_(std::move(push)), log_(&log) {}

void FramePresenter::notice(std::span<const SDL_Event> events) {
    if (std::any_of(events.begin(), events.end(), loses_window_content)) {
        whole_frame_due_ = true;
    }
}

PushResult FramePresenter::show(SDL_Surface& target, const std::optional<Damage>& damage) {
    const PushResult result = push_(target, whole_frame_due_ ? std::nullopt : damage);
    whole_frame_due_ = result != PushResult::SHOWN;
    if (result == PushResult::FAILED && !failure_reported_) {
        failure_reported_ = true;
        *log_ << "warning: a frame did not reach the window (" << SDL_GetError()
              << "); the window is recovered and the whole frame pushed again, and play goes on"
              << std::endl;
    }
    return result;
}

FrameLoop::FrameLoop(RenderStack& stack, int fps, std::shared_ptr<FrameClock> clock,
                     std::shared_ptr<FramePresenter> presenter)
    : stack_(&stack), fps_(fps), clock_(std::move(clock)), presenter_(std::move(presenter)) {
    if (fps <= 0) {
        throw std::invalid_argument(
            "fps must be positive, got " + std::to_string(fps) +
            "; an uncapped render loop has no fixed timestep and would spin a core for no "
            "extra frames on a 1280x800 fixed window");
    }
    if (!clock_) {
        clock_ = std::make_shared<SdlFrameClock>();
    }
    if (!presenter_) {
        presenter_ = std::make_shared<FramePresenter>();
    }
}

FrameStats FrameLoop::run(const Scene& scene, std::optional<std::int64_t> frames,
                          const FrameCallback& on_frame) {
    if (frames && *frames < 0) {
        throw std::invalid_argument("the frame count must be absent or non-negative, got " +
                                    std::to_string(*frames));
    }
    const auto start = std::chrono::steady_clock::now();
    FrameStats stats;
    stats.fps_cap = fps_;
    while (!frames || stats.frames < *frames) {
        const double dt = clock_->tick(fps_);
        if (on_frame) {
            stats.simulated_ms += dt;
            if (!on_frame(stats.frames, dt)) {
                break;
            }
        }
        stack_->composite(scene);
        ++stats.frames;
        const PushResult shown = presenter_->show(stack_->target(), stack_->last_damage());
        if (shown == PushResult::OUTPUT_CHANGED) {
            stats.display_changed = true;
            break;
        }
        if (shown == PushResult::FAILED) {
            // The window or its frame must be fetched or built again, which is the
            // caller's to do; the game goes on in the next run.
            stats.push_failed = true;
            break;
        }
    }
    stats.elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return stats;
}

}  // namespace ntk::render
