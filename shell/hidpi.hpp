#pragma once
// The high-density presentation: on a dense panel the window stays 1280x800 points but
// the frame is composited at the renderer's output size (2560x1600 there, drawn at
// scale 2), then handed to the screen through a streaming texture, uploading only what
// the last composite redrew. A frame rebuilds itself when the window moves to a display
// of the other density. Nothing here knows about the game or the layer stack.
#include <SDL.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/render_scale.hpp"

namespace ntk::hidpi {

// ---- SDL ownership -----------------------------------------------------------------

// Frees each SDL object behind a window with its matching call.
struct SdlDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;

// ---- Presentations and scales ------------------------------------------------------

// "hidpi" or "surface".
using Presentation = std::string_view;
inline constexpr Presentation PRESENTATION_HIDPI = "hidpi";
inline constexpr Presentation PRESENTATION_SURFACE = "surface";

inline constexpr Uint32 _SDL_WINDOW_ALLOW_HIGHDPI = 0x2000;
static_assert(_SDL_WINDOW_ALLOW_HIGHDPI == SDL_WINDOW_ALLOW_HIGHDPI);

// Red, green, blue and alpha masks of the frame: XRGB, no alpha.
inline constexpr std::array<Uint32, 4> _FRAME_MASKS = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};

// The only scales a frame is drawn at, checked in this order.
inline constexpr std::array<int, 2> _PRESENTATION_SCALES = {1, render::RETINA_SCALE};

// "hidpi" on macOS with a real video driver, "surface" everywhere else. Pure.
Presentation default_presentation(std::string_view platform, std::string_view video_driver);

// The running platform's name as the table above spells it: "darwin", "win32", "linux",
// or "other".
std::string_view running_platform();

// k for a renderer output in pixels: 1 for 1280x800, 2 for 2560x1600; any other output
// is a runtime_error.
int presentation_scale(render::Size output);

// The renderer's output in pixels: its viewport, since no logical size is ever set.
render::Size output_size(SDL_Renderer& renderer);

// ---- The frame ---------------------------------------------------------------------

// Device rectangles of the frame; absent means the whole frame.
using FrameDamage = std::optional<std::vector<SDL_Rect>>;

// What became of handing one frame to the screen.
enum class PushResult {
    SHOWN,           // the screen shows the frame
    FAILED,          // an SDL call failed: the screen may hold anything, even nothing
    OUTPUT_CHANGED,  // nothing was done: the output no longer has the frame's size
};
std::string_view name(PushResult result);

// The surface frames are composited onto, paired with what shows it: the window, its
// renderer (both borrowed) and a streaming texture of exactly the frame's size (owned).
// The stack and the drawers see only surface(), an ordinary 32-bit XRGB surface of the
// renderer's output size. A frame stays at one address for its life, so that
// frame_of can find it from its surface.
class FrameSurface {
  public:
    // Built at the renderer's current output; an output that is neither 1280x800 nor
    // 2560x1600 is refused (runtime_error).
    FrameSurface(SDL_Window& window, SDL_Renderer& renderer);
    FrameSurface(const FrameSurface&) = delete;
    FrameSurface& operator=(const FrameSurface&) = delete;
    ~FrameSurface();

    SDL_Surface& surface() const { return *surface_; }
    SDL_Window& window() const { return *window_; }
    SDL_Renderer& renderer() const { return *renderer_; }
    SDL_Texture& texture() const { return *texture_; }
    int scale() const { return scale_; }
    render::Size size() const { return {surface_->w, surface_->h}; }

    // Uploads the damaged rectangles (clipped to the frame; absent: the whole frame) and
    // presents the texture; an empty list uploads and presents nothing, since the window
    // still shows the frame. OUTPUT_CHANGED, with nothing uploaded or presented, when the
    // renderer's output no longer has the frame's size; FAILED, never an exception,
    // when an upload, the clear or the copy fails (SDL_GetError says which).
    PushResult present(const FrameDamage& damage);

  private:
    bool upload(const SDL_Rect& rect);

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    int scale_;
    SurfacePtr surface_;
    TexturePtr texture_;
};

// The live frame whose surface this is, or null for any other surface.
FrameSurface* frame_of(const SDL_Surface& surface);

// A new frame for the same window and renderer at the renderer's current output.
std::unique_ptr<FrameSurface> rebuild_display(const FrameSurface& frame);

// ---- The window --------------------------------------------------------------------

// Everything a high-density window needs, for the display that will own it.
struct HighDensityWindow {
    WindowPtr window;
    RendererPtr renderer;
    std::unique_ptr<FrameSurface> frame;
};

// Opens the 1280x800-point window titled with the caption, allowed high density, with
// text input off and a renderer of SDL's choosing without vertical sync, and builds its
// frame. No window surface is requested. SDL video must already be running.
HighDensityWindow open_window(std::string_view caption);

}  // namespace ntk::hidpi
