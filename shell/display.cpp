#include "shell/display.hpp"

#include <stdexcept>
#include <utility>

#include "poster/theme.hpp"
#include "shell/fit.hpp"
#include "shell/layers.hpp"

namespace ntk::render {

Display::Display(WindowPtr window, SDL_Surface& surface)
    : window_(std::move(window)), surface_(&surface) {
    use_window_surface(surface_);
}

// surface_ is taken from the member frame_, not from opened, whose frame has been moved away by
// then; this relies on frame_ being declared before surface_. output_ and fitted_ stay zero, since
// push returns through frame_ before it reads them.
Display::Display(hidpi::HighDensityWindow opened)
    : window_(std::move(opened.window)),
      renderer_(std::move(opened.renderer)),
      frame_(std::move(opened.frame)),
      surface_(&frame_->surface()) {}

// frame_ is held by pointer, so its surface keeps its address and the copied surface_ stays valid.
// The borrowed pointers are nulled in the source by hand, as moving a raw pointer would only copy
// it.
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
        // Assigning the members one by one would destroy the old window while its renderer and
        // texture still exist, so forget first releases them in the right order.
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
    // A display that was moved from has no window and nothing left to release.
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

// The serial rises even if the new surface has the old one's address, which comparing pointers
// would miss.
void Display::renew_target(SDL_Surface* target) {
    surface_ = target;
    ++target_serial_;
}

void Display::use_window_surface(SDL_Surface* window_surface) {
    // SDL may already have freed the surface this points at, so it is cleared first and set again
    // only when a frame is to be scaled.
    scaled_into_ = nullptr;
    // The scaling code walks rows as 32-bit pixels, so a surface with another pixel size is
    // treated like a missing one.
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
    // Going from 1000x700 to 1100x700 keeps the 1280x800 frame and its serial; reaching a fitted
    // width of 1920 asks for 2560x1600 and makes a new one. The format must match because scaling
    // mixes channels without converting them.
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
    // An exception leaves frame_ and surface_ as they were. On success the old frame is freed
    // here, so surface_ must be renewed at once.
    frame_ = hidpi::rebuild_display(*frame_);
    renew_target(&frame_->surface());
    return *surface_;
}

SDL_Surface& Display::recover() {
    if (!frame_) {
        use_window_surface(SDL_GetWindowSurface(window_.get()));
        return *surface_;
    }
    // A throw skips both the assignment and the renewal, so surface_ still belongs to the old
    // frame and the serial does not move.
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
    // SDL's desktop full screen flag contains this bit, so either kind of full screen counts as
    // on.
    const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    return SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

SDL_Window* Display::window_showing(const SDL_Surface& target) const {
    // The scaled frame passes too, since it reaches the screen through the window's surface.
    const bool through_window_surface = &target == surface_ && !frame_ && !stand_in_;
    return through_window_surface ? window_.get() : nullptr;
}

hidpi::FrameSurface* Display::frame_showing(const SDL_Surface& target) const {
    return frame_ && &target == &frame_->surface() ? frame_.get() : nullptr;
}

// ---- Pushing frames ----------------------------------------------------------------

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
        // No SDL call failed here, so the error text is set by hand for whoever reads SDL_GetError
        // after FAILED.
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
        // Only a whole push paints the margins: output_area clips damage to the fitted rectangle,
        // so partial pushes never touch them.
        for (const SDL_Rect& margin : fit::margins(output_, rect)) {
            fill_device(Canvas(output), ground, &margin);
        }
        fit::scale_into(frame, output, rect, rect);
        return pushed(SDL_UpdateWindowSurface(window_.get()));
    }
    // Damage comes in frame pixels while the window is updated in output pixels, so the scaled
    // areas are gathered in a list of their own.
    Damage reached;
    for (const SDL_Rect& changed : *damage) {
        const SDL_Rect area = fit::output_area(changed, {frame.w, frame.h}, rect);
        if (area.w > 0 && area.h > 0) {
            fit::scale_into(frame, output, rect, area);
            reached.push_back(area);
        }
    }
    // An empty list still counts as damage that is present, so push_to_window pushes nothing
    // instead of the whole window.
    return push_to_window(std::move(reached));
}

}  // namespace ntk::render
