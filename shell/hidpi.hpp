#pragma once
// The high-density presentation: the frame is composited at 1280x800 or, when the
// window's output in pixels is large enough (a dense panel, a large full screen), at
// 2560x1600 (scale 2), then handed to the screen through a streaming texture, uploading
// only what the last composite redrew, and drawn into the output's largest 16:10
// rectangle. A frame is rebuilt when the output calls for the other density. Nothing
// here knows about the game or the layer stack.
#include <SDL.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/fit.hpp"
#include "shell/render_scale.hpp"

namespace ntk::hidpi {

// ---- SDL ownership -----------------------------------------------------------------

using render::RendererPtr;
using render::SurfacePtr;
using render::TexturePtr;
using render::WindowPtr;

// ---- Presentations and scales ------------------------------------------------------

// "hidpi" or "surface".
using Presentation = std::string_view;
inline constexpr Presentation PRESENTATION_HIDPI = "hidpi";
inline constexpr Presentation PRESENTATION_SURFACE = "surface";

inline constexpr Uint32 ALLOW_HIGHDPI_FLAG = 0x2000;
static_assert(ALLOW_HIGHDPI_FLAG == SDL_WINDOW_ALLOW_HIGHDPI);

// Red, green, blue and alpha masks of the frame: XRGB, no alpha.
inline constexpr std::array<Uint32, 4> FRAME_MASKS = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};

// The only scales a frame is drawn at, checked in this order.
inline constexpr std::array<int, 2> PRESENTATION_SCALES = {1, render::RETINA_SCALE};

// "hidpi" on macOS with a real video driver, "surface" everywhere else. Pure.
Presentation default_presentation(std::string_view platform, std::string_view video_driver);

// The running platform's name as the table above spells it: "darwin", "win32", "linux",
// or "other".
std::string_view running_platform();

// k for a renderer output in pixels: the density its fitted rectangle calls for
// (fit::fit_output), 1 for 1280x800 and 2 for 2560x1600.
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
    OUTPUT_CHANGED,  // nothing was done: the output calls for another frame
};
std::string_view name(PushResult result);

// The surface frames are composited onto, paired with what shows it: the window, its
// renderer (both borrowed) and a streaming texture of exactly the frame's size (owned).
// The stack and the drawers see only surface(), an ordinary 32-bit XRGB surface of
// 1280k x 800k pixels, k the density the renderer's output calls for.
class FrameSurface {
  public:
    // Built at the density of the renderer's current output.
    FrameSurface(SDL_Window& window, SDL_Renderer& renderer);
    FrameSurface(const FrameSurface&) = delete;
    FrameSurface& operator=(const FrameSurface&) = delete;

    SDL_Surface& surface() const { return *surface_; }
    SDL_Window& window() const { return *window_; }
    SDL_Renderer& renderer() const { return *renderer_; }
    SDL_Texture& texture() const { return *texture_; }
    int scale() const { return scale_; }
    render::Size size() const { return {surface_->w, surface_->h}; }

    // Uploads the damaged rectangles (clipped to the frame; absent: the whole frame) and
    // presents the texture in the output's fitted rectangle, copied 1:1 when it has the
    // frame's size and linearly filtered otherwise, over the page ground; an empty list
    // uploads and presents nothing, since the window still shows the frame, unless the
    // output has changed size since the last present. OUTPUT_CHANGED, with nothing
    // uploaded or presented, when the output calls for the other density; FAILED, never
    // an exception, when an upload, the clear or the copy fails (SDL_GetError says which).
    // A software renderer is not cleared when the copy covers the whole output.
    PushResult present(const FrameDamage& damage);

  private:
    bool upload(const SDL_Rect& rect);
    bool draw_to(render::Size output);

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    // Whether the output is cleared before a copy that covers all of it; see draw_to.
    bool clears_covered_output_;
    int scale_;
    SurfacePtr surface_;
    TexturePtr texture_;
    // The output the last present drew to; nothing yet before the first.
    render::Size shown_output_;
};

// A new frame for the same window and renderer at the density of the renderer's
// current output.
std::unique_ptr<FrameSurface> rebuild_display(const FrameSurface& frame);

// ---- The window --------------------------------------------------------------------

// Everything a high-density window needs, for the display that will own it.
struct HighDensityWindow {
    WindowPtr window;
    RendererPtr renderer;
    std::unique_ptr<FrameSurface> frame;
};

// Opens the window titled with the caption, allowed high density and resizable, sized
// by the caller, with text input off and a renderer of SDL's choosing without vertical
// sync, and builds its frame. No window surface is requested. SDL video must already
// be running.
HighDensityWindow open_window(std::string_view caption, Uint32 flags,
                              const std::function<void(SDL_Window&)>& size_window);

}  // namespace ntk::hidpi
