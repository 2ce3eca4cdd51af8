#pragma once
// The nine-layer surface stack with the single routine that composites a frame from it
// (the print treatments laid over the accumulated frame).
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "poster/textures.hpp"
#include "shell/drawing_resources.hpp"
#include "shell/layers.hpp"
#include "shell/render_scale.hpp"
#include "shell/scene.hpp"

namespace ntk::render {

// ---- The layer stack ---------------------------------------------------------------

// Device rectangles of the target.
using Damage = std::vector<SDL_Rect>;

inline constexpr double DAMAGE_MERGE_SLACK = 1.25;

// Merges pairs whose bounding rectangle costs at most the slack times the area they
// cover together; the scan restarts after every merge. Order is kept otherwise.
Damage _merge_damage(Damage rects);

// The most device pixels one band of a frame covers. The layers of a pass (the whole
// frame, or one damage rectangle) are cleared and drawn once, and the frame is then
// built from them band by band, so that the band of the target and of each layer stays
// in the processor's cache while every layer and treatment lands on it. Drawing the
// layers band by band too would run every one of the scene's drawing operations again
// for each band, which costs more than the layers' one trip through the cache.
inline constexpr int PASS_BAND_PIXELS = 1 << 15;

// The rectangle cut across into bands of whole rows, each at most PASS_BAND_PIXELS
// (a band is at least one row however wide), top to bottom.
Damage _pass_bands(const SDL_Rect& rect);

// A surface a layer draws into, the size given: 32-bit with alpha, fully transparent.
SurfacePtr make_layer_surface(int w, int h);

class RenderStack {
  public:
    // The target must be 1280x800 or 2560x1600 (invalid_argument otherwise). Neither it
    // nor the drawing resources the scenes draw with are owned; both must outlive the
    // stack.
    RenderStack(SDL_Surface& target, DrawingResources& drawing, bool incremental = false);
    RenderStack(const RenderStack&) = delete;
    RenderStack& operator=(const RenderStack&) = delete;

    int scale() const { return scale_; }
    bool incremental() const { return incremental_; }
    SDL_Surface& target() const { return *target_; }
    // A content layer's surface as the last composite left it, before the treatments.
    // LookupError for any number that is not a content layer.
    SDL_Surface& layer(int index) const;
    SDL_Surface& red_plate() const { return *red_plate_.surface; }
    std::int64_t composites() const { return composites_; }
    // Absent after a full composite; otherwise the device rectangles last redrawn.
    const std::optional<Damage>& last_damage() const { return last_damage_; }

    // Draws one frame of the scene onto the target, in full or only where the scene's
    // region keys changed, and returns the target.
    SDL_Surface& composite(const Scene& scene);

  private:
    struct LayerSurface {
        SurfacePtr surface;
        // Where the surface may hold marks (for the ground: anything but the page
        // ground), so that a pass clears and composites those tiles only. Declared
        // after the surface, so it stops recording before the surface goes.
        std::unique_ptr<DrawnTiles> drawn;
    };

    LayerSurface& layer_surface(int index);
    std::array<LayerSurface*, 7> all_layer_surfaces();
    std::vector<RegionKey> evaluate_keys(const Scene& scene) const;
    Damage damage_of(const Scene& scene, const std::vector<RegionKey>& keys,
                     const std::vector<RegionKey>& previous) const;
    void set_clips(const SDL_Rect* clip);
    void draw_under(const Scene& scene, const Damage& damage);
    void layer_pass(const Scene& scene);
    void clear_for_pass(LayerSurface& layer, SDL_Color ground, const SDL_Rect& area);
    void build_frame(const Scene& scene);
    void build_under_overlay(const Scene& scene, int index);
    std::optional<SDL_Rect> opaque_cover(const Scene& scene) const;
    void blit_layer(int index, SDL_BlendMode blend);
    void blend_registration(const textures::PlateKey& key);

    SDL_Surface* target_;
    DrawingResources* drawing_;
    int scale_;
    bool incremental_;
    std::array<LayerSurface, 6> layers_;  // in CONTENT_LAYERS order
    LayerSurface red_plate_;
    std::int64_t composites_ = 0;
    std::optional<Damage> last_damage_;
    std::weak_ptr<const void> last_scene_;  // the identity of the scene drawn last
    std::vector<RegionKey> last_keys_;
};

}  // namespace ntk::render
