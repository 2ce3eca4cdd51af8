#include "shell/hidpi.hpp"

#include <stdexcept>
#include <string>

#include "poster/theme.hpp"

namespace ntk::hidpi {

namespace {

using render::check;
using render::fail;

SurfacePtr make_frame_pixels(render::Size size) {
    const auto [r, g, b, a] = FRAME_MASKS;
    SurfacePtr surface(SDL_CreateRGBSurface(0, size.w, size.h, 32, r, g, b, a));
    if (!surface) {
        fail("SDL_CreateRGBSurface");
    }
    return surface;
}

// Same pixel layout as the frame, so an upload is a straight copy of its rows; opaque,
// so the copy to the output reproduces the frame's colours (exactly where it is 1:1).
TexturePtr make_frame_texture(SDL_Renderer& renderer, const SDL_Surface& frame) {
    TexturePtr texture(SDL_CreateTexture(&renderer, frame.format->format,
                                         SDL_TEXTUREACCESS_STREAMING, frame.w, frame.h));
    if (!texture) {
        fail("SDL_CreateTexture");
    }
    check(SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE), "SDL_SetTextureBlendMode");
    check(SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest), "SDL_SetTextureScaleMode");
    return texture;
}

// A GPU is best told that the old contents of its output are not needed, and SDL asks for
// a clear before every frame; on a software renderer that clear is a fill of the whole
// window on the CPU.
bool clears_before_copy(SDL_Renderer& renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(&renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) == 0;
}

}  // namespace

// ---- Presentations and scales ------------------------------------------------------

std::string_view name(PushResult result) {
    switch (result) {
        case PushResult::SHOWN:
            return "SHOWN";
        case PushResult::FAILED:
            return "FAILED";
        case PushResult::OUTPUT_CHANGED:
            return "OUTPUT_CHANGED";
    }
    throw std::logic_error("no push result with value " + std::to_string(static_cast<int>(result)));
}

Presentation default_presentation(std::string_view platform, std::string_view video_driver) {
    return platform == "darwin" && video_driver != "dummy" ? PRESENTATION_HIDPI
                                                           : PRESENTATION_SURFACE;
}

std::string_view running_platform() {
#if defined(__APPLE__)
    return "darwin";
#elif defined(_WIN32)
    return "win32";
#elif defined(__linux__)
    return "linux";
#else
    return "other";
#endif
}

int presentation_scale(render::Size output) {
    return fit::fit_output(output).scale;
}

render::Size output_size(SDL_Renderer& renderer) {
    SDL_Rect viewport{0, 0, 0, 0};
    SDL_RenderGetViewport(&renderer, &viewport);
    return {viewport.w, viewport.h};
}

// ---- The frame ---------------------------------------------------------------------

FrameSurface::FrameSurface(SDL_Window& window, SDL_Renderer& renderer)
    : window_(&window),
      renderer_(&renderer),
      clears_covered_output_(clears_before_copy(renderer)),
      scale_(presentation_scale(output_size(renderer))) {
    surface_ = make_frame_pixels(fit::frame_size(scale_));
    texture_ = make_frame_texture(renderer, *surface_);
}

PushResult FrameSurface::present(const FrameDamage& damage) {
    const render::Size output = output_size(*renderer_);
    if (presentation_scale(output) != scale_) {
        return PushResult::OUTPUT_CHANGED;
    }
    // A failure is reported, not thrown: the texture may now be stale where later damage
    // never reaches, or lost with its device, and the caller recovers by building the
    // frame again and pushing it whole.
    const bool resized = output != shown_output_;
    if (damage && damage->empty() && !resized) {
        return PushResult::SHOWN;  // the window still shows this frame
    }
    const SDL_Rect bounds{0, 0, surface_->w, surface_->h};
    if (!damage) {
        if (!upload(bounds)) {
            return PushResult::FAILED;
        }
    } else {
        for (const SDL_Rect& rect : *damage) {
            SDL_Rect clipped{0, 0, 0, 0};
            if (SDL_IntersectRect(&rect, &bounds, &clipped) && !upload(clipped)) {
                return PushResult::FAILED;
            }
        }
    }
    if (!draw_to(output)) {
        return PushResult::FAILED;
    }
    SDL_RenderPresent(renderer_);  // reports nothing
    shown_output_ = output;
    return PushResult::SHOWN;
}

bool FrameSurface::draw_to(render::Size output) {
    // The margins are the page ground; the frame is copied 1:1 when its rectangle has its
    // size, so the pixels are exactly the frame's, and filtered linearly otherwise.
    const fit::Fit fitted = fit::fit_output(output);
    const SDL_Color ground = theme::PAGE_GROUND_RGB;
    const bool one_to_one = fitted.rect.w == surface_->w && fitted.rect.h == surface_->h;
    // The texture is opaque and unblended: a copy over the whole output leaves no margin
    // for the clear to show in.
    const bool covered = fitted.rect.x <= 0 && fitted.rect.y <= 0 &&
                         fitted.rect.x + fitted.rect.w >= output.w &&
                         fitted.rect.y + fitted.rect.h >= output.h;
    const bool clears = clears_covered_output_ || !covered;
    if (SDL_SetRenderDrawColor(renderer_, ground.r, ground.g, ground.b, SDL_ALPHA_OPAQUE) != 0 ||
        SDL_SetTextureScaleMode(texture_.get(),
                                one_to_one ? SDL_ScaleModeNearest : SDL_ScaleModeLinear) != 0 ||
        (clears && SDL_RenderClear(renderer_) != 0)) {
        return false;
    }
    return fitted.rect.w <= 0 || fitted.rect.h <= 0 ||
           SDL_RenderCopy(renderer_, texture_.get(), nullptr, &fitted.rect) == 0;
}

bool FrameSurface::upload(const SDL_Rect& rect) {
    const auto* at = static_cast<const Uint8*>(surface_->pixels) + rect.y * surface_->pitch +
                     rect.x * surface_->format->BytesPerPixel;
    return SDL_UpdateTexture(texture_.get(), &rect, at, surface_->pitch) == 0;
}

std::unique_ptr<FrameSurface> rebuild_display(const FrameSurface& frame) {
    return std::make_unique<FrameSurface>(frame.window(), frame.renderer());
}

// ---- The window --------------------------------------------------------------------

HighDensityWindow open_window(std::string_view caption, Uint32 flags,
                              const std::function<void(SDL_Window&)>& size_window) {
    const std::string title(caption);
    HighDensityWindow opened;
    opened.window.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                         SDL_WINDOWPOS_UNDEFINED, render::LOGICAL_SIZE.w,
                                         render::LOGICAL_SIZE.h, flags | ALLOW_HIGHDPI_FLAG));
    if (!opened.window) {
        fail("SDL_CreateWindow");
    }
    size_window(*opened.window);
    // No text-input events are read, and while text input is on a held letter key can be
    // taken over by the platform's accent picker and stop repeating.
    SDL_StopTextInput();
    // Flags 0: SDL picks the driver, and no vertical sync, so the frame clock alone paces.
    opened.renderer.reset(SDL_CreateRenderer(opened.window.get(), -1, 0));
    if (!opened.renderer) {
        fail("SDL_CreateRenderer");
    }
    opened.frame = std::make_unique<FrameSurface>(*opened.window, *opened.renderer);
    return opened;
}

}  // namespace ntk::hidpi
