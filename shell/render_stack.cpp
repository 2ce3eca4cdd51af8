#include "shell/render_stack.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "poster/theme.hpp"
#include "rules/errors.hpp"

namespace ntk::render {

namespace {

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
            if (static_cast<double>(area_of(both)) <= cover * DAMAGE_MERGE_SLACK) {
                rects[i] = both;
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                return true;
            }
        }
    }
    return false;
}

// Where a region's marks can land: with a red plate, the displaced copy too.
Rect grown_for_plate(const Rect& box) {
    const Offset d = textures::REGISTRATION_OFFSET;
    return Rect{box.x + std::min(d.x, 0), box.y + std::min(d.y, 0), box.w + std::abs(d.x),
                box.h + std::abs(d.y)};
}

}  // namespace

SurfacePtr make_layer_surface(int w, int h) {
    SurfacePtr surface = make_surface(w, h, SDL_PIXELFORMAT_ARGB8888);
    check(SDL_FillRect(surface.get(), nullptr, 0), "SDL_FillRect");
    return surface;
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
    const int rows = std::max(1, PASS_BAND_PIXELS / rect.w);
    for (int y = rect.y; y < rect.y + rect.h; y += rows) {
        bands.push_back(SDL_Rect{rect.x, y, rect.w, std::min(rows, rect.y + rect.h - y)});
    }
    return bands;
}

// ---- RenderStack -------------------------------------------------------------------

RenderStack::RenderStack(SDL_Surface& target, DrawingResources& drawing, bool incremental)
    : target_(&target), drawing_(&drawing), scale_(scale_of(target)), incremental_(incremental) {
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
    const bool full = !incremental_ || !scene.incremental() || !scene.is(last_scene_) ||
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
        keys.push_back(region.key(*drawing_));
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
        fill_device(Canvas(*layer.surface, *layer.drawn), ground, &marked);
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
        LayerSurface& layer = layer_surface(index);
        draw(Canvas(*layer.surface, *layer.drawn), *drawing_);
    }
    if (scene.has_red_plate()) {
        scene.red_plate()(Canvas(*red_plate_.surface, *red_plate_.drawn), *drawing_);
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
            layer_over(Canvas(*target_), source, SDL_Point{0, 0});
        }
        SDL_SetClipRect(target_, &area);
        return;
    }
    // The ground is the page ground wherever nothing was drawn on it, so there the
    // target is filled with it rather than copied from a surface that is not in the cache.
    const SDL_Rect area = target_->clip_rect;
    const Canvas frame(*target_);
    fill_device(frame, theme::PAGE_GROUND_RGB, &area);
    for (const SDL_Rect& marked : layer.drawn->marked_within(area)) {
        SDL_SetClipRect(target_, &marked);
        copy_layer(frame, source, SDL_Point{0, 0});
    }
    SDL_SetClipRect(target_, &area);
}

void RenderStack::blend_registration(const textures::PlateKey& key) {
    // apply_registration over the window, but only where the displaced plate can hold
    // marks: where the plate may, moved by the offset.
    const textures::SharedSurface displaced =
        textures::registration_layer(drawing_->textures, *red_plate_.surface, key, scale_);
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
            layer_over(Canvas(*target_), *displaced, SDL_Point{0, 0});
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
    for (const Rect& part : textures::subtract(Rect{area.x, area.y, area.w, area.h}, hole)) {
        const SDL_Rect clip{part.x, part.y, part.w, part.h};
        SDL_SetClipRect(target_, &clip);
        for (const int index : LAYER_ORDER) {
            if (index != LAYER_OVERLAY) {
                build_under_overlay(scene, index);
            }
        }
        if (scene.scrim()) {
            const SDL_Color ink = *scene.scrim();
            ink_over(Canvas(*target_), packed_argb({ink.r, ink.g, ink.b, ink.a}));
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
            textures::apply_halftone_and_grain(Canvas(*target_), drawing_->textures, WINDOW_RECT,
                                               box, scale_);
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
                textures::apply_grain(Canvas(*target_), drawing_->textures, text_box,
                                      textures::GRAIN_ALPHA_QUIET, scale_);
            }
            break;
        default:  // poster, field, pieces
            if (scene.draws(index)) {
                blit_layer(index, SDL_BLENDMODE_BLEND);
            }
            break;
    }
}

}  // namespace ntk::render
