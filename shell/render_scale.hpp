#pragma once
// The drawing kit under every renderer: logical coordinates and the drawing scale, the
// rectangle, offset and size types, the owning SDL handles, the one check of an SDL
// call, and the blends, of marks onto layers and of layers onto the frame. Every layout
// number is written in pixels of the 1280x800 window; a surface of exactly twice that
// size is drawn at scale 2 and any other surface at scale 1. These helpers are the only
// place where the two meet, so a drawer never takes the scale as an argument: it asks
// the surface.
#include <SDL.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The font and mixer handles as their own headers declare them: owning one needs only
// the name, so a drawing routine compiles without the font and mixer headers.
typedef struct _TTF_Font TTF_Font;
typedef struct Mix_Chunk Mix_Chunk;

namespace ntk::render {

// ---- Geometry ----------------------------------------------------------------------

// A rectangle in whole logical pixels of the 1280x800 window.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Offset {
    int x = 0;
    int y = 0;
};

struct Size {
    int w = 0;
    int h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// ---- Owning SDL handles ------------------------------------------------------------

// Frees each SDL handle with its library's matching call; null is left alone.
struct SdlFree {
    void operator()(SDL_Surface* surface) const;
    void operator()(SDL_Texture* texture) const;
    void operator()(SDL_Renderer* renderer) const;
    void operator()(SDL_Window* window) const;
    void operator()(SDL_RWops* stream) const;
    void operator()(TTF_Font* font) const;
    void operator()(Mix_Chunk* chunk) const;
    // Memory SDL allocated and handed over: a path, a copied buffer.
    void operator()(char* text) const;
    void operator()(Uint8* bytes) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlFree>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlFree>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlFree>;
using WindowPtr = std::unique_ptr<SDL_Window, SdlFree>;
using StreamPtr = std::unique_ptr<SDL_RWops, SdlFree>;
using FontPtr = std::unique_ptr<TTF_Font, SdlFree>;
using ChunkPtr = std::unique_ptr<Mix_Chunk, SdlFree>;
using SdlTextPtr = std::unique_ptr<char, SdlFree>;
using SdlBytesPtr = std::unique_ptr<Uint8, SdlFree>;
// A cached surface several holders share read-only; made from a SurfacePtr, it frees
// the surface through SdlFree when the last holder lets go.
using SharedSurface = std::shared_ptr<SDL_Surface>;

// ---- Errors ------------------------------------------------------------------------

// Throws std::runtime_error "<what> failed: <SDL's message>".
[[noreturn]] void fail(const char* what);
// For the SDL calls that return 0 on success and a negative status on failure.
void check(int sdl_status, const char* what);
// A new w x h surface in the format with every pixel zero: in ARGB8888 a transparent
// layer that SDL blends by its alpha.
SurfacePtr make_surface(int w, int h, Uint32 format = SDL_PIXELFORMAT_ARGB8888);

// ---- Logical scale -----------------------------------------------------------------

inline constexpr Size LOGICAL_SIZE{1280, 800};
inline constexpr int RETINA_SCALE = 2;
// Palette token of the page ground: under every frame, and around it where a window of
// another shape shows the frame letterboxed.
inline constexpr std::string_view PAGE_GROUND = "paper.cream";

// Any four-component rectangle value: the logical Rect, an SDL_Rect a caller built, ...
template <class R>
concept RectLike = requires(const R& r) {
    { r.x } -> std::convertible_to<int>;
    { r.y } -> std::convertible_to<int>;
    { r.w } -> std::convertible_to<int>;
    { r.h } -> std::convertible_to<int>;
};

// 2 for a surface of exactly LOGICAL_SIZE times RETINA_SCALE, otherwise 1.
int scale_of(const SDL_Surface& surface);

// ---- Where a drawing goes ----------------------------------------------------------

class DrawnTiles;

// What a drawing operation draws into: the surface, and the tiles that record where that
// surface is drawn on, or none when nobody records it (a scratch surface, a raster being
// built). Every primitive here that writes pixels takes a canvas and marks the area it
// wrote, so a drawer hands its canvas on rather than the bare surface, and nothing it
// draws into a recorded layer goes unmarked. The scale is the surface's.
class Canvas {
  public:
    // Drawing that nobody records.
    explicit Canvas(SDL_Surface& surface) : surface_(&surface) {}
    // Drawing recorded by `drawn`, which must be the recorder of this very surface
    // (std::logic_error otherwise: marks on another surface's tiles would be lost).
    Canvas(SDL_Surface& surface, DrawnTiles& drawn);

