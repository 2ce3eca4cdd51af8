#pragma once
// One frame's content, handed to the layer stack. Every visible mark is drawn by the
// code that owns it through a Scene; the stack itself lays only the page ground.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "poster/textures.hpp"
#include "shell/render_scale.hpp"

namespace ntk::render {

struct DrawingResources;

// ---- Scenes ------------------------------------------------------------------------

// Draws one layer's marks onto the canvas it is handed (the layer's surface, with the
// tiles that record it), in absolute window coordinates, keeping what it builds in the
// drawing resources it is handed.
using DrawOp = std::function<void(const Canvas&, DrawingResources&)>;

// A snapshot of everything that can change inside a region: numbers (enumerators and
// flags cast to integers, absent values encoded by the caller) copied out of live state,
// never a pointer into it. Compared with the previous frame's value for equality.
using RegionKey = std::vector<std::int64_t>;

// The key is taken with the drawing resources: what a run looks like can depend on the
// face in use (a card's heading steps down to fit it), which only lettering measures.
struct Region {
    Rect box;
    std::function<RegionKey(DrawingResources&)> key;
};

// The explicit "this surface has no flat ink field".
struct NoFlatInkBox {
    friend bool operator==(const NoFlatInkBox&, const NoFlatInkBox&) = default;
};
inline constexpr NoFlatInkBox NO_FLAT_INK_BOX{};

// Undeclared (std::monostate, the default, refused by Scene), explicitly none, or a box.
using FlatInkBox = std::variant<std::monostate, NoFlatInkBox, Rect>;

// What a scene is built from; meant for designated initialisers.
struct SceneFields {
    // Content-layer number -> the operation that fills that layer.
    std::map<int, DrawOp> layers{};
    FlatInkBox flat_ink_box{};
    // Stamps the ink.red plate into the red-plate surface; empty when the scene has none.
    DrawOp red_plate{};
    // Names the plate's content; the displaced copy is cached on it (with the scale).
    std::optional<textures::PlateKey> red_plate_key{};
    std::vector<Rect> text_boxes{};
    std::vector<Region> regions{};
    bool incremental = false;
    // One translucent ink (straight alpha) over everything under the overlay layer, laid
    // by the stack as it builds the frame: a scrim drawn into the overlay would be a
    // window-sized layer cleared, filled and blended whole on every full composite.
    std::optional<SDL_Color> scrim{};
    // Where the overlay layer is meant to be opaque (a card): nothing under it shows
    // there, so the stack builds nothing under it where it finds it opaque.
    std::optional<Rect> opaque_overlay_box{};
};

// One frame's content, immutable once built. A stack recognises "the same scene" by
// identity: every Scene object (a copy included) holds a token of its own. The stack keeps
// a weak reference to the token of the scene it drew last, which keeps the token's
// bookkeeping from being reused, so a scene built later, even in a freed scene's memory,
// is never taken for it and always composites in full first.
class Scene {
  public:
    // Refuses an undeclared flat ink box, a layer that is not a content layer, and a red
    // plate without its key or a key without its plate (invalid_argument).
    explicit Scene(SceneFields fields);
    Scene(const Scene& other);
    Scene& operator=(const Scene& other);
    Scene(Scene&& other) noexcept;
    Scene& operator=(Scene&& other) noexcept;
    ~Scene() = default;

    const std::map<int, DrawOp>& layers() const { return fields_.layers; }
    bool draws(int layer) const { return fields_.layers.contains(layer); }
    std::optional<Rect> flat_ink_box() const;
    const DrawOp& red_plate() const { return fields_.red_plate; }
    bool has_red_plate() const { return static_cast<bool>(fields_.red_plate); }
    const std::optional<textures::PlateKey>& red_plate_key() const { return fields_.red_plate_key; }
    const std::vector<Rect>& text_boxes() const { return fields_.text_boxes; }
    const std::vector<Region>& regions() const { return fields_.regions; }
    bool incremental() const { return fields_.incremental; }
    const std::optional<SDL_Color>& scrim() const { return fields_.scrim; }
    const std::optional<Rect>& opaque_overlay_box() const { return fields_.opaque_overlay_box; }
    // What a stack keeps to know this scene object again.
    std::weak_ptr<const void> identity() const { return identity_; }
    // Whether `identity` was taken from this very object (not a copy, not a later scene).
    bool is(const std::weak_ptr<const void>& identity) const;

  private:
    SceneFields fields_;
    std::shared_ptr<const void> identity_;
};

}  // namespace ntk::render
