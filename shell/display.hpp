#pragma once
// The one window's owner: the surface frames are composited onto, and the push that
// hands each frame to the screen.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "shell/fit.hpp"
#include "shell/hidpi.hpp"
#include "shell/render_scale.hpp"
#include "shell/render_stack.hpp"

namespace ntk::render {

// ---- The window --------------------------------------------------------------------

using hidpi::PushResult;

// Owns the one window and everything it needs for the life of the program. On the
// surface presentation that is the window and, while the window's surface is not the
// frame's own size, the frame that is scaled into it; when it is (1280x800, or
// 2560x1600), frames are composited onto the window's own surface (never freed by us).
// On the high-density presentation it is the window, its renderer and the frame, whose
// surface is the composite target.
class Display {
  public:
    Display(WindowPtr window, SDL_Surface& surface);
    explicit Display(hidpi::HighDensityWindow opened);
    Display(Display&& other) noexcept;
    Display& operator=(Display&& other) noexcept;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    SDL_Window* window() const { return window_.get(); }
    // The surface frames are composited onto.
    SDL_Surface* surface() const { return surface_; }
    // Null on the surface presentation.
    SDL_Renderer* renderer() const { return renderer_.get(); }
    hidpi::FrameSurface* frame() const { return frame_.get(); }
    // Changes whenever surface() must be taken as a new target, one that shows nothing
    // of the frames composited so far; a stack over the old one must then be replaced.
    std::uint64_t target_serial() const { return target_serial_; }

    // After the output changed size (a resize, full screen, another display): the frame
    // is fitted to the output again. On the high-density presentation a new frame is
    // built for the same window and renderer at the output's density; on the surface
    // presentation the window's new surface is fetched, and the frame is kept while its
    // density still suits. Returns the target to composite onto next.
    SDL_Surface& rebuild();

    // After a failed push, when the window may have lost its surface or the renderer its
    // device: the high-density frame is built again (a new texture, to be uploaded
    // whole), and the window surface is fetched again (SDL makes a new one when a resize
    // invalidated the old, and frees the old). Returns the target to composite onto
    // next. A failure here does not end the game: while the window has no surface,
    // frames go to a stand-in that no push shows, so the next push fails and fetches
    // again; while the frame cannot be built again, the old one stands.
    SDL_Surface& recover();

    // Desktop full screen on or off; false (SDL_GetError says why) when SDL refused.
    bool toggle_full_screen();

    // Hands a composited target to the screen: the damage its composite redrew, or the
    // whole frame when absent. Only the current target (surface()) is shown; any other
    // surface is offscreen: shown nowhere, and nothing failed (SHOWN). The high-density
    // frame presents itself with the damage; the window's own surface pushes the damaged
    // rectangles (SDL_UpdateWindowSurfaceRects), the whole surface when the damage is
    // absent and nothing at all when it is empty; a frame scaled into the window's
    // surface is scaled there where it changed (all of it, with the margins, when the
    // damage is absent) and pushed likewise; a window whose size is no longer the one
    // its target was fitted to is OUTPUT_CHANGED, with nothing pushed; the stand-in for
    // a missing window surface is never shown (FAILED). A failed SDL call is FAILED,
    // never an exception.
    PushResult push(SDL_Surface& target, const std::optional<Damage>& damage);

    // The window, when the target is what this display pushes to it through the window's
    // surface (that surface itself, or the frame scaled into it); null for the
    // high-density frame, the stand-in and any other surface.
    SDL_Window* window_showing(const SDL_Surface& target) const;
    // The high-density frame, when the target is its surface; null otherwise.
    hidpi::FrameSurface* frame_showing(const SDL_Surface& target) const;

  private:
    void forget();
    // Frames go to the window's surface when it has the frame's own size, to a frame
    // scaled into it otherwise, or to the stand-in while it is missing.
    void use_window_surface(SDL_Surface* window_surface);
    void renew_target(SDL_Surface* target);
    PushResult push_to_window(const std::optional<Damage>& damage);
    PushResult push_scaled(const std::optional<Damage>& damage);

    // Declared in creation order, so the frame goes before its renderer, and that
    // before the window.
    WindowPtr window_;
    RendererPtr renderer_;
    std::unique_ptr<hidpi::FrameSurface> frame_;
    SurfacePtr scaled_frame_;
    SurfacePtr stand_in_;
    SDL_Surface* surface_;
    std::uint64_t target_serial_ = 0;
    // On the surface presentation: the window's surface the frame is scaled into (null
    // when the frame is that surface), where it goes there, and the window's size in
    // pixels the target was fitted to.
    SDL_Surface* scaled_into_ = nullptr;
    fit::Fit fitted_{};
    Size output_{};
};

}  // namespace ntk::render