    SDL_Surface& surface() const { return *surface_; }
    int scale() const { return scale_of(*surface_); }
    // For a primitive that has just written into the device area (already clipped):
    // marks it when the drawing is recorded, else does nothing.
    void note_drawn(const SDL_Rect& device_area) const;

  private:
    SDL_Surface* surface_;
    DrawnTiles* drawn_ = nullptr;
};

// The pixels of row y of a 32-bit surface that needs no lock (or is locked); inline,
// as the pixel loops ask for every row.
inline Uint32* row_of(SDL_Surface& surface, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface.pixels) +
                                     static_cast<std::ptrdiff_t>(y) * surface.pitch);
}
inline const Uint32* row_of(const SDL_Surface& surface, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface.pixels) +
                                           static_cast<std::ptrdiff_t>(y) * surface.pitch);
}

template <RectLike R>
constexpr SDL_Rect device_rect(const R& rect, int k) {
    return SDL_Rect{static_cast<int>(rect.x) * k, static_cast<int>(rect.y) * k,
                    static_cast<int>(rect.w) * k, static_cast<int>(rect.h) * k};
}

// The device-pixel forms; like SDL_FillRect and SDL_BlitSurface they write nothing
// outside the destination's clip rectangle.
void fill_device(const Canvas& canvas, SDL_Color color, const SDL_Rect* device_area);
void outline_device(const Canvas& canvas, SDL_Color color, const SDL_Rect& device_area,
                    int device_width);

// Fills the whole surface, at any scale.
inline void fill(const Canvas& canvas, SDL_Color color) {
    fill_device(canvas, color, nullptr);
}

// Fills the device rectangle of a logical rectangle at the surface's own scale.
template <RectLike R>
void fill(const Canvas& canvas, SDL_Color color, const R& rect) {
    const SDL_Rect area = device_rect(rect, canvas.scale());
    fill_device(canvas, color, &area);
}

// A border of `width` logical pixels along the inside of the rectangle's device
// rectangle; its outer edge is the rectangle's edge. A border that would meet itself
// in the middle fills the rectangle.
template <RectLike R>
void outline(const Canvas& canvas, SDL_Color color, const R& rect, int width) {
    const int k = canvas.scale();
    outline_device(canvas, color, device_rect(rect, k), width * k);
}

// Copies `source` (already at device scale) with its top-left corner at the logical
// point times the destination's scale. `area` selects source pixels and is not scaled.
// Without a blend mode the source's per-pixel alpha is blended (a plain copy for a
// source without alpha); the source's own blend mode is left as it was.
void blit_at(const Canvas& dest, SDL_Surface& source, SDL_Point point,
             std::optional<SDL_Rect> area = std::nullopt,
             std::optional<SDL_BlendMode> blend = std::nullopt);

// ---- Composing onto transparent layers ---------------------------------------------

// A colour with straight (not premultiplied) alpha: r, g and b are the ink itself and
// a is how much of the pixel the ink covers.
struct StraightRgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    friend bool operator==(const StraightRgba&, const StraightRgba&) = default;
};

// Source over destination in straight alpha, every channel rounded once. Onto a
// transparent pixel the source lands exactly as it is, so a half-covered pixel carries
// half coverage once and the layer composites later as if the ink had been printed on
// the frame; onto an opaque pixel it is the ordinary blend and the pixel stays opaque.
// (SDL's blend weights the colour by the source's alpha on the layer, and the layer's
// own composite weights it again: anti-aliased edges come out dark.)
StraightRgba over(const StraightRgba& source, const StraightRgba& dest);

// An ARGB8888 pixel's channels, and the pixel of channels: no format lookups, for loops
// over every pixel of a layer.
StraightRgba unpacked_argb(Uint32 pixel);
Uint32 packed_argb(const StraightRgba& channels);

// Every pixel of `source` laid over `dest` by `over`, the source's top-left corner at a
// device point, within the destination's clip. How lettering and other translucent
// marks are composed onto a layer that may be transparent.
void blit_over(const Canvas& dest, const SDL_Surface& source, SDL_Point device_origin);

// ---- Blending layers onto a frame --------------------------------------------------
// Unlike `over`, these take what lies under as the frame being built: a source pixel is
// ink at its alpha over it, every channel rounded once, and the destination's alpha
// grows as an SDL blend grows it. (SDL's own 8-bit blend lands up to two levels off and
// darkens a colour blended over itself.) The packed loops need a destination with the
// ARGB layout; any other takes SDL's blit.

// Whether a 32-bit surface keeps red, green and blue where ARGB8888 does (alpha, if any,
// in the top byte): the layout the packed loops work in.
bool has_argb_layout(const SDL_Surface& surface);

// Source over dest of an ARGB8888 layer with per-pixel alpha (times its alpha
// modulation), its corner at the device point, inside dest's clip; every channel is
// rounded once, so a colour blended over itself stays exactly as it was. A dest without
// the ARGB layout, or a layer in another format, takes SDL's blit by the layer's own
// blend mode.
void layer_over(const Canvas& dest, SDL_Surface& layer, SDL_Point device_origin);
// What SDL's blit without blending gives for an ARGB8888 layer, its corner at the device
// point, inside dest's clip: the layer's pixels, their alpha dropped where dest keeps
// none, copied row by row on a dest with the ARGB layout; an SDL blit otherwise.
void copy_layer(const Canvas& dest, SDL_Surface& layer, SDL_Point device_origin);
// One ARGB8888 ink at its own alpha over every pixel of dest's clip: exactly what
// layer_over gives for a layer filled with that ink, without the layer to fill, keep
// and read. How a scrim dims a whole frame.
void ink_over(const Canvas& dest, Uint32 ink);
// Whether every one of `count` ARGB8888 pixels is opaque: where an opaque layer hides
// everything under it, nothing under it need be built.
bool all_opaque(const Uint32* pixels, int count);

// SDL's blit of the whole source by the source's own blend mode, its corner at a device
// point, within dest's clip.
void blit_device(const Canvas& dest, SDL_Surface& source, SDL_Point device_point);

// Holds a surface locked for direct pixel access for as long as it lives.
class PixelLock {
  public:
    explicit PixelLock(SDL_Surface& surface);
    ~PixelLock();
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;

  private:
    SDL_Surface& surface_;
};

// Sets a surface's blend mode for as long as it lives, then restores the one it had:
// cached surfaces are shared, and each holder expects the mode it left.
class BlendModeGuard {
  public:
    BlendModeGuard(SDL_Surface& surface, SDL_BlendMode mode);
    ~BlendModeGuard();
    BlendModeGuard(const BlendModeGuard&) = delete;
    BlendModeGuard& operator=(const BlendModeGuard&) = delete;

  private:
    SDL_Surface& surface_;
    SDL_BlendMode previous_ = SDL_BLENDMODE_NONE;
};

// ---- What a drawing module keeps between frames -------------------------------------

// Owns what one drawing module keeps between frames (open faces, rendered runs, prepared
// layers and masks), of a type only that module defines. Whoever draws with the module
// holds one and hands it to each call that may use it, so a call's signature says what it
// may touch; everything kept is freed with the handle, so its holder frees it while SDL
// and SDL_ttf are up. The module's header declares `Contents` and names the handle; its
// source defines `Contents` and instantiates the handle there, the one place `Contents`
// is complete (see shell/render_scale_cache.hpp).
template <class Contents>
class Cache {
  public:
    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    Contents& contents() { return *contents_; }

  private:
    std::unique_ptr<Contents> contents_;
};

// ---- Where a surface has been drawn on ----------------------------------------------

// A surface cut into tiles of device pixels, each marked once anything may have been
// drawn into it since it was last cleared. A window-sized layer is mostly empty, and
// clearing or compositing all of it every frame would cost more than drawing it: the
// layer stack clears and composites only the marked tiles. Its owner draws into the
// surface only through a Canvas carrying these tiles (every primitive marks the area it
// wrote), so a tile left unmarked holds exactly what it last held.
class DrawnTiles {
  public:
    static constexpr int TILE_W = 64;
    static constexpr int TILE_H = 16;

    // Tiles for the surface's size, every one marked (what a new surface holds is not
    // known here). The surface must outlive this.
    explicit DrawnTiles(const SDL_Surface& surface);
    DrawnTiles(const DrawnTiles&) = delete;
    DrawnTiles& operator=(const DrawnTiles&) = delete;

    bool records(const SDL_Surface& surface) const { return &surface == surface_; }
    void mark(const SDL_Rect& device_area);
    // For an area the caller has just cleared: its tiles that lie wholly inside it are
    // unmarked; a tile it only crosses may still hold marks outside it.
    void unmark_within(const SDL_Rect& device_area);
    // The marked part of the area as rectangles clipped to it: for each tile row, each
    // run of marked tiles, top to bottom and left to right.
    std::vector<SDL_Rect> marked_within(const SDL_Rect& device_area) const;

  private:
    const SDL_Surface* surface_;
    int columns_;
    int rows_;
    std::vector<std::uint8_t> marks_;  // row by row
};

}  // namespace ntk::render

namespace ntk {
using render::Rect;
}  // namespace ntk

template <>
struct std::hash<ntk::render::Rect> {
    std::size_t operator()(const ntk::render::Rect& rect) const noexcept;
};
